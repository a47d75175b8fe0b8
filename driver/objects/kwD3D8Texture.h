#ifndef KW_D3D8_TEXTURE_H
#define KW_D3D8_TEXTURE_H

#include <d3d8.h>

#include <cstdint>

#include "kwDeviceGlobals.h"
#include "kwDeviceObject.h"
#include "kwDeviceTexture.h"

class kwCD3D8Context;
class kwCD3D8Image;
class kwCScopedImage;
struct TextureMemoryBlock;

// The texture-format entry the images use for a pixel format: the format
// itself when the device takes it as a texture, else the first accepted one
// along its fallback chain; null when the chain ends without one.
const TextureFormatEntry* lookupTextureFormat(int32_t format);

// The smallest power of two not below value, at most 2^30: the edge of a
// square texture that holds value texels across.
int32_t powerOfTwoAtLeast(int64_t value);

// Device palette numbers handed out so far; the release of the shared
// device buffers sets it back to 0.
extern uint32_t nextPaletteNumber;

// The driver's texture: the texels of an engine image, padded to a square
// whose edge is a power of two, in a format the device takes. They wait in a
// system-memory copy until the first selection makes the Direct3D texture
// (managed, optionally compressed to DXT; or one level in the default pool
// for a render target).
class kwCD3D8Texture final : public kwCDeviceTexture {
 public:
  kwCD3D8Texture(kwCD3D8Context* context, const kwCName& name, bool mipmappable);
  ~kwCD3D8Texture();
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
  // Texel access while locked. getColour, getPixel and setPixel address
  // texels relative to the locked texel, setColour by texture coordinates;
  // anything outside the locked rectangle reads 0 and writes nothing.
  kwCColour getColour(int32_t x, int32_t y) override;
  void setColour(int32_t x, int32_t y, const kwCColour& colour) override;
  void fillTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                    const kwCColour& colour) override;
  uint32_t getPixel(int32_t x, int32_t y) override;
  void setPixel(int32_t x, int32_t y, uint32_t texel) override;
  void fill(const kwCColour& colour) override;
  void generateMipMaps(bool generate, bool transparentBorder) override;
  void setRenderTarget(bool renderTarget) override;

  // The Direct3D texture to bind directly; null while there is none, after
  // a failed creation, or when the texture is palettised. Never makes it.
  IDirect3DTexture8* getD3DTexture();
  // Releases every Direct3D texture held and forgets them all.
  void releaseDeviceTextures();
  // The same, except the staging texture while the engine holds a lock into
  // it: the memory behind a lock lives until the unlock.
  void releaseTexturesBesideLock();
  // Around a Reset of the device: releases the Direct3D textures when they
  // were made in the default pool (by the pool recorded when they were
  // made, whatever renderTarget says now). The next select makes them again.
  void releaseDeviceResources();
  const TextureFormatEntry* findFormatEntry(int32_t format);
  void createPalettes();

  TextureMemoryBlock* memoryBlock = nullptr;
  uint32_t byteSize = 0;

  // The palette variants registered with the device, for tests that read
  // it; nothing in the driver goes through it.
  struct TestingView {
    const int32_t& registeredVariants;
  };
  TestingView testing() const { return {registeredVariants}; }

 private:
  // Kept beside the engine's fields.
  bool madeInDefaultPool = false;  // the pool d3dTextures[0] was made in
  // A failed creation not let go since: a load then answers as it does for
  // a texture that is made but cannot be locked.
  bool holdsFailedCreation = false;
  int32_t lockedPitch = 0;  // bytes between rows of lockedBits
  int32_t registeredVariants = 0;  // palette variants with a device palette

  // Texels to copy into the texture: rows of rowBytes, packed, at most bytes
  // bytes in all.
  struct TexelSource {
    const uint8_t* pixels = nullptr;
    uint32_t rowBytes = 0;
    uint32_t stride = 0;  // bytes between rows; 0: rows lie rowBytes apart
    int32_t rows = 0;
    uint64_t bytes = 0;
    int32_t format = kwPixelFormatNone;
  };

  kwCD3D8Context* driverContext() const;
  bool hasTexture() const { return d3dTextures[0] != nullptr; }
  // The image load reads: the image itself, or a temporary converted copy
  // (`converted`) when the device does not take its format.
  kwCImage* loadSource(kwCImage* image, bool keepPaletteSource, kwCScopedImage& converted);
  void keepPaletteSourceOf(kwCImage* image);
  // Writes the texels of a load into the made texture; false when it cannot
  // be locked.
  bool writeInPlace(const TexelSource& source);
  bool storeSystemCopy(const TexelSource& source, int32_t imageWidth, int32_t imageHeight);
  void takePalette(kwCImage* source);
  // Makes d3dTextures[0]; a failure puts the texture in the failed state.
  void makeDeviceTexture();
  TexelSource creationSource(kwCScopedImage& converted);
  bool makeRenderTarget(const TextureFormatEntry& entry, const TexelSource& source);
  bool makeManaged(const TextureFormatEntry& entry, UINT levels, const TexelSource& source);
  bool compress(const TextureFormatEntry& entry, UINT levels);
  void addTransparentBorders();

  // The texel codecs of pixelFormat.
  kwCColour texelToColour(uint32_t texel) const;
  uint32_t colourToTexel(const kwCColour& colour) const;
  // Bytes of one raw texel: 1, 2 or 4.
  uint32_t rawTexelBytes();
  // Texels the lock handed out: the locked rectangle's columns and rows.
  int32_t lockedColumns() const;
  int32_t lockedRows() const;
  // Address of texel (x, y) relative to the locked texel, or null when the
  // texture is not locked or the texel lies outside the locked rectangle.
  uint8_t* lockedTexel(int32_t x, int32_t y);
  // The leftmost and rightmost column of each row a triangle covers.
  struct TriangleSpans {
    int32_t firstRow = 0;
    int32_t lastRow = -1;
    int32_t columns = 0;
    int32_t* leftmost = nullptr;  // indexed by row - firstRow
    int32_t* rightmost = nullptr;
  };
  void scanTriangleEdge(int32_t xa, int32_t ya, int32_t xb, int32_t yb, TriangleSpans& spans) const;
};

#endif
