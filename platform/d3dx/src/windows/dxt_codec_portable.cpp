// DXT block codec for targets without libsquish. Decoding follows the block formats exactly;
// encoding fits each block's colours with the corners of their bounding box, which is
// coarser than squish's cluster fit but keeps DXT1's transparent texels (alpha below 128).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <windows.h>  // the Direct3D headers build on the Windows types

#include "dxt_codec.h"

namespace d3dx {
namespace {

constexpr uint32_t kOpaqueThreshold = 128;

struct Rgb {
  int r, g, b;
};

// The top bits are repeated in the low ones so that the ends of the range stay exact: 31 becomes
// 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
Rgb unpack565(uint16_t packed) {
  int r = (packed >> 11) & 31, g = (packed >> 5) & 63, b = packed & 31;
  return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

// Rounds to the nearest step: 128 gives (3968 + 127) / 255 = 16. Channels must lie in 0 to 255, or
// they would spill into their neighbours.
uint16_t pack565(const Rgb& c) {
  return uint16_t(((c.r * 31 + 127) / 255) << 11 | ((c.g * 63 + 127) / 255) << 5 | ((c.b * 31 + 127) / 255));
}

uint16_t read16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

void write16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

bool isDxt1(D3DFORMAT format) { return format == D3DFMT_DXT1; }
bool hasExplicitAlpha(D3DFORMAT format) { return format == D3DFMT_DXT2 || format == D3DFMT_DXT3; }

// The four (or three plus transparent) colours of a colour block.
void colourPalette(const uint8_t* block, bool allowThreeColour, Rgb palette[4], bool& threeColour) {
  uint16_t c0 = read16(block), c1 = read16(block + 2);
  palette[0] = unpack565(c0);
  palette[1] = unpack565(c1);
  // Only DXT1 gives the endpoint order a meaning; the other formats always have four colours.
  threeColour = allowThreeColour && c0 <= c1;
  if (threeColour) {
    palette[2] = {(palette[0].r + palette[1].r) / 2, (palette[0].g + palette[1].g) / 2,
                  (palette[0].b + palette[1].b) / 2};
    palette[3] = {0, 0, 0};
  } else {
    palette[2] = {(2 * palette[0].r + palette[1].r) / 3, (2 * palette[0].g + palette[1].g) / 3,
                  (2 * palette[0].b + palette[1].b) / 3};
    palette[3] = {(palette[0].r + 2 * palette[1].r) / 3, (palette[0].g + 2 * palette[1].g) / 3,
                  (palette[0].b + 2 * palette[1].b) / 3};
  }
}

// The order of the endpoints picks the mode: 255 and 0 give eight values, from 255 and 218 down to
// 36 and 0; 0 and 100 give 20, 40, 60 and 80 between them, plus a fixed 0 and 255.
void alphaPalette(uint8_t a0, uint8_t a1, int palette[8]) {
  palette[0] = a0;
  palette[1] = a1;
  if (a0 > a1) {
    for (int i = 1; i < 7; ++i) palette[i + 1] = ((7 - i) * a0 + i * a1) / 7;
  } else {
    for (int i = 1; i < 5; ++i) palette[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    palette[6] = 0;
    palette[7] = 255;
  }
}

Rgb rgbOf(D3DCOLOR c) { return {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)}; }
uint32_t alphaOf(D3DCOLOR c) { return c >> 24; }

int distance(const Rgb& a, const Rgb& b) {
  return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

// The bounding box has four diagonals; the colours lie along one of them. Channels that fall
// while the widest channel rises swap their ends, so the endpoints follow the colours.
void orientDiagonal(const D3DCOLOR in[kBlockTexels], uint32_t validMask, bool dxt1, Rgb& low, Rgb& high) {
  int* lows[3] = {&low.r, &low.g, &low.b};
  int* highs[3] = {&high.r, &high.g, &high.b};
  int widest = 0;
  for (int c = 1; c < 3; ++c)
    if (*highs[c] - *lows[c] > *highs[widest] - *lows[widest]) widest = c;
  // Sums how each channel moves with the widest one around the box centre. Texels (255, 0, 0) and
  // (0, 0, 255) give blue -16256 twice, so blue swaps and the endpoints become red and blue rather
  // than magenta and black. The widest channel sums squares and never swaps.
  int64_t covariance[3] = {0, 0, 0};
  for (uint32_t i = 0; i < kBlockTexels; ++i) {
    if (!(validMask & (1u << i)) || (dxt1 && alphaOf(in[i]) < kOpaqueThreshold)) continue;
    Rgb colour = rgbOf(in[i]);
    int values[3] = {colour.r, colour.g, colour.b};
    int centreWidest = (*lows[widest] + *highs[widest]) / 2;
    for (int c = 0; c < 3; ++c)
      covariance[c] += int64_t(values[widest] - centreWidest) * (values[c] - (*lows[c] + *highs[c]) / 2);
  }
  for (int c = 0; c < 3; ++c)
    if (covariance[c] < 0) std::swap(*lows[c], *highs[c]);
}

void encodeColour(const D3DCOLOR in[kBlockTexels], uint32_t validMask, bool dxt1, uint8_t* block) {
  bool punchThrough = false;
  Rgb low = {255, 255, 255}, high = {0, 0, 0};
  bool any = false;
  for (uint32_t i = 0; i < kBlockTexels; ++i) {
    if (!(validMask & (1u << i))) continue;
    // Transparent texels stay out of the box, as their hidden colour would pull the endpoints away
    // from the visible ones.
    if (dxt1 && alphaOf(in[i]) < kOpaqueThreshold) {
      punchThrough = true;
      continue;
    }
    Rgb c = rgbOf(in[i]);
    low = {std::min(low.r, c.r), std::min(low.g, c.g), std::min(low.b, c.b)};
    high = {std::max(high.r, c.r), std::max(high.g, c.g), std::max(high.b, c.b)};
    any = true;
  }
  if (!any) low = high = {0, 0, 0};
  orientDiagonal(in, validMask, dxt1, low, high);
  uint16_t c0 = pack565(high), c1 = pack565(low);
  // Four-colour blocks need colour0 > colour1, three-colour (transparent) ones the reverse.
  if (punchThrough ? c0 > c1 : c0 < c1) std::swap(c0, c1);
  // Equal endpoints would read as three-colour mode in DXT1, so they are set one step apart:
  // 0xF800 twice becomes 0xF800 and 0xF7FF, and black becomes 1 and 0.
  if (!punchThrough && c0 == c1) {
    if (c1 > 0)
      --c1;
    else
      ++c0;
  }
  write16(block, c0);
  write16(block + 2, c1);
  Rgb palette[4];
  bool threeColour;
  // Read back from the bytes just written, so the indices are chosen against the colours
  // decodeBlock will produce.
  colourPalette(block, dxt1, palette, threeColour);
  uint32_t indices = 0;
  for (uint32_t i = 0; i < kBlockTexels; ++i) {
    uint32_t best = 0;
    if (punchThrough && alphaOf(in[i]) < kOpaqueThreshold) {
      best = 3;
    } else {
      int bestDistance = distance(rgbOf(in[i]), palette[0]);
      // Entry 3 is skipped in three-colour mode because it decodes as transparent. On a tie the
      // lower index stays.
      for (uint32_t p = 1; p < (threeColour ? 3u : 4u); ++p) {
        int d = distance(rgbOf(in[i]), palette[p]);
        if (d < bestDistance) {
          bestDistance = d;
          best = p;
        }
      }
    }
    indices |= best << (2 * i);
  }
  for (int b = 0; b < 4; ++b) block[4 + b] = uint8_t(indices >> (8 * b));
}

// Each texel gets four bits, the even one of a pair in the low half; the clearing is needed
// because the halves are ORed in. Alpha 128 becomes 2047 / 255 = 8, which decodes to 136.
void encodeExplicitAlpha(const D3DCOLOR in[kBlockTexels], uint8_t* block) {
  std::memset(block, 0, 8);
  for (uint32_t i = 0; i < kBlockTexels; ++i) {
    uint32_t alpha = (alphaOf(in[i]) * 15 + 127) / 255;
    block[i / 2] |= uint8_t(alpha << (4 * (i % 2)));
  }
}

void encodeInterpolatedAlpha(const D3DCOLOR in[kBlockTexels], uint32_t validMask, uint8_t* block) {
  uint32_t low = 255, high = 0;
  for (uint32_t i = 0; i < kBlockTexels; ++i) {
    if (!(validMask & (1u << i))) continue;
    low = std::min(low, alphaOf(in[i]));
    high = std::max(high, alphaOf(in[i]));
  }
  // The low value stays above the high one only when the mask holds no texel; the block is then
  // made opaque.
  if (low > high) low = high = 255;
  // Eight-value mode needs alpha0 > alpha1; an even block uses the six-value mode's 0 and 255.
  block[0] = uint8_t(high);
  block[1] = uint8_t(low);
  int palette[8];
  alphaPalette(block[0], block[1], palette);
  uint64_t indices = 0;
  for (uint32_t i = 0; i < kBlockTexels; ++i) {
    int alpha = int(alphaOf(in[i]));
    uint64_t best = 0;
    // One more than the largest possible difference, so entry 0 is always taken first.
    int bestDistance = 256;
    for (uint64_t p = 0; p < 8; ++p) {
      int d = std::abs(alpha - palette[p]);
      if (d < bestDistance) {
        bestDistance = d;
        best = p;
      }
    }
    // Sixteen indices of three bits fill 48 bits; texel 5 lies in bits 15 to 17 and crosses a
    // byte, so they are gathered in one integer first.
    indices |= best << (3 * i);
  }
  for (int b = 0; b < 6; ++b) block[2 + b] = uint8_t(indices >> (8 * b));
}

}  // namespace

void decodeBlock(D3DFORMAT format, const uint8_t* block, D3DCOLOR out[kBlockTexels]) {
  const bool dxt1 = isDxt1(format);
  // A DXT1 block is just the 8 colour bytes; the other formats put 8 alpha bytes in front.
  const uint8_t* colour = dxt1 ? block : block + 8;
  Rgb palette[4];
  bool threeColour;
  colourPalette(colour, dxt1, palette, threeColour);
  uint32_t indices =
      uint32_t(colour[4]) | uint32_t(colour[5]) << 8 | uint32_t(colour[6]) << 16 | uint32_t(colour[7]) << 24;
  int alphas[8];
  if (!dxt1 && !hasExplicitAlpha(format)) alphaPalette(block[0], block[1], alphas);
  uint64_t alphaIndices = 0;
  for (int b = 0; b < 6; ++b) alphaIndices |= uint64_t(block[2 + b]) << (8 * b);
  for (uint32_t i = 0; i < kBlockTexels; ++i) {
    uint32_t index = (indices >> (2 * i)) & 3;
    const Rgb& c = palette[index];
    uint32_t alpha = 255;
    if (dxt1) {
      alpha = threeColour && index == 3 ? 0 : 255;
    } else if (hasExplicitAlpha(format)) {
      // Multiplying by 17 spreads 0 to 15 over 0 to 255 exactly.
      alpha = ((block[i / 2] >> (4 * (i % 2))) & 15) * 17;
    } else {
      alpha = uint32_t(alphas[(alphaIndices >> (3 * i)) & 7]);
    }
    out[i] = (alpha << 24) | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | uint32_t(c.b);
  }
}

void encodeBlock(D3DFORMAT format, const D3DCOLOR in[kBlockTexels], uint32_t validMask, uint8_t* block) {
  if (isDxt1(format)) {
    encodeColour(in, validMask, true, block);
    return;
  }
  if (hasExplicitAlpha(format))
    encodeExplicitAlpha(in, block);
  else
    encodeInterpolatedAlpha(in, validMask, block);
  // With the dxt1 argument false the colour fit ignores alpha, so a transparent texel still shapes
  // the endpoints.
  encodeColour(in, validMask, false, block + 8);
}

}  // namespace d3dx
