/*
 * Packs 32-bit ARGB colours into the pixel formats of a copy target: storePixel builds the value
 * by layout, then writes as many bytes as bytesPerPixel reports, so the two switches must agree on
 * every layout.
 */
#include "videoSource.h"

namespace bink {

int bytesPerPixel(PixelLayout layout) {
  switch (layout) {
    // clang-format off
    case PixelLayout::R5G6B5:
    case PixelLayout::X1R5G5B5: return 2;
    case PixelLayout::X8R8G8B8:
    case PixelLayout::A8R8G8B8: return 4;
    case PixelLayout::None: break;
  }
  // clang-format on
  return 0;
}

void storePixel(uint8_t* at, PixelLayout layout, uint32_t argb) {
  const uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  uint32_t value = 0;
  switch (layout) {
    // clang-format off
    case PixelLayout::R5G6B5: value = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3); break;
    // Red FF, green 80, blue 00 gives 0x7C00 | 0x0200 = 0x7E00; bit 15 stays clear.
    case PixelLayout::X1R5G5B5: value = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3); break;
    case PixelLayout::X8R8G8B8: value = 0xFF000000u | (argb & 0xFFFFFFu); break;
    case PixelLayout::A8R8G8B8: value = (a << 24) | (argb & 0xFFFFFFu); break;
    case PixelLayout::None: return;
  }
  // clang-format on
  for (int i = 0; i < bytesPerPixel(layout); ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace bink
