/*
 * Converts uncompressed Direct3D texels to and from ARGB with 8 bits per channel, describing each
 * format as data. describeFormat answers where a format's channels lie; decodeTexels and
 * encodeTexels take that description, move each texel through a little-endian word and choose the
 * converter by layout. Palette layouts also need the caller's 256 entries. Block formats are only
 * described, for their sizes and premultiplied flag. No state is kept between calls.
 */
#include "pixel_format.h"

namespace d3dx {
namespace {

constexpr ChannelMask mask(uint8_t shift, uint8_t bits) { return ChannelMask{shift, bits}; }
constexpr ChannelMask kNone{};

FormatInfo masked(uint32_t bytes, ChannelMask a, ChannelMask r, ChannelMask g, ChannelMask b) {
  FormatInfo info;
  info.layout = PixelLayout::Masked;
  info.bytesPerPixel = bytes;
  info.alpha = a;
  info.red = r;
  info.green = g;
  info.blue = b;
  return info;
}

FormatInfo luminance(uint32_t bytes, ChannelMask a, ChannelMask l) {
  FormatInfo info;
  info.layout = PixelLayout::Luminance;
  info.bytesPerPixel = bytes;
  info.alpha = a;
  info.luminance = l;
  return info;
}

FormatInfo palette(uint32_t bytes, ChannelMask a) {
  FormatInfo info;
  info.layout = PixelLayout::Palette;
  info.bytesPerPixel = bytes;
  info.alpha = a;
  return info;
}

// bytesPerPixel holds the bytes of a whole 4x4 block here, 8 or 16, and rowBytes counts blocks to
// match.
FormatInfo block(uint32_t bytes, bool premultiplied) {
  FormatInfo info;
  info.layout = PixelLayout::Block;
  info.bytesPerPixel = bytes;
  info.premultiplied = premultiplied;
  return info;
}

// Gathering byte by byte makes the word little-endian on any host, needs no alignment and serves
// 3-byte texels. The bytes 0x34, 0x12 read as 0x1234.
uint32_t readWord(const uint8_t* p, uint32_t bytes) {
  uint32_t word = 0;
  for (uint32_t i = 0; i < bytes; ++i) word |= uint32_t(p[i]) << (8 * i);
  return word;
}

void writeWord(uint8_t* p, uint32_t bytes, uint32_t word) {
  for (uint32_t i = 0; i < bytes; ++i) p[i] = uint8_t(word >> (8 * i));
}

// A channel of 0 bits is one the format lacks and reads as `absent`: the decoders pass 255 for
// alpha, so such texels are opaque, and 0 for colours.
uint8_t extract(uint32_t word, ChannelMask m, uint8_t absent) {
  if (m.bits == 0) return absent;
  return widenChannel((word >> m.shift) & ((1u << m.bits) - 1), m.bits);
}

// Keeps the top bits without rounding, so m.bits must not exceed 8. The value 200 in a 5-bit
// channel is stored as 25, which widenChannel later reads as 206.
uint32_t insert(uint8_t value, ChannelMask m) {
  if (m.bits == 0) return 0;
  return uint32_t(value >> (8 - m.bits)) << m.shift;
}

uint32_t maskBits(ChannelMask m) { return m.bits == 0 ? 0 : ((1u << m.bits) - 1) << m.shift; }

uint8_t alphaOf(D3DCOLOR c) { return uint8_t(c >> 24); }
uint8_t redOf(D3DCOLOR c) { return uint8_t(c >> 16); }
uint8_t greenOf(D3DCOLOR c) { return uint8_t(c >> 8); }
uint8_t blueOf(D3DCOLOR c) { return uint8_t(c); }

D3DCOLOR argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// Rec. 709 luma weights; they sum to 10000 so grey maps to itself.
uint8_t lumaOf(D3DCOLOR c) {
  // The 5000 rounds to nearest: pure green gives (7152 * 255 + 5000) / 10000 = 182.
  return uint8_t((2126u * redOf(c) + 7152u * greenOf(c) + 722u * blueOf(c) + 5000u) / 10000u);
}

D3DCOLOR decodeMasked(const FormatInfo& info, uint32_t word) {
  return argb(extract(word, info.alpha, 255), extract(word, info.red, 0), extract(word, info.green, 0),
              extract(word, info.blue, 0));
}

// Bits that belong to no channel are written as 1: black in X1R5G5B5 becomes 0x8000. The 4-byte
// case is separate because shifting a 32-bit value by 32 is undefined.
uint32_t encodeMasked(const FormatInfo& info, D3DCOLOR c) {
  uint32_t used = maskBits(info.alpha) | maskBits(info.red) | maskBits(info.green) | maskBits(info.blue);
  uint32_t all = info.bytesPerPixel >= 4 ? 0xFFFFFFFFu : (1u << (8 * info.bytesPerPixel)) - 1;
  return (all & ~used) | insert(alphaOf(c), info.alpha) | insert(redOf(c), info.red) | insert(greenOf(c), info.green) |
         insert(blueOf(c), info.blue);
}

D3DCOLOR decodeLuminance(const FormatInfo& info, uint32_t word) {
  uint8_t l = extract(word, info.luminance, 0);
  return argb(extract(word, info.alpha, 255), l, l, l);
}

uint32_t encodeLuminance(const FormatInfo& info, D3DCOLOR c) {
  return insert(alphaOf(c), info.alpha) | insert(lumaOf(c), info.luminance);
}

D3DCOLOR paletteColour(const PALETTEENTRY& e) { return argb(e.peFlags, e.peRed, e.peGreen, e.peBlue); }

// A8P8 keeps its alpha in the texel, P8 takes it from the entry's peFlags.
D3DCOLOR decodePalette(const FormatInfo& info, uint32_t word, const PALETTEENTRY* pal) {
  // The low byte is the index and can reach 255, so `pal` must point at 256 entries.
  D3DCOLOR c = paletteColour(pal[word & 0xFF]);
  if (info.alpha.bits == 0) return c;
  return (c & 0x00FFFFFFu) | (uint32_t(extract(word, info.alpha, 255)) << 24);
}

uint32_t encodePalette(const FormatInfo& info, D3DCOLOR c, const PALETTEENTRY* pal) {
  // A8P8 stores alpha in its own byte, so the search ignores it. For P8 the entry is the only
  // carrier of alpha, so alpha counts in the distance.
  bool alphaInTexel = info.alpha.bits != 0;
  uint32_t index = nearestPaletteIndex(pal, c, !alphaInTexel);
  return index | insert(alphaOf(c), info.alpha);
}

}  // namespace

// Repeats the bits downwards to fill 8, so 0 stays 0 and the largest value becomes 255. For the
// 3-bit value 5, top is 160; 160 >> 3 = 20 and 160 >> 6 = 2 are merged in, giving 182. Values of
// more than 8 bits lose their low ones.
uint8_t widenChannel(uint32_t value, uint32_t bits) {
  if (bits == 0) return 0;
  if (bits >= 8) return uint8_t(value >> (bits - 8));
  uint32_t top = value << (8 - bits);
  uint32_t result = top;
  for (uint32_t shift = bits; shift < 8; shift += bits) result |= top >> shift;
  return uint8_t(result);
}

FormatInfo describeFormat(D3DFORMAT format) {
  switch (format) {
    // clang-format off
    case D3DFMT_A8R8G8B8: return masked(4, mask(24, 8), mask(16, 8), mask(8, 8), mask(0, 8));
    case D3DFMT_X8R8G8B8: return masked(4, kNone, mask(16, 8), mask(8, 8), mask(0, 8));
    case D3DFMT_R8G8B8: return masked(3, kNone, mask(16, 8), mask(8, 8), mask(0, 8));
    case D3DFMT_R5G6B5: return masked(2, kNone, mask(11, 5), mask(5, 6), mask(0, 5));
    case D3DFMT_X1R5G5B5: return masked(2, kNone, mask(10, 5), mask(5, 5), mask(0, 5));
    case D3DFMT_A1R5G5B5: return masked(2, mask(15, 1), mask(10, 5), mask(5, 5), mask(0, 5));
    case D3DFMT_A4R4G4B4: return masked(2, mask(12, 4), mask(8, 4), mask(4, 4), mask(0, 4));
    case D3DFMT_X4R4G4B4: return masked(2, kNone, mask(8, 4), mask(4, 4), mask(0, 4));
    case D3DFMT_R3G3B2: return masked(1, kNone, mask(5, 3), mask(2, 3), mask(0, 2));
    case D3DFMT_A8R3G3B2: return masked(2, mask(8, 8), mask(5, 3), mask(2, 3), mask(0, 2));
    // The colour channels are absent, so A8 decodes as black with its alpha, and encoding drops
    // the colour.
    case D3DFMT_A8: return masked(1, mask(0, 8), kNone, kNone, kNone);
    case D3DFMT_L8: return luminance(1, kNone, mask(0, 8));
    case D3DFMT_A8L8: return luminance(2, mask(8, 8), mask(0, 8));
    case D3DFMT_A4L4: return luminance(1, mask(4, 4), mask(0, 4));
    case D3DFMT_P8: return palette(1, kNone);
    case D3DFMT_A8P8: return palette(2, mask(8, 8));
    case D3DFMT_DXT1: return block(8, false);
    case D3DFMT_DXT2: return block(16, true);
    case D3DFMT_DXT3: return block(16, false);
    case D3DFMT_DXT4: return block(16, true);
    case D3DFMT_DXT5: return block(16, false);
    default: return FormatInfo{};
  }
  // clang-format on
}

bool isBlockFormat(D3DFORMAT format) { return describeFormat(format).layout == PixelLayout::Block; }

bool isPaletteFormat(D3DFORMAT format) { return describeFormat(format).layout == PixelLayout::Palette; }

// A partial block counts whole: 5 texels of DXT1 take (5 + 3) / 4 = 2 blocks, 16 bytes, and that
// row covers four rows of texels. Widening to 64 bits first keeps large widths from overflowing.
uint64_t rowBytes(D3DFORMAT format, uint32_t width) {
  FormatInfo info = describeFormat(format);
  if (info.layout == PixelLayout::Block) return (uint64_t(width) + 3) / 4 * info.bytesPerPixel;
  return uint64_t(width) * info.bytesPerPixel;
}

// `palette` is read only for palette layouts and may be null otherwise. `out` must have room for
// `count` colours.
void decodeTexels(const FormatInfo& info, const uint8_t* src, uint32_t count, const PALETTEENTRY* palette,
                  D3DCOLOR* out) {
  for (uint32_t i = 0; i < count; ++i, src += info.bytesPerPixel) {
    uint32_t word = readWord(src, info.bytesPerPixel);
    switch (info.layout) {
      // clang-format off
      case PixelLayout::Masked: out[i] = decodeMasked(info, word); break;
      case PixelLayout::Luminance: out[i] = decodeLuminance(info, word); break;
      case PixelLayout::Palette: out[i] = decodePalette(info, word, palette); break;
      default: out[i] = 0; break;
    }
    // clang-format on
  }
}

void encodeTexels(const FormatInfo& info, const D3DCOLOR* in, uint32_t count, const PALETTEENTRY* palette,
                  uint8_t* dst) {
  for (uint32_t i = 0; i < count; ++i, dst += info.bytesPerPixel) {
    uint32_t word = 0;
    switch (info.layout) {
      // clang-format off
      case PixelLayout::Masked: word = encodeMasked(info, in[i]); break;
      case PixelLayout::Luminance: word = encodeLuminance(info, in[i]); break;
      case PixelLayout::Palette: word = encodePalette(info, in[i], palette); break;
      default: break;
    }
    // clang-format on
    writeWord(dst, info.bytesPerPixel, word);
  }
}

// The smallest squared distance wins; the strict comparison keeps the lowest index on a tie, and
// an exact match ends the search. The largest possible sum, 4 * 255 * 255 = 260100, fits an int.
uint8_t nearestPaletteIndex(const PALETTEENTRY* palette, D3DCOLOR colour, bool withAlpha) {
  uint32_t best = 0;
  uint32_t bestDistance = UINT32_MAX;
  for (uint32_t i = 0; i < 256; ++i) {
    D3DCOLOR entry = paletteColour(palette[i]);
    int dr = int(redOf(entry)) - redOf(colour);
    int dg = int(greenOf(entry)) - greenOf(colour);
    int db = int(blueOf(entry)) - blueOf(colour);
    int da = withAlpha ? int(alphaOf(entry)) - alphaOf(colour) : 0;
    uint32_t distance = uint32_t(dr * dr + dg * dg + db * db + da * da);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
      if (distance == 0) break;
    }
  }
  return uint8_t(best);
}

}  // namespace d3dx
