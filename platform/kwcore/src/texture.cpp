/*
 * Pairs an engine texture with a device texture made by the active render context. Creation
 * happens in the constructor on request, otherwise at the first load. A failed attempt leaves the
 * pointer null, so the next load tries again.
 */
#include "kwTexture.h"

#include "kwDeviceTexture.h"
#include "kwRenderContext.h"
#include "kwRenderDevice.h"

bool kwCTexture::useCompressed = false;
int32_t kwCTexture::maxPallete = 256;

kwCTexture::kwCTexture(bool createDeviceTexture, const kwCName& textureName, bool mipmap)
    : name(textureName), mipmappable(mipmap) {
  if (createDeviceTexture) ensureDeviceTexture();
}

// The device texture goes to the context active at this moment; with none active, no destroy call
// is made.
kwCTexture::~kwCTexture() {
  if (!deviceTexture) return;
  if (kwCRenderContext* context = kwCRenderDevice::getActiveContext()) context->destroyTexture(deviceTexture);
}

bool kwCTexture::readScript(void*) { return false; }
bool kwCTexture::writeScript(void*) { return false; }

bool kwCTexture::ensureDeviceTexture() {
  if (deviceTexture) return true;
  kwCRenderContext* context = kwCRenderDevice::getActiveContext();
  if (!context) return false;
  deviceTexture = context->createTexture(name, mipmappable);
  return deviceTexture != nullptr;
}

int32_t kwCTexture::getSize() const { return deviceTexture ? deviceTexture->getSize() : 0; }

bool kwCTexture::load(kwCImage* image, bool flag) {
  if (!ensureDeviceTexture()) return false;
  return deviceTexture->load(image, flag);
}

// Does not create a device texture, so the context receives null when none exists yet.
void kwCTexture::select() {
  if (kwCRenderContext* context = kwCRenderDevice::getActiveContext()) context->selectTexture(deviceTexture);
}
