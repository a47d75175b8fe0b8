#include "kwD3D8Texture.h"

#include "kwD3D8Context.h"

kwCD3D8Texture::kwCD3D8Texture(kwCD3D8Context* context, const kwCName& name, bool mipmappable)
    : kwCDeviceTexture(context, name) {
  this->mipmappable = mipmappable;
}

bool kwCD3D8Texture::isFormatSupported(kwImagePixelFormat) { return false; }

kwImagePixelFormat kwCD3D8Texture::getSupportedFormat(kwImagePixelFormat) { return kwPixelFormatNone; }

kwImagePixelFormat kwCD3D8Texture::getPixelFormat() { return kwPixelFormatNone; }

int32_t kwCD3D8Texture::getSize() { return 0; }

int32_t kwCD3D8Texture::getBytesPerPixel() { return 0; }

void kwCD3D8Texture::update(kwCTexture*) {}

bool kwCD3D8Texture::load(kwCImage*, bool) { return false; }

void kwCD3D8Texture::select() {}

bool kwCD3D8Texture::hasAlpha() { return false; }

kwCColour& kwCD3D8Texture::getColourKey() { return colourKey; }

void* kwCD3D8Texture::lock(int32_t, int32_t, int32_t, int32_t) { return nullptr; }

void kwCD3D8Texture::unlock() {}

kwCColour kwCD3D8Texture::getColour(int32_t, int32_t) { return kwCColour(); }

void kwCD3D8Texture::setColour(int32_t, int32_t, const kwCColour&) {}

void kwCD3D8Texture::fillTriangle(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const kwCColour&) {}

uint32_t kwCD3D8Texture::getPixel(int32_t, int32_t) { return 0; }

void kwCD3D8Texture::setPixel(int32_t, int32_t, uint32_t) {}

void kwCD3D8Texture::fill(const kwCColour&) {}

// NOT BUILT YET: the failed-creation marker is not told apart yet; it comes
// with the texture's creation.
IDirect3DTexture8* kwCD3D8Texture::getD3DTexture() { return palette ? nullptr : d3dTextures[0]; }
