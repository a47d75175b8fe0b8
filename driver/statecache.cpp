// Render-state caches and the queued TrueType glyphs.
#include "kwD3D8Context.h"

// NOT BUILT YET:
void kwCD3D8Context::flushFonts() {}
