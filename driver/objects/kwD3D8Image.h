#ifndef KW_D3D8_IMAGE_H
#define KW_D3D8_IMAGE_H

#include <d3d8.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "kwDeviceObject.h"
#include "kwImage.h"
#include "kwPixelFormat.h"

class kwCD3D8Context;
class kwCD3D8Image;
class kwCD3D8Palette;
class kwCImageFile;

// A temporary image made by the context, destroyed through the context when
// the holder goes out of scope, whichever way the scope is left.
class kwCScopedImage {
 public:
  explicit kwCScopedImage(kwCD3D8Context* context) : context(context) {}
  kwCScopedImage(kwCD3D8Context* context, const char* name);  // made at once
  ~kwCScopedImage() { reset(); }
  kwCScopedImage(const kwCScopedImage&) = delete;
  kwCScopedImage& operator=(const kwCScopedImage&) = delete;

  kwCD3D8Image* get() const { return image; }
  kwCD3D8Image* operator->() const { return image; }
  explicit operator bool() const { return image != nullptr; }
  // Destroys the image held, if any, and holds the one given.
  void reset(kwCImage* replacement = nullptr);

 private:
  kwCD3D8Context* context;
  kwCD3D8Image* image = nullptr;
};

// The driver's image: a rectangle of pixels in one kwImagePixelFormat, held
// either in an owned heap buffer or in a Direct3D surface of its own (level 0
// of a managed texture when the device takes one, else a plain image
// surface). Pixel operations lock a surface-backed image first, so that its
// surface memory is the pixel store. Every copy and conversion stays inside
// the buffers and surfaces it touches.
class kwCD3D8Image final : public kwCImage {
 public:
  kwCD3D8Image(kwCD3D8Context* context, const kwCName& name);
  ~kwCD3D8Image();
  kwCD3D8Image(const kwCD3D8Image&) = delete;
  kwCD3D8Image& operator=(const kwCD3D8Image&) = delete;

  const kwCName& getName() const { return deviceObject.getName(); }

  void setSize(int32_t width, int32_t height) override;
  void fill(const kwCColour& colour) override;
  int32_t getWidth() override;
  int32_t getHeight() override;
  uint8_t* getPixels() override;
  void setPixelFormat(kwImagePixelFormat format, kwCPalette* palette) override;
  kwImagePixelFormat getPixelFormat() override;
  kwCColour getColour(int32_t x, int32_t y) override;
  void setIndex(int32_t x, int32_t y, int32_t index) override;
  void setColour(int32_t x, int32_t y, const kwCColour& colour) override;
  void setColourKey(bool on, const kwCColour& colour) override;
  void setOrigin(int32_t x, int32_t y) override;
  kwCPalette* getPalette() override;
  bool hasAlpha() override;
  bool reservedA() override;
  bool load(const char* fileName, kwImagePixelFormat format, bool flag) override;
  bool loadMemory(const uint8_t* data, int32_t size, kwImagePixelFormat format) override;
  bool save(const char* fileName) override;
  // Drawing onto the back buffer at a position on the virtual screen, and
  // capture of the screen into the image.
  void draw(int32_t x, int32_t y) override;
  void drawPart(int32_t x, int32_t y, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height) override;
  void captureScreen(int32_t mode, int32_t unused) override;
  void reservedB(int32_t a, int32_t b) override;
  void halve(kwCImage* source) override;
  void copyFrom(kwCImage* source) override;
  void copyRows(kwCImage* source, int32_t firstRow, int32_t rowCount) override;
  void setNoScale(bool noScale) override;

  // Makes the image's Direct3D storage, width x height; false without a
  // device or when neither a texture nor a plain surface could be made.
  bool createSurface();
  // Moves the owned buffer into the surface (made when missing), converting
  // pixel by pixel when the surface holds another format.
  void upload();
  void lock();
  void unlock();
  // Frees the pixels, the palette, the surface and the texture; size,
  // format, colour key and origin stay.
  void release();
  // A copy of the source in the source's own format.
  void copySame(kwCImage* source);
  // Replaces the palette by a 256-entry grey ramp.
  void setGreyPalette();
  bool fromImageFile(kwCImageFile& file, kwImagePixelFormat format);

  // Codecs of the image's format, palette and colour key.
  kwCColour decodePixel(uint32_t stored) const;
  uint32_t encodePixel(const kwCColour& colour) const;
  uint32_t getBytesPerPixel() const;
  // Bytes that the pointer getPixels handed out may be read over: the owned
  // buffer, or the locked surface's rows.
  uint64_t exposedBytes() const;
  // Width and height that pixel access may address: the image's, bounded by
  // the surface's while its memory is exposed.
  int32_t accessWidth() const;
  int32_t accessHeight() const;
  // Whether the exposed pixels are other than width x height packed rows: a
  // locked surface whose pitch is padded, or whose size the upload scaled.
  bool exposesUnpackedRows() const;
  // The exposed rows as width x height packed rows, over the rows and
  // columns the surface reaches and zero elsewhere; null when no copy can
  // be had.
  std::unique_ptr<uint8_t[]> packedCopy() const;

  // Around a Reset of the device: a capture moved into a default-pool
  // texture falls back to its system-memory copy, and is moved into the
  // default pool again after a successful Reset.
  void releaseDeviceResources();
  void restoreDeviceResources();

  // What a texture's load reads of the image it loads from.
  int32_t width = 0;
  int32_t height = 0;
  int32_t format = kwPixelFormatNone;  // kwImagePixelFormat
  uint32_t byteSize = 0;
  bool locked = false;
  // Bytes between rows of the pixel store: the surface's pitch while
  // locked, width x bytes per pixel otherwise.
  uint32_t rowPitch = 0;

  // The Direct3D storage, the pixel buffer, the colour key and the origin,
  // for tests that read them; nothing in the driver goes through it.
  struct TestingView {
    IDirect3DSurface8* const& surface;
    IDirect3DTexture8* const& texture;
    const D3DSURFACE_DESC& surfaceDesc;
    uint8_t* const& pixels;
    const bool& colourKeyOn;
    const kwCColour& colourKey;
    const int32_t& originX;
    const int32_t& originY;
  };
  TestingView testing() const {
    return {surface, texture, surfaceDesc, pixels, colourKeyOn, colourKey, originX, originY};
  }

 private:
  kwCDeviceObject deviceObject;
  IDirect3DSurface8* surface = nullptr;
  IDirect3DTexture8* texture = nullptr;
  D3DSURFACE_DESC surfaceDesc = {};
  kwCD3D8Palette* palette = nullptr;
  uint8_t* pixels = nullptr;
  bool colourKeyOn = false;
  kwCColour colourKey = kwCColour::fromValue(0xFFFFFFFFu);
  int32_t originX = 0;
  int32_t originY = 0;
  bool noScale = false;
  // A capture drawn from the default pool keeps its system-memory copy here,
  // to make the default-pool texture again after a Reset.
  IDirect3DTexture8* captureCopy = nullptr;
  bool captureWantsDefaultPool = false;

  kwCD3D8Context* driverContext() const;
  kwColourKey codecKey() const;
  kwPixelStore store() const;
  // Address of pixel (x, y), or null outside the store.
  uint8_t* pixelAt(int32_t x, int32_t y) const;
  void freeBuffer();
  void deletePalette();
  void adoptPaletteCopy(const kwCPalette* source);
  // Allocates a zeroed buffer of size bytes; false (no buffer) when it
  // cannot be had.
  bool allocateBuffer(uint64_t size);
  void refreshSurfaceDescription();
  void scaleSurface();
  void convertInto(kwImagePixelFormat newFormat, const kwCPalette* newPalette);
  // Steps of drawing and capture.
  void drawTextured(int32_t x, int32_t y, float sx, float sy);
  void copyToBackBuffer(RECT source, int64_t left, int64_t top);
  bool surfaceIsScaled() const;
  void releaseCapture();
  // Makes a system-memory capture texture the image's texture.
  void takeTexture(IDirect3DTexture8* captured);
  void moveCaptureIntoDefaultPool();
  // Reads a default-pool capture's system-memory copy into the file; false
  // when the copy cannot be read.
  bool copyCaptureInto(kwCImageFile& file) const;
  bool captureFrontBuffer(kwCD3D8Context& context, IDirect3DDevice8& device);
  bool copyWindowPart(IDirect3DSurface8* front);
  // Back-buffer pixels read for the fallback, as packed rows.
  struct ScreenRows {
    std::vector<uint8_t> pixels;
    int32_t rows = 0;
    int32_t columns = 0;
    uint32_t bytesPerPixel = 0;
  };
  ScreenRows readBackBuffer() const;
  void captureFromBackBuffer(const ScreenRows& rows);
};

#endif
