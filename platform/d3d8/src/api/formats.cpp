/*
 * Holds the size and layout rules of pixel formats and turns stored pixels into colours and depth
 * values. Sizes start from bytesPerPixel, where 0 means no per-pixel size; rowBytes, which
 * tightPitch and surfaceByteCount share, counts compressed formats by blocks and YUY2 and UYVY by
 * pixel pairs. readPixel and mixSamples both load a pixel as a little-endian number and split it
 * by the bit counts from rgbLayout, so a format added there reaches both.
 */
#include "formats.h"

#include <cmath>
#include <cstring>

namespace d3d8impl {

namespace {

// Repeats the value's bits until eight are filled, so 0 stays 0 and the largest value becomes
// 0xFF. The 5-bit value 16 is shifted up to 0x80, and 0x80 | (0x80 >> 5) gives 0x84.
uint32_t widen(uint32_t value, int bits) {
  if (bits == 0) return 0xFF;
  uint32_t v = value << (8 - bits);
  for (int filled = bits; filled < 8; filled += bits) v |= v >> bits;
  return v & 0xFF;
}

struct Layout {
  int aBits, rBits, gBits, bBits;  // from the top bit down: A, R, G, B
};

// On false the layout is left unset, so a caller must fill it before use, as mixSamples does.
// Formats with 10-bit channels stay out: widen shifts by 8 - bits and so takes at most 8.
bool rgbLayout(D3DFORMAT format, Layout* layout) {
  switch (format) {
    // clang-format off
    case D3DFMT_A8R8G8B8: *layout = {8, 8, 8, 8}; return true;
    case D3DFMT_X8R8G8B8: *layout = {0, 8, 8, 8}; return true;
    case D3DFMT_R8G8B8: *layout = {0, 8, 8, 8}; return true;
    case D3DFMT_R5G6B5: *layout = {0, 5, 6, 5}; return true;
    case D3DFMT_X1R5G5B5: *layout = {0, 5, 5, 5}; return true;
    case D3DFMT_A1R5G5B5: *layout = {1, 5, 5, 5}; return true;
    case D3DFMT_A4R4G4B4: *layout = {4, 4, 4, 4}; return true;
    case D3DFMT_X4R4G4B4: *layout = {0, 4, 4, 4}; return true;
    case D3DFMT_R3G3B2: *layout = {0, 3, 3, 2}; return true;
    case D3DFMT_A8R3G3B2: *layout = {8, 3, 3, 2}; return true;
    default: return false;
  }
  // clang-format on
}

// Reading byte by byte works at any alignment and on any host byte order: 0x34, 0x12 gives 0x1234.
// The result has room for at most 4 bytes.
uint32_t loadLittleEndian(const uint8_t* p, UINT bytes) {
  uint32_t v = 0;
  for (UINT i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

}  // namespace

bool isDepthFormat(DWORD format) {
  switch (format) {
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D32:
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D16:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
      return true;
    default:
      return false;
  }
}

bool isCompressedFormat(DWORD format) {
  return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
         format == D3DFMT_DXT5;
}

UINT bytesPerPixel(DWORD format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_G16R16:
    case D3DFMT_X8L8V8U8:
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_V16U16:
    case D3DFMT_W11V11U10:
    case D3DFMT_A2W10V10U10:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
      return 4;
    case D3DFMT_R8G8B8:
      return 3;
    // clang-format off
    case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2: case D3DFMT_X4R4G4B4: case D3DFMT_A8P8: case D3DFMT_A8L8:
    case D3DFMT_V8U8: case D3DFMT_L6V5U5: case D3DFMT_D16_LOCKABLE: case D3DFMT_D15S1:
    case D3DFMT_D16: case D3DFMT_UYVY: case D3DFMT_YUY2:
      // clang-format on
      return 2;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_A4L4:
      return 1;
    default:
      return 0;
  }
}

bool isColourFormat(DWORD format) {
  return (bytesPerPixel(format) != 0 && !isDepthFormat(format)) || isCompressedFormat(format);
}

bool isPackedYuvFormat(DWORD format) { return format == D3DFMT_YUY2 || format == D3DFMT_UYVY; }

bool isSizedFormat(DWORD format) { return bytesPerPixel(format) != 0 || isCompressedFormat(format); }

UINT bytesPerBlock(D3DFORMAT format) { return format == D3DFMT_DXT1 ? 8 : 16; }

namespace {
constexpr UINT kYuvPairBytes = 4;

// Bytes of one row without padding, counted without overflow.
uint64_t rowBytes(D3DFORMAT format, UINT width) {
  // Widths round up to whole blocks: 5 pixels take 2 blocks, 16 bytes in DXT1 and 32 in the
  // others. Widening to 64 bits comes before the + 3, so the sum cannot wrap.
  if (isCompressedFormat(format)) return ((uint64_t{width} + 3) / 4) * bytesPerBlock(format);
  if (isPackedYuvFormat(format)) return ((uint64_t{width} + 1) / 2) * kYuvPairBytes;
  return uint64_t{width} * bytesPerPixel(format);
}
}  // namespace

UINT tightPitch(D3DFORMAT format, UINT width) { return static_cast<UINT>(rowBytes(format, width)); }

UINT rowOffset(D3DFORMAT format, UINT x) {
  // Pixel 5 lies in the third pair, which starts at byte 8.
  if (isPackedYuvFormat(format)) return (x / 2) * kYuvPairBytes;
  return x * bytesPerPixel(format);
}

UINT rowCount(D3DFORMAT format, UINT height) { return isCompressedFormat(format) ? (height + 3) / 4 : height; }

uint64_t surfaceByteCount(D3DFORMAT format, UINT width, UINT height, int pitchPadding) {
  uint64_t pitch = rowBytes(format, width);
  if (!isCompressedFormat(format) && pitchPadding > 0) pitch += static_cast<uint64_t>(pitchPadding);
  if (pitch > 0x7FFFFFFFu) return 0;
  uint64_t rows = isCompressedFormat(format) ? (uint64_t{height} + 3) / 4 : height;
  // pitch is below 2^31 and rows below 2^32 here, so the product fits in 64 bits.
  return pitch * rows;
}

D3DCOLOR readPixel(D3DFORMAT format, const uint8_t* pixel) {
  UINT size = bytesPerPixel(format);
  if (size == 0 || isDepthFormat(format)) return 0;
  uint32_t v = loadLittleEndian(pixel, size);
  Layout layout;
  if (rgbLayout(format, &layout)) {
    int shift = 0;
    // Channels come off from bit 0 up: blue, green, red, alpha. In R5G6B5, 0xF800 leaves blue and
    // green 0 and red 31, which gives 0xFFFF0000.
    uint32_t b = widen((v >> shift) & ((1u << layout.bBits) - 1), layout.bBits);
    shift += layout.bBits;
    uint32_t g = widen((v >> shift) & ((1u << layout.gBits) - 1), layout.gBits);
    shift += layout.gBits;
    uint32_t r = widen((v >> shift) & ((1u << layout.rBits) - 1), layout.rBits);
    shift += layout.rBits;
    uint32_t a = layout.aBits ? widen((v >> shift) & ((1u << layout.aBits) - 1), layout.aBits) : 0xFF;
    return (a << 24) | (r << 16) | (g << 8) | b;
  }
  switch (format) {
    // clang-format off
    case D3DFMT_A8: return static_cast<D3DCOLOR>(v) << 24;
    case D3DFMT_L8: return 0xFF000000u | v * 0x010101u;
    case D3DFMT_A8L8: return ((v >> 8) << 24) | (v & 0xFF) * 0x010101u;
    // The high nibble is alpha and the low one grey: 0xA5 reads as 0xAA555555.
    case D3DFMT_A4L4: return (widen(v >> 4, 4) << 24) | widen(v & 0xF, 4) * 0x010101u;
    case D3DFMT_P8: return 0xFF000000u | v * 0x010101u;  // index as grey: no palette here
    default: return 0;
  }
  // clang-format on
}

// samples must not be 0 and written must not exceed it, or the unsigned subtraction wraps. With 1
// of 2 samples written, a new 200 over an old 100 gives 150; fractions are dropped.
void mixSamples(D3DFORMAT format, const uint8_t* before, uint8_t* now, UINT count, UINT written, UINT samples) {
  UINT size = bytesPerPixel(format);
  Layout layout;
  if (!rgbLayout(format, &layout)) {
    if (size != 1) return;  // render targets are RGB formats, A8 or L8
    layout = {0, 0, 0, 8};  // one channel
  }
  const int bits[4] = {layout.bBits, layout.gBits, layout.rBits, layout.aBits};
  for (UINT i = 0; i < count; ++i) {
    uint32_t old = loadLittleEndian(before + i * size, size), fresh = loadLittleEndian(now + i * size, size);
    // Starting from the new pixel keeps its unused bits, which no channel mask covers.
    uint32_t mixed = fresh;
    int shift = 0;
    for (int channel : bits) {
      if (channel == 0) continue;
      uint32_t mask = ((1u << channel) - 1) << shift;
      uint32_t value = (((fresh & mask) >> shift) * written + ((old & mask) >> shift) * (samples - written)) / samples;
      mixed = (mixed & ~mask) | (value << shift);
      shift += channel;
    }
    for (UINT b = 0; b < size; ++b) now[i * size + b] = static_cast<uint8_t>(mixed >> (8 * b));
  }
}

float readDepthValue(D3DFORMAT format, const uint8_t* pixel) {
  switch (format) {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
      return loadLittleEndian(pixel, 2) / 65535.0f;
    case D3DFMT_D15S1:
      return (loadLittleEndian(pixel, 2) & 0x7FFF) / 32767.0f;
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
      // The depth is in the upper 24 bits and the lower 8 are dropped, so 0xFFFFFF00 gives 1.0.
      return (loadLittleEndian(pixel, 4) >> 8) / 16777215.0f;
    case D3DFMT_D32:
      // Divided as a double, since a float cannot hold every 32-bit value exactly; the quotient is
      // narrowed only at the end.
      return static_cast<float>(loadLittleEndian(pixel, 4) / 4294967295.0);
    default:
      return 0.0f;
  }
}

}  // namespace d3d8impl
