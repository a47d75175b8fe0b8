// PNG reading through libpng's simplified interface, which checks the stream (CRCs,
// truncation, sizes) and reports errors without leaving the call.

#include <png.h>

#include <cstring>

#include "imagefile_codecs.h"

namespace kwImageCodec {
namespace {

// Frees libpng's state however the read ends.
struct PngImage {
  png_image image;
  PngImage() {
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
  }
  ~PngImage() { png_image_free(&image); }
};

bool readPalettised(PngImage& png, Picture& out) {
  png.image.format = PNG_FORMAT_RGBA_COLORMAP;
  std::vector<uint8_t> colourMap(256 * 4);
  out.raw.resize(PNG_IMAGE_SIZE(png.image));
  if (!png_image_finish_read(&png.image, nullptr, out.raw.data(), 0, colourMap.data())) return false;
  const uint32_t entries = png.image.colormap_entries <= 256 ? png.image.colormap_entries : 256;
  out.palette.assign(256, 0xFF000000u);
  bool translucent = false;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* e = colourMap.data() + i * 4;  // red, green, blue, alpha
    out.palette[i] = (uint32_t(e[3]) << 24) | (uint32_t(e[0]) << 16) | (uint32_t(e[1]) << 8) | e[2];
    translucent = translucent || e[3] != 255;
  }
  out.kind = kKindPalette;
  out.storedAlpha = translucent;
  return true;
}

bool readGrey(PngImage& png, Picture& out) {
  png.image.format = PNG_FORMAT_GRAY;
  out.raw.resize(PNG_IMAGE_SIZE(png.image));
  if (!png_image_finish_read(&png.image, nullptr, out.raw.data(), 0, nullptr)) return false;
  out.kind = kKindGrey;
  out.storedAlpha = false;
  return true;
}

bool readColour(PngImage& png, Picture& out) {
  // libpng's ABGR order is alpha, blue, green, red in memory: the colour picture's layout.
  const bool alpha = (png.image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png.image.format = PNG_FORMAT_ABGR;
  out.raw.resize(PNG_IMAGE_SIZE(png.image));
  if (!png_image_finish_read(&png.image, nullptr, out.raw.data(), 0, nullptr)) return false;
  out.kind = kKindColour;
  out.storedAlpha = alpha;
  return true;
}

}  // namespace

bool readPng(const uint8_t* data, size_t size, Picture& out) {
  if (data == nullptr || size == 0) return false;
  PngImage png;
  if (!png_image_begin_read_from_memory(&png.image, data, size)) return false;
  if (!dimensionsAllowed(png.image.width, png.image.height)) return false;
  out.width = int32_t(png.image.width);
  out.height = int32_t(png.image.height);
  out.palette.clear();
  const png_uint_32 format = png.image.format;
  if (format & PNG_FORMAT_FLAG_COLORMAP) return readPalettised(png, out);
  if (!(format & (PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA))) return readGrey(png, out);
  return readColour(png, out);
}

}  // namespace kwImageCodec
