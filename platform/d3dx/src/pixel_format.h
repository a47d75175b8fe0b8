// Pixel layouts D3DX can read and write, and the per-texel codecs between them and 8-bit ARGB.
//
// Every conversion goes through D3DCOLOR (0xAARRGGBB). Narrow channels widen by bit replication
// (5-bit v -> v*8 + v/4, 6-bit v -> v*4 + v/16, 4-bit v -> v*17), which is exactly how the device
// samples them, and narrow again by truncation (v >> (8 - bits)).
#pragma once

#include <cstdint>

#include "d3d8.h"

namespace d3dx {

enum class PixelLayout {
  Unsupported,
  Masked,  // ARGB channels at bit masks of a little-endian word of 1-4 bytes
  Luminance,  // L (and optional A) channels; L feeds R, G and B
  Palette,  // an 8-bit palette index (and optional 8-bit alpha)
  Block,  // 4x4 blocks of a DXT format
};

struct ChannelMask {
  uint8_t shift = 0;
  uint8_t bits = 0;  // 0: the channel is absent
};

struct FormatInfo {
  PixelLayout layout = PixelLayout::Unsupported;
  uint32_t bytesPerPixel = 0;  // bytes per texel, or per 4x4 block for Block
  ChannelMask alpha, red, green, blue;
  ChannelMask luminance;  // Luminance layout only
  bool premultiplied = false;  // DXT2 and DXT4 store colour multiplied by alpha
};

// The codec description of a format; layout Unsupported for formats D3DX cannot convert.
FormatInfo describeFormat(D3DFORMAT format);

bool isBlockFormat(D3DFORMAT format);
bool isPaletteFormat(D3DFORMAT format);

// Bytes of one row of texels (or of 4x4 blocks) covering `width` texels.
uint64_t rowBytes(D3DFORMAT format, uint32_t width);

// Decodes `count` texels of a non-block format starting at `src` into ARGB.
// `palette` (256 entries, peFlags = alpha) is required for palette formats.
void decodeTexels(const FormatInfo& info, const uint8_t* src, uint32_t count, const PALETTEENTRY* palette,
                  D3DCOLOR* out);

// Encodes `count` ARGB texels into a non-block format at `dst`. Bits of the format that hold no
// channel (the X of X8R8G8B8) are written as ones. Palette formats take the nearest entry.
void encodeTexels(const FormatInfo& info, const D3DCOLOR* in, uint32_t count, const PALETTEENTRY* palette,
                  uint8_t* dst);

// Index of the palette entry nearest to `colour` (squared ARGB distance, lowest index on ties);
// `withAlpha` false compares RGB only.
uint8_t nearestPaletteIndex(const PALETTEENTRY* palette, D3DCOLOR colour, bool withAlpha);

// Widens an n-bit channel value to 8 bits by replicating its bits.
uint8_t widenChannel(uint32_t value, uint32_t bits);

}  // namespace d3dx
