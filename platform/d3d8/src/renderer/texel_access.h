// Texel addressing and access shared by the sampler and the fused span routines.
#pragma once
#include <cmath>
#include <cstring>

#include "pipeline.h"

namespace swr {

// Maps a texel index onto the level; false: outside (BORDER), use the border colour.
[[gnu::always_inline]] inline bool addressTexel(DWORD mode, int& i, int size) {
  if (i >= 0 && i < size) return true;
  switch (mode) {
    case D3DTADDRESS_WRAP:
      i %= size;
      if (i < 0) i += size;
      return true;
    case D3DTADDRESS_MIRROR: {
      int period = 2 * size;
      int m = i % period;
      if (m < 0) m += period;
      i = m < size ? m : period - 1 - m;
      return true;
    }
    case D3DTADDRESS_BORDER:
      return false;
    case D3DTADDRESS_MIRRORONCE:
      if (i < 0) i = -1 - i;
      if (i >= size) i = size - 1;
      return true;
    default:  // CLAMP
      i = i < 0 ? 0 : size - 1;
      return true;
  }
}

// Texture coordinates far outside the texture are brought near it first, so that the float to
// integer conversion below cannot overflow.
inline float limitCoordinate(float t) {
  constexpr float kLimit = 65536.0f;  // times the largest level size, a texel index inside int range
  t = t > -kLimit ? t : -kLimit;      // also NaN
  return t < kLimit ? t : kLimit;
}

inline int floorToInt(float t) {
  int i = static_cast<int>(t);
  return i - (t < static_cast<float>(i) ? 1 : 0);
}

// The texel a POINT sample takes along one axis. MIRROR reflects the coordinate itself, so a
// coordinate on the mirror line picks the texel before it in the mirrored direction.
inline int pointTexel(DWORD mode, float coordinate, int size) {
  float t = limitCoordinate(coordinate) * static_cast<float>(size);
  if (mode != D3DTADDRESS_MIRROR) return floorToInt(t);
  float period = 2.0f * static_cast<float>(size);
  float m = t - std::floor(t / period) * period;
  if (m >= static_cast<float>(size)) m = period - m;
  int i = static_cast<int>(std::floor(m));
  return i >= size ? size - 1 : i;
}

// LINEAR filtering weighs texels in 1/256, as the reference does: the fixed-point texel coordinate
// along one axis (t in texels, less half a texel), its texel index and the next texel's weight.
// Rounded to nearest, as the vector paths round, in 64 bits: a limited coordinate on a large level
// reaches 2^37 in fixed point, and wrapping to 32 bits would sample far from the edge.
inline int fixedTexelCoordinate(float t, int& index) {
  long long fixed = std::llrint(t * 256.0f);
  index = static_cast<int>(fixed >> 8);  // arithmetic: floor for negative coordinates
  return static_cast<int>(fixed & 0xFF);
}

// Bilinear blend of four A8R8G8B8 words with weights u1, v1 in 1/256: each channel's sum is
// exact and rounded once to 8 bits.
inline uint32_t blendWords(uint32_t w00, uint32_t w10, uint32_t w01, uint32_t w11, uint32_t u1, uint32_t v1) {
  uint32_t u0 = 256 - u1, v0 = 256 - v1, out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t top = ((w00 >> shift) & 0xFF) * u0 + ((w10 >> shift) & 0xFF) * u1;
    uint32_t bottom = ((w01 >> shift) & 0xFF) * u0 + ((w11 >> shift) & 0xFF) * u1;
    out |= ((top * v0 + bottom * v1 + 32768) >> 16) << shift;
  }
  return out;
}

// The two texel indices a LINEAR sample blends along one axis; false when one of them lies on the
// border (BORDER addressing), which the caller handles texel by texel.
[[gnu::always_inline]] inline bool linearAxis(DWORD mode, int i, int size, int& i0, int& i1) {
  if (i >= 0 && i + 1 < size) {
    i0 = i;
    i1 = i + 1;
    return true;
  }
  if (mode == D3DTADDRESS_WRAP && (size & (size - 1)) == 0) {
    i0 = i & (size - 1);
    i1 = (i + 1) & (size - 1);
    return true;
  }
  i0 = i;
  i1 = i + 1;
  return addressTexel(mode, i0, size) && addressTexel(mode, i1, size);
}

}  // namespace swr
