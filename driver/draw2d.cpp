// 2D drawing on the screen and text output.
#include "kwD3D8Context.h"

// NOT BUILT YET:
void kwCD3D8Context::drawPoint(int32_t, int32_t, bool) {}

// NOT BUILT YET:
void kwCD3D8Context::drawPoints(int32_t, const ScreenPoint*, bool) {}

// NOT BUILT YET:
void kwCD3D8Context::drawLine(int32_t, int32_t, int32_t, int32_t, bool) {}

// NOT BUILT YET:
void kwCD3D8Context::drawRectangle(int32_t, int32_t, int32_t, int32_t, bool, bool) {}

// NOT BUILT YET:
void kwCD3D8Context::drawImageQuad(ImageQuad) {}

// NOT BUILT YET:
void kwCD3D8Context::drawTriangle(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, bool, bool) {}

// NOT BUILT YET:
void kwCD3D8Context::drawImage(int32_t, int32_t, kwCImage*) {}

// NOT BUILT YET:
void kwCD3D8Context::drawImagePart(int32_t, int32_t, kwCImage*, int32_t, int32_t, int32_t, int32_t) {}

// NOT BUILT YET:
void kwCD3D8Context::drawCircle(int32_t, int32_t, int32_t, bool) {}

// NOT BUILT YET:
void kwCD3D8Context::drawEllipse(int32_t, int32_t, int32_t, int32_t, bool) {}

// NOT BUILT YET:
void kwCD3D8Context::print(int32_t, int32_t, const char*, ...) {}
