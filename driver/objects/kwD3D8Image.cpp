#include "kwD3D8Image.h"

#include <d3dx8.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "kwD3D8Context.h"
#include "kwD3D8Palette.h"
#include "kwD3D8Texture.h"
#include "kwD3D8Window.h"
#include "kwDeviceGlobals.h"
#include "kwEngineCodes.h"
#include "kwImageFile.h"
#include "kwMaterial.h"
#include "kwPixelFormatDevice.h"
#include "kwReleaseInterface.h"

namespace {

// No single pixel store may grow beyond this; a larger size gets no buffer.
constexpr uint64_t kMaxImageBytes = uint64_t(256) << 20;
// Bytes per pixel of the widest format an image surface is made in.
constexpr uint32_t kWidestSurfacePixel = 4;
// Edge limit of the scaled copy of a plain surface.
constexpr float kMaxScaledEdge = 16384.0f;

bool isPaletteFormat(int32_t format) { return kwDescribePixelFormat(format).palette; }

int32_t clampToZero(int32_t value) { return value < 0 ? 0 : value; }

// The scaled edge, rounded to the nearest integer; 0 when it cannot be made.
UINT scaledEdge(int32_t edge, float scale) {
  const float scaled = static_cast<float>(edge) * scale;
  if (std::isnan(scaled) || scaled < 0.5f) return 0;
  return static_cast<UINT>(std::lround(std::min(scaled, kMaxScaledEdge)));
}

// Byte count of a store of width x height pixels of the format's size.
uint64_t storeBytes(int32_t width, int32_t height, uint32_t bytesPerPixel) {
  return uint64_t(clampToZero(width)) * uint64_t(clampToZero(height)) * bytesPerPixel;
}

}  // namespace

kwCD3D8Image::kwCD3D8Image(kwCD3D8Context* context, const kwCName& name) : deviceObject(context, name) {
  // Names beginning "t_" mark images made to become textures: they ask for
  // grey with alpha, which the lookup turns into an alpha format.
  const char* text = name.getString();
  int32_t requested = kwPixelFormatNone;
  if (text && text[0] == 't' && text[1] == '_')
    requested = kwPixelFormatLuminance8Alpha8;
  else if (context)
    requested = context->getPixelFormat();
  const TextureFormatEntry* entry = lookupTextureFormat(requested);
  format = entry ? entry->pixelFormat : kwPixelFormatNone;
}

kwCD3D8Image::~kwCD3D8Image() { release(); }

kwCScopedImage::kwCScopedImage(kwCD3D8Context* context, const char* name) : context(context) {
  if (context) reset(context->createImage(kwCName(name)));
}

void kwCScopedImage::reset(kwCImage* replacement) {
  if (image) context->destroyImage(image);
  image = static_cast<kwCD3D8Image*>(replacement);
}

kwCD3D8Context* kwCD3D8Image::driverContext() const { return static_cast<kwCD3D8Context*>(deviceObject.getContext()); }

kwColourKey kwCD3D8Image::codecKey() const {
  kwColourKey key;
  key.on = colourKeyOn;
  key.colour = colourKey;
  return key;
}

uint32_t kwCD3D8Image::getBytesPerPixel() const { return kwGetBytesPerPixel(format); }

kwCColour kwCD3D8Image::decodePixel(uint32_t stored) const { return kwDecodePixel(format, stored, palette); }

uint32_t kwCD3D8Image::encodePixel(const kwCColour& colour) const {
  return kwEncodePixel(format, colour, palette, codecKey());
}

// ---- storage ------------------------------------------------------------------------------

void kwCD3D8Image::freeBuffer() {
  // While locked the pixels are the surface's memory, not an owned buffer.
  if (!locked) {
    delete[] pixels;
    pixels = nullptr;
  }
  byteSize = 0;
}

void kwCD3D8Image::deletePalette() {
  delete palette;
  palette = nullptr;
}

void kwCD3D8Image::adoptPaletteCopy(const kwCPalette* source) {
  if (!source) return;
  kwCD3D8Palette* copy = new (std::nothrow) kwCD3D8Palette(*source);
  if (!copy) return;
  deletePalette();
  palette = copy;
}

bool kwCD3D8Image::allocateBuffer(uint64_t size) {
  if (size > kMaxImageBytes) return false;
  // A store of 0 bytes still exists (the image is buffered), so it gets one
  // byte that is never addressed.
  uint8_t* buffer = new (std::nothrow) uint8_t[size > 0 ? size : 1]();
  if (!buffer) return false;
  pixels = buffer;
  byteSize = static_cast<uint32_t>(size);
  rowPitch = static_cast<uint32_t>(clampToZero(width)) * getBytesPerPixel();
  return true;
}

void kwCD3D8Image::release() {
  unlock();
  freeBuffer();
  deletePalette();
  releaseInterface(surface);
  releaseInterface(texture);
  surfaceDesc = {};
  releaseCapture();
}

void kwCD3D8Image::setSize(int32_t newWidth, int32_t newHeight) {
  release();
  if (newWidth < 0 || newHeight < 0) newWidth = newHeight = 0;
  width = newWidth;
  height = newHeight;
  if (width == 0 && height == 0) return;
  if (isPaletteFormat(format)) palette = new (std::nothrow) kwCD3D8Palette();
  allocateBuffer(storeBytes(width, height, getBytesPerPixel()));
}

void kwCD3D8Image::refreshSurfaceDescription() {
  surfaceDesc = {};
  if (surface) surface->GetDesc(&surfaceDesc);
}

bool kwCD3D8Image::createSurface() {
  releaseInterface(surface);
  releaseInterface(texture);
  surfaceDesc = {};

  kwCD3D8Context* context = driverContext();
  IDirect3DDevice8* device = context ? context->activeDevice() : nullptr;
  if (!device || width <= 0 || height <= 0) return false;
  // The cap on buffers holds for surfaces too: an image whose size was
  // refused asks the device for nothing.
  if (storeBytes(width, height, kWidestSurfacePixel) > kMaxImageBytes) return false;

  const bool trueColour = deviceGlobals.presentParameters.BackBufferFormat == D3DFMT_X8R8G8B8;
  const D3DFORMAT first = trueColour ? D3DFMT_X8R8G8B8 : deviceGlobals.sixteenBitFormat;
  const UINT w = static_cast<UINT>(width);
  const UINT h = static_cast<UINT>(height);

  if (FAILED(device->CreateTexture(w, h, 1, 0, first, D3DPOOL_MANAGED, &texture))) {
    texture = nullptr;
    if (trueColour && FAILED(device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture)))
      texture = nullptr;
  }
  if (texture && FAILED(texture->GetSurfaceLevel(0, &surface))) {
    surface = nullptr;
    releaseInterface(texture);
  }
  if (!surface) {
    if (FAILED(device->CreateImageSurface(w, h, first, &surface))) {
      surface = nullptr;
      if (trueColour && FAILED(device->CreateImageSurface(w, h, D3DFMT_A8R8G8B8, &surface))) surface = nullptr;
    }
  }
  refreshSurfaceDescription();
  return surface != nullptr;
}

void kwCD3D8Image::upload() {
  unlock();
  if (!surface && !createSurface()) return;

  if (pixels) {
    D3DLOCKED_RECT locked = {};
    if (FAILED(surface->LockRect(&locked, nullptr, 0)) || !locked.pBits) return;
    uint8_t* target = static_cast<uint8_t*>(locked.pBits);
    const uint32_t pitch = locked.Pitch > 0 ? static_cast<uint32_t>(locked.Pitch) : 0;
    const int32_t surfaceFormat = kwPixelFormatOfD3DFormat(surfaceDesc.Format);
    const uint32_t bytes = getBytesPerPixel();
    const int32_t rows = std::min<int64_t>(height, surfaceDesc.Height);
    const uint32_t sourcePitch = static_cast<uint32_t>(width) * bytes;

    if (bytes > 0 && surfaceFormat == format) {
      const uint32_t rowBytes = std::min(sourcePitch, pitch);
      for (int32_t y = 0; y < rows; ++y) {
        const uint64_t from = uint64_t(y) * sourcePitch;
        if (from + rowBytes > byteSize) break;
        std::memcpy(target + uint64_t(y) * pitch, pixels + from, rowBytes);
      }
    } else if (bytes > 0) {
      // The surface holds another format: each pixel is decoded and encoded
      // again, and the image takes the surface's format.
      const uint32_t targetBytes = kwGetBytesPerPixel(surfaceFormat);
      const int32_t columns = std::min<int64_t>(width, surfaceDesc.Width);
      const kwColourKey noKey;
      for (int32_t y = 0; targetBytes > 0 && y < rows; ++y)
        for (int32_t x = 0; x < columns && (uint64_t(x) + 1) * targetBytes <= pitch; ++x) {
          const uint64_t from = uint64_t(y) * sourcePitch + uint64_t(x) * bytes;
          if (from + bytes > byteSize) break;
          const kwCColour colour = decodePixel(kwReadStoredPixel(pixels + from, bytes));
          kwWriteStoredPixel(target + uint64_t(y) * pitch + uint64_t(x) * targetBytes, targetBytes,
                             kwEncodePixel(surfaceFormat, colour, nullptr, noKey));
        }
      format = surfaceFormat;
      deletePalette();
    }
    freeBuffer();
    surface->UnlockRect();
  }

  refreshSurfaceDescription();
  scaleSurface();
  refreshSurfaceDescription();
  locked = false;
}

// On a virtual screen of another size a plain surface is drawn by surface
// copies, so it is scaled once here to the size it covers on the screen.
void kwCD3D8Image::scaleSurface() {
  kwCD3D8Context* context = driverContext();
  IDirect3DDevice8* device = context ? context->activeDevice() : nullptr;
  if (!device || texture || noScale || !surface) return;
  const float sx = context->scaleX;
  const float sy = context->scaleY;
  if (sx == 1.0f && sy == 1.0f) return;

  const UINT w = scaledEdge(width, sx);
  const UINT h = scaledEdge(height, sy);
  IDirect3DSurface8* scaled = nullptr;
  if (w == 0 || h == 0 || FAILED(device->CreateImageSurface(w, h, surfaceDesc.Format, &scaled)) || !scaled) return;
  const D3DCOLOR key = colourKeyOn ? colourKey.getValue() : 0;
  if (SUCCEEDED(D3DXLoadSurfaceFromSurface(scaled, nullptr, nullptr, surface, nullptr, nullptr, D3DX_DEFAULT, key))) {
    surface->Release();
    surface = scaled;
  } else {
    scaled->Release();
  }
}

void kwCD3D8Image::lock() {
  if (locked) return;
  if (!surface) {
    if (pixels) return;  // the owned buffer is the pixel store
    if (width == 0 || height == 0) width = height = 256;
    if (!createSurface()) return;
    // The new surface's memory becomes the pixels, so the image takes the
    // format the surface holds.
    format = kwPixelFormatOfD3DFormat(surfaceDesc.Format);
    deletePalette();
  }
  D3DLOCKED_RECT lockedRect = {};
  if (FAILED(surface->LockRect(&lockedRect, nullptr, D3DLOCK_NOSYSLOCK)) || !lockedRect.pBits) return;
  freeBuffer();
  locked = true;
  pixels = static_cast<uint8_t*>(lockedRect.pBits);
  rowPitch = lockedRect.Pitch > 0 ? static_cast<uint32_t>(lockedRect.Pitch) : 0;
}

void kwCD3D8Image::unlock() {
  if (!locked) return;
  locked = false;
  if (surface) surface->UnlockRect();
  pixels = nullptr;
  rowPitch = 0;
}

// ---- pixel access -------------------------------------------------------------------------

int32_t kwCD3D8Image::accessWidth() const {
  return locked ? static_cast<int32_t>(std::min<int64_t>(width, surfaceDesc.Width)) : width;
}

int32_t kwCD3D8Image::accessHeight() const {
  return locked ? static_cast<int32_t>(std::min<int64_t>(height, surfaceDesc.Height)) : height;
}

uint8_t* kwCD3D8Image::pixelAt(int32_t x, int32_t y) const {
  const uint32_t bytes = getBytesPerPixel();
  if (!pixels || bytes == 0 || x < 0 || y < 0 || x >= accessWidth() || y >= accessHeight()) return nullptr;
  const uint64_t column = uint64_t(x) * bytes;
  const uint64_t offset = uint64_t(y) * rowPitch + column;
  if (locked ? column + bytes > rowPitch : offset + bytes > byteSize) return nullptr;
  return pixels + offset;
}

uint8_t* kwCD3D8Image::getPixels() {
  lock();
  return pixels;
}

void kwCD3D8Image::fill(const kwCColour& colour) {
  lock();
  const uint32_t bytes = getBytesPerPixel();
  if (!pixels || bytes == 0) return;
  const uint32_t value = encodePixel(colour);
  for (int32_t y = 0; y < accessHeight(); ++y)
    for (int32_t x = 0; x < accessWidth(); ++x)
      if (uint8_t* pixel = pixelAt(x, y)) kwWriteStoredPixel(pixel, bytes, value);
}

kwCColour kwCD3D8Image::getColour(int32_t x, int32_t y) {
  lock();
  const uint8_t* pixel = pixelAt(x, y);
  if (!pixel) return kwCColour::fromValue(0);
  return decodePixel(kwReadStoredPixel(pixel, getBytesPerPixel()));
}

void kwCD3D8Image::setColour(int32_t x, int32_t y, const kwCColour& colour) {
  lock();
  uint8_t* pixel = pixelAt(x, y);
  if (!pixel) return;
  uint32_t value = encodePixel(colour);
  if (colourKeyOn && value == colourKey.getValue()) value = 0;
  kwWriteStoredPixel(pixel, getBytesPerPixel(), value);
}

void kwCD3D8Image::setIndex(int32_t x, int32_t y, int32_t index) {
  lock();
  if (format != kwPixelFormatPalette8 && format != kwPixelFormatLuminance8) return;
  if (uint8_t* pixel = pixelAt(x, y)) *pixel = static_cast<uint8_t>(index);
}

void kwCD3D8Image::setColourKey(bool on, const kwCColour& colour) {
  colourKeyOn = on;
  if (on) colourKey = colour;
}

void kwCD3D8Image::setOrigin(int32_t x, int32_t y) {
  originX = x;
  originY = y;
}

void kwCD3D8Image::setNoScale(bool flag) { noScale = flag; }

int32_t kwCD3D8Image::getWidth() { return width; }

int32_t kwCD3D8Image::getHeight() { return height; }

kwImagePixelFormat kwCD3D8Image::getPixelFormat() { return static_cast<kwImagePixelFormat>(format); }

kwCPalette* kwCD3D8Image::getPalette() { return palette; }

bool kwCD3D8Image::hasAlpha() { return kwPixelFormatHasAlpha(format); }

bool kwCD3D8Image::reservedA() { return false; }

void kwCD3D8Image::reservedB(int32_t, int32_t) {}

void kwCD3D8Image::setGreyPalette() {
  deletePalette();
  palette = new (std::nothrow) kwCD3D8Palette();
  if (palette) palette->fillGreyscale();
}

// ---- format changes and copies ------------------------------------------------------------

kwPixelStore kwCD3D8Image::store() const {
  kwPixelStore result;
  result.pixels = pixels;
  result.byteSize = exposedBytes();
  result.width = width;
  result.height = height;
  result.format = format;
  result.palette = palette;
  return result;
}

void kwCD3D8Image::setPixelFormat(kwImagePixelFormat newFormat, kwCPalette* newPalette) {
  // 0 asks to keep the format, 1 to take the source's: neither is a layout.
  if (newFormat == kwPixelFormatKeep || newFormat == kwPixelFormatFromSource || texture) return;
  const bool paletted = isPaletteFormat(newFormat);
  if (newFormat == format) {
    // The same palette layout with a palette given: the indices stay and
    // the image takes its own copy of the palette.
    if (paletted && newPalette) adoptPaletteCopy(newPalette);
    return;
  }
  if (!surface && !pixels) {
    release();
    format = newFormat;
    setSize(width, height);
    if (paletted && newPalette) adoptPaletteCopy(newPalette);
    return;
  }
  convertInto(newFormat, paletted ? newPalette : nullptr);
}

bool kwCD3D8Image::exposesUnpackedRows() const {
  const uint64_t packedPitch = uint64_t(clampToZero(width)) * getBytesPerPixel();
  return locked && (rowPitch != packedPitch || accessWidth() != width || accessHeight() != height);
}

std::unique_ptr<uint8_t[]> kwCD3D8Image::packedCopy() const {
  const uint32_t bytes = getBytesPerPixel();
  const uint64_t size = storeBytes(width, height, bytes);
  if (size > kMaxImageBytes) return nullptr;
  std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[size > 0 ? size : 1]());
  if (!packed || !pixels) return packed;
  const uint64_t packedPitch = uint64_t(clampToZero(width)) * bytes;
  const uint64_t rowBytes = std::min<uint64_t>({packedPitch, uint64_t(clampToZero(accessWidth())) * bytes, rowPitch});
  for (int32_t y = 0; y < accessHeight(); ++y)
    std::memcpy(packed.get() + uint64_t(y) * packedPitch, pixels + uint64_t(y) * rowPitch, rowBytes);
  return packed;
}

// Converts the pixels into a new store in the new format, band by band
// through the staging buffer; the old pixels stay until the conversion is
// done, and stay altogether when the new store cannot be had.
void kwCD3D8Image::convertInto(kwImagePixelFormat newFormat, const kwCPalette* newPalette) {
  lock();
  kwPixelStore source = store();
  // A locked surface with padded or scaled rows is read through a packed copy.
  std::unique_ptr<uint8_t[]> packed;
  if (exposesUnpackedRows()) {
    packed = packedCopy();
    if (!packed) return;
    source.pixels = packed.get();
    source.byteSize = storeBytes(width, height, getBytesPerPixel());
  }

  const uint64_t newSize = storeBytes(width, height, kwGetBytesPerPixel(newFormat));
  uint8_t* converted = newSize <= kMaxImageBytes ? new (std::nothrow) uint8_t[newSize > 0 ? newSize : 1]() : nullptr;
  kwCD3D8Palette* convertedPalette = nullptr;
  if (isPaletteFormat(newFormat))
    convertedPalette =
        newPalette ? new (std::nothrow) kwCD3D8Palette(*newPalette) : new (std::nothrow) kwCD3D8Palette();
  if (!converted || (isPaletteFormat(newFormat) && !convertedPalette)) {
    delete[] converted;
    delete convertedPalette;
    return;
  }

  kwPixelStore target;
  target.pixels = converted;
  target.byteSize = newSize;
  target.width = width;
  target.height = height;
  target.format = newFormat;
  target.palette = convertedPalette;
  kwCD3D8Context* context = driverContext();
  kwD3D8A4R4G4B4Packer packer(context ? context->activeDevice() : nullptr);
  kwConvertPixels(source, codecKey(), target, &packer);
  packed.reset();

  release();
  format = newFormat;
  pixels = converted;
  byteSize = static_cast<uint32_t>(newSize);
  rowPitch = static_cast<uint32_t>(width) * kwGetBytesPerPixel(newFormat);
  palette = convertedPalette;
}

uint64_t kwCD3D8Image::exposedBytes() const {
  return locked ? uint64_t(rowPitch) * uint64_t(std::max(0, accessHeight())) : byteSize;
}

namespace {

// The pixels of a copy's source as packed rows of its width. An image of
// this driver exposes, while locked, its surface's rows: their pitch may be
// padded, and a plain surface the upload scaled has other rows and columns
// than the image. Such rows are read through a packed copy.
struct PackedSource {
  uint8_t* pixels = nullptr;
  uint64_t bytes = 0;
  std::unique_ptr<uint8_t[]> copy;
};

PackedSource packedPixelsOf(kwCImage* source) {
  PackedSource result;
  result.pixels = source->getPixels();
  if (!result.pixels) return result;
  kwCD3D8Image* own = dynamic_cast<kwCD3D8Image*>(source);
  if (!own) {
    result.bytes = storeBytes(source->getWidth(), source->getHeight(), kwGetBytesPerPixel(source->getPixelFormat()));
    return result;
  }
  if (!own->exposesUnpackedRows()) {
    result.bytes = own->exposedBytes();
    return result;
  }
  result.copy = own->packedCopy();
  result.pixels = result.copy.get();
  result.bytes = result.pixels ? storeBytes(own->width, own->height, own->getBytesPerPixel()) : 0;
  return result;
}

}  // namespace

void kwCD3D8Image::copySame(kwCImage* source) {
  if (!source || source == this) return;
  release();
  format = source->getPixelFormat();
  setSize(source->getWidth(), source->getHeight());
  if (kwCPalette* sourcePalette = source->getPalette()) adoptPaletteCopy(sourcePalette);

  const PackedSource from = packedPixelsOf(source);
  uint8_t* to = getPixels();
  if (from.pixels && to && !locked) std::memcpy(to, from.pixels, std::min<uint64_t>(byteSize, from.bytes));

  if (kwCD3D8Image* own = dynamic_cast<kwCD3D8Image*>(source)) {
    colourKeyOn = own->colourKeyOn;
    originX = own->originX;
    originY = own->originY;
  }
}

void kwCD3D8Image::copyFrom(kwCImage* source) {
  if (!source || source == this) return;
  release();
  const TextureFormatEntry* entry = lookupTextureFormat(source->getPixelFormat());
  format = entry ? entry->pixelFormat : kwPixelFormatNone;
  setSize(source->getWidth(), source->getHeight());

  const PackedSource packed = packedPixelsOf(source);
  kwPixelStore from;
  from.pixels = packed.pixels;
  from.byteSize = packed.bytes;
  from.width = source->getWidth();
  from.height = source->getHeight();
  from.format = source->getPixelFormat();
  from.palette = source->getPalette();
  if (from.pixels && pixels && !locked) {
    kwCD3D8Context* context = driverContext();
    kwD3D8A4R4G4B4Packer packer(context ? context->activeDevice() : nullptr);
    // The key of this image, as it stood before the copy, is the one applied.
    kwConvertPixels(from, codecKey(), store(), &packer);
  }

  if (kwCD3D8Image* own = dynamic_cast<kwCD3D8Image*>(source)) {
    colourKeyOn = own->colourKeyOn;
    originX = own->originX;
    originY = own->originY;
  }
}

void kwCD3D8Image::copyRows(kwCImage* source, int32_t firstRow, int32_t rowCount) {
  if (!source) return;
  if (source == this) {
    // The band is read from a copy: the image's own pixels go first.
    kwCD3D8Image copy(driverContext(), getName());
    copy.copySame(this);
    copy.colourKeyOn = colourKeyOn;
    copyRows(&copy, firstRow, rowCount);
    return;
  }

  const int32_t sourceWidth = clampToZero(source->getWidth());
  const int32_t sourceHeight = clampToZero(source->getHeight());
  const int32_t first = std::min(clampToZero(firstRow), sourceHeight);
  const int32_t count = std::min(clampToZero(rowCount), sourceHeight - first);

  release();
  setSize(sourceWidth, count);
  setPixelFormat(source->getPixelFormat(), source->getPalette());

  const PackedSource from = packedPixelsOf(source);
  uint8_t* to = getPixels();
  if (from.pixels && to && !locked) {
    const uint64_t offset = uint64_t(first) * uint64_t(sourceWidth) * kwGetBytesPerPixel(source->getPixelFormat());
    if (offset < from.bytes) std::memcpy(to, from.pixels + offset, std::min<uint64_t>(byteSize, from.bytes - offset));
  }

  if (kwCD3D8Image* own = dynamic_cast<kwCD3D8Image*>(source)) colourKeyOn = own->colourKeyOn;
  originX = 0;
  originY = 0;
}

void kwCD3D8Image::halve(kwCImage* source) {
  if (!source) return;
  const int32_t sourceWidth = source->getWidth();
  if (sourceWidth != source->getHeight() || width != height || sourceWidth != 2 * width) return;
  for (int32_t x = 0; x < width; ++x)
    for (int32_t y = 0; y < height; ++y) {
      const kwCColour a = source->getColour(2 * x, 2 * y);
      const kwCColour b = source->getColour(2 * x + 1, 2 * y);
      const kwCColour c = source->getColour(2 * x, 2 * y + 1);
      const kwCColour d = source->getColour(2 * x + 1, 2 * y + 1);
      const int red = (a.getRed() + b.getRed() + c.getRed() + d.getRed() + 2) / 4;
      const int green = (a.getGreen() + b.getGreen() + c.getGreen() + d.getGreen() + 2) / 4;
      const int blue = (a.getBlue() + b.getBlue() + c.getBlue() + d.getBlue() + 2) / 4;
      setColour(x, y, kwCColour(red, green, blue, 255));
    }
}

// ---- image files --------------------------------------------------------------------------

bool kwCD3D8Image::load(const char* fileName, kwImagePixelFormat requested, bool flag) {
  if (!fileName) return false;
  kwCImageFile file;
  if (!file.load(fileName, flag)) return false;
  return fromImageFile(file, requested);
}

bool kwCD3D8Image::loadMemory(const uint8_t* data, int32_t size, kwImagePixelFormat requested) {
  if (!data || size <= 0) return false;
  kwCImageFile file;
  if (!file.loadMemory(const_cast<unsigned char*>(data), size)) return false;
  return fromImageFile(file, requested);
}

bool kwCD3D8Image::fromImageFile(kwCImageFile& file, kwImagePixelFormat requested) {
  // The format is chosen before anything is released, so that a load that
  // fails for want of a format leaves the image as it was.
  int32_t chosen = kwPixelFormatNone;
  if (requested == kwPixelFormatKeep) {
    chosen = format;
  } else if (file.luminanceAlpha) {
    chosen = kwPixelFormatLuminance8Alpha8;
  } else if (requested == kwPixelFormatFromSource) {
    const TextureFormatEntry* entry = nullptr;
    if (file.kind == kwImageFileGrey8)
      entry = lookupTextureFormat(kwPixelFormatLuminance8);
    else if (file.kind == kwImageFilePalette8)
      chosen = kwPixelFormatPalette8;
    else if (file.kind == kwImageFileColour32)
      entry =
          lookupTextureFormat(!file.hasAlpha() || file.emptyAlpha() ? kwPixelFormatX8R8G8B8 : kwPixelFormatR8G8B8A8);
    if (entry) chosen = entry->pixelFormat;
  } else {
    chosen = requested;
  }
  if (kwGetBytesPerPixel(chosen) == 0) return false;

  release();
  format = chosen;
  setSize(file.width, file.height);
  if (file.palette) adoptPaletteCopy(file.palette);

  const uint32_t bytes = getBytesPerPixel();
  const uint32_t rawBytes = static_cast<uint32_t>(std::max(0, file.getRawBPP()));
  uint8_t* raw = file.getRaw();
  const uint64_t count = uint64_t(clampToZero(width)) * uint64_t(clampToZero(height));
  const bool grey = file.kind == kwImageFileGrey8;
  const bool indexed = file.kind == kwImageFilePalette8;
  const bool byteSource = (grey || indexed) && rawBytes == 1 && raw;

  if (grey && isPaletteFormat(format)) setGreyPalette();
  if (byteSource && bytes == 1 && (format == kwPixelFormatPalette8 || (grey && format == kwPixelFormatLuminance8))) {
    std::memcpy(pixels, raw, std::min<uint64_t>(count, byteSize));
  } else if (byteSource && bytes == 2 &&
             (format == kwPixelFormatPalette8Alpha8 || (grey && format == kwPixelFormatLuminance8Alpha8))) {
    // Each index or grey level gets opaque alpha.
    for (uint64_t i = 0; i < count && 2 * i + 1 < byteSize; ++i) {
      pixels[2 * i] = raw[i];
      pixels[2 * i + 1] = 255;
    }
  } else if (file.kind == kwImageFileColour32 && format == kwPixelFormatA8B8G8R8 && rawBytes == 4 && raw) {
    // The file holds alpha, blue, green, red: reversed in place, each pixel
    // reads red, green, blue, alpha.
    for (uint64_t i = 0; i < count; ++i) std::reverse(raw + 4 * i, raw + 4 * i + 4);
    std::memcpy(pixels, raw, std::min<uint64_t>(count * 4, byteSize));
  } else {
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) setColour(x, y, file.getPixel(x, y));
  }
  return true;
}

// Pixels that cannot be read are not saved: the answer is then false, never
// a file of transparent black.
bool kwCD3D8Image::save(const char* fileName) {
  if (!fileName) return false;
  kwCImageFile file;
  file.setSize(width, height, kwImageFileColour32);
  if (captureCopy) {
    // A capture drawn from the default pool cannot be locked: its pixels
    // are read from the system-memory copy kept beside it.
    if (!copyCaptureInto(file)) return false;
  } else {
    lock();
    if (!pixels && width > 0 && height > 0) return false;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) file.setPixel(x, y, getColour(x, y));
  }
  return file.save(fileName);
}

bool kwCD3D8Image::copyCaptureInto(kwCImageFile& file) const {
  IDirect3DSurface8* level = nullptr;
  if (FAILED(captureCopy->GetSurfaceLevel(0, &level)) || !level) return false;
  D3DSURFACE_DESC desc = {};
  D3DLOCKED_RECT lockedRect = {};
  const bool readable = SUCCEEDED(level->GetDesc(&desc)) &&
                        SUCCEEDED(level->LockRect(&lockedRect, nullptr, D3DLOCK_READONLY)) && lockedRect.pBits;
  if (readable) {
    const uint8_t* bits = static_cast<const uint8_t*>(lockedRect.pBits);
    const uint64_t pitch = lockedRect.Pitch > 0 ? uint64_t(lockedRect.Pitch) : 0;
    const uint32_t bytes = getBytesPerPixel();
    const int32_t rows = static_cast<int32_t>(std::min<int64_t>(height, desc.Height));
    const int32_t columns = static_cast<int32_t>(std::min<int64_t>(width, desc.Width));
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < columns && uint64_t(x + 1) * bytes <= pitch; ++x)
        file.setPixel(x, y, decodePixel(kwReadStoredPixel(bits + uint64_t(y) * pitch + uint64_t(x) * bytes, bytes)));
    level->UnlockRect();
  }
  level->Release();
  return readable;
}

// ---- drawing and capture ------------------------------------------------------------------

namespace {

constexpr int32_t kVirtualScreenWidth = 640;
constexpr int32_t kVirtualScreenHeight = 480;
// captureScreen's mode that keeps the capture in system memory.
constexpr int32_t kCaptureInSystemMemory = -100;

int64_t truncated(float value) {
  if (std::isnan(value)) return 0;
  return static_cast<int64_t>(std::min(std::max(value, -4.0e18f), 4.0e18f));
}

int64_t rounded(float value) {
  if (std::isnan(value)) return 0;
  return std::llround(std::min(std::max(value, -4.0e18f), 4.0e18f));
}

// The back buffer's size, or 0 x 0 without one.
void backBufferSize(int64_t& width, int64_t& height) {
  D3DSURFACE_DESC desc = {};
  width = height = 0;
  if (deviceGlobals.backBuffer && SUCCEEDED(deviceGlobals.backBuffer->GetDesc(&desc))) {
    width = desc.Width;
    height = desc.Height;
  }
}

}  // namespace

// A plain surface that upload scaled to the virtual screen no longer
// measures width x height; texture levels are never scaled.
bool kwCD3D8Image::surfaceIsScaled() const {
  return surface && !texture &&
         (surfaceDesc.Width != UINT(clampToZero(width)) || surfaceDesc.Height != UINT(clampToZero(height)));
}

void kwCD3D8Image::draw(int32_t x, int32_t y) {
  kwCD3D8Context* context = driverContext();
  if (!context) return;
  const int32_t screenFormat = kwPixelFormatOfBackBuffer(deviceGlobals.presentParameters.BackBufferFormat);
  if (screenFormat != kwPixelFormatNone) setPixelFormat(static_cast<kwImagePixelFormat>(screenFormat), nullptr);
  if (!surface) upload();
  unlock();
  if (!surface) return;

  const int64_t left = int64_t(x) - originX;
  const int64_t top = int64_t(y) - originY;
  const float sx = noScale ? 1.0f : context->scaleX;
  const float sy = noScale ? 1.0f : context->scaleY;
  const int64_t screenWidth = noScale ? context->getWidth() : kVirtualScreenWidth;
  const int64_t screenHeight = noScale ? context->getHeight() : kVirtualScreenHeight;

  if (left < 0 || top < 0 || left + width > screenWidth || top + height > screenHeight) {
    // Only the part on the screen is drawn, as a surface copy.
    const int64_t sourceX = left < 0 ? -left : 0;
    const int64_t sourceY = top < 0 ? -top : 0;
    const int64_t partWidth = int64_t(width) - sourceX - std::max<int64_t>(left + width - screenWidth, 0);
    const int64_t partHeight = int64_t(height) - sourceY - std::max<int64_t>(top + height - screenHeight, 0);
    if (partWidth < 1 || partHeight < 1) return;
    drawPart(static_cast<int32_t>(std::max<int64_t>(left, 0) + originX),
             static_cast<int32_t>(std::max<int64_t>(top, 0) + originY), static_cast<int32_t>(sourceX),
             static_cast<int32_t>(sourceY), static_cast<int32_t>(partWidth), static_cast<int32_t>(partHeight));
    return;
  }

  if (texture) {
    drawTextured(static_cast<int32_t>(left), static_cast<int32_t>(top), sx, sy);
    return;
  }
  const RECT source = {0, 0, static_cast<LONG>(rounded(width * sx)), static_cast<LONG>(rounded(height * sy))};
  copyToBackBuffer(source, rounded(static_cast<float>(left) * sx), rounded(static_cast<float>(top) * sy));
}

// The whole image as a textured screen quad, with the texture's own states.
void kwCD3D8Image::drawTextured(int32_t left, int32_t top, float sx, float sy) {
  kwCD3D8Context* context = driverContext();
  IDirect3DDevice8* device = context->activeDevice();
  if (!device) return;
  kwCMaterial material(true);
  setUpSpriteMaterial(material, kwAlpha2);
  material.select();
  context->setColour(opaqueWhite());
  context->setDepthMode(kDepthModeAlways);
  context->setFiltering(kFilteringLinear);
  device->SetTexture(0, texture);

  // The position already holds the window's, which drawImageQuad adds
  // again: it is taken off here so that both paths offset once.
  kwCD3D8Window* window = context->currentWindow ? context->currentWindow : context->defaultWindow;
  const float windowX = window ? static_cast<float>(window->getX()) : 0.0f;
  const float windowY = window ? static_cast<float>(window->getY()) : 0.0f;
  ImageQuad quad;
  quad.screen = kwCBox2d(static_cast<float>(left) * sx - windowX, static_cast<float>(top) * sy - windowY,
                         static_cast<float>(int64_t(left) + width) * sx - windowX,
                         static_cast<float>(int64_t(top) + height) * sy - windowY);
  quad.texture = kwCBox2d(0.0f, 0.0f, 1.0f, 1.0f);
  quad.rotation = 0.0f;
  quad.scaled = 0;
  context->drawImageQuad(quad);
}

// Copies a rectangle of the surface onto the back buffer with its top-left
// corner at (left, top). Both rectangles are clipped, to the surface and to
// the back buffer, so no copy reaches past either.
void kwCD3D8Image::copyToBackBuffer(RECT source, int64_t left, int64_t top) {
  kwCD3D8Context* context = driverContext();
  IDirect3DDevice8* device = context ? context->activeDevice() : nullptr;
  if (!device || !surface || !deviceGlobals.backBuffer) return;
  int64_t targetWidth = 0, targetHeight = 0;
  backBufferSize(targetWidth, targetHeight);

  int64_t sourceLeft = std::max<int64_t>(source.left, 0);
  int64_t sourceTop = std::max<int64_t>(source.top, 0);
  int64_t sourceRight = std::min<int64_t>(source.right, surfaceDesc.Width);
  int64_t sourceBottom = std::min<int64_t>(source.bottom, surfaceDesc.Height);
  left += sourceLeft - source.left;
  top += sourceTop - source.top;
  if (left < 0) sourceLeft -= left, left = 0;
  if (top < 0) sourceTop -= top, top = 0;
  sourceRight = std::min(sourceRight, sourceLeft + (targetWidth - left));
  sourceBottom = std::min(sourceBottom, sourceTop + (targetHeight - top));
  if (sourceRight - sourceLeft < 1 || sourceBottom - sourceTop < 1) return;

  const RECT clipped = {static_cast<LONG>(sourceLeft), static_cast<LONG>(sourceTop), static_cast<LONG>(sourceRight),
                        static_cast<LONG>(sourceBottom)};
  const POINT corner = {static_cast<LONG>(left), static_cast<LONG>(top)};
  device->CopyRects(surface, &clipped, 1, deviceGlobals.backBuffer, &corner);
}

void kwCD3D8Image::drawPart(int32_t x, int32_t y, int32_t sourceX, int32_t sourceY, int32_t w, int32_t h) {
  kwCD3D8Context* context = driverContext();
  if (!context) return;
  const int32_t screenFormat = context->getPixelFormat();
  // The format is tested before the upload, which would otherwise convert
  // the image into the surface's format.
  if (screenFormat == kwPixelFormatNone || format != screenFormat) return;
  if (!surface) upload();
  unlock();
  if (!surface || format != screenFormat) return;
  if (sourceX < 0 || sourceY < 0 || w < 1 || h < 1 || int64_t(sourceX) + w > width || int64_t(sourceY) + h > height)
    return;

  const int64_t left = int64_t(x) - originX;
  const int64_t top = int64_t(y) - originY;
  const float sx = noScale ? 1.0f : context->scaleX;
  const float sy = noScale ? 1.0f : context->scaleY;
  const int64_t destinationLeft = truncated(static_cast<float>(left) * sx);
  const int64_t destinationTop = truncated(static_cast<float>(top) * sy);
  const int64_t destinationRight = truncated(static_cast<float>(left + w) * sx);
  const int64_t destinationBottom = truncated(static_cast<float>(top + h) * sy);
  // Only a surface that upload scaled holds the part at the scaled place.
  const float surfaceX = surfaceIsScaled() ? sx : 1.0f;
  const float surfaceY = surfaceIsScaled() ? sy : 1.0f;
  const int64_t sourceLeft = truncated(static_cast<float>(sourceX) * surfaceX);
  const int64_t sourceTop = truncated(static_cast<float>(sourceY) * surfaceY);
  const int64_t sourceRight = truncated(static_cast<float>(int64_t(sourceX) + w) * surfaceX);
  const int64_t sourceBottom = truncated(static_cast<float>(int64_t(sourceY) + h) * surfaceY);
  if (destinationRight - destinationLeft < 1 || destinationBottom - destinationTop < 1) return;
  if (sourceRight - sourceLeft < 1 || sourceBottom - sourceTop < 1) return;
  if (sourceRight > LONG_MAX || sourceBottom > LONG_MAX) return;

  const RECT source = {static_cast<LONG>(sourceLeft), static_cast<LONG>(sourceTop), static_cast<LONG>(sourceRight),
                       static_cast<LONG>(sourceBottom)};
  copyToBackBuffer(source, destinationLeft, destinationTop);
}

// ---- screen capture -----------------------------------------------------------------------

void kwCD3D8Image::releaseCapture() {
  releaseInterface(captureCopy);
  captureWantsDefaultPool = false;
}

void kwCD3D8Image::takeTexture(IDirect3DTexture8* captured) {
  texture = captured;
  if (FAILED(texture->GetSurfaceLevel(0, &surface))) surface = nullptr;
  refreshSurfaceDescription();
}

void kwCD3D8Image::captureScreen(int32_t mode, int32_t) {
  kwCD3D8Context* context = driverContext();
  IDirect3DDevice8* device = context ? context->activeDevice() : nullptr;
  if (!device) return;  // without a device the image stays as it was

  // A capture made before is let go first.
  release();
  // The capture texture holds A8R8G8B8 texels, which the image then reads.
  format = kwPixelFormatA8R8G8B8;
  // A frame under way is on the back buffer only until the capture ends it:
  // the windowed swap discards the back buffer and the next frame clears
  // it. It is read now, for the fallback.
  const bool insideFrame = context->insideFrame;
  ScreenRows drawn;
  if (insideFrame) drawn = readBackBuffer();
  if (captureFrontBuffer(*context, *device)) {
    if (mode != kCaptureInSystemMemory) moveCaptureIntoDefaultPool();
    return;
  }
  release();
  captureFromBackBuffer(insideFrame ? drawn : readBackBuffer());
}

// The front buffer holds the last frame presented: a frame under way is
// ended, presented, and begun again afterwards. GetFrontBuffer copies the
// whole front buffer (the desktop, in windowed mode) into a surface of at
// least its size; the window's part of it goes into a system-memory texture
// of the image's size, which becomes the image's texture.
bool kwCD3D8Image::captureFrontBuffer(kwCD3D8Context& context, IDirect3DDevice8& device) {
  IDirect3DTexture8* systemTexture = nullptr;
  if (width <= 0 || height <= 0 ||
      FAILED(
          device.CreateTexture(UINT(width), UINT(height), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &systemTexture)) ||
      !systemTexture)
    return false;
  takeTexture(systemTexture);
  IDirect3DSurface8* front = nullptr;
  D3DDISPLAYMODE mode = {};
  if (FAILED(device.GetDisplayMode(&mode)) ||
      FAILED(device.CreateImageSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, &front)))
    front = nullptr;

  const bool endedFrame = context.insideFrame;
  if (endedFrame) context.endFrame();
  const bool read = front && surface && SUCCEEDED(device.GetFrontBuffer(front));
  if (endedFrame) context.beginFrame();
  const bool captured = read && copyWindowPart(front);
  releaseInterface(front);
  return captured;
}

namespace {

// Where the window's client area lies in the front buffer: at its place on
// the desktop when windowed, at the corner in full screen.
POINT windowOrigin() {
  POINT origin = {0, 0};
  if (deviceGlobals.windowed && deviceGlobals.deviceWindow) ClientToScreen(deviceGlobals.deviceWindow, &origin);
  return origin;
}

}  // namespace

// Copies the image's width x height from the window's corner of the front
// buffer's copy into the capture surface; what lies beyond the front buffer
// is transparent black.
bool kwCD3D8Image::copyWindowPart(IDirect3DSurface8* front) {
  D3DSURFACE_DESC frontDesc = {};
  D3DLOCKED_RECT from = {};
  if (FAILED(front->GetDesc(&frontDesc)) || FAILED(front->LockRect(&from, nullptr, D3DLOCK_READONLY)) || !from.pBits)
    return false;
  D3DLOCKED_RECT to = {};
  if (FAILED(surface->LockRect(&to, nullptr, 0)) || !to.pBits) {
    front->UnlockRect();
    return false;
  }
  constexpr uint32_t kTexelBytes = 4;  // A8R8G8B8 on both sides
  const POINT origin = windowOrigin();
  const int64_t firstColumn = std::max<int64_t>(0, -int64_t(origin.x));
  const int64_t endColumn = std::min<int64_t>({width, int64_t(frontDesc.Width) - origin.x, to.Pitch / kTexelBytes});
  const int64_t rows = std::min<int64_t>(height, surfaceDesc.Height);
  for (int64_t y = 0; y < rows; ++y) {
    uint8_t* row = static_cast<uint8_t*>(to.pBits) + y * to.Pitch;
    std::memset(row, 0, size_t(std::min<int64_t>(width, to.Pitch / kTexelBytes)) * kTexelBytes);
    const int64_t frontY = origin.y + y;
    if (frontY < 0 || frontY >= int64_t(frontDesc.Height) || endColumn <= firstColumn) continue;
    const uint8_t* frontRow = static_cast<const uint8_t*>(from.pBits) + frontY * from.Pitch;
    std::memcpy(row + firstColumn * kTexelBytes, frontRow + (origin.x + firstColumn) * kTexelBytes,
                size_t(endColumn - firstColumn) * kTexelBytes);
  }
  surface->UnlockRect();
  front->UnlockRect();
  return true;
}

// The system-memory capture is kept beside the default-pool texture, so that
// the latter can be let go before a Reset and made again after it.
void kwCD3D8Image::moveCaptureIntoDefaultPool() {
  kwCD3D8Context* context = driverContext();
  IDirect3DDevice8* device = context ? context->activeDevice() : nullptr;
  if (!device || !texture) return;
  IDirect3DTexture8* drawable = nullptr;
  if (FAILED(device->CreateTexture(UINT(width), UINT(height), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &drawable)) ||
      !drawable)
    return;
  // UpdateTexture copies only what changed since its last copy: a texture made again after a
  // Reset needs the whole capture.
  texture->AddDirtyRect(nullptr);
  if (FAILED(device->UpdateTexture(texture, drawable))) {
    drawable->Release();  // the image keeps the system-memory texture
    return;
  }
  unlock();
  releaseInterface(surface);
  captureCopy = texture;
  captureWantsDefaultPool = true;
  takeTexture(drawable);
}

void kwCD3D8Image::releaseDeviceResources() {
  if (!captureWantsDefaultPool || !captureCopy) return;
  unlock();
  releaseInterface(surface);
  releaseInterface(texture);
  // Until the Reset succeeds the system-memory copy is the image's texture.
  IDirect3DTexture8* copy = captureCopy;
  captureCopy = nullptr;
  takeTexture(copy);
}

void kwCD3D8Image::restoreDeviceResources() {
  if (!captureWantsDefaultPool || captureCopy) return;
  captureWantsDefaultPool = false;
  moveCaptureIntoDefaultPool();
}

// The back buffer's pixels over the part of the image it covers, as packed
// rows in the screen's format; none when it cannot be read (the failed lock
// is logged).
kwCD3D8Image::ScreenRows kwCD3D8Image::readBackBuffer() const {
  ScreenRows rows;
  kwCD3D8Context* context = driverContext();
  IDirect3DSurface8* backBuffer = deviceGlobals.backBuffer;
  const uint32_t bytes = context ? kwGetBytesPerPixel(context->getPixelFormat()) : 0;
  D3DSURFACE_DESC desc = {};
  if (!backBuffer || bytes == 0 || FAILED(backBuffer->GetDesc(&desc))) return rows;
  D3DLOCKED_RECT lockedRect = {};
  if (FAILED(context->logResult(backBuffer->LockRect(&lockedRect, nullptr, D3DLOCK_READONLY))) || !lockedRect.pBits)
    return rows;
  const uint8_t* bits = static_cast<const uint8_t*>(lockedRect.pBits);
  const uint64_t pitch = lockedRect.Pitch > 0 ? uint64_t(lockedRect.Pitch) : 0;
  rows.rows = static_cast<int32_t>(std::min<int64_t>(clampToZero(height), desc.Height));
  rows.columns = static_cast<int32_t>(std::min<int64_t>({clampToZero(width), desc.Width, int64_t(pitch / bytes)}));
  rows.bytesPerPixel = bytes;
  const size_t rowBytes = size_t(rows.columns) * bytes;
  rows.pixels.resize(rowBytes * size_t(rows.rows));
  for (int32_t y = 0; y < rows.rows; ++y) std::memcpy(rows.pixels.data() + y * rowBytes, bits + y * pitch, rowBytes);
  backBuffer->UnlockRect();
  return rows;
}

// The back buffer's pixels into the image, in the screen's format, over the
// part of the image that the back buffer covers.
void kwCD3D8Image::captureFromBackBuffer(const ScreenRows& rows) {
  format = driverContext()->getPixelFormat();
  setSize(width, height);
  if (getBytesPerPixel() != rows.bytesPerPixel) return;
  const uint32_t bytes = rows.bytesPerPixel;
  const size_t rowBytes = size_t(rows.columns) * bytes;
  for (int32_t y = 0; y < rows.rows; ++y)
    for (int32_t x = 0; x < rows.columns; ++x)
      setColour(x, y, decodePixel(kwReadStoredPixel(rows.pixels.data() + y * rowBytes + size_t(x) * bytes, bytes)));
}
