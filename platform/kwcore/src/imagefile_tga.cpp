// TGA reading and writing: colour-mapped (1, 9), true-colour (2, 10) and grey (3, 11)
// images, raw or run-length encoded, with either origin.

#include <cstring>

#include "imagefile_codecs.h"

namespace kwImageCodec {
namespace {

constexpr size_t kHeaderBytes = 18;
constexpr uint8_t kDescriptorAlphaBits = 0x0F;
constexpr uint8_t kDescriptorRightToLeft = 0x10;
constexpr uint8_t kDescriptorTopToBottom = 0x20;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

struct TgaHeader {
  uint8_t idLength;
  uint8_t colourMapType;
  uint8_t imageType;
  uint16_t mapFirst;
  uint16_t mapLength;
  uint8_t mapEntryBits;
  uint16_t width;
  uint16_t height;
  uint8_t pixelBits;
  uint8_t descriptor;
};

uint16_t readLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

TgaHeader parseHeader(const uint8_t* p) {
  TgaHeader h;
  h.idLength = p[0];
  h.colourMapType = p[1];
  h.imageType = p[2];
  h.mapFirst = readLe16(p + 3);
  h.mapLength = readLe16(p + 5);
  h.mapEntryBits = p[7];
  // Bytes 8-11 are the screen origin, which places nothing in the picture itself.
  h.width = readLe16(p + 12);
  h.height = readLe16(p + 14);
  h.pixelBits = p[16];
  h.descriptor = p[17];
  return h;
}

// The image types this reader knows, reduced to their base type (RLE adds 8).
bool isRunLength(uint8_t type) { return type == 9 || type == 10 || type == 11; }
uint8_t baseType(uint8_t type) { return isRunLength(type) ? static_cast<uint8_t>(type - 8) : type; }

// Converts one stored pixel or map entry of `bits` bits to 0xAARRGGBB.
uint32_t colourFromStored(const uint8_t* p, int bits, bool useAlpha) {
  switch (bits) {
    case 15:
    case 16: {
      const uint32_t v = readLe16(p);
      const uint32_t r = (v >> 10) & 0x1F, g = (v >> 5) & 0x1F, b = v & 0x1F;
      const uint32_t alpha = (bits == 16 && useAlpha) ? ((v & 0x8000) ? 255u : 0u) : 255u;
      return (alpha << 24) | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
    }
    case 24:
      return kOpaqueBlack | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    case 32: {
      const uint32_t alpha = useAlpha ? p[3] : 255u;
      return (alpha << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    default:
      return kOpaqueBlack;
  }
}

bool validHeader(const TgaHeader& h, size_t& pixelBytes) {
  const uint8_t type = baseType(h.imageType);
  if (h.colourMapType > 1) return false;
  if (h.colourMapType == 1 && h.mapEntryBits != 15 && h.mapEntryBits != 16 && h.mapEntryBits != 24 &&
      h.mapEntryBits != 32)
    return false;
  if (!dimensionsAllowed(h.width, h.height)) return false;
  switch (type) {
    case 1:
      if (h.colourMapType != 1 || h.pixelBits != 8) return false;
      break;
    case 2:
      if (h.pixelBits != 15 && h.pixelBits != 16 && h.pixelBits != 24 && h.pixelBits != 32) return false;
      break;
    case 3:
      if (h.pixelBits != 8 && h.pixelBits != 16) return false;  // grey, or grey with alpha
      break;
    default:
      return false;
  }
  pixelBytes = (h.pixelBits + 7u) / 8u;
  return true;
}

// Unpacks the stored pixels (still in file order) into `out`, width × height × pixelBytes.
bool unpackPixels(const uint8_t* data, size_t size, size_t offset, const TgaHeader& h, size_t pixelBytes,
                  std::vector<uint8_t>& out) {
  const size_t pixelCount = size_t(h.width) * h.height;
  const size_t total = pixelCount * pixelBytes;
  if (!isRunLength(h.imageType)) {
    if (offset > size || size - offset < total) return false;
    out.assign(data + offset, data + offset + total);
    return true;
  }
  // One packet of 1 + pixelBytes bytes covers at most 128 pixels: a header promising more
  // than the data can hold is refused before its buffer is made.
  if (offset > size || (size - offset) / (1 + pixelBytes) * 128 < pixelCount) return false;
  out.resize(total);
  size_t written = 0;
  while (written < pixelCount) {
    if (offset >= size) return false;
    const uint8_t packet = data[offset++];
    const size_t count = (packet & 0x7Fu) + 1u;
    if (count > pixelCount - written) return false;  // a packet running past the picture
    const bool repeated = (packet & 0x80u) != 0;
    const size_t stored = repeated ? pixelBytes : count * pixelBytes;
    if (size - offset < stored) return false;
    uint8_t* target = out.data() + written * pixelBytes;
    if (repeated) {
      for (size_t i = 0; i < count; ++i) std::memcpy(target + i * pixelBytes, data + offset, pixelBytes);
    } else {
      std::memcpy(target, data + offset, stored);
    }
    offset += stored;
    written += count;
  }
  return true;
}

// Reads the colour map into a 256-entry palette indexed by stored index values.
bool readColourMap(const uint8_t* data, size_t size, size_t offset, const TgaHeader& h, bool useAlpha,
                   std::vector<uint32_t>& palette) {
  palette.assign(256, kOpaqueBlack);
  const size_t entryBytes = (h.mapEntryBits + 7u) / 8u;
  if (offset > size || size - offset < size_t(h.mapLength) * entryBytes) return false;
  for (size_t i = 0; i < h.mapLength; ++i) {
    const size_t index = size_t(h.mapFirst) + i;
    if (index >= palette.size()) break;  // 8-bit indices cannot reach further entries
    palette[index] = colourFromStored(data + offset + i * entryBytes, h.mapEntryBits, useAlpha);
  }
  return true;
}

// Puts the unpacked pixels into picture order (rows from the top, left to right) and layout.
void storePixels(const std::vector<uint8_t>& packed, const TgaHeader& h, size_t pixelBytes, bool useAlpha,
                 Picture& out) {
  const bool fromTop = (h.descriptor & kDescriptorTopToBottom) != 0;
  const bool fromRight = (h.descriptor & kDescriptorRightToLeft) != 0;
  const size_t outBytes = out.kind == kKindColour ? 4 : 1;
  out.raw.resize(size_t(h.width) * h.height * outBytes);
  for (size_t row = 0; row < h.height; ++row) {
    const size_t fileRow = fromTop ? row : h.height - 1 - row;
    for (size_t column = 0; column < h.width; ++column) {
      const size_t fileColumn = fromRight ? h.width - 1 - column : column;
      const uint8_t* p = packed.data() + (fileRow * h.width + fileColumn) * pixelBytes;
      uint8_t* q = out.raw.data() + (row * h.width + column) * outBytes;
      if (outBytes == 1) {
        q[0] = p[0];
        continue;
      }
      uint32_t argb;
      if (baseType(h.imageType) == 3) {  // 16-bit grey: grey, alpha
        argb = (uint32_t(p[1]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[0]) << 8) | p[0];
      } else {
        argb = colourFromStored(p, h.pixelBits, useAlpha);
      }
      q[0] = uint8_t(argb >> 24);
      q[1] = uint8_t(argb);
      q[2] = uint8_t(argb >> 8);
      q[3] = uint8_t(argb >> 16);
    }
  }
}

}  // namespace

bool readTga(const uint8_t* data, size_t size, Picture& out) {
  if (data == nullptr || size < kHeaderBytes) return false;
  const TgaHeader h = parseHeader(data);
  size_t pixelBytes = 0;
  if (!validHeader(h, pixelBytes)) return false;

  const uint8_t type = baseType(h.imageType);
  const int alphaBits = h.descriptor & kDescriptorAlphaBits;
  // Without attribute bits the fourth byte of a 32-bit pixel (and bit 15 of a 16-bit one)
  // carries nothing, so such pixels are opaque.
  const bool useAlpha = alphaBits > 0;

  size_t offset = kHeaderBytes + h.idLength;
  if (offset > size) return false;
  if (h.colourMapType == 1) {
    if (type == 1) {
      if (!readColourMap(data, size, offset, h, useAlpha, out.palette)) return false;
    }
    const size_t mapBytes = size_t(h.mapLength) * ((h.mapEntryBits + 7u) / 8u);
    if (size - offset < mapBytes) return false;
    offset += mapBytes;
  }

  std::vector<uint8_t> packed;
  if (!unpackPixels(data, size, offset, h, pixelBytes, packed)) return false;

  out.width = h.width;
  out.height = h.height;
  out.kind = type == 1 ? kKindPalette : (type == 3 && h.pixelBits == 8 ? kKindGrey : kKindColour);
  if (out.kind != kKindPalette) out.palette.clear();
  out.storedAlpha = out.kind == kKindColour &&
                    ((type == 3 && h.pixelBits == 16) || (useAlpha && (h.pixelBits == 32 || h.pixelBits == 16)));
  storePixels(packed, h, pixelBytes, useAlpha, out);
  return true;
}

std::vector<uint8_t> writeTga32(int32_t width, int32_t height, const uint8_t* abgr) {
  std::vector<uint8_t> file(kHeaderBytes, 0);
  file[2] = 2;  // uncompressed true colour
  file[12] = uint8_t(width);
  file[13] = uint8_t(width >> 8);
  file[14] = uint8_t(height);
  file[15] = uint8_t(height >> 8);
  file[16] = 32;
  file[17] = 8 | kDescriptorTopToBottom;
  const size_t pixels = size_t(width) * size_t(height);
  file.resize(kHeaderBytes + pixels * 4);
  uint8_t* q = file.data() + kHeaderBytes;
  for (size_t i = 0; i < pixels; ++i, abgr += 4, q += 4) {
    q[0] = abgr[1];  // blue
    q[1] = abgr[2];  // green
    q[2] = abgr[3];  // red
    q[3] = abgr[0];  // alpha
  }
  return file;
}

}  // namespace kwImageCodec
