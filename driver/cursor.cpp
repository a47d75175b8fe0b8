// The mouse cursor.
#include "kwD3D8Context.h"

// NOT BUILT YET:
void kwCD3D8Context::setCursorPosition(float, float) {}

// NOT BUILT YET:
void kwCD3D8Context::setCursor(int32_t, kwCImage*) {}

// NOT BUILT YET:
void kwCD3D8Context::getCursor(int32_t*, kwCImage**) {}

// NOT BUILT YET:
void kwCD3D8Context::setCursorColour(const kwCColour&) {}

// NOT BUILT YET:
void kwCD3D8Context::createCursorImages() {}

// NOT BUILT YET:
void kwCD3D8Context::drawCursor() {}
