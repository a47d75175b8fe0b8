// The memory of one surface: rows of pixels (or of 4x4 blocks for DXT) `pitch` bytes apart.
#pragma once

#include <cstdint>
#include <vector>

#include "d3d8types.h"

namespace d3d8impl {

struct PixelStore {
  D3DFORMAT format = D3DFMT_UNKNOWN;
  UINT width = 0;
  UINT height = 0;
  UINT pitch = 0;  // bytes per row (of blocks)
  UINT rows = 0;  // rows (of blocks)
  std::vector<uint8_t> bytes;

  void allocate(D3DFORMAT newFormat, UINT newWidth, UINT newHeight, int pitchPadding);
  uint8_t* row(UINT y) { return bytes.data() + static_cast<size_t>(y) * pitch; }
  const uint8_t* row(UINT y) const { return bytes.data() + static_cast<size_t>(y) * pitch; }
  size_t size() const { return bytes.size(); }
};

// Copies `rect` of `source` to `point` of `destination` (one format; whole blocks for DXT).
void copyRect(const PixelStore& source, const RECT& rect, PixelStore& destination, const POINT& point);
// The part of a level that a dirty area of the top level covers: scaled down by the level's
// index, rounded outwards, and widened to whole 4x4 blocks for DXT formats.
RECT levelArea(const RECT& topLevelArea, UINT levelIndex, const PixelStore& level);

}  // namespace d3d8impl
