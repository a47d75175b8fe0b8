// Depth test and write of one pixel for the fused span routines (D16, or a 24-bit depth above
// 8 other bits), with the same rounding as the general path.
#pragma once
#include "pixel_formats.h"

namespace swr {

inline bool depthPasses(const PixelState& s, int x, int y, float z) {
  z += s.depthBias;
  z = z < 0.0f ? 0.0f : (z > 1.0f ? 1.0f : z);
  uint8_t* row = s.depth.bits + static_cast<size_t>(y) * s.depth.pitch;
  if (depthLayout(s.depth.format) == DepthLayout::D16) {
    uint16_t* at = reinterpret_cast<uint16_t*>(row) + x;
    uint32_t value = static_cast<uint32_t>(static_cast<double>(z) * 0xFFFF + 0.5);
    if (!compare<uint32_t>(s.depthFunc, value, *at)) return false;
    if (s.depthWrite) *at = static_cast<uint16_t>(value);
    return true;
  }
  uint32_t* at = reinterpret_cast<uint32_t*>(row) + x;
  uint32_t value = static_cast<uint32_t>(static_cast<double>(z) * 0xFFFFFF + 0.5);
  if (!compare<uint32_t>(s.depthFunc, value, *at >> 8)) return false;
  if (s.depthWrite) *at = (value << 8) | (*at & 0xFF);
  return true;
}

}  // namespace swr
