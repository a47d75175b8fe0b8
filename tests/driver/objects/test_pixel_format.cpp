/*
 * Checks the pixel codec and the staging conversion against each other and against values worked
 * out by hand. Single colours go through kwEncodePixel and kwDecodePixel; pictures go through
 * kwToStaging into one shared staging buffer and out again through kwFromStaging, or both ways at
 * once through kwConvertPixels. The helpers wrap vectors owned by a test as pixel stores and read
 * single pixels back. The staging buffer keeps what the last conversion left, so a test has to
 * read it before the next kwToStaging.
 */
#include <d3d8.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kwPixelFormat.h"

namespace {

// Channel precision of a format: bits kept per channel; alpha 0 means the format forces 255.
struct Precision {
  int format;
  // Zero is allowed for alpha alone: expectedAfter tests for it first, while quantise would shift
  // by a negative count if given 0 bits.
  int red, green, blue, alpha;
};

// A value of `bits` bits stored from an 8-bit channel, widened back as the decoder does.
uint32_t quantise(uint32_t channel, int bits) {
  // The widening formula below holds for 4 to 7 bits, so 8 and 1 are answered first. With 8 bits
  // nothing is lost and the channel comes back as it is.
  if (bits >= 8) return channel;
  // One bit is the channel's top bit spread over the whole byte: 127 gives 0 and 128 gives 255.
  // The formula below would shift right by 2 - 8, a negative count.
  if (bits == 1) return channel >= 128 ? 255 : 0;
  const uint32_t v = channel >> (8 - bits);
  // The top bits are repeated in the freed low bits so that full scale stays 255. For 201 in 5
  // bits, v is 25, and 200 | 6 gives 206.
  return (v << (8 - bits)) | (v >> (2 * bits - 8));
}

// The colour a decoder should return once c has been stored in the format: each channel is cut to
// its own width and alpha becomes 255 where the format keeps none.
kwCColour expectedAfter(const Precision& p, const kwCColour& c) {
  return kwCColour(int(quantise(c.getRed(), p.red)), int(quantise(c.getGreen(), p.green)),
                   int(quantise(c.getBlue(), p.blue)), p.alpha == 0 ? 255 : int(quantise(c.getAlpha(), p.alpha)));
}

const std::vector<kwCColour>& sampleColours() {
  // The alphas 127 and 128 lie on either side of the one-bit threshold. No entry may be magenta,
  // since staging clears that colour, and no two may share red, green and blue, or a palette
  // search could find the wrong entry.
  static const std::vector<kwCColour> colours = {
      kwCColour(0, 0, 0, 0),     kwCColour(255, 255, 255, 255), kwCColour(255, 0, 0, 200),
      kwCColour(0, 255, 0, 127), kwCColour(0, 0, 255, 128),     kwCColour(18, 52, 86, 120),
      kwCColour(201, 99, 7, 33), kwCColour(127, 128, 129, 254), kwCColour(7, 250, 133, 1),
  };
  return colours;
}

// The formats that store colour directly, with the precision they keep.
const std::vector<Precision>& directFormats() {
  // X8R8G8B8 is listed with alpha 0 because its decoder answers 255 whatever the top byte holds.
  // The staging test further down needs another value there and keeps its own list.
  static const std::vector<Precision> formats = {
      {kwPixelFormatR5G6B5, 5, 6, 5, 0},         {kwPixelFormatA1R5G5B5, 5, 5, 5, 1},
      {kwPixelFormatX1R5G5B5, 5, 5, 5, 0},       {kwPixelFormatA4R4G4B4, 4, 4, 4, 4},
      {kwPixelFormatX8R8G8B8Second, 8, 8, 8, 0}, {kwPixelFormatX8R8G8B8, 8, 8, 8, 0},
      {kwPixelFormatR8G8B8A8, 8, 8, 8, 8},       {kwPixelFormatA8R8G8B8Reversed, 8, 8, 8, 8},
      {kwPixelFormatA8B8G8R8, 8, 8, 8, 8},       {kwPixelFormatA8R8G8B8, 8, 8, 8, 8},
      {kwPixelFormatR5G5B5, 5, 5, 5, 0},         {kwPixelFormatX8B8G8R8, 8, 8, 8, 0},
  };
  return formats;
}

// A palette holding every sample colour at index i + 1, entry 0 a colour none of them is near.
kwCPalette samplePalette() {
  kwCPalette palette;
  // A search that wrongly answered index 0 would decode to this colour and fail the round trip,
  // instead of passing by luck.
  palette.setColour(0, kwCColour(3, 250, 3));
  for (size_t i = 0; i < sampleColours().size(); ++i) palette.setColour(int(i + 1), sampleColours()[i]);
  return palette;
}

// Switches off the caller's colour key and nothing more. The magenta rule of the staging step
// still applies with it, as the expected zeros for magenta sources show.
const kwColourKey kNoKey{};

// A pixel store over a vector the test owns.
kwPixelStore storeOver(std::vector<uint8_t>& bytes, int32_t width, int32_t height, int format,
                       const kwCPalette* palette = nullptr) {
  // The store points into the vector, which must outlive it and must not be resized meanwhile.
  // byteSize comes from the vector and not from width, height and format, so a test can declare a
  // picture larger than its memory.
  kwPixelStore store;
  store.pixels = bytes.data();
  store.byteSize = bytes.size();
  store.width = width;
  store.height = height;
  store.format = format;
  store.palette = palette;
  return store;
}

// Lays the values out one after another at the format's own pixel size, as a single tight row. A
// format of 0 bytes would give an empty vector.
std::vector<uint8_t> storeOf(int format, const std::vector<uint32_t>& values) {
  const uint32_t bytes = kwGetBytesPerPixel(format);
  std::vector<uint8_t> out(values.size() * bytes);
  for (size_t i = 0; i < values.size(); ++i) kwWriteStoredPixel(out.data() + i * bytes, bytes, values[i]);
  return out;
}

// The index counts pixels, not bytes, and is not checked against the vector's end.
uint32_t storedAt(const std::vector<uint8_t>& bytes, int format, size_t index) {
  const uint32_t size = kwGetBytesPerPixel(format);
  return kwReadStoredPixel(bytes.data() + index * size, size);
}

// Staged pixel i as 0xAARRGGBB.
uint32_t stagedColour(size_t i) {
  // A staged pixel takes four bytes whatever the source format was, in the order red, green, blue,
  // alpha, which is also the argument order of kwCColour.
  const uint8_t* p = kwGetStagingBuffer() + i * 4;
  return kwCColour(p[0], p[1], p[2], p[3]).getValue();
}

// Packs A8R8G8B8 into A4R4G4B4 by truncation, as the device does, and records its calls.
class TruncatingPacker : public kwA4R4G4B4Packer {
 public:
  // The input comes blue first, unlike the staging buffer with red first, so the channel indices
  // here must not be copied from stagedColour.
  bool pack(const uint8_t* argb, int32_t width, int32_t rows, uint8_t* destination, size_t destinationBytes) override {
    ++calls;
    // The second condition stops before a word that would not fit whole: with 5 destination bytes,
    // two pixels are written and the fifth byte stays.
    for (size_t i = 0; i < size_t(width) * size_t(rows) && (i + 1) * 2 <= destinationBytes; ++i) {
      const uint8_t* p = argb + i * 4;  // blue, green, red, alpha
      // Each channel gives its upper four bits without rounding: 0x12345678 becomes 0x1357, and
      // 0x0F in a channel becomes 0.
      const uint32_t v = ((p[3] >> 4) << 12) | ((p[2] >> 4) << 8) | ((p[1] >> 4) << 4) | (p[0] >> 4);
      kwWriteStoredPixel(destination + i * 2, 2, v);
    }
    return true;
  }
  // Lets a test tell a picture that was packed from one that merely came out right.
  int calls = 0;
};

TEST(PixelCodec, EveryDirectFormatRoundTripsToItsPrecision) {
  for (const Precision& p : directFormats()) {
    for (const kwCColour& c : sampleColours()) {
      // Direct formats need no palette, hence the null pointer. For kwCColour(18, 52, 86, 120) in
      // A4R4G4B4 the stored value is 0x7135, which decodes to 0x77113355.
      const uint32_t stored = kwEncodePixel(p.format, c, nullptr, kNoKey);
      const uint32_t bytes = kwGetBytesPerPixel(p.format);
      // Bits above the pixel size would be lost when the value is written to memory, so they must
      // be zero. Four-byte formats are left out because shifting a 32-bit value by 32 is
      // undefined.
      if (bytes < 4) {
        EXPECT_EQ(stored >> (8 * bytes), 0u) << "format " << p.format;
      }
      EXPECT_EQ(kwDecodePixel(p.format, stored, nullptr).getValue(), expectedAfter(p, c).getValue())
          << "format " << p.format << " colour " << std::hex << c.getValue();
    }
  }
}

TEST(PixelCodec, PaletteAndLuminanceFormatsRoundTrip) {
  const kwCPalette palette = samplePalette();
  for (const kwCColour& c : sampleColours()) {
    // The sample's red, green, blue and alpha all stand in the palette, so even the alpha comes
    // back, although the stored byte is just an index.
    EXPECT_EQ(kwDecodePixel(kwPixelFormatPalette8, kwEncodePixel(kwPixelFormatPalette8, c, &palette, kNoKey), &palette)
                  .getValue(),
              c.getValue());
    // No palette entry has alpha 77. Getting 77 back shows that this format takes alpha from its
    // own stored byte and the palette supplies red, green and blue alone.
    const kwCColour translucent(c.getRed(), c.getGreen(), c.getBlue(), 77);
    const uint32_t withAlpha = kwEncodePixel(kwPixelFormatPalette8Alpha8, translucent, &palette, kNoKey);
    EXPECT_EQ(kwDecodePixel(kwPixelFormatPalette8Alpha8, withAlpha, &palette).getValue(), translucent.getValue());

    // With three equal channels the luminance is the same however the encoder derives it, so the
    // round trip can be exact.
    const kwCColour grey(c.getRed(), c.getRed(), c.getRed(), c.getAlpha());
    // Luminance8 has no room for alpha, so the expected colour is built without the sample's one.
    EXPECT_EQ(
        kwDecodePixel(kwPixelFormatLuminance8, kwEncodePixel(kwPixelFormatLuminance8, grey, nullptr, kNoKey), nullptr)
            .getValue(),
        kwCColour(c.getRed(), c.getRed(), c.getRed()).getValue());
    EXPECT_EQ(kwDecodePixel(kwPixelFormatLuminance8Alpha8,
                            kwEncodePixel(kwPixelFormatLuminance8Alpha8, grey, nullptr, kNoKey), nullptr)
                  .getValue(),
              grey.getValue());
  }
}

TEST(PixelCodec, SizesAndAlphaAnswersFollowTheFormatTable) {
  // Both arrays are indexed by the format number itself, so an entry put in or left out would
  // shift the answers of all formats after it.
  const uint32_t sizes[21] = {0, 0, 1, 2, 1, 2, 2, 2, 2, 2, 4, 4, 4, 4, 4, 4, 2, 0, 0, 4, 0};
  const bool alpha[21] = {false, false, false, true, false, true,  false, true,  false, true, false,
                          true,  true,  true,  true, true,  false, false, false, false, false};
  for (int f = 0; f <= 20; ++f) {
    EXPECT_EQ(kwGetBytesPerPixel(f), sizes[f]) << "format " << f;
    EXPECT_EQ(kwPixelFormatHasAlpha(f), alpha[f]) << "format " << f;
  }
}

// The whole format table, row by row: what every other part of the driver
// asks of a format comes from here.
TEST(PixelFormatTable, DescribesEveryFormat) {
  struct Row {
    int format;
    uint32_t bytes;
    // hasAlpha and alphaBits differ in one row, X8R8G8B8: it answers yes to the first and no to
    // the second, so code must choose the one it means.
    bool hasAlpha, alphaBits, magentaRule, palette;
    // D3DFMT_UNKNOWN marks a format that has no Direct3D counterpart here. The palette formats are
    // among them, as the check of D3DFMT_P8 at the end confirms.
    uint32_t d3dFormat;
    bool backBuffer;
  };
  // clang-format off
  const Row expected[] = {
    {kwPixelFormatKeep,             0, false, false, false, false, D3DFMT_UNKNOWN,  false},
    {kwPixelFormatFromSource,       0, false, false, false, false, D3DFMT_UNKNOWN,  false},
    {kwPixelFormatPalette8,         1, false, false, true,  true,  D3DFMT_UNKNOWN,  false},
    {kwPixelFormatPalette8Alpha8,   2, true,  true,  false, true,  D3DFMT_UNKNOWN,  false},
    {kwPixelFormatLuminance8,       1, false, false, false, false, D3DFMT_UNKNOWN,  false},
    {kwPixelFormatLuminance8Alpha8, 2, true,  true,  false, false, D3DFMT_UNKNOWN,  false},
    {kwPixelFormatR5G6B5,           2, false, false, true,  false, D3DFMT_R5G6B5,   true},
    {kwPixelFormatA1R5G5B5,         2, true,  true,  true,  false, D3DFMT_A1R5G5B5, false},
    {kwPixelFormatX1R5G5B5,         2, false, false, true,  false, D3DFMT_X1R5G5B5, true},
    {kwPixelFormatA4R4G4B4,         2, true,  true,  true,  false, D3DFMT_A4R4G4B4, false},
    {kwPixelFormatX8R8G8B8Second,   4, false, false, true,  false, D3DFMT_UNKNOWN,  false},
    {kwPixelFormatX8R8G8B8,         4, true,  false, true,  false, D3DFMT_X8R8G8B8, true},
    {kwPixelFormatR8G8B8A8,         4, true,  true,  true,  false, D3DFMT_UNKNOWN,  false},
    {kwPixelFormatA8R8G8B8Reversed, 4, true,  true,  true,  false, D3DFMT_UNKNOWN,  false},
    {kwPixelFormatA8B8G8R8,         4, true,  true,  true,  false, D3DFMT_UNKNOWN,  false},
    {kwPixelFormatA8R8G8B8,         4, true,  true,  true,  false, D3DFMT_A8R8G8B8, false},
    {kwPixelFormatR5G5B5,           2, false, false, false, false, D3DFMT_UNKNOWN,  false},
    {kwPixelFormatB5G5R5,           0, false, false, false, false, D3DFMT_UNKNOWN,  false},
    {kwPixelFormatNoCodec16,        0, false, false, false, false, D3DFMT_UNKNOWN,  false},
    {kwPixelFormatX8B8G8R8,         4, false, false, false, false, D3DFMT_UNKNOWN,  false},
    {kwPixelFormatNone,             0, false, false, false, false, D3DFMT_UNKNOWN,  false},
  };
  // clang-format on
  for (const Row& row : expected) {
    const kwPixelFormatDescription& d = kwDescribePixelFormat(row.format);
    // The description carries its own number, which proves that the lookup reached the row asked
    // for and not a neighbour.
    EXPECT_EQ(d.format, row.format);
    EXPECT_EQ(d.bytes, row.bytes) << "format " << row.format;
    EXPECT_EQ(d.hasAlpha, row.hasAlpha) << "format " << row.format;
    EXPECT_EQ(d.alphaBits, row.alphaBits) << "format " << row.format;
    EXPECT_EQ(d.magentaRule, row.magentaRule) << "format " << row.format;
    EXPECT_EQ(d.palette, row.palette) << "format " << row.format;
    EXPECT_EQ(d.d3dFormat, row.d3dFormat) << "format " << row.format;
    EXPECT_EQ(d.backBuffer, row.backBuffer) << "format " << row.format;
    // The Direct3D formats lead back to the one format that names them.
    if (row.d3dFormat != D3DFMT_UNKNOWN) {
      // The way back is checked for named formats alone: D3DFMT_UNKNOWN stands in many rows and
      // could not lead to one of them.
      EXPECT_EQ(kwPixelFormatOfD3DFormat(row.d3dFormat), row.format);
      // A texture format need not be a back buffer format: D3DFMT_A8R8G8B8 leads to A8R8G8B8 in
      // the line above but to None here.
      EXPECT_EQ(kwPixelFormatOfBackBuffer(row.d3dFormat), row.backBuffer ? row.format : kwPixelFormatNone);
    }
  }
  // The numbers just below and just above the table, and the largest int, must answer as None
  // rather than index past the rows.
  for (int outside : {-1, 21, 0x7FFFFFFF}) EXPECT_EQ(kwDescribePixelFormat(outside).format, kwPixelFormatNone);
  for (uint32_t d3d : {uint32_t(D3DFMT_UNKNOWN), uint32_t(D3DFMT_P8), uint32_t(D3DFMT_DXT1)})
    EXPECT_EQ(kwPixelFormatOfD3DFormat(d3d), kwPixelFormatNone) << d3d;
}

TEST(PixelCodec, ValuesWithoutACodecBehaveAsNone) {
  const kwCPalette palette = samplePalette();
  // 16 and 19 are missing on purpose: they have a codec and a pixel size, though no staging step
  // as sources.
  for (int f : {0, 1, 17, 18, 20, 21, -1, 99, 0x7FFFFFFF}) {
    EXPECT_EQ(kwGetBytesPerPixel(f), 0u) << f;
    EXPECT_FALSE(kwPixelFormatHasAlpha(f)) << f;
    // Decoding gives opaque white for whatever was stored, while encoding gives 0, so the two are
    // not inverse here.
    for (uint32_t v : {0u, 0x1234u, 0xFFFFFFFFu}) EXPECT_EQ(kwDecodePixel(f, v, &palette).getValue(), 0xFFFFFFFFu) << f;
    EXPECT_EQ(kwEncodePixel(f, kwCColour(10, 20, 30), &palette, kNoKey), 0u) << f;

    // No staging step: the staged pixels are cleared, and nothing is written out.
    std::vector<uint8_t> source(16, 0xAB);
    // A format without a staging step is not an error: the call succeeds. The zeros checked next
    // matter because the buffer would otherwise still show an earlier picture.
    ASSERT_TRUE(kwToStaging(storeOver(source, 2, 2, f), 0, 2, kNoKey));
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(stagedColour(i), 0u);
    std::vector<uint8_t> destination(16, 0xCD);
    kwFromStaging(storeOver(destination, 2, 2, f), 0, 2, nullptr);
    EXPECT_EQ(destination, std::vector<uint8_t>(16, 0xCD)) << f;
  }
}

TEST(PixelCodec, DecoderEdgeValues) {
  struct Case {
    int format;
    uint32_t stored;
    // The decoded colour as 0xAARRGGBB. In A4R4G4B4 each nibble is doubled, so 0x1234 gives
    // 0x11223344; in R8G8B8A8 the alpha is the lowest byte, so 0x11223344 gives 0x44112233.
    uint32_t colour;
  } cases[] = {
      {kwPixelFormatR5G6B5, 0xFFFF, 0xFFFFFFFF},           {kwPixelFormatA1R5G5B5, 0x7FFF, 0x00FFFFFF},
      {kwPixelFormatA1R5G5B5, 0x8000, 0xFF000000},         {kwPixelFormatX1R5G5B5, 0x0000, 0xFF000000},
      {kwPixelFormatA4R4G4B4, 0x1234, 0x11223344},         {kwPixelFormatX8R8G8B8, 0x00123456, 0xFF123456},
      {kwPixelFormatR8G8B8A8, 0x11223344, 0x44112233},     {kwPixelFormatA8R8G8B8Reversed, 0x11223344, 0x44332211},
      {kwPixelFormatA8B8G8R8, 0x11223344, 0x11443322},     {kwPixelFormatX8B8G8R8, 0x11223344, 0xFF443322},
      {kwPixelFormatLuminance8Alpha8, 0x8040, 0x80404040},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kwDecodePixel(c.format, c.stored, nullptr).getValue(), c.colour) << "format " << c.format;
}

TEST(PixelCodec, EncoderTruncatesAndAppliesTheColourKeyToColourOnly) {
  // Alpha 17 is below 128 and leaves the top bit clear: 31 << 10 | 31 is 0x7C1F. X1R5G5B5 sets
  // that bit whatever the alpha, hence 0xFC1F in the next check.
  EXPECT_EQ(kwEncodePixel(kwPixelFormatA1R5G5B5, kwCColour(255, 0, 255, 17), nullptr, kNoKey), 0x7C1Fu);
  EXPECT_EQ(kwEncodePixel(kwPixelFormatX1R5G5B5, kwCColour(255, 0, 255, 17), nullptr, kNoKey), 0xFC1Fu);
  // 7 >> 3 and 3 >> 2 are both 0; an encoder that rounded would store ones here.
  EXPECT_EQ(kwEncodePixel(kwPixelFormatR5G6B5, kwCColour(7, 3, 7), nullptr, kNoKey), 0u);

  // The encoder compares red, green and blue and leaves alpha out: a colour of alpha 0 still
  // matches this key of alpha 255.
  const kwColourKey magenta{true, kwCColour(255, 0, 255, 255)};
  EXPECT_EQ(kwEncodePixel(kwPixelFormatA8R8G8B8, kwCColour(255, 0, 255, 0), nullptr, magenta), 0u);
  // A keyed pixel loses its colour, but X8R8G8B8 still fills its top byte, so the result is opaque
  // black and not 0.
  EXPECT_EQ(kwEncodePixel(kwPixelFormatX8R8G8B8, kwCColour(255, 0, 255, 0), nullptr, magenta), 0xFF000000u);
  // One step off in blue is no match: the key has no tolerance.
  EXPECT_EQ(kwEncodePixel(kwPixelFormatA8R8G8B8, kwCColour(255, 0, 254, 255), nullptr, magenta), 0xFFFF00FEu);
  const kwColourKey keyOff{false, kwCColour(255, 0, 255, 255)};
  EXPECT_EQ(kwEncodePixel(kwPixelFormatA8R8G8B8, kwCColour(255, 0, 255, 0), nullptr, keyOff), 0x00FF00FFu);
}

TEST(PixelCodec, PaletteFormatsWithoutAPaletteGiveZero) {
  EXPECT_EQ(kwDecodePixel(kwPixelFormatPalette8, 5, nullptr).getValue(), 0u);
  EXPECT_EQ(kwDecodePixel(kwPixelFormatPalette8Alpha8, 0xFF05, nullptr).getValue(), 0u);
  EXPECT_EQ(kwEncodePixel(kwPixelFormatPalette8, kwCColour(1, 2, 3), nullptr, kNoKey), 0u);
  // The alpha byte is stored even without a palette: 9 goes into the upper byte and the index
  // below it stays 0. Decoding, by contrast, gives up the whole colour, alpha included.
  EXPECT_EQ(kwEncodePixel(kwPixelFormatPalette8Alpha8, kwCColour(1, 2, 3, 9), nullptr, kNoKey), 9u * 256);
}

// ---- Staging conversion ----

TEST(StagingConversion, SourcesStageShiftedChannelsWithTheMagentaRule) {
  kwCPalette palette;
  palette.setColour(1, kwCColour(255, 0, 255, 255));
  // Alpha 40 is 0x28, so Palette8 index 2 must stage as 0x280A141E; a staging step that forced 255
  // would show at once.
  palette.setColour(2, kwCColour(10, 20, 30, 40));
  struct Case {
    int format;
    uint32_t stored;
    // Staging shifts channels up and leaves the low bits zero, unlike the decoder: white in R5G6B5
    // becomes F8, FC, F8. The magenta rule has to cope with that, so 0xF8, 0, 0xF8 counts as
    // magenta too.
    uint32_t staged;  // 0xAARRGGBB
  } cases[] = {
      {kwPixelFormatPalette8, 1, 0},  // magenta in the palette
      {kwPixelFormatPalette8, 2, 0x280A141E},  // the palette's own alpha
      {kwPixelFormatPalette8Alpha8, 0x3301, 0x33FF00FF},  // no magenta rule
      {kwPixelFormatLuminance8, 0x80, 0xFF808080},
      {kwPixelFormatLuminance8Alpha8, 0x2080, 0x20808080},
      {kwPixelFormatR5G6B5, 0xFFFF, 0xFFF8FCF8},
      {kwPixelFormatR5G6B5, 0xF81F, 0},
      {kwPixelFormatA1R5G5B5, 0x7FFF, 0x00F8F8F8},
      {kwPixelFormatA1R5G5B5, 0xFC1F, 0},
      {kwPixelFormatX1R5G5B5, 0xFC1F, 0xFF000000},  // magenta without alpha: opaque black
      {kwPixelFormatA4R4G4B4, 0x1234, 0x10203040},
      {kwPixelFormatX8R8G8B8, 0x00123456, 0xFF123456},
      {kwPixelFormatX8R8G8B8Second, 0x77FF00FF, 0},
      {kwPixelFormatR8G8B8A8, 0x11223344, 0x44112233},
      {kwPixelFormatA8R8G8B8Reversed, 0x11223344, 0x44332211},
      {kwPixelFormatA8B8G8R8, 0x11223344, 0x11443322},
      {kwPixelFormatA8R8G8B8, 0x11223344, 0x11223344},
      {kwPixelFormatA8R8G8B8, 0x80F800F8, 0},
      {kwPixelFormatR5G5B5, 0x7FFF, 0},  // no staging step
      {kwPixelFormatX8B8G8R8, 0x00FFFFFF, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = storeOf(c.format, {c.stored});
    // The palette is handed to each case, also to formats that have no use for it, so one loop
    // serves them all.
    ASSERT_TRUE(kwToStaging(storeOver(bytes, 1, 1, c.format, &palette), 0, 1, kNoKey));
    EXPECT_EQ(stagedColour(0), c.staged) << "format " << c.format << " value " << std::hex << c.stored;
  }
}

TEST(StagingConversion, ColourKeyPassComparesAllFourChannels) {
  std::vector<uint8_t> bytes = storeOf(kwPixelFormatA8R8G8B8, {0xFF102030, 0x80102030});
  // Unlike the encoder's key, this one includes alpha: 0xFF102030 is cleared, while 0x80102030 has
  // the same colour and stays.
  const kwColourKey key{true, kwCColour(0x10, 0x20, 0x30, 0xFF)};
  ASSERT_TRUE(kwToStaging(storeOver(bytes, 2, 1, kwPixelFormatA8R8G8B8), 0, 1, key));
  EXPECT_EQ(stagedColour(0), 0u);
  EXPECT_EQ(stagedColour(1), 0x80102030u);
}

// Converts an A8R8G8B8 picture of the sample colours into `format` and back through decoding.
TEST(StagingConversion, EveryEncodableDestinationKeepsItsPrecision) {
  // X8R8G8B8 is given 8 alpha bits here, since the staged alpha is written to its top byte. R5G5B5
  // is a valid destination even though it has no staging step as a source.
  std::vector<Precision> formats = {
      {kwPixelFormatR5G6B5, 5, 6, 5, 0},         {kwPixelFormatA1R5G5B5, 5, 5, 5, 1},
      {kwPixelFormatX1R5G5B5, 5, 5, 5, 0},       {kwPixelFormatA4R4G4B4, 4, 4, 4, 4},
      {kwPixelFormatX8R8G8B8Second, 8, 8, 8, 0}, {kwPixelFormatX8R8G8B8, 8, 8, 8, 8},
      {kwPixelFormatR8G8B8A8, 8, 8, 8, 8},       {kwPixelFormatA8R8G8B8Reversed, 8, 8, 8, 8},
      {kwPixelFormatA8B8G8R8, 8, 8, 8, 8},       {kwPixelFormatA8R8G8B8, 8, 8, 8, 8},
      {kwPixelFormatR5G5B5, 5, 5, 5, 0},
  };
  // Sample colours that are not magenta, which the source's staging step would clear.
  std::vector<uint32_t> values;
  // A8R8G8B8 stages these values unchanged, so any loss seen below comes from the destination
  // alone.
  for (const kwCColour& c : sampleColours()) values.push_back(c.getValue());
  const int32_t width = int32_t(values.size());
  std::vector<uint8_t> source = storeOf(kwPixelFormatA8R8G8B8, values);

  for (const Precision& p : formats) {
    std::vector<uint8_t> destination(values.size() * kwGetBytesPerPixel(p.format), 0);
    // Handed to each conversion because A4R4G4B4 stays cleared without it. A fresh one is made per
    // format.
    TruncatingPacker packer;
    ASSERT_TRUE(kwConvertPixels(storeOver(source, width, 1, kwPixelFormatA8R8G8B8), kNoKey,
                                storeOver(destination, width, 1, p.format), &packer));
    for (size_t i = 0; i < values.size(); ++i) {
      // X8R8G8B8 keeps the staged alpha in its top byte; its decoder then forces 255.
      const kwCColour expected = expectedAfter(p, kwCColour::fromValue(values[i]));
      const uint32_t decoded = kwDecodePixel(p.format, storedAt(destination, p.format, i), nullptr).getValue();
      const uint32_t want = p.format == kwPixelFormatX8R8G8B8 ? expected.getValue() | 0xFF000000u : expected.getValue();
      EXPECT_EQ(decoded, want) << "format " << p.format << " pixel " << i;
    }
  }
}

TEST(StagingConversion, PaletteAndLuminanceDestinationsMapAsTheEncoderDoes) {
  const kwCPalette palette = samplePalette();
  std::vector<uint32_t> values;
  for (const kwCColour& c : sampleColours()) values.push_back(c.getValue());
  const int32_t width = int32_t(values.size());
  std::vector<uint8_t> source = storeOf(kwPixelFormatA8R8G8B8, values);

  for (int format :
       {kwPixelFormatPalette8, kwPixelFormatPalette8Alpha8, kwPixelFormatLuminance8, kwPixelFormatLuminance8Alpha8}) {
    std::vector<uint8_t> destination(values.size() * kwGetBytesPerPixel(format), 0);
    // The palette belongs to the destination store; the A8R8G8B8 source has none. No packer is
    // needed for these four formats.
    ASSERT_TRUE(kwConvertPixels(storeOver(source, width, 1, kwPixelFormatA8R8G8B8), kNoKey,
                                storeOver(destination, width, 1, format, &palette), nullptr));
    for (size_t i = 0; i < values.size(); ++i) {
      const kwCColour c = kwCColour::fromValue(values[i]);
      uint32_t want = kwEncodePixel(format, c, &palette, kNoKey);
      // These samples are not grey, and staging takes red as the luminance, so the value is put
      // together by hand: red 18 and alpha 120 give 0x7812.
      if (format == kwPixelFormatLuminance8Alpha8) want = uint32_t(c.getRed()) | (uint32_t(c.getAlpha()) << 8);
      EXPECT_EQ(storedAt(destination, format, i), want) << "format " << format << " pixel " << i;
    }
  }
}

TEST(StagingConversion, AlphaBitSurvivesIntoA8R8G8B8) {
  // The pairs differ in the top bit. 0x0421 holds 1 in each five-bit channel, which staging shifts
  // to 8, and 0x8421 is the same with the alpha bit set.
  std::vector<uint8_t> source = storeOf(kwPixelFormatA1R5G5B5, {0x7FFF, 0x8000, 0x0421, 0x8421});
  std::vector<uint8_t> destination(16, 0);
  ASSERT_TRUE(kwConvertPixels(storeOver(source, 4, 1, kwPixelFormatA1R5G5B5), kNoKey,
                              storeOver(destination, 4, 1, kwPixelFormatA8R8G8B8), nullptr));
  // The clear bit must arrive as alpha 0 with the colour kept, not turned opaque or wiped to zero.
  EXPECT_EQ(storedAt(destination, kwPixelFormatA8R8G8B8, 0), 0x00F8F8F8u);
  EXPECT_EQ(storedAt(destination, kwPixelFormatA8R8G8B8, 1), 0xFF000000u);
  EXPECT_EQ(storedAt(destination, kwPixelFormatA8R8G8B8, 2), 0x00080808u);
  EXPECT_EQ(storedAt(destination, kwPixelFormatA8R8G8B8, 3), 0xFF080808u);
}

TEST(StagingConversion, A4R4G4B4GoesThroughThePackerOrStaysCleared) {
  std::vector<uint8_t> source = storeOf(kwPixelFormatA8R8G8B8, {0x12345678, 0xFEDCBA98});
  std::vector<uint8_t> destination(4, 0);
  TruncatingPacker packer;
  ASSERT_TRUE(kwConvertPixels(storeOver(source, 2, 1, kwPixelFormatA8R8G8B8), kNoKey,
                              storeOver(destination, 2, 1, kwPixelFormatA4R4G4B4), &packer));
  // A picture that fits the staging buffer is handed over in a single call, not pixel by pixel or
  // row by row.
  EXPECT_EQ(packer.calls, 1);
  EXPECT_EQ(storedAt(destination, kwPixelFormatA4R4G4B4, 0), 0x1357u);
  EXPECT_EQ(storedAt(destination, kwPixelFormatA4R4G4B4, 1), 0xFDB9u);

  std::vector<uint8_t> untouched(4, 0);
  // The conversion reports success even without a packer, so its result does not tell a caller
  // whether pixels were written.
  ASSERT_TRUE(kwConvertPixels(storeOver(source, 2, 1, kwPixelFormatA8R8G8B8), kNoKey,
                              storeOver(untouched, 2, 1, kwPixelFormatA4R4G4B4), nullptr));
  EXPECT_EQ(untouched, std::vector<uint8_t>(4, 0));
}

TEST(StagingConversion, FullSizeSourceFillsTheBufferExactly) {
  const int32_t w = kStagingWidth, h = kStagingHeight;
  std::vector<uint8_t> source(size_t(w) * h * 4);
  // Each pixel carries its own number, so a shifted or repeated row would show. The numbers stay
  // below 0x200000, which keeps red far from magenta.
  for (size_t i = 0; i < size_t(w) * h; ++i) kwWriteStoredPixel(source.data() + i * 4, 4, 0xFF000000u | uint32_t(i));
  ASSERT_TRUE(kwToStaging(storeOver(source, w, h, kwPixelFormatA8R8G8B8), 0, h, kNoKey));
  EXPECT_EQ(stagedColour(0), 0xFF000000u);
  const size_t last = size_t(w) * h - 1;
  // The last staged pixel proves that the buffer was filled to its end and not one row short.
  EXPECT_EQ(stagedColour(last), 0xFF000000u | uint32_t(last));
  // One more row does not fit in one pass.
  EXPECT_FALSE(kwToStaging(storeOver(source, w, h + 1, kwPixelFormatA8R8G8B8), 0, h + 1, kNoKey));
}

TEST(StagingConversion, LargerSourcesConvertInBands) {
  const int32_t w = 2048, h = 1024;  // more pixels than the staging buffer holds
  EXPECT_LT(kwStagingBandRows(w), h);
  std::vector<uint8_t> source(size_t(w) * h * 2);
  // The remainder stops at 0xF81E, one short of magenta in R5G6B5, which staging would clear and
  // the final comparison would then miss.
  for (size_t i = 0; i < size_t(w) * h; ++i) kwWriteStoredPixel(source.data() + i * 2, 2, uint32_t(i % 0xF81F));
  std::vector<uint8_t> destination(source.size(), 0);
  ASSERT_TRUE(kwConvertPixels(storeOver(source, w, h, kwPixelFormatR5G6B5), kNoKey,
                              storeOver(destination, w, h, kwPixelFormatR5G6B5), nullptr));
  // Equality is exact because staging shifts the 5 and 6 bit channels up and the destination cuts
  // off the same low bits again. A band written at the wrong row would break it.
  EXPECT_EQ(destination, source);
}

TEST(StagingConversion, NeverReachesPastEitherBuffer) {
  // A source store shorter than its declared size stages zeros for the missing pixels.
  std::vector<uint8_t> source = storeOf(kwPixelFormatA8R8G8B8, {0xFF112233, 0xFF445566, 0xFF778899});
  // Three pixels are stored but four are declared, so the last one lies beyond byteSize.
  kwPixelStore shortSource = storeOver(source, 2, 2, kwPixelFormatA8R8G8B8);
  ASSERT_TRUE(kwToStaging(shortSource, 0, 2, kNoKey));
  EXPECT_EQ(stagedColour(2), 0xFF778899u);
  EXPECT_EQ(stagedColour(3), 0u);

  // A destination shorter than its declared size is written only within its bytes.
  std::vector<uint8_t> guarded(4 * 3 + 4, 0xEE);
  kwPixelStore shortDestination = storeOver(guarded, 2, 2, kwPixelFormatA8R8G8B8);
  // Just 12 of the 16 bytes are offered; the other four keep 0xEE as a guard that shows any write
  // past the end.
  shortDestination.byteSize = 4 * 3;
  // Writes out what the kwToStaging call above left in the buffer, so no other conversion may come
  // between them.
  kwFromStaging(shortDestination, 0, 2, nullptr);
  EXPECT_EQ(storedAt(guarded, kwPixelFormatA8R8G8B8, 2), 0xFF778899u);
  EXPECT_EQ(storedAt(guarded, kwPixelFormatA8R8G8B8, 3), 0xEEEEEEEEu);

  // Bands outside the store, or rows wider than the buffer, are refused.
  EXPECT_FALSE(kwToStaging(shortSource, 1, 2, kNoKey));
  // The two numbers are the first row and the count of rows. The call before asks for rows 1 and 2
  // of a picture of two rows, this one begins before the first.
  EXPECT_FALSE(kwToStaging(shortSource, -1, 1, kNoKey));
  kwPixelStore tooWide = shortSource;
  // One pixel more than the whole buffer holds, so not even a band of a single row fits and
  // kwConvertPixels must fail as well.
  tooWide.width = int32_t(kStagingPixelCount) + 1;
  tooWide.height = 1;
  EXPECT_FALSE(kwToStaging(tooWide, 0, 1, kNoKey));
  EXPECT_FALSE(kwConvertPixels(tooWide, kNoKey, tooWide, nullptr));
}

TEST(StagingConversion, DestinationWithoutPixelSizeIsNeverWritten) {
  // B5G5R5 has a staging encoder but no pixel size in images.
  std::vector<uint8_t> source = storeOf(kwPixelFormatA8R8G8B8, {0xFF123456});
  std::vector<uint8_t> destination(4, 0x5A);
  // Success is reported here too, although the destination bytes keep their 0x5A.
  ASSERT_TRUE(kwConvertPixels(storeOver(source, 1, 1, kwPixelFormatA8R8G8B8), kNoKey,
                              storeOver(destination, 1, 1, kwPixelFormatB5G5R5), nullptr));
  EXPECT_EQ(destination, std::vector<uint8_t>(4, 0x5A));
}

}  // namespace
