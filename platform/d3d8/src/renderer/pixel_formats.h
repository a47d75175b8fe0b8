// Pixel layouts of render targets and depth buffers, and the conversions between them and float
// colour. Targets truncate on packing (as drawn pixels do on a 16-bit device); clears round.
#pragma once
#include <cmath>
#include <cstdint>

#include "pipeline.h"

namespace swr {

enum class TargetFormat : uint8_t { A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, Unsupported };

inline TargetFormat targetFormat(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8:
      return TargetFormat::A8R8G8B8;
    case D3DFMT_X8R8G8B8:
      return TargetFormat::X8R8G8B8;
    case D3DFMT_R5G6B5:
      return TargetFormat::R5G6B5;
    case D3DFMT_X1R5G5B5:
      return TargetFormat::X1R5G5B5;
    case D3DFMT_A1R5G5B5:
      return TargetFormat::A1R5G5B5;
    case D3DFMT_A4R4G4B4:
      return TargetFormat::A4R4G4B4;
    default:
      return TargetFormat::Unsupported;
  }
}
inline int targetBytesPerPixel(D3DFORMAT f) {
  TargetFormat t = targetFormat(f);
  if (t == TargetFormat::Unsupported) return 0;
  return (t == TargetFormat::A8R8G8B8 || t == TargetFormat::X8R8G8B8) ? 4 : 2;
}

// Whether surface or texel memory can be read and written in whole 32-bit words (as the vector
// routines load and store it).
inline bool inWords(const uint8_t* bits, int pitch) {
  return pitch % 4 == 0 && reinterpret_cast<uintptr_t>(bits) % 4 == 0;
}

// Channel widening of 4-, 5- and 6-bit values to 8 bits, exact at both ends.
inline uint32_t widen4(uint32_t v) { return v * 17; }
inline uint32_t widen5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t widen6(uint32_t v) { return (v << 2) | (v >> 4); }

template <TargetFormat F>
struct TargetTraits;

// X8R8G8B8 is stored like A8R8G8B8 (the alpha byte holds the written alpha) but reads as opaque.
template <>
struct TargetTraits<TargetFormat::A8R8G8B8> {
  using Word = uint32_t;
  static Word pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return (a << 24) | (r << 16) | (g << 8) | b; }
  static void unpack(Word w, float out[4]) {
    out[0] = fromByte((w >> 16) & 0xFF);
    out[1] = fromByte((w >> 8) & 0xFF);
    out[2] = fromByte(w & 0xFF);
    out[3] = fromByte(w >> 24);
  }
  static Word keepMask(DWORD writeMask) {
    Word keep = 0;
    if (!(writeMask & 1)) keep |= 0x00FF0000;
    if (!(writeMask & 2)) keep |= 0x0000FF00;
    if (!(writeMask & 4)) keep |= 0x000000FF;
    if (!(writeMask & 8)) keep |= 0xFF000000;
    return keep;
  }
};
template <>
struct TargetTraits<TargetFormat::X8R8G8B8> : TargetTraits<TargetFormat::A8R8G8B8> {
  static void unpack(Word w, float out[4]) {
    TargetTraits<TargetFormat::A8R8G8B8>::unpack(w, out);
    out[3] = 1.0f;
  }
};
template <>
struct TargetTraits<TargetFormat::R5G6B5> {
  using Word = uint16_t;
  static Word pack(uint32_t r, uint32_t g, uint32_t b, uint32_t) {
    return static_cast<Word>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
  }
  static void unpack(Word w, float out[4]) {
    out[0] = fromByte(widen5(w >> 11));
    out[1] = fromByte(widen6((w >> 5) & 0x3F));
    out[2] = fromByte(widen5(w & 0x1F));
    out[3] = 1.0f;
  }
  static Word keepMask(DWORD writeMask) {
    Word keep = 0;
    if (!(writeMask & 1)) keep |= 0xF800;
    if (!(writeMask & 2)) keep |= 0x07E0;
    if (!(writeMask & 4)) keep |= 0x001F;
    return keep;
  }
};
template <>
struct TargetTraits<TargetFormat::A1R5G5B5> {
  using Word = uint16_t;
  static Word pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return static_cast<Word>((a >= 128 ? 0x8000 : 0) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
  }
  static void unpack(Word w, float out[4]) {
    out[0] = fromByte(widen5((w >> 10) & 0x1F));
    out[1] = fromByte(widen5((w >> 5) & 0x1F));
    out[2] = fromByte(widen5(w & 0x1F));
    out[3] = (w & 0x8000) ? 1.0f : 0.0f;
  }
  static Word keepMask(DWORD writeMask) {
    Word keep = 0;
    if (!(writeMask & 1)) keep |= 0x7C00;
    if (!(writeMask & 2)) keep |= 0x03E0;
    if (!(writeMask & 4)) keep |= 0x001F;
    if (!(writeMask & 8)) keep |= 0x8000;
    return keep;
  }
};
template <>
struct TargetTraits<TargetFormat::X1R5G5B5> : TargetTraits<TargetFormat::A1R5G5B5> {
  static void unpack(Word w, float out[4]) {
    TargetTraits<TargetFormat::A1R5G5B5>::unpack(w, out);
    out[3] = 1.0f;
  }
};
template <>
struct TargetTraits<TargetFormat::A4R4G4B4> {
  using Word = uint16_t;
  static Word pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return static_cast<Word>(((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
  }
  static void unpack(Word w, float out[4]) {
    out[0] = fromByte(widen4((w >> 8) & 0xF));
    out[1] = fromByte(widen4((w >> 4) & 0xF));
    out[2] = fromByte(widen4(w & 0xF));
    out[3] = fromByte(widen4(w >> 12));
  }
  static Word keepMask(DWORD writeMask) {
    Word keep = 0;
    if (!(writeMask & 1)) keep |= 0x0F00;
    if (!(writeMask & 2)) keep |= 0x00F0;
    if (!(writeMask & 4)) keep |= 0x000F;
    if (!(writeMask & 8)) keep |= 0xF000;
    return keep;
  }
};

// The alpha test compares the unrounded alpha with ALPHAREF / 255, as the reference does (an alpha
// of 127.6 / 255 fails GREATEREQUAL 128). Both sides are scaled to 1/256 of a colour step so that
// an alpha that is exactly a byte value compares equal to it.
constexpr float kAlphaTestScale = 255.0f * 256.0f;
inline uint32_t alphaTestValue(float alpha) {
  alpha = alpha > 0.0f ? alpha : 0.0f;  // also NaN
  alpha = alpha < 1.0f ? alpha : 1.0f;
  return static_cast<uint32_t>(std::lrint(alpha * kAlphaTestScale));  // to nearest, as the vector paths do
}
inline uint32_t alphaTestReference(uint32_t alphaRef) { return alphaRef << 8; }

// Depth buffers: the depth value sits in the high bits of each word, stencil (if any) below it.
enum class DepthLayout : uint8_t { D16, D15S1, D24, D32, Unsupported };

inline DepthLayout depthLayout(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
      return DepthLayout::D16;
    case D3DFMT_D15S1:
      return DepthLayout::D15S1;
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
      return DepthLayout::D24;
    case D3DFMT_D32:
      return DepthLayout::D32;
    default:
      return DepthLayout::Unsupported;
  }
}
inline int depthBytesPerPixel(D3DFORMAT f) {
  DepthLayout d = depthLayout(f);
  if (d == DepthLayout::Unsupported) return 0;
  return (d == DepthLayout::D16 || d == DepthLayout::D15S1) ? 2 : 4;
}

}  // namespace swr
