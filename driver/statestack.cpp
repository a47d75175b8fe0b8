// The state stack: saved clipping, plane mask and world matrix.
#include "kwD3D8Context.h"

// NOT BUILT YET:
void kwCD3D8Context::resetStateStack() {}

// NOT BUILT YET:
void kwCD3D8Context::pushState(uint32_t) {}

// NOT BUILT YET:
void kwCD3D8Context::popState() {}
