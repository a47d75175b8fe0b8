// The frame: begin with device-loss recovery, end with presentation, and the frame queries.
#include "kwD3D8Context.h"

// NOT BUILT YET:
void kwCD3D8Context::beginFrame() {}

// NOT BUILT YET:
void kwCD3D8Context::beginScene3d() {}

// NOT BUILT YET:
void kwCD3D8Context::endFrame() {}

// NOT BUILT YET:
void kwCD3D8Context::endScene3d() {}

// NOT BUILT YET:
FrameStats* kwCD3D8Context::getFrameStats() { return nullptr; }

// NOT BUILT YET:
int32_t kwCD3D8Context::getWidth() { return 0; }

// NOT BUILT YET:
int32_t kwCD3D8Context::getHeight() { return 0; }

// NOT BUILT YET:
kwImagePixelFormat kwCD3D8Context::getPixelFormat() { return kwPixelFormatNone; }

// NOT BUILT YET:
void kwCD3D8Context::clear(bool) {}
