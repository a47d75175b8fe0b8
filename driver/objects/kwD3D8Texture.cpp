/*
 * Keeps a square, power-of-two Direct3D 8 texture fed from engine images. load() brings an image
 * into a format the device supports and holds its texels in system memory; select() makes the
 * Direct3D texture from that copy at first use, drops the copy and binds the texture to stage 0.
 * d3dTextures[0] is the texture drawn with, d3dTextures[1] a system-memory staging texture for
 * locks that do not go straight to it. The texel methods work between lock() and unlock(), which
 * carries the changes over. Formats are chosen along fallback chains, checked against the device's
 * format table.
 */
#include "kwD3D8Texture.h"

#include <d3dx8.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "kwD3D8Context.h"
#include "kwD3D8Device.h"
#include "kwD3D8Image.h"
#include "kwEngineCodes.h"
#include "kwPixelFormat.h"
#include "kwReleaseInterface.h"
#include "kwTexture.h"

// Shared by all textures: createPalettes() takes one number per palette it registers and none is
// handed back here, so two textures do not overwrite each other's palettes on the device.
uint32_t nextPaletteNumber = 0;

namespace {

// Ends a chain: followChain() stops on it and answers null.
constexpr int32_t kNoFormat = -1;
// Longer than any fallback chain; guards against a back-buffer format that
// would lead back into the chain.
constexpr int kMaxChainSteps = 32;
// Edge in texels of the texture that makeDeviceTexture() makes when nothing has set a height yet.
constexpr int32_t kNeverLoadedEdge = 256;
constexpr int kPaletteEntries = 256;
// A palette variant replaces just these first entries; the other 248 of the 256 are the texture's
// own in each variant.
constexpr int kPaletteHeadEntries = 8;
// With the base palette in slot 0 this makes up to ten palette numbers per texture, so
// paletteNumbers is indexed from 0 to 9.
constexpr int kMaxPaletteVariants = 9;
// The colour key that a load puts back; createPalettes() turns palette entries of the same red,
// green and blue transparent.
const kwCColour kOpaqueMagenta(255, 0, 255, 255);

bool textureDepthIs32() { return adapters[0].textureDepth == 32; }

// Covers the two block formats compress() can choose. lock() and addTransparentBorders() rely on
// it to avoid treating blocks as single texels.
bool isCompressed(uint32_t d3dFormat) { return d3dFormat == D3DFMT_DXT1 || d3dFormat == D3DFMT_DXT5; }

// The next format of a chain; kNoFormat where the chain ends. The images'
// chain sends the request formats to A1R5G5B5 and grey-reversed colour to a
// 16-bit alpha format unless textures are 32-bit.
int32_t fallbackFormat(int32_t format, bool forImages, kwCRenderContext* context) {
  switch (format) {
    case kwPixelFormatKeep:
    case kwPixelFormatFromSource:
      // The images' chain needs no context for a request format. A texture's chain takes the
      // context's format instead, and ends here when there is no context.
      if (forImages || !context) return forImages ? kwPixelFormatA1R5G5B5 : kNoFormat;
      return context->getPixelFormat();
    // clang-format off
    case kwPixelFormatPalette8: return kwPixelFormatA1R5G5B5;
    case kwPixelFormatPalette8Alpha8: return kwPixelFormatA4R4G4B4;
    case kwPixelFormatLuminance8: return kwPixelFormatR5G6B5;
    // With 16-bit textures and a table holding just A1R5G5B5, a luminance-alpha request moves to
    // A4R4G4B4 and then to A1R5G5B5, which is found. With 32-bit textures it passes through
    // A8R8G8B8 first.
    case kwPixelFormatLuminance8Alpha8: return textureDepthIs32() ? kwPixelFormatA8R8G8B8 : kwPixelFormatA4R4G4B4;
    // clang-format on
    case kwPixelFormatR5G6B5:
    // clang-format off
    case kwPixelFormatA1R5G5B5: return kwPixelFormatR5G5B5;
    case kwPixelFormatA4R4G4B4: return kwPixelFormatA1R5G5B5;
    case kwPixelFormatX8R8G8B8Second: return textureDepthIs32() ? kwPixelFormatA8R8G8B8 : kwPixelFormatR5G6B5;
    case kwPixelFormatX8R8G8B8: return kwPixelFormatR5G6B5;
    case kwPixelFormatR8G8B8A8: return kwPixelFormatA8R8G8B8;
    // clang-format on
    case kwPixelFormatA8R8G8B8Reversed:
      if (forImages && !textureDepthIs32()) return kwPixelFormatA4R4G4B4;
      return kwPixelFormatA8R8G8B8;
    // clang-format off
    case kwPixelFormatA8B8G8R8: return kwPixelFormatA8R8G8B8;
    case kwPixelFormatA8R8G8B8: return kwPixelFormatA4R4G4B4;
    case kwPixelFormatNoCodec16: return kwPixelFormatR5G5B5;
    case kwPixelFormatX8B8G8R8: return textureDepthIs32() ? kwPixelFormatA8R8G8B8 : kwPixelFormatR5G6B5;
    // Formats without a case of their own, such as R5G5B5, are the last stop of a chain.
    default: return kNoFormat;
  }
  // clang-format on
}

const TextureFormatEntry* tableEntry(int32_t format) {
  // The count is held to the array's capacity, so a larger count cannot lead the search past its
  // end.
  const int32_t count = std::min<int32_t>(deviceGlobals.textureFormatCount, DeviceGlobals::kMaxTextureFormats);
  for (int32_t i = 0; i < count; ++i)
    if (deviceGlobals.textureFormats[i].pixelFormat == format) return &deviceGlobals.textureFormats[i];
  return nullptr;
}

const TextureFormatEntry* followChain(int32_t format, bool forImages, kwCRenderContext* context) {
  for (int step = 0; step < kMaxChainSteps && format != kNoFormat; ++step) {
    // The format asked for is tried before any fallback, so a supported format maps to itself.
    if (const TextureFormatEntry* entry = tableEntry(format)) return entry;
    format = fallbackFormat(format, forImages, context);
  }
  return nullptr;
}

// Copies rows of a source into a level or block whose rows lie `pitch`
// apart: each of `rows` rows is cleared over rowBytes and receives the
// source row of the same index (sourceRowBytes long, sourceStride apart), so
// the source sits in the top-left corner. Nothing is read beyond
// sourceBytes.
void copyTexels(uint8_t* target, uint64_t pitch, int32_t rows, uint32_t rowBytes, const uint8_t* source,
                uint32_t sourceRowBytes, uint32_t sourceStride, int32_t sourceRows, uint64_t sourceBytes) {
  if (!target) return;
  // Limiting the row to the pitch keeps the clearing and the copy inside one target row. Callers
  // pass a negative pitch as 0, which then writes nothing.
  rowBytes = static_cast<uint32_t>(std::min<uint64_t>(rowBytes, pitch));
  // A stride of 0 stands for rows that follow each other without a gap.
  if (sourceStride == 0) sourceStride = sourceRowBytes;
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* row = target + uint64_t(y) * pitch;
    // Clearing comes first, so the texels to the right of a narrower source, and whole rows below
    // a shorter one, end up zero instead of holding old memory.
    std::memset(row, 0, rowBytes);
    if (!source || y >= sourceRows) continue;
    const uint64_t from = uint64_t(y) * sourceStride;
    if (from >= sourceBytes) continue;
    // The smallest of three limits wins. A source 100 texels wide with 2 bytes each, in a level
    // 128 wide, clears 256 bytes per row and copies 200; a last source row cut short by
    // sourceBytes copies just what is left.
    const uint64_t count = std::min<uint64_t>({sourceRowBytes, rowBytes, sourceBytes - from});
    std::memcpy(row, source + from, count);
  }
}

// Copies one rectangle of level 0 from one texture into the same place of
// another of the same size and format.
void copyLevelZero(IDirect3DTexture8* from, IDirect3DTexture8* to, const RECT& area) {
  IDirect3DSurface8* source = nullptr;
  IDirect3DSurface8* target = nullptr;
  if (SUCCEEDED(from->GetSurfaceLevel(0, &source)) && SUCCEEDED(to->GetSurfaceLevel(0, &target)))
    D3DXLoadSurfaceFromSurface(target, nullptr, &area, source, nullptr, &area, D3DX_FILTER_NONE, 0);
  // GetSurfaceLevel adds a reference to each surface it hands out, so both are released here, also
  // when the second call failed and no copy took place.
  releaseInterface(source);
  releaseInterface(target);
}

}  // namespace

// Uses the images' chain without a context, so a request to keep the format leads to A1R5G5B5 and
// not to the context's own format.
const TextureFormatEntry* lookupTextureFormat(int32_t format) { return followChain(format, true, nullptr); }

kwCD3D8Texture::kwCD3D8Texture(kwCD3D8Context* context, const kwCName& name, bool mipmappable)
    : kwCDeviceTexture(context, name) {
  this->mipmappable = mipmappable;
  // Gives the texture a usable format before any load: luminance-alpha if the table has it, else
  // the first supported fallback, or kwPixelFormatNone when the chain runs out.
  const TextureFormatEntry* entry = findFormatEntry(kwPixelFormatLuminance8Alpha8);
  pixelFormat = entry ? entry->pixelFormat : kwPixelFormatNone;
}

kwCD3D8Texture::~kwCD3D8Texture() {
  delete[] palette;
  delete[] paletteEntries;
  delete[] systemPixels;
  releaseDeviceTextures();
  // The context's createImage() made this image, so it goes back through destroyImage() and is not
  // deleted like the arrays.
  if (paletteSource) {
    if (kwCD3D8Context* context = driverContext()) context->destroyImage(paletteSource);
  }
  delete[] basePaletteHead;
}

kwCD3D8Context* kwCD3D8Texture::driverContext() const {
  return static_cast<kwCD3D8Context*>(deviceObject.getContext());
}

// ---- formats ------------------------------------------------------------------------------

const TextureFormatEntry* kwCD3D8Texture::findFormatEntry(int32_t format) {
  return followChain(format, false, deviceObject.getContext());
}

// Asks for the exact format in the table, without fallbacks. load() depends on this to tell
// whether an image needs converting.
bool kwCD3D8Texture::isFormatSupported(kwImagePixelFormat format) { return tableEntry(format) != nullptr; }

kwImagePixelFormat kwCD3D8Texture::getSupportedFormat(kwImagePixelFormat format) {
  // A request to keep the format is answered without a look at the table or the context; other
  // formats follow the texture's chain.
  if (format == kwPixelFormatKeep) return kwPixelFormatR5G6B5;
  const TextureFormatEntry* entry = findFormatEntry(format);
  return entry ? static_cast<kwImagePixelFormat>(entry->pixelFormat) : kwPixelFormatNone;
}

kwImagePixelFormat kwCD3D8Texture::getPixelFormat() { return static_cast<kwImagePixelFormat>(pixelFormat); }

int32_t kwCD3D8Texture::getSize() { return edge; }

int32_t kwCD3D8Texture::getBytesPerPixel() { return static_cast<int32_t>(kwGetBytesPerPixel(pixelFormat)); }

bool kwCD3D8Texture::hasAlpha() { return kwPixelFormatHasAlphaBits(pixelFormat); }

kwCColour& kwCD3D8Texture::getColourKey() { return colourKey; }

void kwCD3D8Texture::setRenderTarget(bool flag) { renderTarget = flag; }

// A texture with a palette answers null even when its Direct3D texture exists, as lock() does, so
// callers have to handle null.
IDirect3DTexture8* kwCD3D8Texture::getD3DTexture() { return (palette || !hasTexture()) ? nullptr : d3dTextures[0]; }

// ---- Direct3D textures --------------------------------------------------------------------

void kwCD3D8Texture::releaseDeviceTextures() {
  // A lock still held is ended before the release, on the same texture lock() took it on: the
  // staging texture if there is one, else the texture itself. The pointer the engine got is
  // invalid from here on.
  if (lockedBits) {
    IDirect3DTexture8* lockedTexture = d3dTextures[1] ? d3dTextures[1] : d3dTextures[0];
    if (lockedTexture) lockedTexture->UnlockRect(0);
    lockedBits = nullptr;
  }
  for (IDirect3DTexture8*& held : d3dTextures) releaseInterface(held);
  // Both flags describe the textures just released. Clearing holdsFailedCreation also lets the
  // next load() take the path of a texture not yet made.
  madeInDefaultPool = false;
  holdsFailedCreation = false;
}

void kwCD3D8Texture::releaseTexturesBesideLock() {
  // Without a lock there is no pointer to protect, and a lock taken directly on d3dTextures[0]
  // cannot outlive that texture, so both cases release everything.
  if (!lockedBits || !d3dTextures[1]) {
    releaseDeviceTextures();
    return;
  }
  // The engine holds a lock: its pointer is into the system-memory staging
  // texture, which a Reset leaves alone. Only the others go; the staging
  // texture lives until the engine unlocks.
  IDirect3DTexture8* const staging = d3dTextures[1];
  // The staging slot is emptied for the loop, which would otherwise release it too, and is filled
  // again afterwards. lockedBits stays set, so the later unlock() still finds its texture.
  d3dTextures[1] = nullptr;
  for (IDirect3DTexture8*& held : d3dTextures) releaseInterface(held);
  d3dTextures[1] = staging;
  madeInDefaultPool = false;
  holdsFailedCreation = false;
}

void kwCD3D8Texture::releaseDeviceResources() {
  // Default-pool textures have to be gone before a device Reset can succeed, while Direct3D
  // restores managed ones by itself. The next select() finds d3dTextures[0] empty and makes the
  // texture again.
  if (madeInDefaultPool) releaseTexturesBesideLock();
}

int32_t powerOfTwoAtLeast(int64_t value) {
  // Values of 1 or less give 1, 256 stays 256 and 257 gives 512. The limit of 2^30 keeps the shift
  // inside int32_t.
  int32_t edge = 1;
  while (edge < value && edge < (1 << 30)) edge <<= 1;
  return edge;
}

// ---- loading ------------------------------------------------------------------------------

bool kwCD3D8Texture::load(kwCImage* image, bool) {
  if (!image) return false;
  const int32_t imageWidth = image->getWidth();
  const int32_t imageHeight = image->getHeight();
  if (imageWidth <= 0 || imageHeight < 0) return false;
  kwCD3D8Context* context = driverContext();
  if (!context) return false;

  const int32_t imageFormat = image->getPixelFormat();
  // A palette-8 image the device cannot take directly is not converted at load time; its indices
  // are stored and makeDeviceTexture() works from the kept image.
  const bool keepPaletteSource =
      imageFormat == kwPixelFormatPalette8 && !isFormatSupported(static_cast<kwImagePixelFormat>(imageFormat));
  // Has to live until load() returns, because texels.pixels may point into the converted image.
  kwCScopedImage converted(context);
  kwCImage* source = loadSource(image, keepPaletteSource, converted);
  if (!source) return false;

  TexelSource texels;
  texels.format = source->getPixelFormat();
  // Taken from the source after any conversion, so the sizes below fit the texels that are really
  // copied.
  const uint32_t texelSize = kwGetBytesPerPixel(texels.format);
  texels.pixels = source->getPixels();
  texels.rowBytes = static_cast<uint32_t>(imageWidth) * texelSize;
  texels.rows = imageHeight;
  texels.bytes = uint64_t(texels.rowBytes) * uint64_t(imageHeight);
  // Only the driver's own image class tells how its rows lie; for other images the tight layout
  // set above stands.
  if (const kwCD3D8Image* own = dynamic_cast<const kwCD3D8Image*>(source)) {
    // A surface-backed image exposes its surface's rows, which a scaled
    // plain surface makes fewer and shorter than the image's size.
    texels.rowBytes = static_cast<uint32_t>(std::max(own->accessWidth(), 0)) * texelSize;
    texels.stride = own->locked ? own->rowPitch : 0;  // an owned buffer's rows lie tight
    texels.rows = own->accessHeight();
    texels.bytes = own->exposedBytes();
  }
  // The longer side decides the edge: an image of 300 x 200 texels gets an edge of 512, and with 2
  // bytes per texel that makes 524288 bytes.
  const int64_t newEdge = powerOfTwoAtLeast(std::max(imageWidth, imageHeight));
  const uint64_t newByteSize = uint64_t(newEdge) * uint64_t(newEdge) * texelSize;
  // Nothing changes for texels that cannot be read or sizes beyond 32 bits.
  if (newByteSize > UINT32_MAX || !texels.pixels) return false;

  colourKey = kOpaqueMagenta;
  // The old layout is saved because the fields are overwritten before the decision below compares
  // them.
  const uint32_t oldByteSize = byteSize;
  const int32_t oldEdge = edge;
  const int32_t oldFormat = pixelFormat;
  edge = static_cast<int32_t>(newEdge);
  // The kept image belongs to the previous load. It goes first, so that paletteSource is null
  // unless this load stores a new one.
  if (paletteSource) context->destroyImage(paletteSource);
  paletteSource = nullptr;
  if (keepPaletteSource) keepPaletteSourceOf(image);

  width = height = edge;
  depth = 1;
  pixelFormat = texels.format;
  bytesPerPixel = texelSize;
  texelBytes = static_cast<uint16_t>(texelSize);
  byteSize = static_cast<uint32_t>(newByteSize);

  if (d3dTextures[0] || holdsFailedCreation) {
    // New texels of the same layout are written into the made texture;
    // anything else makes the texture again at the next selection. A failed
    // or palettised texture of the same size cannot be locked, so its load
    // answers false.
    const TextureFormatEntry* entry = findFormatEntry(pixelFormat);
    // An equal byte size alone is not enough: an edge of 256 with 4 bytes per texel and an edge of
    // 512 with 1 byte both take 262144 bytes. Edge, format and the Direct3D format must match too,
    // and DXT textures cannot be locked for writing.
    const bool sameLayout = edge == oldEdge && pixelFormat == oldFormat && !isCompressed(d3dFormat) && entry &&
                            entry->d3dFormat == d3dFormat;
    if (byteSize == oldByteSize && (!hasTexture() || palette || sameLayout)) return writeInPlace(texels);
    releaseDeviceTextures();
  }
  // No Direct3D call is needed on this path, so a load works before the device exists; the texels
  // wait in systemPixels for select().
  const bool loaded = storeSystemCopy(texels, imageWidth, imageHeight);
  if (loaded) takePalette(source);
  return loaded;
}

kwCImage* kwCD3D8Texture::loadSource(kwCImage* image, bool keepPaletteSource, kwCScopedImage& converted) {
  const kwImagePixelFormat imageFormat = image->getPixelFormat();
  if (keepPaletteSource || isFormatSupported(imageFormat)) return image;
  converted.reset(driverContext()->createImage(kwCName("texture conversion")));
  if (!converted) return nullptr;
  // The conversion works on a copy, which leaves the caller's image in its own format.
  converted->copyFrom(image);
  converted->setPixelFormat(getSupportedFormat(imageFormat), nullptr);
  return converted.get();
}

// Palette-8 texels are kept as the image's own copy and converted only when
// the Direct3D texture is made.
void kwCD3D8Texture::keepPaletteSourceOf(kwCImage* image) {
  kwCD3D8Context* context = driverContext();
  kwCD3D8Image* copy = static_cast<kwCD3D8Image*>(context->createImage(kwCName("orginal_image")));
  if (!copy) return;
  copy->copySame(image);
  paletteSource = copy;
}

bool kwCD3D8Texture::writeInPlace(const TexelSource& source) {
  // Zeros ask for the whole of level 0. The result is null for a missing, palettised or DXT
  // texture, and the load then reports false.
  uint8_t* bits = static_cast<uint8_t*>(lock(0, 0, 0, 0));
  if (!bits) return false;
  const uint32_t rowBytes = static_cast<uint32_t>(edge) * bytesPerPixel;
  copyTexels(bits, static_cast<uint64_t>(std::max(lockedPitch, 0)), edge, rowBytes, source.pixels, source.rowBytes,
             source.stride, source.rows, source.bytes);
  unlock();
  // The lower levels still show the old texels, so they are filtered again from the new level 0.
  // Nothing happens while mip-mapping is off.
  generateMipMaps(deviceGlobals.mipMapping, false);
  return true;
}

bool kwCD3D8Texture::storeSystemCopy(const TexelSource& source, int32_t imageWidth, int32_t imageHeight) {
  delete[] systemPixels;
  systemPixels = new (std::nothrow) uint8_t[byteSize > 0 ? byteSize : 1];
  if (!systemPixels) {
    // With byteSize at 0, creationSource() offers no bytes, and a texture made later gets zero
    // texels.
    byteSize = 0;
    return false;
  }
  // One block only for a source of exactly edge x edge texels; narrower or
  // shorter images are copied row by row into the top-left corner.
  const uint32_t rowBytes = static_cast<uint32_t>(edge) * bytesPerPixel;
  // The single copy reads byteSize bytes without a look at rows, so width, height, stride and
  // available bytes must all match the target exactly.
  const bool oneBlock = imageWidth == edge && imageHeight == edge && source.rowBytes == rowBytes &&
                        (source.stride == 0 || source.stride == rowBytes) && source.rows == edge &&
                        source.bytes >= byteSize;
  if (oneBlock)
    std::memcpy(systemPixels, source.pixels, byteSize);
  else
    copyTexels(systemPixels, rowBytes, edge, rowBytes, source.pixels, source.rowBytes, source.stride, source.rows,
               source.bytes);
  return true;
}

void kwCD3D8Texture::takePalette(kwCImage* source) {
  kwCPalette* sourcePalette = source->getPalette();
  if (!sourcePalette) return;
  // From here on the texture counts as palettised: lock() and getD3DTexture() answer null while
  // this array exists. Later loads reuse the array.
  if (!palette) palette = new (std::nothrow) uint32_t[kPaletteEntries];
  if (!palette) return;
  for (int i = 0; i < kPaletteEntries; ++i) palette[i] = sourcePalette->getColour(i).getValue();
}

void kwCD3D8Texture::update(kwCTexture* owner) {
  // Without the reload flag in the owner's state changes, texels and Direct3D texture stay as they
  // are.
  if (!owner || (owner->getStateChanges() & kwTextureChangeReload) == 0) return;
  kwCD3D8Context* context = driverContext();
  if (!context) return;
  const char* fileName = owner->getFilename();
  const bool named = fileName && fileName[0] != '\0';
  kwCScopedImage image(context, fileName ? fileName : "");
  if (!image) return;

  if (named && !image->load(fileName, owner->getPixelFormat(), false)) {
    // A file that cannot be read gives a small black-and-white stand-in.
    image->setSize(2, 2);
    image->setPixelFormat(getSupportedFormat(kwPixelFormatR5G6B5), nullptr);
    image->fill(kwCColour(0, 0, 0, 255));
    // White at (0, 0) and (1, 1) over the black fill gives a 2 x 2 chequerboard.
    image->setColour(0, 0, opaqueWhite());
    image->setColour(1, 1, opaqueWhite());
  }
  load(image.get(), false);

  if (named) {
    if (paletteSource) {
      // The first select() makes the texture if it is missing; as long as it stands, the later
      // calls just bind it again, once for each palette index.
      context->selectPalette(-1);
      select();
      for (int32_t i = 0; i < kwCTexture::maxPallete; ++i) {
        context->selectPalette(i);
        select();
      }
    } else {
      select();
    }
  }
}

// ---- creation and selection ---------------------------------------------------------------

void kwCD3D8Texture::select() {
  // After a failed creation no new attempt is made here, so a texture that cannot be made does not
  // cost a creation call at each use.
  if (creationFailed) return;
  kwCD3D8Context* context = driverContext();
  IDirect3DDevice8* device = context ? context->activeDevice() : nullptr;
  if (!device) return;  // nothing can be made or bound before the device exists

  if (!d3dTextures[0]) makeDeviceTexture();
  if (!hasTexture()) return;  // stage 0 keeps its texture
  // The unlock carries over what the engine has written before the texture is bound for drawing.
  // Pointers from that lock must not be used afterwards.
  if (lockedBits) unlock();

  device->SetTexture(0, d3dTextures[0]);
  // Slot 0 holds the base palette and variant k lies in slot k + 1, so index -1 gives slot 0 and
  // index 2 slot 3. An index that was not registered, such as 5 with three variants, falls back to
  // the base palette.
  if (!paletteSource && paletteEntries) {
    const int32_t variant = context->getPaletteIndex();
    const bool registered = variant >= -1 && variant < registeredVariants;
    device->SetCurrentTexturePalette(registered ? paletteNumbers[variant + 1] : paletteNumbers[0]);
  }
  // Reached just after a successful binding; the early returns above leave the context's current
  // texture as it was.
  context->currentTexture = this;
}

void kwCD3D8Texture::makeDeviceTexture() {
  // Declared here and not in creationSource(), because source.pixels may point into it until the
  // texels are copied.
  kwCScopedImage converted(driverContext());
  TexelSource source = creationSource(converted);

  bool made = false;
  if (const TextureFormatEntry* entry = findFormatEntry(source.format)) {
    if (height == 0) {
      // Never loaded: a 256 x 256 texture of zero texels.
      width = height = kNeverLoadedEdge;
      delete[] systemPixels;
      const uint32_t rowBytes = static_cast<uint32_t>(kNeverLoadedEdge) * kwGetBytesPerPixel(pixelFormat);
      const uint64_t size = uint64_t(rowBytes) * kNeverLoadedEdge;
      // The empty parentheses set the block to zero. If the allocation fails, source.pixels is
      // null and copyTexels() still clears each row, so the texels are zero either way.
      systemPixels = new (std::nothrow) uint8_t[size > 0 ? size : 1]();
      source.pixels = systemPixels;
      source.rowBytes = rowBytes;
      source.rows = kNeverLoadedEdge;
      source.bytes = systemPixels ? size : 0;
    }
    // A count of 0 asks Direct3D for the full chain down to 1 x 1, which is nine levels for an
    // edge of 256; 1 gives the top level alone.
    const UINT levels = (mipmappable && deviceGlobals.mipMapping) ? 0 : 1;
    d3dFormat = entry->d3dFormat;
    made = renderTarget ? makeRenderTarget(*entry, source) : makeManaged(*entry, levels, source);
    if (made && !renderTarget && kwCTexture::useCompressed && mipmappable) made = compress(*entry, levels);
    edge = height;
    // The system copy has done its work, whether the creation succeeded or not. From here the
    // Direct3D texture holds the texels, and later changes go through lock().
    delete[] systemPixels;
    systemPixels = nullptr;
  }

  if (!made || !d3dTextures[0]) {
    // A lock held across a recovery keeps its memory: the unlock lets the
    // staging texture go, as there is no texture left to upload into.
    releaseTexturesBesideLock();
    // The two flags serve different callers: creationFailed stops select() from trying again,
    // while holdsFailedCreation makes load() compare sizes as if a texture existed.
    creationFailed = true;
    holdsFailedCreation = true;
  } else {
    // A non-null basePaletteHead shows that the palettes are registered already, so making the
    // texture again takes no new palette numbers.
    if (!basePaletteHead && palette && pixelFormat == kwPixelFormatPalette8) createPalettes();
    // Every texture made with a chain gets its lower levels, also when it is
    // made again after a load of another size.
    if (d3dTextures[0]->GetLevelCount() > 1) generateMipMaps(mipmappable && deviceGlobals.mipMapping, false);
  }
}

// The system-memory copy, or for a palette-8 texture a converted copy of its
// source ("tmpimg"), whose rows are the image's own width.
kwCD3D8Texture::TexelSource kwCD3D8Texture::creationSource(kwCScopedImage& converted) {
  TexelSource source;
  if (!paletteSource) {
    source.pixels = systemPixels;
    source.format = pixelFormat;
    // The stored copy is square with tight rows, so height serves as the width as well.
    source.rowBytes = static_cast<uint32_t>(std::max(height, 0)) * kwGetBytesPerPixel(pixelFormat);
    source.rows = height;
    source.bytes = byteSize;
    return source;
  }
  converted.reset(driverContext()->createImage(kwCName("tmpimg")));
  if (!converted) return source;
  converted->copyFrom(paletteSource);
  source.pixels = converted->getPixels();
  source.format = converted->format;
  source.rowBytes = static_cast<uint32_t>(converted->width) * converted->getBytesPerPixel();
  source.rows = converted->height;
  source.bytes = converted->byteSize;
  // From now on byteSize counts the texels of this copy and no longer the stored indices; the next
  // load() compares its own size with this value.
  byteSize = converted->byteSize;
  return source;
}

bool kwCD3D8Texture::makeManaged(const TextureFormatEntry& entry, UINT levels, const TexelSource& source) {
  IDirect3DDevice8* device = driverContext()->activeDevice();
  const UINT size = static_cast<UINT>(height);
  // Direct3D keeps its own system-memory copy of a managed texture, so it survives a Reset and
  // releaseDeviceResources() can leave it alone.
  if (FAILED(device->CreateTexture(size, size, levels, 0, static_cast<D3DFORMAT>(entry.d3dFormat), D3DPOOL_MANAGED,
                                   &d3dTextures[0]))) {
    d3dTextures[0] = nullptr;
    return false;
  }
  madeInDefaultPool = false;
  D3DLOCKED_RECT locked = {};
  // After a failed lock the empty texture stays in d3dTextures[0]; makeDeviceTexture() releases it
  // when it sees false.
  if (FAILED(d3dTextures[0]->LockRect(0, &locked, nullptr, D3DLOCK_NOSYSLOCK)) || !locked.pBits) return false;
  copyTexels(static_cast<uint8_t*>(locked.pBits), static_cast<uint64_t>(std::max(locked.Pitch, 0)), height,
             size * kwGetBytesPerPixel(entry.pixelFormat), source.pixels, source.rowBytes, source.stride, source.rows,
             source.bytes);
  d3dTextures[0]->UnlockRect(0);
  return true;
}

bool kwCD3D8Texture::makeRenderTarget(const TextureFormatEntry& entry, const TexelSource& source) {
  IDirect3DDevice8* device = driverContext()->activeDevice();
  const UINT size = static_cast<UINT>(height);
  if (FAILED(device->CreateTexture(size, size, 1, 0, static_cast<D3DFORMAT>(entry.d3dFormat), D3DPOOL_DEFAULT,
                                   &d3dTextures[0]))) {
    d3dTextures[0] = nullptr;
    return false;
  }
  // Has to be set before the lock below: lock() then skips reading texels back from the
  // default-pool texture, and unlock() uploads with UpdateTexture.
  madeInDefaultPool = true;
  // A default-pool texture cannot be locked: it is filled through the
  // staging texture.
  if (uint8_t* bits = static_cast<uint8_t*>(lock(0, 0, height, height))) {
    // lock() clips the rectangle to the texture, so the size to fill is read back from
    // lockedRegion. If the lock fails, the texture still counts as made but is left unfilled.
    const kwCVector2d corner = lockedRegion.getMin();
    const kwCVector2d opposite = lockedRegion.getMax();
    copyTexels(bits, static_cast<uint64_t>(std::max(lockedPitch, 0)), static_cast<int32_t>(opposite.y - corner.y),
               static_cast<uint32_t>(opposite.x - corner.x) * kwGetBytesPerPixel(entry.pixelFormat), source.pixels,
               source.rowBytes, source.stride, source.rows, source.bytes);
    unlock();
  }
  return true;
}

// Replaces d3dTextures[0] by a copy in DXT1 or DXT5 (or, below an edge of 4,
// by an uncompressed copy of the texture's edge).
bool kwCD3D8Texture::compress(const TextureFormatEntry& entry, UINT levels) {
  IDirect3DDevice8* device = driverContext()->activeDevice();
  if (edge == 0) height = edge = 1;
  // Four or eight bits of alpha lead to DXT5. Other formats go to DXT1, A1R5G5B5 among them.
  const bool alpha = entry.d3dFormat == D3DFMT_A8R8G8B8 || entry.d3dFormat == D3DFMT_A4R4G4B4;
  const D3DFORMAT compressed = alpha ? D3DFMT_DXT5 : D3DFMT_DXT1;
  const UINT size = static_cast<UINT>(edge);

  IDirect3DTexture8* second = nullptr;
  // DXT formats store blocks of 4 x 4 texels, so smaller textures take the uncompressed path
  // below.
  if (edge >= 4) {
    d3dFormat = compressed;
    if (FAILED(device->CreateTexture(size, size, deviceGlobals.mipMapping ? 0 : 1, 0, compressed, D3DPOOL_MANAGED,
                                     &second)))
      second = nullptr;
  }
  if (!second) {
    // Set back to the uncompressed format, because lock() and the border code decide by d3dFormat
    // whether they face texels or blocks.
    d3dFormat = entry.d3dFormat;
    if (FAILED(device->CreateTexture(size, size, levels, 0, static_cast<D3DFORMAT>(entry.d3dFormat), D3DPOOL_MANAGED,
                                     &second))) {
      releaseInterface(d3dTextures[0]);
      return false;
    }
  }

  // Only level 0 is carried over; makeDeviceTexture() fills the lower levels afterwards by
  // filtering.
  IDirect3DSurface8* from = nullptr;
  IDirect3DSurface8* to = nullptr;
  HRESULT result = D3DERR_INVALIDCALL;
  if (SUCCEEDED(d3dTextures[0]->GetSurfaceLevel(0, &from)) && SUCCEEDED(second->GetSurfaceLevel(0, &to)))
    result = D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr, D3DX_DEFAULT, 0);
  releaseInterface(from);
  releaseInterface(to);
  releaseInterface(d3dTextures[0]);
  // The first texture is gone by now, so a failed copy leaves neither, and makeDeviceTexture()
  // records a failed creation.
  if (FAILED(result)) {
    second->Release();
    return false;
  }
  d3dTextures[0] = second;
  return true;
}

void kwCD3D8Texture::createPalettes() {
  if (!palette) return;
  kwCD3D8Context* context = driverContext();
  IDirect3DDevice8* device = context ? context->activeDevice() : nullptr;
  if (!device) return;
  delete[] basePaletteHead;
  delete[] paletteEntries;
  basePaletteHead = new (std::nothrow) PALETTEENTRY[kPaletteHeadEntries];
  paletteEntries = new (std::nothrow) PALETTEENTRY[kPaletteEntries];
  // Both arrays exist or neither does: makeDeviceTexture() tests basePaletteHead and select()
  // tests paletteEntries, and each takes its array as a sign that the palettes are complete.
  if (!basePaletteHead || !paletteEntries) {
    delete[] basePaletteHead;
    delete[] paletteEntries;
    basePaletteHead = nullptr;
    paletteEntries = nullptr;
    return;
  }
  for (int i = 0; i < kPaletteEntries; ++i) {
    const kwCColour colour = kwCColour::fromValue(palette[i]);
    // Alpha is not looked at, so magenta of any opacity becomes transparent black.
    const bool magenta = colour.getRed() == 255 && colour.getGreen() == 0 && colour.getBlue() == 255;
    paletteEntries[i] = magenta
                            ? PALETTEENTRY{0, 0, 0, 0}
                            : PALETTEENTRY{static_cast<BYTE>(colour.getRed()), static_cast<BYTE>(colour.getGreen()),
                                           static_cast<BYTE>(colour.getBlue()), static_cast<BYTE>(colour.getAlpha())};
  }
  // Keeps the base colours of the head, because the loop below writes each variant over them in
  // paletteEntries.
  std::copy(paletteEntries, paletteEntries + kPaletteHeadEntries, basePaletteHead);

  paletteNumbers[0] = nextPaletteNumber++;
  device->SetPaletteEntries(paletteNumbers[0], paletteEntries);
  registeredVariants = 0;
  // A context with twelve palettes registers nine of them here, and select() answers indices 9 to
  // 11 with the base palette.
  const int32_t variants = std::min<int32_t>(context->palettes.getCount(), kMaxPaletteVariants);
  for (int32_t k = 0; k < variants; ++k) {
    const PaletteVariant* variant = context->palettes[k];
    // A missing variant still takes a number and gets the base colours, so index k keeps matching
    // slot k + 1.
    if (variant)
      for (int i = 0; i < kPaletteHeadEntries; ++i) {
        const PaletteVariant::Entry& e = variant->entries[i];
        paletteEntries[i] = PALETTEENTRY{e.red, e.green, e.blue, e.alpha};
      }
    paletteNumbers[k + 1] = nextPaletteNumber++;
    device->SetPaletteEntries(paletteNumbers[k + 1], paletteEntries);
    registeredVariants = k + 1;
    // The head is restored after each variant, so no colours leak into the next one. After the
    // loop paletteEntries holds the base palette, which generateMipMaps() hands to the filter.
    std::copy(basePaletteHead, basePaletteHead + kPaletteHeadEntries, paletteEntries);
  }
}

// ---- locking and mip-maps -----------------------------------------------------------------

void* kwCD3D8Texture::lock(int32_t x, int32_t y, int32_t w, int32_t h) {
  // DXT levels hold blocks, not texels.
  if (palette || !hasTexture() || isCompressed(d3dFormat)) return nullptr;
  // A second lock returns the pointer already handed out, whatever rectangle is asked for. Locks
  // are not counted: one unlock() ends them.
  if (lockedBits) return lockedBits;

  D3DLOCKED_RECT locked = {};
  // The direct path is open only while no staging texture exists, since unlock() takes the
  // presence of d3dTextures[1] as the sign that the lock went through it.
  if (x == 0 && w == 0 && !d3dTextures[1]) {
    if (FAILED(d3dTextures[0]->LockRect(0, &locked, nullptr, D3DLOCK_NOSYSLOCK)) || !locked.pBits) return nullptr;
    lockedRegion = kwCBox2d(0.0f, 0.0f, static_cast<float>(height), static_cast<float>(height));
    lockedBits = static_cast<uint8_t*>(locked.pBits);
    lockedPitch = locked.Pitch;
    return lockedBits;
  }

  D3DSURFACE_DESC desc = {};
  if (FAILED(d3dTextures[0]->GetLevelDesc(0, &desc))) return nullptr;
  // Made at the first lock that needs it and kept for later ones. It matches the texture in size,
  // level count and format, so that UpdateTexture can pair the levels.
  if (!d3dTextures[1]) {
    IDirect3DDevice8* device = driverContext()->activeDevice();
    if (!device || FAILED(D3DXCreateTexture(device, desc.Width, desc.Height, d3dTextures[0]->GetLevelCount(), 0,
                                            desc.Format, D3DPOOL_SYSTEMMEM, &d3dTextures[1]))) {
      d3dTextures[1] = nullptr;
      return nullptr;
    }
    // The staging texture starts from zero texels.
    if (SUCCEEDED(d3dTextures[1]->LockRect(0, &locked, nullptr, D3DLOCK_NOSYSLOCK)) && locked.pBits) {
      std::memset(locked.pBits, 0, uint64_t(std::max(locked.Pitch, 0)) * desc.Height);
      d3dTextures[1]->UnlockRect(0);
    }
  }

  // A width or height of 0 means the full edge, counted from x and y, and is then clipped below.
  if (w == 0 || h == 0) w = h = edge;
  const int64_t left = std::max<int64_t>(x, 0);
  const int64_t top = std::max<int64_t>(y, 0);
  // The sums are formed in 64 bits so that large arguments do not wrap. With x = -10 and w = 50,
  // left is 0 and right is 40: the part outside is cut off, not shifted inside.
  const int64_t right = std::min<int64_t>(int64_t(x) + w, desc.Width);
  const int64_t bottom = std::min<int64_t>(int64_t(y) + h, desc.Height);
  if (right <= left || bottom <= top) return nullptr;

  const RECT area = {static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right),
                     static_cast<LONG>(bottom)};
  // The unlock of a managed texture copies the rectangle back: it starts
  // from the texture's own texels, so only what the engine writes changes.
  if (!madeInDefaultPool) copyLevelZero(d3dTextures[0], d3dTextures[1], area);
  if (FAILED(d3dTextures[1]->LockRect(0, &locked, &area, D3DLOCK_NOSYSLOCK)) || !locked.pBits) return nullptr;
  lockedRegion = kwCBox2d(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                          static_cast<float>(bottom));
  // Points at the top-left texel of the clipped rectangle, not of the texture; lockedTexel()
  // counts from there.
  lockedBits = static_cast<uint8_t*>(locked.pBits);
  lockedPitch = locked.Pitch;
  return lockedBits;
}

void kwCD3D8Texture::unlock() {
  if (!lockedBits) return;
  lockedBits = nullptr;
  if (!d3dTextures[1]) {
    d3dTextures[0]->UnlockRect(0);
    return;
  }
  // The staging texture has to be unlocked before any copy from it can run.
  d3dTextures[1]->UnlockRect(0);
  if (!hasTexture()) {
    // A Reset took the device texture while the engine held this lock: the
    // staging texture was kept for its pointer alone, and the next select
    // makes both again, empty, as after any recovery.
    d3dTextures[1]->Release();
    d3dTextures[1] = nullptr;
    return;
  }
  // UpdateTexture accepts just this pair, a system-memory source and a default-pool target.
  if (madeInDefaultPool) {
    if (IDirect3DDevice8* device = driverContext()->activeDevice())
      device->UpdateTexture(d3dTextures[1], d3dTextures[0]);
    return;
  }
  // A managed texture cannot be the target of UpdateTexture: the locked
  // rectangle is copied over instead.
  const kwCVector2d corner = lockedRegion.getMin();
  const kwCVector2d opposite = lockedRegion.getMax();
  // lock() built the region from whole texel numbers, so the casts give back the same rectangle.
  const RECT area = {static_cast<LONG>(corner.x), static_cast<LONG>(corner.y), static_cast<LONG>(opposite.x),
                     static_cast<LONG>(opposite.y)};
  copyLevelZero(d3dTextures[1], d3dTextures[0], area);
}

void kwCD3D8Texture::generateMipMaps(bool generate, bool transparentBorder) {
  if (!generate || !deviceGlobals.mipMapping) return;
  mipMapsDone = true;
  bool anyTexture = false;
  // The staging texture is filtered as well, because UpdateTexture copies its lower levels along
  // with level 0.
  for (IDirect3DTexture8* held : d3dTextures) {
    if (!held) continue;
    anyTexture = true;
    // Filters downwards from level 0. For a palettised texture paletteEntries supplies the colours
    // behind the indices.
    D3DXFilterTexture(held, paletteEntries, 0, D3DX_DEFAULT);
  }
  // The borders come after the filtering, which would otherwise write over the cleared rings of
  // the lower levels.
  if (anyTexture && transparentBorder && hasAlpha()) {
    borderDone = true;
    addTransparentBorders();
  }
  // With texels stored but no texture yet, select() makes one and the work starts over. The
  // hasTexture() test ends the recursion when the creation fails.
  if (!anyTexture && systemPixels) {
    select();
    if (hasTexture()) generateMipMaps(generate, transparentBorder);
  }
}

namespace {

enum class BorderRule { none, alphaNibble, alphaByte };

// Clears the alpha of the outer ring of texels of one locked n x n level.
void clearBorderAlpha(const D3DLOCKED_RECT& locked, UINT w, UINT h, BorderRule rule) {
  uint8_t* bits = static_cast<uint8_t*>(locked.pBits);
  for (UINT y = 0; y < h; ++y)
    for (UINT x = 0; x < w; ++x) {
      // Skips the inner texels. In levels of 1 x 1 or 2 x 2 each texel belongs to the ring, so the
      // whole level turns transparent.
      if (y != 0 && y != h - 1 && x != 0 && x != w - 1) continue;
      uint8_t* row = bits + uint64_t(y) * uint64_t(locked.Pitch);
      // The low byte of a 16-bit texel comes first, so alpha is the upper half of the second byte:
      // 0xF7A3 becomes 0x07A3.
      if (rule == BorderRule::alphaNibble) row[2 * x + 1] &= 0x0F;
      // The alpha of an A8R8G8B8 texel is its fourth byte in memory.
      if (rule == BorderRule::alphaByte) row[4 * x + 3] = 0;
    }
}

}  // namespace

void kwCD3D8Texture::addTransparentBorders() {
  IDirect3DDevice8* device = driverContext()->activeDevice();
  if (!device) return;
  const bool compressed = isCompressed(d3dFormat);
  for (IDirect3DTexture8* held : d3dTextures) {
    if (!held) continue;
    for (DWORD level = 0; level < held->GetLevelCount(); ++level) {
      IDirect3DSurface8* surface = nullptr;
      if (FAILED(held->GetSurfaceLevel(level, &surface)) || !surface) break;
      D3DSURFACE_DESC desc = {};
      surface->GetDesc(&desc);
      IDirect3DSurface8* edited = surface;
      IDirect3DSurface8* expanded = nullptr;
      if (compressed) {
        // DXT blocks are edited through an A8R8G8B8 copy of the level.
        if (FAILED(device->CreateImageSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, &expanded)) || !expanded) {
          releaseInterface(surface);
          continue;
        }
        D3DXLoadSurfaceFromSurface(expanded, nullptr, nullptr, surface, nullptr, nullptr, D3DX_FILTER_NONE, 0);
        edited = expanded;
      }
      // The rule needs texel format and surface format to agree, as the byte positions depend on
      // both. Other formats, A1R5G5B5 for one, keep their border.
      BorderRule rule = BorderRule::none;
      if (compressed && (pixelFormat == kwPixelFormatA4R4G4B4 || pixelFormat == kwPixelFormatA8R8G8B8))
        rule = BorderRule::alphaByte;
      else if (!compressed && pixelFormat == kwPixelFormatA4R4G4B4 && desc.Format == D3DFMT_A4R4G4B4)
        rule = BorderRule::alphaNibble;
      else if (!compressed && pixelFormat == kwPixelFormatA8R8G8B8 && desc.Format == D3DFMT_A8R8G8B8)
        rule = BorderRule::alphaByte;
      D3DLOCKED_RECT locked = {};
      if (rule != BorderRule::none && SUCCEEDED(edited->LockRect(&locked, nullptr, 0)) && locked.pBits) {
        clearBorderAlpha(locked, desc.Width, desc.Height, rule);
        edited->UnlockRect();
      }
      if (expanded) {
        // Writing the level back compresses it again from the edited copy.
        D3DXLoadSurfaceFromSurface(surface, nullptr, nullptr, expanded, nullptr, nullptr, D3DX_FILTER_NONE, 0);
        releaseInterface(expanded);
      }
      releaseInterface(surface);
    }
  }
}

// ---- texel access -------------------------------------------------------------------------

namespace {

// Widening of a channel of fewer bits to 0-255: the high bits repeated into
// the low ones.
uint32_t widen5(uint32_t v) { return (v * 8) + (v / 4); }
// A plain shift would leave full intensity at 252; with the high bits added, 63 gives 252 + 3 =
// 255, and in five bits 31 gives 248 + 7 = 255.
uint32_t widen6(uint32_t v) { return (v * 4) + (v / 16); }
// Multiplying by 17 repeats the four bits: 0x8 becomes 0x88 and 0xF becomes 0xFF.
uint32_t widen4(uint32_t v) { return v * 17; }

kwCColour rgbColour(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
  return kwCColour(static_cast<int>(red), static_cast<int>(green), static_cast<int>(blue), static_cast<int>(alpha));
}

int32_t roundToInt32(float value) {
  if (std::isnan(value)) return 0;
  // 2147483520 is the largest float below 2^31, so the rounded value fits into int32_t at both
  // ends.
  const float limited = std::min(std::max(value, -2147483648.0f), 2147483520.0f);
  return static_cast<int32_t>(std::lround(limited));
}

}  // namespace

kwCColour kwCD3D8Texture::texelToColour(uint32_t texel) const {
  switch (pixelFormat) {
    case kwPixelFormatPalette8:
      return kwCColour::fromValue(0);
    case kwPixelFormatR5G6B5:
      // The texel 0x8410 splits into red 16, green 32 and blue 16, which widen to 132, 130 and
      // 132.
      return rgbColour(widen5((texel >> 11) & 0x1F), widen6((texel >> 5) & 0x3F), widen5(texel & 0x1F), 255);
    case kwPixelFormatA1R5G5B5:
    case kwPixelFormatX1R5G5B5: {
      const uint32_t alpha = (pixelFormat == kwPixelFormatX1R5G5B5 || (texel & 0x8000)) ? 255 : 0;
      return rgbColour(widen5((texel >> 10) & 0x1F), widen5((texel >> 5) & 0x1F), widen5(texel & 0x1F), alpha);
    }
    case kwPixelFormatA4R4G4B4:
      return rgbColour(widen4((texel >> 8) & 0xF), widen4((texel >> 4) & 0xF), widen4(texel & 0xF),
                       widen4((texel >> 12) & 0xF));
    case kwPixelFormatX8R8G8B8:
      return kwCColour::fromValue(texel | 0xFF000000u);
    case kwPixelFormatA8R8G8B8:
      return kwCColour::fromValue(texel);
    default:
      // A format without a case reads as opaque white, while colourToTexel() writes 0 for it, so
      // such texels do not survive a read and write back.
      return opaqueWhite();
  }
}

uint32_t kwCD3D8Texture::colourToTexel(const kwCColour& colour) const {
  // Low bits are cut off, not rounded, which undoes the widening exactly: a five-bit 16 reads as
  // 132, and 132 & 0xF8 is 128, which is stored as 16 again.
  const uint32_t r = static_cast<uint32_t>(colour.getRed());
  const uint32_t g = static_cast<uint32_t>(colour.getGreen());
  const uint32_t b = static_cast<uint32_t>(colour.getBlue());
  const uint32_t a = static_cast<uint32_t>(colour.getAlpha());
  switch (pixelFormat) {
    // clang-format off
    case kwPixelFormatR5G6B5: return ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3);
    // One bit of alpha is left, so 128 and above become opaque and 127 and below transparent.
    case kwPixelFormatA1R5G5B5: return (a >= 128 ? 0x8000u : 0u) | ((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3);
    case kwPixelFormatX1R5G5B5: return 0x8000u | ((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3);
    case kwPixelFormatA4R4G4B4: return ((a & 0xF0) << 8) | ((r & 0xF0) << 4) | (g & 0xF0) | (b >> 4);
    case kwPixelFormatX8R8G8B8: return 0xFF000000u | (r << 16) | (g << 8) | b;
    case kwPixelFormatA8R8G8B8: return colour.getValue();
    default: return 0;
  }
  // clang-format on
}

uint32_t kwCD3D8Texture::rawTexelBytes() {
  if (getBytesPerPixel() == 1) return 1;
  // Sizes other than 1 and 2 count as 4, so that reads and writes use one of three widths.
  return texelBytes == 2 ? 2 : 4;
}

int32_t kwCD3D8Texture::lockedColumns() const {
  // Each side is rounded before the subtraction, so the count agrees with the corner that
  // setColour() subtracts.
  return roundToInt32(lockedRegion.getMax().x) - roundToInt32(lockedRegion.getMin().x);
}

int32_t kwCD3D8Texture::lockedRows() const {
  return roundToInt32(lockedRegion.getMax().y) - roundToInt32(lockedRegion.getMin().y);
}

// Rows lie the lock's pitch apart, which is `height` texels for a level
// without padding.
uint8_t* kwCD3D8Texture::lockedTexel(int32_t x, int32_t y) {
  // x and y count from the corner of the locked rectangle. The other texel methods lean on this
  // check, which answers null without a lock or outside the rectangle.
  if (!lockedBits || x < 0 || y < 0 || x >= lockedColumns() || y >= lockedRows()) return nullptr;
  const uint64_t bytes = rawTexelBytes();
  const uint64_t column = uint64_t(x) * bytes;
  // The whole texel has to end within the row's pitch, or it would reach into the next row.
  if (lockedPitch <= 0 || column + bytes > uint64_t(lockedPitch)) return nullptr;
  return lockedBits + uint64_t(y) * uint64_t(lockedPitch) + column;
}

uint32_t kwCD3D8Texture::getPixel(int32_t x, int32_t y) {
  const uint8_t* texel = lockedTexel(x, y);
  // 0 is returned outside the lock as well, so a caller cannot tell it from a texel whose value is
  // 0.
  return texel ? kwReadStoredPixel(texel, rawTexelBytes()) : 0;
}

void kwCD3D8Texture::setPixel(int32_t x, int32_t y, uint32_t value) {
  if (uint8_t* texel = lockedTexel(x, y)) kwWriteStoredPixel(texel, rawTexelBytes(), value);
}

kwCColour kwCD3D8Texture::getColour(int32_t x, int32_t y) {
  const uint8_t* texel = lockedTexel(x, y);
  // The coordinates count from the locked corner here, whereas setColour() takes them from the
  // corner of the texture.
  return texel ? texelToColour(kwReadStoredPixel(texel, rawTexelBytes())) : kwCColour::fromValue(0);
}

void kwCD3D8Texture::setColour(int32_t x, int32_t y, const kwCColour& colour) {
  if (height == 0 || !lockedBits || x < 0 || y < 0 || x >= height || y >= height) return;
  if (!lockedRegion.contains(kwCVector2d(static_cast<float>(x), static_cast<float>(y)))) return;
  // Turns texture coordinates into lock coordinates: with a lock starting at (32, 16), the texel
  // (40, 20) becomes column 8, row 4. lockedTexel() then checks the far edges once more.
  const int32_t column = x - roundToInt32(lockedRegion.getMin().x);
  const int32_t row = y - roundToInt32(lockedRegion.getMin().y);
  if (uint8_t* texel = lockedTexel(column, row)) kwWriteStoredPixel(texel, rawTexelBytes(), colourToTexel(colour));
}

void kwCD3D8Texture::fill(const kwCColour& colour) {
  if (height == 0 || !lockedBits) return;
  const int32_t columns = lockedColumns();
  const int32_t rows = lockedRows();
  const uint32_t value = colourToTexel(colour);
  const uint32_t bytes = rawTexelBytes();
  // A pitch of 0 or less cannot bound a row, so nothing is written.
  if (lockedPitch <= 0) return;
  // Whole rows, each bounded by the lock's pitch.
  const int64_t rowTexels = std::min<int64_t>(columns, lockedPitch / int32_t(bytes));
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* row = lockedBits + uint64_t(y) * uint64_t(lockedPitch);
    for (int64_t x = 0; x < rowTexels; ++x) kwWriteStoredPixel(row + uint64_t(x) * bytes, bytes, value);
  }
}

namespace {

// run × i / rise, truncated toward zero, for 0 <= i <= rise < 2^32 and
// |run| < 2^32, where the product itself may pass the 64-bit range: the
// whole quotient's part is at most |run|, and the remainder's product stays
// below rise^2 < 2^64 unsigned.
int64_t edgeStep(int64_t run, int64_t i, int64_t rise) {
  // Splitting run into quotient and remainder avoids the large product. For run -8, i 2 and rise 3
  // the whole part is -4 and the remainder part 2 * 2 / 3 = 1, which gives -5, the same as -16 /
  // 3.
  const int64_t whole = run / rise * i;
  const uint64_t remainder = static_cast<uint64_t>(run < 0 ? -(run % rise) : run % rise);
  const int64_t part = static_cast<int64_t>(remainder * static_cast<uint64_t>(i) / static_cast<uint64_t>(rise));
  return run < 0 ? whole - part : whole + part;
}

}  // namespace

// Each edge widens the spans of the rows it crosses; only the rows of the
// tables are visited, whatever the edge's length.
void kwCD3D8Texture::scanTriangleEdge(int32_t xa, int32_t ya, int32_t xb, int32_t yb, TriangleSpans& spans) const {
  // A horizontal edge can be left out, because its end points also belong to the other two edges.
  // This also keeps rise from being 0 in the division.
  if (ya == yb) return;
  // The ends are ordered from top to bottom, since edgeStep() needs a positive rise.
  if (ya > yb) {
    std::swap(xa, xb);
    std::swap(ya, yb);
  }
  const int64_t rise = int64_t(yb) - ya;
  const int64_t run = int64_t(xb) - xa;
  // Steps above the first visible row are skipped in one go: an edge starting at row -100 with
  // firstRow 0 begins at i = 100.
  const int64_t first = std::max<int64_t>(0, int64_t(spans.firstRow) - ya);
  const int64_t last = std::min<int64_t>(rise, int64_t(spans.lastRow) - ya);
  for (int64_t i = first; i <= last; ++i) {
    const int64_t row = ya + i - spans.firstRow;
    const int64_t x = std::min<int64_t>(std::max<int64_t>(xa + edgeStep(run, i, rise), 0), spans.columns - 1);
    spans.leftmost[row] = std::min(spans.leftmost[row], static_cast<int32_t>(x));
    spans.rightmost[row] = std::max(spans.rightmost[row], static_cast<int32_t>(x));
  }
}

// The triangle is clipped to the locked rectangle, counted from the locked
// texel, so that it never writes outside what the lock handed out.
void kwCD3D8Texture::fillTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                  const kwCColour& colour) {
  if (height == 0 || !lockedBits) return;
  const int32_t columns = lockedColumns();
  const int32_t rows = lockedRows();
  if (columns <= 0 || rows <= 0) return;
  TriangleSpans spans;
  // Just the rows shared by the triangle and the lock get a place in the tables, so their size is
  // bounded by the lock and not by the corners.
  spans.firstRow = std::max(std::min({y0, y1, y2}), 0);
  spans.lastRow = std::min(std::max({y0, y1, y2}), rows - 1);
  spans.columns = columns;
  if (spans.lastRow < spans.firstRow) return;

  const size_t count = static_cast<size_t>(spans.lastRow - spans.firstRow + 1);
  spans.leftmost = new (std::nothrow) int32_t[count];
  spans.rightmost = new (std::nothrow) int32_t[count];
  if (spans.leftmost && spans.rightmost) {
    // The start values are the wrong way round, so the first edge to cross a row sets both ends
    // through min and max.
    std::fill(spans.leftmost, spans.leftmost + count, columns - 1);
    std::fill(spans.rightmost, spans.rightmost + count, 0);
    // For the corners (0, 0), (4, 4) and (0, 4), row 2 gets x = 2 from the first edge and x = 0
    // from the second, so texels 0 to 2 are filled. Both ends are included.
    scanTriangleEdge(x0, y0, x1, y1, spans);
    scanTriangleEdge(x0, y0, x2, y2, spans);
    scanTriangleEdge(x1, y1, x2, y2, spans);

    const uint32_t value = colourToTexel(colour);
    const uint32_t bytes = rawTexelBytes();
    for (size_t r = 0; r < count; ++r)
      for (int32_t x = spans.leftmost[r]; x <= spans.rightmost[r]; ++x)
        if (uint8_t* texel = lockedTexel(x, spans.firstRow + static_cast<int32_t>(r)))
          kwWriteStoredPixel(texel, bytes, value);
  }
  // If one of the two allocations failed nothing is drawn, and the other table is still freed
  // here, as delete[] ignores null.
  delete[] spans.leftmost;
  delete[] spans.rightmost;
}
