// BMP reading: uncompressed 8-bit palettised, 24-bit and 32-bit pictures (32-bit also with
// the standard bit-field masks), bottom-up or top-down.

#include "imagefile_codecs.h"

namespace kwImageCodec {
namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionBitFields = 3;
constexpr uint32_t kBitFieldMaskBytes = 12;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

uint16_t readLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t readLe32(const uint8_t* p) {
  // Each byte is widened before the shift, because a top byte of 0x80 or more shifted by 24 would
  // not fit a signed int.
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

struct BmpInfo {
  uint32_t pixelOffset;
  uint32_t headerBytes;
  // 64 bits wide, so that even a height of -2147483648 can be negated without overflow.
  int64_t width;
  int64_t height;  // negative: rows stored from the top
  uint16_t bitCount;
  uint32_t compression;
  uint32_t coloursUsed;
  uint32_t alphaMask;
};

// Pixel data starts after the headers (and the masks that follow a 40-byte header); an
// offset of 0 or one inside them would read the headers as pixels.
bool pixelOffsetAllowed(const BmpInfo& info) {
  // Added in 64 bits, so a huge header size cannot wrap round. A 40-byte header ends at 54, or at
  // 66 with its masks.
  uint64_t headersEnd = uint64_t(kFileHeaderBytes) + info.headerBytes;
  if (info.compression == kCompressionBitFields && info.headerBytes == kInfoHeaderBytes)
    headersEnd += kBitFieldMaskBytes;
  return info.pixelOffset >= headersEnd;
}

bool parseInfo(const uint8_t* data, size_t size, BmpInfo& info) {
  // These 54 bytes cover the fixed fields read below, so those reads need no further size checks.
  if (size < kFileHeaderBytes + kInfoHeaderBytes || data[0] != 'B' || data[1] != 'M') return false;
  info.pixelOffset = readLe32(data + 10);
  const uint8_t* h = data + kFileHeaderBytes;
  info.headerBytes = readLe32(h);
  // Subtracting from size, known to be at least 54, avoids the overflow that adding to headerBytes
  // could cause.
  if (info.headerBytes < kInfoHeaderBytes || info.headerBytes > size - kFileHeaderBytes) return false;
  // Read as signed: a negative height marks top-down rows, while a negative width is refused by
  // dimensionsAllowed.
  info.width = int32_t(readLe32(h + 4));
  info.height = int32_t(readLe32(h + 8));
  if (readLe16(h + 12) != 1) return false;  // planes
  info.bitCount = readLe16(h + 14);
  info.compression = readLe32(h + 16);
  info.coloursUsed = readLe32(h + 32);
  info.alphaMask = 0;

  if (info.compression == kCompressionBitFields) {
    // The masks follow a 40-byte header, or sit inside a longer one.
    if (info.bitCount != 32) return false;
    const size_t maskOffset = kFileHeaderBytes + kInfoHeaderBytes;
    if (size - maskOffset < kBitFieldMaskBytes) return false;
    if (readLe32(data + maskOffset) != 0x00FF0000u || readLe32(data + maskOffset + 4) != 0x0000FF00u ||
        readLe32(data + maskOffset + 8) != 0x000000FFu)
      return false;
    // A header of 56 bytes or more also holds the fourth mask, at bytes 66 to 69 of the file. The
    // header size check above has already shown that they are present.
    if (info.headerBytes >= 56) {
      info.alphaMask = readLe32(data + maskOffset + 12);
      if (info.alphaMask != 0 && info.alphaMask != 0xFF000000u) return false;
    }
  } else if (info.compression != kCompressionNone) {
    return false;
  }
  if (info.bitCount != 8 && info.bitCount != 24 && info.bitCount != 32) return false;
  if (!pixelOffsetAllowed(info)) return false;
  return dimensionsAllowed(info.width, info.height < 0 ? -info.height : info.height);
}

bool readPalette(const uint8_t* data, size_t size, const BmpInfo& info, std::vector<uint32_t>& palette) {
  // A count of 0 stands for the full 256 entries.
  const uint32_t count = info.coloursUsed == 0 ? 256u : info.coloursUsed;
  if (count > 256) return false;
  const size_t offset = kFileHeaderBytes + info.headerBytes;
  // The entries must lie inside the data and end before the pixels. With a 40-byte header, 256
  // entries end at 54 + 1024 = 1078, the smallest pixel offset then accepted.
  if (size - offset < size_t(count) * 4 || offset + size_t(count) * 4 > info.pixelOffset) return false;
  palette.assign(256, kOpaqueBlack);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = data + offset + i * 4;  // blue, green, red, reserved
    palette[i] = kOpaqueBlack | (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
  }
  return true;
}

}  // namespace

bool readBmp(const uint8_t* data, size_t size, Picture& out) {
  if (data == nullptr) return false;
  BmpInfo info;
  if (!parseInfo(data, size, info)) return false;

  const bool topDown = info.height < 0;
  const size_t width = size_t(info.width);
  const size_t height = size_t(topDown ? -info.height : info.height);
  const size_t bytesPerPixel = info.bitCount / 8u;
  // A 24-bit row of 5 pixels has 15 bytes; 15 + 3 = 18, and clearing the low two bits gives 16.
  const size_t stride = (width * bytesPerPixel + 3u) & ~size_t(3);  // rows padded to 4 bytes
  // The offset is compared first so that the subtraction cannot wrap. The last row must have its
  // padding too.
  if (info.pixelOffset > size || size - info.pixelOffset < stride * height) return false;

  out.width = int32_t(width);
  out.height = int32_t(height);
  out.kind = info.bitCount == 8 ? kKindPalette : kKindColour;
  out.storedAlpha = info.alphaMask != 0;
  out.palette.clear();
  if (out.kind == kKindPalette && !readPalette(data, size, info, out.palette)) return false;

  const size_t outBytes = out.kind == kKindPalette ? 1 : 4;
  out.raw.resize(width * height * outBytes);
  for (size_t row = 0; row < height; ++row) {
    // In a bottom-up file of 4 rows, picture row 0 comes from file row 3.
    const size_t fileRow = topDown ? row : height - 1 - row;
    const uint8_t* p = data + info.pixelOffset + fileRow * stride;
    uint8_t* q = out.raw.data() + row * width * outBytes;
    for (size_t column = 0; column < width; ++column, p += bytesPerPixel, q += outBytes) {
      if (outBytes == 1) {
        q[0] = p[0];
        continue;
      }
      // storedAlpha is true only for 32-bit files with an alpha mask, so p[3] is not read from a
      // 24-bit pixel. Other pixels become opaque.
      q[0] = out.storedAlpha ? p[3] : 255;  // alpha, blue, green, red
      q[1] = p[0];
      q[2] = p[1];
      q[3] = p[2];
    }
  }
  return true;
}

}  // namespace kwImageCodec
