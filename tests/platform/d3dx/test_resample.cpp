// Rescaling and colour keying of ARGB pictures.
#include <gtest/gtest.h>

#include "d3dx8.h"
#include "resample.h"

namespace d3dx {
namespace {

// Checks rescaling, colour keying and filter parsing on small in-memory pictures whose results can
// be worked out by hand. Most pictures are a single row built here and passed through one helper
// that picks the filter and insists on success. Many vary in blue alone, so one channel shows the
// weights. Reductions, enlargements and equal sizes are tested apart because the same filter gives
// a different kind of result in each.
Image row(std::initializer_list<D3DCOLOR> texels) {
  Image image(uint32_t(texels.size()), 1);
  image.texels.assign(texels);
  return image;
}

// Mirroring is set for both axes together. A refused resample is recorded as a failure here, so
// tests that expect a refusal call resample directly.
Image scaled(const Image& source, uint32_t w, uint32_t h, FilterKind kind, bool mirror = false) {
  FilterSpec spec;
  spec.kind = kind;
  spec.mirrorU = spec.mirrorV = mirror;
  Image result;
  EXPECT_TRUE(resample(source, w, h, spec, &result));
  return result;
}

uint32_t blueOf(D3DCOLOR c) { return c & 0xFF; }

TEST(Reduction, HalvingIsTheRoundedBoxAverage) {
  // Each 2x2 quad's blue channels sum to 1, 2 or 3 and alpha to 4 * 255: the rounding of
  // (a + b + c + d + 2) / 4 shows in the blue.
  Image source(4, 2);
  const D3DCOLOR quadA[4] = {0xFF000000, 0xFF000001, 0xFF000000, 0xFF000000};  // sum 1 -> 0
  const D3DCOLOR quadB[4] = {0xFF000001, 0xFF000001, 0xFF000000, 0xFF000000};  // sum 2 -> 1
  for (uint32_t i = 0; i < 4; ++i) {
    source.at(i % 2, i / 2) = quadA[i];
    source.at(2 + i % 2, i / 2) = quadB[i];
  }
  Image half = scaled(source, 2, 1, FilterKind::Box);
  EXPECT_EQ(half.at(0, 0), 0xFF000000u);
  EXPECT_EQ(half.at(1, 0), 0xFF000001u);

  Image mixed(2, 2);
  mixed.texels = {0x00FF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  // Red sums to 510, and (510 + 2) / 4 = 128 = 0x80; alpha sums to 765, and 767 / 4 = 191 = 0xBF.
  // The transparent red counts in full, so colour is not weighted by alpha.
  EXPECT_EQ(scaled(mixed, 1, 1, FilterKind::Triangle).at(0, 0), 0xBF808080u);
}

TEST(Reduction, LargeReductionAveragesEveryTexel) {
  Image source(256, 256);
  uint64_t sum = 0;
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 256; ++x) {
      uint32_t v = (x * 7 + y * 3) & 0xFF;
      source.at(x, y) = 0xFF000000u | v;
      sum += v;
    }
  Image one = scaled(source, 1, 1, FilterKind::Triangle);
  // There are 65536 texels, and adding half of that rounds to nearest. Halving step by step could
  // round at every stage and miss this value.
  EXPECT_EQ(blueOf(one.at(0, 0)), uint32_t((sum + 32768) / 65536));
}

TEST(Reduction, UnevenRatiosWeighByOverlap) {
  // Each target texel spans one and a half source texels, so the middle one is shared and carries
  // half the weight of an outer one.
  Image three = row({0xFF000000, 0xFF000090, 0xFF0000F0});
  Image two = scaled(three, 2, 1, FilterKind::Box);
  EXPECT_EQ(blueOf(two.at(0, 0)), 0x30u);  // (2 * 0 + 0x90) / 3
  EXPECT_EQ(blueOf(two.at(1, 0)), 0xD0u);  // (0x90 + 2 * 0xF0) / 3
}

TEST(Enlargement, BilinearWrapsAtTheEdgesUnlessMirrored) {
  Image two = row({0xFF000000, 0xFF0000FF});
  Image wrapped = scaled(two, 4, 1, FilterKind::Linear);
  // Target 0 has its centre at (0 + 0.5) * 2 / 4 - 0.5 = -0.25 in source texels. That is three
  // quarters of texel 0 and a quarter of texel -1, which wraps to texel 1: 255 / 4 rounds to 64.
  EXPECT_EQ(blueOf(wrapped.at(0, 0)), 64u);  // a quarter of the opposite edge
  EXPECT_EQ(blueOf(wrapped.at(1, 0)), 64u);
  EXPECT_EQ(blueOf(wrapped.at(2, 0)), 191u);
  EXPECT_EQ(blueOf(wrapped.at(3, 0)), 191u);

  // With mirroring, texel -1 reflects onto texel 0, so both ends keep their pure colour.
  Image mirrored = scaled(two, 4, 1, FilterKind::Linear, true);
  EXPECT_EQ(blueOf(mirrored.at(0, 0)), 0u);
  EXPECT_EQ(blueOf(mirrored.at(3, 0)), 255u);
}

TEST(PointFilter, SamplesTheNearestTexelBothWays) {
  Image four = row({1, 2, 3, 4});
  Image up = scaled(four, 8, 1, FilterKind::Point);
  EXPECT_EQ(up.texels, (std::vector<D3DCOLOR>{1, 1, 2, 2, 3, 3, 4, 4}));
  Image down = scaled(four, 2, 1, FilterKind::Point);
  // Target centres fall on (0 + 0.5) * 2 = 1 and (1 + 0.5) * 2 = 3, which pick source indices 1
  // and 3.
  EXPECT_EQ(down.texels, (std::vector<D3DCOLOR>{2, 4}));
}

TEST(NoFilter, CopiesTheOverlapAndLeavesTheRestTransparentBlack) {
  Image source(2, 2, 0xFF123456);
  Image larger = scaled(source, 3, 3, FilterKind::None);
  EXPECT_EQ(larger.at(1, 1), 0xFF123456u);
  EXPECT_EQ(larger.at(2, 0), 0u);
  EXPECT_EQ(larger.at(0, 2), 0u);
  Image smaller = scaled(Image(3, 3, 7), 1, 2, FilterKind::None);
  EXPECT_EQ(smaller.texels, (std::vector<D3DCOLOR>{7, 7}));
}

TEST(EqualSize, CopiesExactlyWhateverTheFilter) {
  Image source = row({0x01020304, 0xFFFFFFFF, 0});
  for (FilterKind kind :
       {FilterKind::None, FilterKind::Point, FilterKind::Linear, FilterKind::Triangle, FilterKind::Box})
    EXPECT_EQ(scaled(source, 3, 1, kind).texels, source.texels);
}

TEST(ColourKey, MatchingTexelsBecomeTransparentBlack) {
  Image image = row({0xFFFF00FF, 0xFEFF00FF, 0xFF00FF00});
  // The comparison includes alpha, so 0xFEFF00FF keeps its colour although its RGB equals the key.
  applyColourKey(image, 0xFFFF00FF);
  EXPECT_EQ(image.texels, (std::vector<D3DCOLOR>{0, 0xFEFF00FF, 0xFF00FF00}));
}

TEST(Filters, ParseTheDocumentedValues) {
  struct Case {
    DWORD filter;
    bool valid;
    FilterKind kind;
  };
  // Flags such as MIRROR and DITHER may accompany a filter, but an unknown bit like 0x100 makes
  // the value invalid, as do 0 and numbers beyond the last filter. For the refused rows the kind
  // is not compared.
  const Case cases[] = {
      {D3DX_DEFAULT, true, FilterKind::Triangle},
      {D3DX_FILTER_NONE, true, FilterKind::None},
      {D3DX_FILTER_POINT | D3DX_FILTER_MIRROR, true, FilterKind::Point},
      {D3DX_FILTER_LINEAR | D3DX_FILTER_DITHER, true, FilterKind::Linear},
      {D3DX_FILTER_BOX, true, FilterKind::Box},
      {0, false, FilterKind::Triangle},
      {6, false, FilterKind::Triangle},
      {D3DX_FILTER_BOX | 0x100, false, FilterKind::Triangle},
  };
  for (const Case& c : cases) {
    FilterSpec spec;
    EXPECT_EQ(parseFilter(c.filter, FilterKind::Triangle, &spec), c.valid) << c.filter;
    if (c.valid) {
      EXPECT_EQ(spec.kind, c.kind) << c.filter;
    }
  }
}

TEST(Limits, OversizedTargetsAreRefused) {
  FilterSpec spec;
  Image result;
  // 2^14 * 2^13 is 2^27 texels, or 512 MB at four bytes each, and this must come back as false.
  EXPECT_FALSE(resample(Image(1, 1), 1u << 14, 1u << 13, spec, &result));
}

}  // namespace
}  // namespace d3dx
