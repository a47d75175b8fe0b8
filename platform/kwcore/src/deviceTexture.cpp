#include "kwDeviceTexture.h"

// Default bodies of the device-texture interface.
void kwCDeviceTexture::generateMipMaps(bool, bool) {}
void kwCDeviceTexture::setRenderTarget(bool) {}
