#ifndef KW_DEVICE_TEXTURE_H
#define KW_DEVICE_TEXTURE_H

#include <cstdint>

#include "kwBox.h"
#include "kwColour.h"
#include "kwDeviceObject.h"
#include "kwImagePixelFormat.h"

class kwCImage;
class kwCTexture;
struct IDirect3DTexture8;
struct tagPALETTEENTRY;  // PALETTEENTRY

// The engine's device-texture interface. Besides its operations it holds,
// after the virtual-table pointer, the engine's device-object part (render
// context and name) and declares the fields every device texture carries:
// they form a layout shared with the engine, so their order and widths are
// fixed, the unused ones included. Textures are square; getSize answers the edge. No virtual
// destructor.
class kwCDeviceTexture {
 public:
  // The slots, aligned by hand.
  // clang-format off
  virtual bool isFormatSupported(kwImagePixelFormat format) = 0;                  // 0
  virtual kwImagePixelFormat getSupportedFormat(kwImagePixelFormat format) = 0;   // 1
  virtual kwImagePixelFormat getPixelFormat() = 0;                                // 2
  virtual int32_t getSize() = 0;                                                  // 3
  virtual int32_t getBytesPerPixel() = 0;                                         // 4
  virtual void update(kwCTexture* texture) = 0;                                   // 5
  virtual bool load(kwCImage* image, bool unused) = 0;                            // 6
  virtual void select() = 0;                                                      // 7
  virtual bool hasAlpha() = 0;                                                    // 8
  virtual kwCColour& getColourKey() = 0;                                          // 9
  // Texel memory of the rectangle, or null.
  virtual void* lock(int32_t x, int32_t y, int32_t width, int32_t height) = 0;    // 10
  virtual void unlock() = 0;                                                      // 11
  virtual kwCColour getColour(int32_t x, int32_t y) = 0;                          // 12
  virtual void setColour(int32_t x, int32_t y, const kwCColour& colour) = 0;      // 13
  virtual void fillTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            const kwCColour& colour) = 0;                         // 14
  virtual uint32_t getPixel(int32_t x, int32_t y) = 0;                            // 15
  virtual void setPixel(int32_t x, int32_t y, uint32_t texel) = 0;                // 16
  virtual void fill(const kwCColour& colour) = 0;                                 // 17
  virtual void generateMipMaps(bool generate, bool transparentBorder);            // 18
  virtual void setRenderTarget(bool renderTarget);                                // 19
  // clang-format on

  const kwCName& getName() const { return deviceObject.getName(); }

  // Shared fields, in the engine's order.
  kwCDeviceObject deviceObject;
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;
  uint32_t reservedWord1 = 0;
  uint32_t bytesPerPixel = 0;
  uint32_t reservedWord2 = 0;
  uint8_t* systemPixels = nullptr;
  int32_t pixelFormat = 0;  // kwImagePixelFormat
  uint32_t d3dFormat = 0;  // D3DFORMAT
  uint32_t* palette = nullptr;
  tagPALETTEENTRY* basePaletteHead = nullptr;
  int32_t edge = 0;
  kwCColour colourKey = kwCColour::fromValue(0xFFFFFFFFu);
  IDirect3DTexture8* d3dTextures[9] = {};
  tagPALETTEENTRY* paletteEntries = nullptr;
  uint32_t paletteNumbers[10] = {};
  bool creationFailed = false;
  bool renderTarget = false;
  uint8_t* lockedBits = nullptr;
  uint8_t unusedBytes[28] = {};
  uint16_t texelBytes = 0;
  uint32_t reservedWord3 = 0;
  kwCImage* paletteSource = nullptr;  // the driver's own image
  bool mipMapsDone = false;
  bool borderDone = false;
  bool mipmappable = false;
  kwCBox2d lockedRegion;  // empty

 protected:
  kwCDeviceTexture(kwCRenderContext* context, const kwCName& name) : deviceObject(context, name) {}
  ~kwCDeviceTexture() = default;
};

#endif
