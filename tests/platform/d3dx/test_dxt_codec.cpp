// DXT blocks: the decoding rules, punch-through alpha, exact flat blocks and the alpha channel.
#include <gtest/gtest.h>

#include <cstdlib>

#include "dxt_codec.h"

namespace d3dx {
namespace {

// Exercises the DXT block codec on single 4 x 4 blocks, mostly by encoding sixteen ARGB texels,
// decoding the block again and comparing. Decoding is checked first against hand-written bytes, so
// the later round trips rest on a known decoder. The mask passed to encodeBlock has one bit per
// texel, with bit i for texel i counted row by row, and this value marks all sixteen as valid.
constexpr uint32_t kAllTexels = 0xFFFF;

void fill(D3DCOLOR* texels, D3DCOLOR colour) {
  for (uint32_t i = 0; i < kBlockTexels; ++i) texels[i] = colour;
}

// Endpoints are little-endian 5:6:5 words, followed by two index bits per texel with the lowest
// bits first. 0xE4 is binary 11 10 01 00, so texels 0 to 3 take indices 0, 1, 2 and 3.
TEST(DxtDecode, Dxt1ChoosesFourOrThreeColoursByEndpointOrder) {
  // colour0 red (0xF800) > colour1 blue (0x001F): four colours; indices 0, 1, 2, 3 in row 0.
  const uint8_t fourColour[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
  D3DCOLOR texels[kBlockTexels];
  decodeBlock(D3DFMT_DXT1, fourColour, texels);
  EXPECT_EQ(texels[0], 0xFFFF0000u);
  EXPECT_EQ(texels[1], 0xFF0000FFu);
  EXPECT_EQ(texels[2], 0xFFAA0055u);  // (2 * c0 + c1) / 3
  EXPECT_EQ(texels[3], 0xFF5500AAu);

  // Swapped endpoints: three colours and transparent black.
  const uint8_t threeColour[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
  decodeBlock(D3DFMT_DXT1, threeColour, texels);
  EXPECT_EQ(texels[0], 0xFF0000FFu);
  EXPECT_EQ(texels[1], 0xFFFF0000u);
  EXPECT_EQ(texels[2], 0xFF7F007Fu);  // (c0 + c1) / 2
  EXPECT_EQ(texels[3], 0x00000000u);
}

TEST(DxtEncode, Dxt1PunchesThroughBelowAlpha128) {
  D3DCOLOR texels[kBlockTexels];
  const uint8_t alphas[4] = {0, 127, 128, 255};
  // Alpha repeats by column, so each row holds both sides of the threshold, 127 and 128, next to
  // each other.
  for (uint32_t i = 0; i < kBlockTexels; ++i) texels[i] = (D3DCOLOR(alphas[i % 4]) << 24) | 0xFF00FF;
  uint8_t block[8];
  encodeBlock(D3DFMT_DXT1, texels, kAllTexels, block);
  D3DCOLOR decoded[kBlockTexels];
  decodeBlock(D3DFMT_DXT1, block, decoded);
  for (uint32_t i = 0; i < kBlockTexels; ++i)
    EXPECT_EQ(decoded[i], alphas[i % 4] < 128 ? 0x00000000u : 0xFFFF00FFu) << "texel " << i;
}

struct FlatBlockCase {
  D3DFORMAT format;
  D3DCOLOR colour;  // 565-exact colour; alpha exact for the format
};

class FlatBlock : public ::testing::TestWithParam<FlatBlockCase> {};

TEST_P(FlatBlock, RoundTripsExactly) {
  D3DCOLOR texels[kBlockTexels];
  fill(texels, GetParam().colour);
  // Sixteen bytes fit the larger DXT3 and DXT5 blocks; a DXT1 block fills just the first eight.
  uint8_t block[16];
  encodeBlock(GetParam().format, texels, kAllTexels, block);
  D3DCOLOR decoded[kBlockTexels];
  decodeBlock(GetParam().format, block, decoded);
  for (uint32_t i = 0; i < kBlockTexels; ++i) ASSERT_EQ(decoded[i], GetParam().colour) << std::hex << decoded[i];
}

// 0x103452 survives 5:6:5 because each channel already has its replicated form: 0x34 is 52, stored
// as 13, and 13 * 4 + 13 / 16 = 52. DXT3 has four alpha bits, so 0x88 = 8 * 17 is exact.
INSTANTIATE_TEST_SUITE_P(
    Colours, FlatBlock,
    ::testing::Values(FlatBlockCase{D3DFMT_DXT1, 0xFFFF00FF}, FlatBlockCase{D3DFMT_DXT1, 0xFF103452},
                      FlatBlockCase{D3DFMT_DXT1, 0xFFFFFFFF}, FlatBlockCase{D3DFMT_DXT1, 0xFF000000},
                      FlatBlockCase{D3DFMT_DXT3, 0x88103452}, FlatBlockCase{D3DFMT_DXT5, 0x80103452},
                      FlatBlockCase{D3DFMT_DXT5, 0x00000000}));

TEST(DxtEncode, TwoColourBlocksKeepBothColours) {
  // Pure red against pure blue: an axis a naive principal-component guess misses.
  for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT5}) {
    D3DCOLOR texels[kBlockTexels];
    // Red fills columns 2 and 3 of rows 1 to 3, six texels against ten blue ones, so the average
    // colour lies nearer to blue.
    for (uint32_t i = 0; i < kBlockTexels; ++i) texels[i] = (i % 4 >= 2 && i / 4 >= 1) ? 0xFFFF0000 : 0xFF0000FF;
    uint8_t block[16];
    encodeBlock(format, texels, kAllTexels, block);
    D3DCOLOR decoded[kBlockTexels];
    decodeBlock(format, block, decoded);
    for (uint32_t i = 0; i < kBlockTexels; ++i) EXPECT_EQ(decoded[i], texels[i]) << "texel " << i;
  }
}

TEST(DxtEncode, Dxt5KeepsAnAlphaGradient) {
  D3DCOLOR texels[kBlockTexels];
  for (uint32_t i = 0; i < kBlockTexels; ++i) texels[i] = (D3DCOLOR(i * 17) << 24) | 0x00FFFFFF;
  uint8_t block[16];
  encodeBlock(D3DFMT_DXT5, texels, kAllTexels, block);
  D3DCOLOR decoded[kBlockTexels];
  decodeBlock(D3DFMT_DXT5, block, decoded);
  for (uint32_t i = 0; i < kBlockTexels; ++i) {
    // Sixteen alphas share at most eight levels. Spread over 0 to 255 these lie about 36 apart, so
    // the nearest is up to about 18 away, and 20 leaves a little room.
    EXPECT_LE(std::abs(int(decoded[i] >> 24) - int(i * 17)), 20) << "texel " << i;
    EXPECT_EQ(decoded[i] & 0x00FFFFFF, 0x00FFFFFFu);
  }
}

TEST(DxtEncode, PremultipliedFormatsGiveStraightColourBack) {
  D3DCOLOR texels[kBlockTexels];
  fill(texels, 0x80FF0000);
  uint8_t block[16];
  encodeBlock(D3DFMT_DXT4, texels, kAllTexels, block);
  D3DCOLOR decoded[kBlockTexels];
  decodeBlock(D3DFMT_DXT4, block, decoded);
  EXPECT_EQ(decoded[0] >> 24, 0x80u);
  // DXT4 holds colour multiplied by alpha, so red is stored near 0x80 here. A result of 0xF0 or
  // more shows that decoding divided the alpha out again.
  EXPECT_GE((decoded[0] >> 16) & 0xFF, 0xF0u);
}

TEST(DxtEncode, TexelsOutsideTheMaskDoNotDisturbTheFit) {
  D3DCOLOR texels[kBlockTexels];
  fill(texels, 0xFF00FF00);
  texels[0] = texels[1] = texels[4] = texels[5] = 0xFFFF00FF;  // only the top-left 2x2 is valid
  uint8_t block[8];
  // 0x33 sets bits 0, 1, 4 and 5, the four magenta texels. What the green ones decode to is left
  // open.
  encodeBlock(D3DFMT_DXT1, texels, 0x33, block);
  D3DCOLOR decoded[kBlockTexels];
  decodeBlock(D3DFMT_DXT1, block, decoded);
  EXPECT_EQ(decoded[0], 0xFFFF00FFu);
  EXPECT_EQ(decoded[5], 0xFFFF00FFu);
}

}  // namespace
}  // namespace d3dx
