#include "dxt_codec.h"

#include <cstring>

#include <squish.h>

namespace d3dx {
namespace {

int squishFormat(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_DXT1:
      return squish::kDxt1;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
      return squish::kDxt3;
    default:
      return squish::kDxt5;
  }
}

// Range fit is about fifty times faster than cluster fit, which matters for a software device
// that compresses whole mip chains, but squish's version can miss a block's principal axis (a
// block of pure red and pure blue collapses to one colour). A block it fits badly is fitted
// again by cluster fit, and the closer of the two is kept.
constexpr uint32_t kRangeFitTolerance = 4;  // RMS error per channel accepted without a refit

uint32_t colourError(D3DFORMAT format, const uint8_t rgba[4 * kBlockTexels], uint32_t validMask, const uint8_t* block,
                     uint32_t* counted) {
  uint8_t decoded[4 * kBlockTexels];
  squish::Decompress(decoded, block, squishFormat(format));
  uint32_t error = 0;
  *counted = 0;
  for (uint32_t i = 0; i < kBlockTexels; ++i) {
    bool punchedThrough = format == D3DFMT_DXT1 && rgba[4 * i + 3] < 128;
    if (!(validMask & (1u << i)) || punchedThrough) continue;
    ++*counted;
    for (uint32_t c = 0; c < 3; ++c) {
      int d = int(rgba[4 * i + c]) - int(decoded[4 * i + c]);
      error += uint32_t(d * d);
    }
  }
  return error;
}

void compressBlock(D3DFORMAT format, const uint8_t rgba[4 * kBlockTexels], uint32_t validMask, uint8_t* block) {
  int mask = int(validMask & 0xFFFF);
  squish::CompressMasked(rgba, mask, block, squishFormat(format) | squish::kColourRangeFit);
  uint32_t counted = 0;
  uint32_t rangeError = colourError(format, rgba, validMask, block, &counted);
  if (rangeError <= counted * 3 * kRangeFitTolerance * kRangeFitTolerance) return;

  uint8_t refit[16];
  size_t blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
  squish::CompressMasked(rgba, mask, refit, squishFormat(format) | squish::kColourClusterFit);
  if (colourError(format, rgba, validMask, refit, &counted) < rangeError) std::memcpy(block, refit, blockBytes);
}

bool isPremultiplied(D3DFORMAT format) { return format == D3DFMT_DXT2 || format == D3DFMT_DXT4; }

uint8_t premultiply(uint8_t channel, uint8_t alpha) { return uint8_t((uint32_t(channel) * alpha + 127) / 255); }

uint8_t unpremultiply(uint8_t channel, uint8_t alpha) {
  if (alpha == 0) return 0;
  uint32_t straight = (uint32_t(channel) * 255 + alpha / 2) / alpha;
  return uint8_t(straight > 255 ? 255 : straight);
}

}  // namespace

void decodeBlock(D3DFORMAT format, const uint8_t* block, D3DCOLOR out[kBlockTexels]) {
  uint8_t rgba[4 * kBlockTexels];
  squish::Decompress(rgba, block, squishFormat(format));
  bool premultiplied = isPremultiplied(format);
  for (uint32_t i = 0; i < kBlockTexels; ++i) {
    uint8_t r = rgba[4 * i], g = rgba[4 * i + 1], b = rgba[4 * i + 2], a = rgba[4 * i + 3];
    if (premultiplied) {
      r = unpremultiply(r, a);
      g = unpremultiply(g, a);
      b = unpremultiply(b, a);
    }
    out[i] = (D3DCOLOR(a) << 24) | (D3DCOLOR(r) << 16) | (D3DCOLOR(g) << 8) | b;
  }
}

void encodeBlock(D3DFORMAT format, const D3DCOLOR in[kBlockTexels], uint32_t validMask, uint8_t* block) {
  // squish's DXT1 path already leaves texels with alpha < 128 out of the colour fit and gives
  // them the transparent index, which is the punch-through rule wanted here.
  uint8_t rgba[4 * kBlockTexels];
  bool premultiplied = isPremultiplied(format);
  for (uint32_t i = 0; i < kBlockTexels; ++i) {
    uint8_t a = uint8_t(in[i] >> 24);
    uint8_t r = uint8_t(in[i] >> 16), g = uint8_t(in[i] >> 8), b = uint8_t(in[i]);
    if (premultiplied) {
      r = premultiply(r, a);
      g = premultiply(g, a);
      b = premultiply(b, a);
    }
    rgba[4 * i] = r;
    rgba[4 * i + 1] = g;
    rgba[4 * i + 2] = b;
    rgba[4 * i + 3] = a;
  }
  compressBlock(format, rgba, validMask, block);
}

}  // namespace d3dx
