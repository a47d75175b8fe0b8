// Clearing a rectangle of the colour target, the depth buffer and the stencil bits. Unlike drawn
// pixels, clear colours are rounded to 16-bit targets.
#include <cmath>
#include <cstring>

#include "pixel_formats.h"

namespace swr {
namespace {

// Carries out clears and copies on a rectangle given as left, top, right and bottom, the last two
// exclusive. runClear trims the rectangle to each target and treats colour and depth-stencil
// separately, so either may be absent. Values are packed into the target's word layout, and
// fillRect then writes them while preserving masked bits. Channels round to nearest: 128 on a 31
// scale is (7936 + 255) / 510 = 16.
inline uint32_t roundChannel(uint32_t c, uint32_t maxValue) { return (c * maxValue * 2 + 255) / 510; }

uint32_t packClearColor(D3DFORMAT format, D3DCOLOR color) {
  uint32_t a = color >> 24, r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
  switch (targetFormat(format)) {
    case TargetFormat::R5G6B5:
      return (roundChannel(r, 31) << 11) | (roundChannel(g, 63) << 5) | roundChannel(b, 31);
    case TargetFormat::X1R5G5B5:
    case TargetFormat::A1R5G5B5:
      // The single alpha bit is set from 128 upwards, for X1R5G5B5 too.
      return (a >= 128 ? 0x8000u : 0u) | (roundChannel(r, 31) << 10) | (roundChannel(g, 31) << 5) | roundChannel(b, 31);
    case TargetFormat::A4R4G4B4:
      return (roundChannel(a, 15) << 12) | (roundChannel(r, 15) << 8) | (roundChannel(g, 15) << 4) |
             roundChannel(b, 15);
    default:
      return color;
  }
}

// Bits set in keepMask survive from the old word; a zero mask overwrites without reading. The
// rectangle must already lie inside the surface.
template <typename Word>
void fillRect(const Surface& s, const int rect[4], Word value, Word keepMask) {
  for (int y = rect[1]; y < rect[3]; ++y) {
    Word* row = reinterpret_cast<Word*>(s.bits + static_cast<size_t>(y) * s.pitch);
    if (keepMask == 0) {
      for (int x = rect[0]; x < rect[2]; ++x) row[x] = value;
    } else {
      for (int x = rect[0]; x < rect[2]; ++x) row[x] = static_cast<Word>((row[x] & keepMask) | (value & ~keepMask));
    }
  }
}

void clearDepth(const ClearCommand& c, const int rect[4]) {
  const Surface& s = c.depthTarget;
  bool depth = (c.flags & D3DCLEAR_ZBUFFER) != 0, stencil = (c.flags & D3DCLEAR_STENCIL) != 0;
  // NaN is tested first because it fails both comparisons and would reach the integer conversion.
  float z = std::isnan(c.z) ? 0.0f : (c.z < 0.0f ? 0.0f : (c.z > 1.0f ? 1.0f : c.z));
  switch (depthLayout(s.format)) {
    case DepthLayout::D16:
      if (depth) fillRect<uint16_t>(s, rect, static_cast<uint16_t>(z * 65535.0f + 0.5f), 0);
      break;
    case DepthLayout::D15S1: {
      uint32_t value = (static_cast<uint32_t>(z * 32767.0f + 0.5f) << 1) | (c.stencil & 1);
      // A depth-only clear keeps 0x0001 and a stencil-only clear keeps 0xFFFE.
      uint16_t keep = static_cast<uint16_t>((depth ? 0 : 0xFFFE) | (stencil ? 0 : 1));
      if (depth || stencil) fillRect<uint16_t>(s, rect, static_cast<uint16_t>(value), keep);
      break;
    }
    case DepthLayout::D24: {
      uint32_t stencilMask = s.format == D3DFMT_D24S8 ? 0xFF : s.format == D3DFMT_D24X4S4 ? 0x0F : 0;
      // Done in double: in float, 16777215 + 0.5 rounds to 16777216, and the shift would turn the
      // farthest depth into 0.
      uint32_t value =
          (static_cast<uint32_t>(static_cast<double>(z) * 16777215.0 + 0.5) << 8) | (c.stencil & stencilMask);
      uint32_t keep = (depth ? 0 : 0xFFFFFF00u) | ((stencil && stencilMask) ? (0xFFu & ~stencilMask) : 0xFFu);
      // A stencil-only clear of a format without stencil bits has nothing to write.
      if (!depth && !(stencil && stencilMask)) break;
      fillRect<uint32_t>(s, rect, value, keep);
      break;
    }
    case DepthLayout::D32:
      // Double again, as 4294967295 in float rounds up beyond the uint32_t range.
      if (depth) fillRect<uint32_t>(s, rect, static_cast<uint32_t>(static_cast<double>(z) * 4294967295.0 + 0.5), 0);
      break;
    default:
      break;
  }
}

}  // namespace

void runClear(const ClearCommand& c, const int rect[4]) {
  if ((c.flags & D3DCLEAR_TARGET) && c.colorTarget.bits) {
    // Only right and bottom are trimmed; left and top must not be negative.
    int in[4] = {rect[0], rect[1], std::min(rect[2], c.colorTarget.width), std::min(rect[3], c.colorTarget.height)};
    if (in[0] < in[2] && in[1] < in[3]) {
      uint32_t value = packClearColor(c.colorTarget.format, c.color);
      if (targetBytesPerPixel(c.colorTarget.format) == 4)
        fillRect<uint32_t>(c.colorTarget, in, value, 0);
      else if (targetBytesPerPixel(c.colorTarget.format) == 2)
        fillRect<uint16_t>(c.colorTarget, in, static_cast<uint16_t>(value), 0);
    }
  }
  if ((c.flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && c.depthTarget.bits) {
    int in[4] = {rect[0], rect[1], std::min(rect[2], c.depthTarget.width), std::min(rect[3], c.depthTarget.height)};
    if (in[0] < in[2] && in[1] < in[3]) clearDepth(c, in);
  }
}

// The source's pitch and pixel size also address the destination, so both buffers need the same
// layout and must not overlap. The rectangle is not trimmed here.
void runCopy(const CopyCommand& copy, const int rect[4]) {
  size_t bytesPerPixel = static_cast<size_t>(targetBytesPerPixel(copy.source.format));
  size_t offset = static_cast<size_t>(rect[0]) * bytesPerPixel;
  size_t bytes = static_cast<size_t>(rect[2] - rect[0]) * bytesPerPixel;
  for (int y = rect[1]; y < rect[3]; ++y) {
    size_t row = static_cast<size_t>(y) * static_cast<size_t>(copy.source.pitch) + offset;
    std::memcpy(copy.destination.bits + row, copy.source.bits + row, bytes);
  }
}

}  // namespace swr
