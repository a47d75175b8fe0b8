// Render settings and draw modes: the draw-mode switch, colours, clear, depth, filtering, clipping and fog settings, flags and palette variants.
#include "kwD3D8Context.h"

// NOT BUILT YET:
void kwCD3D8Context::setDrawMode(uint32_t) {}

// NOT BUILT YET:
kwCColour& kwCD3D8Context::getBackgroundColour() { return backgroundColour; }

// NOT BUILT YET:
void kwCD3D8Context::setBackgroundColour(const kwCColour&) {}

// NOT BUILT YET:
kwCColour& kwCD3D8Context::getColour() { return drawColour; }

// NOT BUILT YET:
void kwCD3D8Context::setColour(const kwCColour&) {}

// NOT BUILT YET:
int32_t kwCD3D8Context::getClearMode() { return 0; }

// NOT BUILT YET:
void kwCD3D8Context::setClearMode(int32_t) {}

// NOT BUILT YET:
int32_t kwCD3D8Context::getDepthMode() { return 0; }

// NOT BUILT YET:
void kwCD3D8Context::setDepthMode(uint32_t) {}

// NOT BUILT YET:
int32_t kwCD3D8Context::getFiltering() { return 0; }

// NOT BUILT YET:
void kwCD3D8Context::setFiltering(int32_t) {}

// NOT BUILT YET:
int32_t kwCD3D8Context::getStoredFlag() { return 0; }

// NOT BUILT YET:
void kwCD3D8Context::setStoredFlag(int32_t) {}

// NOT BUILT YET:
int32_t kwCD3D8Context::getClipping() { return 0; }

// NOT BUILT YET:
void kwCD3D8Context::setClipping(int32_t, int32_t) {}

// NOT BUILT YET:
int32_t kwCD3D8Context::getFog() { return 0; }

// NOT BUILT YET:
void kwCD3D8Context::setFog(int32_t) {}

// NOT BUILT YET:
void kwCD3D8Context::setFogParameters(FogParameters*) {}

// NOT BUILT YET:
int32_t kwCD3D8Context::getStoredMode() { return 0; }

// NOT BUILT YET:
void kwCD3D8Context::setStoredMode(int32_t) {}

// NOT BUILT YET:
uint32_t kwCD3D8Context::testBounds(const kwCVector3d&, const kwCVector3d&) { return 0; }

// NOT BUILT YET:
void kwCD3D8Context::setStoredVector(StoredVector) {}

// NOT BUILT YET:
void kwCD3D8Context::setGamma(float) {}

// NOT BUILT YET:
int kwCD3D8Context::testFlags(uint32_t) { return 0; }

// NOT BUILT YET:
void kwCD3D8Context::clearFlags(uint32_t) {}

// NOT BUILT YET:
void kwCD3D8Context::setFlags(uint32_t) {}

// NOT BUILT YET:
int kwCD3D8Context::reservedD() { return 0; }

// NOT BUILT YET:
void kwCD3D8Context::reservedE(uint32_t) {}

// NOT BUILT YET:
int32_t kwCD3D8Context::getPaletteIndex() { return 0; }

// NOT BUILT YET:
void kwCD3D8Context::selectPalette(int32_t) {}

// NOT BUILT YET:
void kwCD3D8Context::clearPalettes() {}

// NOT BUILT YET:
void kwCD3D8Context::addPalette(kwCPalette*) {}

// NOT BUILT YET:
void kwCD3D8Context::reservedF(uint32_t) {}

// NOT BUILT YET:
void kwCD3D8Context::setLineMode(int32_t) {}
