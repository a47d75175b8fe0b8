#ifndef KW_D3D8_TEXTURE_H
#define KW_D3D8_TEXTURE_H

#include "kwDeviceObject.h"
#include "kwDeviceTexture.h"

class kwCD3D8Context;

// The driver's texture: a square Direct3D texture made from an engine image.
// NOT BUILT YET: the operations answer neutral values until the class is
// filled in; only construction, naming and destruction work.
class kwCD3D8Texture final : public kwCDeviceTexture {
 public:
  kwCD3D8Texture(kwCD3D8Context* context, const kwCName& name, bool mipmappable);
  ~kwCD3D8Texture() = default;
  kwCD3D8Texture(const kwCD3D8Texture&) = delete;
  kwCD3D8Texture& operator=(const kwCD3D8Texture&) = delete;


  bool isFormatSupported(kwImagePixelFormat format) override;
  kwImagePixelFormat getSupportedFormat(kwImagePixelFormat format) override;
  kwImagePixelFormat getPixelFormat() override;
  int32_t getSize() override;
  int32_t getBytesPerPixel() override;
  void update(kwCTexture* texture) override;
  bool load(kwCImage* image, bool unused) override;
  void select() override;
  bool hasAlpha() override;
  kwCColour& getColourKey() override;
  void* lock(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void unlock() override;
  kwCColour getColour(int32_t x, int32_t y) override;
  void setColour(int32_t x, int32_t y, const kwCColour& colour) override;
  void fillTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const kwCColour& colour) override;
  uint32_t getPixel(int32_t x, int32_t y) override;
  void setPixel(int32_t x, int32_t y, uint32_t texel) override;
  void fill(const kwCColour& colour) override;

  // The Direct3D texture to bind directly; null while there is none or when
  // the texture is palettised. Never makes the texture.
  IDirect3DTexture8* getD3DTexture();
  // Around a Reset of the device: releases the Direct3D textures made in the
  // default pool (by the pool recorded when they were made).
  // NOT BUILT YET: does nothing until the class is filled in.
  void releaseDeviceResources() {}

};

#endif
