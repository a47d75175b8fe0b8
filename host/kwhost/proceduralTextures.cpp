/*
 * Computes texture pixels by formula. checker, gradient, particleSheet and glow only return a
 * function holding their settings; no pixel is worked out until make calls it once for each texel,
 * writes the colours into a temporary image and loads the texture from that. The edge length
 * arrives with each call, so one pattern can fill textures of different sizes.
 */
#include "proceduralTextures.h"

#include <algorithm>
#include <cmath>

#include "kwColour.h"
#include "kwImage.h"
#include "kwImagePixelFormat.h"
#include "kwRenderContext.h"

namespace proceduralTextures {

namespace {

uint32_t channelOf(uint32_t argb, int shift) { return (argb >> shift) & 0xFFu; }

// Blends all four channels, alpha included: t = 0 gives a, t = 1 gives b. A channel going from 0
// to 255 at t = 0.25 is 63.75, rounded to 64.
uint32_t mix(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float value = float(channelOf(a, shift)) * (1 - t) + float(channelOf(b, shift)) * t;
    out |= uint32_t(std::lround(std::clamp(value, 0.0f, 255.0f))) << shift;
  }
  return out;
}

uint32_t withAlpha(uint32_t rgb, float alpha) {
  return (rgb & 0x00FFFFFFu) | (uint32_t(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255.0f)) << 24);
}

// 1 in the middle of a spot of the given radius (in texels), 0 at its rim.
float softSpot(float dx, float dy, float radius) {
  // Squaring 1 - r * r lets the fade flatten out at the rim instead of ending in a crease; halfway
  // out it is 0.5625.
  const float r = std::sqrt(dx * dx + dy * dy) / radius;
  return r >= 1.0f ? 0.0f : (1.0f - r * r) * (1.0f - r * r);
}

}  // namespace

std::unique_ptr<kwCTexture> make(kwCRenderContext& context, const char* name, int edge, const Texels& texels) {
  auto texture = std::make_unique<kwCTexture>(false, kwCName(name), true);
  kwCImage* image = context.createImage(kwCName(name));
  // Without an image the texture is returned with no pixels loaded.
  if (!image) return texture;
  image->setSize(0, 0);
  image->setPixelFormat(kwPixelFormatA8R8G8B8, nullptr);
  image->setSize(edge, edge);
  for (int y = 0; y < edge; ++y)
    for (int x = 0; x < edge; ++x) image->setColour(x, y, kwCColour::fromValue(texels(x, y, edge)));
  texture->load(image, false);
  context.destroyImage(image);
  return texture;
}

Texels checker(uint32_t light, uint32_t dark, int cells) {
  return [=](int x, int y, int edge) {
    // At least 1, so that asking for more cells than texels cannot lead to a division by zero
    // below.
    const int cell = std::max(1, edge / cells);
    return ((x / cell + y / cell) % 2 == 0) ? light : dark;
  };
}

Texels gradient(uint32_t top, uint32_t bottom) {
  return [=](int x, int y, int edge) {
    const float t = float(y) / float(std::max(1, edge - 1));
    const uint32_t base = mix(top, bottom, t);
    const bool stripe = ((x + y) / 4) % 4 == 0;
    return stripe ? mix(base, 0xFFFFFFFFu, 0.25f) : base;
  };
}

Texels particleSheet(int grid) {
  static const uint32_t tints[] = {0xFFFFC060u, 0xFFFF7030u, 0xFFFFF0A0u, 0xFFFF4020u, 0xFF80C0FFu,
                                   0xFFC0FF80u, 0xFFFF80C0u, 0xFFFFFFFFu, 0xFFA0A0FFu};
  return [=](int x, int y, int edge) {
    const int cell = std::max(1, edge / grid);
    // Texels left over by the division join the last cell: edge 64 and grid 3 give cells of 21,
    // and x = 63 would otherwise fall in column 3.
    const int column = std::min(x / cell, grid - 1), row = std::min(y / cell, grid - 1);
    const float half = float(cell) * 0.5f;
    const float dx = float(x - column * cell) + 0.5f - half, dy = float(y - row * cell) + 0.5f - half;
    const uint32_t tint = tints[(row * grid + column) % 9];
    // The white core fades into the tint at 0.6 of the half cell; alpha reaches 0 at 0.95, which
    // keeps neighbouring spots apart.
    return withAlpha(mix(tint, 0xFFFFFFFFu, softSpot(dx, dy, half * 0.6f)), softSpot(dx, dy, half * 0.95f));
  };
}

Texels glow() {
  return [](int x, int y, int edge) {
    const float half = float(edge) * 0.5f;
    const float spot = softSpot(float(x) + 0.5f - half, float(y) + 0.5f - half, half);
    return withAlpha(0xFFFFFFFFu, spot);
  };
}

}  // namespace proceduralTextures
