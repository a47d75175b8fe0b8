// Per-texel codecs: what each format stores for an ARGB colour and what it reads back.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "pixel_format.h"

namespace d3dx {
namespace {

// Checks single texels against tables of expected values: a colour is encoded, the stored bytes
// are compared as a word, and the same bytes are decoded again. Narrow formats lose low bits on
// storing and widen by repeating bits on reading, so the decoded colour often differs from the
// input. Palette formats have a fixture of their own because both directions need the 256 entries,
// and the last test covers row sizes and formats without a codec.
struct TexelCase {
  // Also becomes the test's name, so names must stay distinct after everything but letters and
  // digits has turned into an underscore.
  const char* name;
  D3DFORMAT format;
  D3DCOLOR in;
  uint32_t stored;  // the texel's little-endian word
  D3DCOLOR decoded;  // what reading the stored texel gives
};

// Worked through for 0xFF123456 in R5G6B5: 0x12 >> 3 = 2, 0x34 >> 2 = 13 and 0x56 >> 3 = 10 pack
// to 0x11AA, and widening gives 0x10, 0x34 and 0x52. One-bit alpha keeps the top bit, hence the
// pair 127 and 128.
const TexelCase kTexelCases[] = {
    // The colour-key magenta of 16-bit art widens to full magenta.
    {"R5G6B5 magenta", D3DFMT_R5G6B5, 0xFFFF00FF, 0xF81F, 0xFFFF00FF},
    // Truncation on the way in, bit replication on the way out.
    {"R5G6B5 truncates", D3DFMT_R5G6B5, 0xFF123456, 0x11AA, 0xFF103452},
    {"X1R5G5B5 fills X, reads opaque", D3DFMT_X1R5G5B5, 0x00FF0000, 0xFC00, 0xFFFF0000},
    {"A1R5G5B5 alpha 127 is clear", D3DFMT_A1R5G5B5, 0x7F00FF00, 0x03E0, 0x0000FF00},
    {"A1R5G5B5 alpha 128 is set", D3DFMT_A1R5G5B5, 0x80FF0000, 0xFC00, 0xFFFF0000},
    {"A4R4G4B4 multiples of 17", D3DFMT_A4R4G4B4, 0x11223344, 0x1234, 0x11223344},
    {"A4R4G4B4 truncates", D3DFMT_A4R4G4B4, 0x1F2F3F4F, 0x1234, 0x11223344},
    {"X8R8G8B8 fills X", D3DFMT_X8R8G8B8, 0x00123456, 0xFF123456, 0xFF123456},
    {"A8R8G8B8 as stored", D3DFMT_A8R8G8B8, 0x80123456, 0x80123456, 0x80123456},
    {"R8G8B8 three bytes", D3DFMT_R8G8B8, 0x80123456, 0x123456, 0xFF123456},
    {"R3G3B2 white", D3DFMT_R3G3B2, 0xFFFFFFFF, 0xFF, 0xFFFFFFFF},
    {"A8 keeps alpha only", D3DFMT_A8, 0x80123456, 0x80, 0x80000000},
    {"L8 grey", D3DFMT_L8, 0xFF808080, 0x80, 0xFF808080},
    {"L8 red by luma weights", D3DFMT_L8, 0xFFFF0000, 0x36, 0xFF363636},
    {"A8L8", D3DFMT_A8L8, 0x40FFFFFF, 0x40FF, 0x40FFFFFF},
    {"A4L4", D3DFMT_A4L4, 0x50A0A0A0, 0x5A, 0x55AAAAAA},
};

class TexelCodec : public ::testing::TestWithParam<TexelCase> {};

TEST_P(TexelCodec, StoresAndReadsBack) {
  const TexelCase& c = GetParam();
  FormatInfo info = describeFormat(c.format);
  ASSERT_EQ(info.layout == PixelLayout::Unsupported, false);
  std::array<uint8_t, 4> bytes{};
  // The null palette is fine because no format in the table is indexed.
  encodeTexels(info, &c.in, 1, nullptr, bytes.data());
  uint32_t stored = 0;
  // Copies just the bytes the format uses into a zeroed word, so the three bytes of R8G8B8 compare
  // as 0x123456. This relies on a little-endian host.
  std::memcpy(&stored, bytes.data(), info.bytesPerPixel);
  EXPECT_EQ(stored, c.stored) << std::hex << stored;

  D3DCOLOR decoded = 0;
  decodeTexels(info, bytes.data(), 1, nullptr, &decoded);
  EXPECT_EQ(decoded, c.decoded) << std::hex << decoded;
}

INSTANTIATE_TEST_SUITE_P(Formats, TexelCodec, ::testing::ValuesIn(kTexelCases),
                         [](const ::testing::TestParamInfo<TexelCase>& info) {
                           std::string name = info.param.name;
                           // gtest accepts only letters, digits and underscores in parameterised
                           // test names.
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(Widening, ReplicatesBitsForEveryWidth) {
  EXPECT_EQ(widenChannel(0x1F, 5), 0xFF);
  EXPECT_EQ(widenChannel(0x10, 5), 0x84);  // v*8 + v/4
  EXPECT_EQ(widenChannel(0x20, 6), 0x82);  // v*4 + v/16
  EXPECT_EQ(widenChannel(0x5, 4), 0x55);  // v*17
  // The pattern 101 repeats until eight bits are full: 10110110 = 0xB6. The maximum of any width
  // therefore widens to 0xFF and zero stays zero.
  EXPECT_EQ(widenChannel(0x5, 3), 0xB6);
  EXPECT_EQ(widenChannel(0x1, 2), 0x55);
  EXPECT_EQ(widenChannel(0x1, 1), 0xFF);
}

class PaletteCodec : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fourth member, peFlags, serves as alpha here. Entries 2 and 3 are the same green and
    // differ in alpha alone, while entry 0 and those from 4 on are identical opaque black.
    for (auto& e : palette) e = PALETTEENTRY{0, 0, 0, 255};
    palette[1] = PALETTEENTRY{255, 0, 0, 255};
    palette[2] = PALETTEENTRY{0, 255, 0, 128};
    palette[3] = PALETTEENTRY{0, 255, 0, 255};
  }
  std::array<PALETTEENTRY, 256> palette;
};

TEST_F(PaletteCodec, P8TakesAlphaFromTheEntryAndPicksTheNearest) {
  FormatInfo p8 = describeFormat(D3DFMT_P8);
  uint8_t index = 2;
  D3DCOLOR decoded = 0;
  decodeTexels(p8, &index, 1, palette.data(), &decoded);
  EXPECT_EQ(decoded, 0x8000FF00u);

  // None of the first three colours is in the palette. 0x9000F000 has alpha 144, which is 16 from
  // entry 2 and 111 from entry 3, so it takes index 2. Opaque black matches entry 0 and many later
  // ones.
  const D3DCOLOR colours[] = {0xFFF00000, 0x9000F000, 0xFF00F000, 0xFF000000};
  uint8_t stored[4] = {};
  encodeTexels(p8, colours, 4, palette.data(), stored);
  EXPECT_EQ(stored[0], 1);
  EXPECT_EQ(stored[1], 2);  // alpha decides between the two greens
  EXPECT_EQ(stored[2], 3);
  EXPECT_EQ(stored[3], 0);  // ties go to the lowest index
}

TEST_F(PaletteCodec, A8P8KeepsAlphaInTheTexel) {
  FormatInfo a8p8 = describeFormat(D3DFMT_A8P8);
  const D3DCOLOR colour = 0x40FF0000;
  uint8_t stored[2] = {};
  encodeTexels(a8p8, &colour, 1, palette.data(), stored);
  EXPECT_EQ(stored[0], 1);
  // The index is the first byte and alpha the second. On decoding, this 0x40 replaces the 255 of
  // palette entry 1.
  EXPECT_EQ(stored[1], 0x40);
  D3DCOLOR decoded = 0;
  decodeTexels(a8p8, stored, 1, palette.data(), &decoded);
  EXPECT_EQ(decoded, 0x40FF0000u);
}

TEST(FormatTable, RowBytesCountBlocksForDxt) {
  EXPECT_EQ(rowBytes(D3DFMT_DXT1, 1), 8u);
  // Five texels need two blocks of 8 bytes, since a partly used block still takes its full size.
  EXPECT_EQ(rowBytes(D3DFMT_DXT1, 5), 16u);
  EXPECT_EQ(rowBytes(D3DFMT_DXT5, 8), 32u);
  EXPECT_EQ(rowBytes(D3DFMT_R5G6B5, 3), 6u);
  EXPECT_EQ(describeFormat(D3DFMT_V8U8).layout, PixelLayout::Unsupported);
  EXPECT_EQ(describeFormat(D3DFMT_D16).layout, PixelLayout::Unsupported);
}

}  // namespace
}  // namespace d3dx
