// Reading and writing rectangles of texels in locked surface memory of any supported format.
#pragma once

#include <cstdint>
#include <vector>

#include "d3d8.h"
#include "image.h"

namespace d3dx {

// Where a surface's texels lie: `bits` (passed beside it) is texel (0, 0), or block (0, 0) of a
// DXT format, and `pitch` the bytes from one row (of blocks) to the next. Every access stays
// within width x height texels, rounded out to whole blocks for DXT formats.
struct SurfaceLayout {
  D3DFORMAT format = D3DFMT_UNKNOWN;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t pitch = 0;
  const PALETTEENTRY* palette = nullptr;  // 256 entries, for palette formats
};

// True when `area` is non-empty and inside the surface.
bool containsArea(const SurfaceLayout& layout, const RECT& area);

// True when the area starts on a block boundary and ends on one or at the surface's edge, so
// that whole blocks can be copied; always true for formats without blocks.
bool isBlockAligned(const SurfaceLayout& layout, const RECT& area);

// Decodes the area's texels. The layout's format must be supported (palette present for
// palette formats) and the area contained.
Image readArea(const uint8_t* bits, const SurfaceLayout& layout, const RECT& area);

// Encodes `image` (the area's size) into the area. Texels around the area that share a DXT
// block with it keep their colours (the block is decoded, patched and encoded again).
void writeArea(uint8_t* bits, const SurfaceLayout& layout, const RECT& area, const Image& image);

// The area's bytes as stored, row after row (rows of blocks for DXT formats); for copies
// between equal formats, which must not re-encode.
std::vector<uint8_t> readRawArea(const uint8_t* bits, const SurfaceLayout& layout, const RECT& area);
void writeRawArea(uint8_t* bits, const SurfaceLayout& layout, const RECT& area, const std::vector<uint8_t>& bytes);

}  // namespace d3dx
