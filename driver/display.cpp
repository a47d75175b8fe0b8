// Initialisation, gamma, display-mode change and shutdown.
#include "kwD3D8Context.h"

// NOT BUILT YET:
bool kwCD3D8Context::initialise(HWND, uint32_t, uint32_t, uint32_t, bool, int32_t, int32_t, bool) { return false; }

// NOT BUILT YET:
void kwCD3D8Context::shutdown() {}

// NOT BUILT YET:
bool kwCD3D8Context::isGammaApplied() { return false; }

// NOT BUILT YET:
void kwCD3D8Context::applyGamma() {}

// NOT BUILT YET:
void kwCD3D8Context::restoreGamma() {}

// NOT BUILT YET:
void kwCD3D8Context::setWindowHandle(HWND) {}

// NOT BUILT YET:
bool kwCD3D8Context::applyDisplayMode() { return false; }

// NOT BUILT YET:
void kwCD3D8Context::reservedH(uint32_t) {}
