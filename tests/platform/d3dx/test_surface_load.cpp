// D3DXLoadSurfaceFromSurface and D3DXLoadSurfaceFromMemory on the stand-in's surfaces.
#include <array>

#include "device_fixture.h"

namespace {

// Runs whole load calls between memory, plain surfaces and compressed surfaces and compares the
// resulting texels or raw bytes. Two helpers shorten the D3DX calls, and most tests fill a source,
// load it into a target and read that back through the device fixture. Format conversion, colour
// keying, filters and rectangles are covered first, one concern at a time. The last tests turn to
// refusals and failed locks, where the target must stay as it was or no surface may remain locked.
const RECT kOneTexel{0, 0, 1, 1};

class SurfaceLoad : public DeviceTest {
 protected:
  // The source area is a required argument because bare memory has no size of its own. The palette
  // belongs to the source; the destination's is passed as null.
  HRESULT loadMemory(IDirect3DSurface8* destination, const void* texels, D3DFORMAT format, UINT pitch, const RECT& area,
                     DWORD filter = D3DX_FILTER_NONE, D3DCOLOR key = 0, const RECT* destinationRect = nullptr,
                     const PALETTEENTRY* palette = nullptr) {
    return D3DXLoadSurfaceFromMemory(destination, nullptr, destinationRect, texels, format, pitch, palette, &area,
                                     filter, key);
  }
  // Unlike loadMemory, this defaults to D3DX_DEFAULT, so a difference in size rescales instead of
  // cropping.
  HRESULT loadSurface(IDirect3DSurface8* destination, IDirect3DSurface8* source, DWORD filter = D3DX_DEFAULT,
                      D3DCOLOR key = 0, const RECT* destinationRect = nullptr, const RECT* sourceRect = nullptr) {
    return D3DXLoadSurfaceFromSurface(destination, nullptr, destinationRect, source, nullptr, sourceRect, filter, key);
  }
};

// One ARGB texel into each device format and back out to A8R8G8B8.
struct ConversionCase {
  D3DFORMAT format;
  D3DCOLOR in;
  D3DCOLOR stored;  // as the device decodes the converted texel
};

// SurfaceLoad already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would add a second Test base.
class FormatConversion : public SurfaceLoad, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(FormatConversion, ConvertsBothWays) {
  const ConversionCase& c = GetParam();
  IDirect3DSurface8* converted = surface(c.format, 1, 1);
  ASSERT_EQ(loadMemory(converted, &c.in, D3DFMT_A8R8G8B8, 4, kOneTexel), D3D_OK);
  // For A8, L8 and A8L8 the device's own decoding is not compared. These formats are checked just
  // by the trip back below.
  if (c.format != D3DFMT_A8 && c.format != D3DFMT_L8 && c.format != D3DFMT_A8L8) {
    EXPECT_EQ(texels(converted)[0], c.stored) << std::hex << texels(converted)[0];
  }
  IDirect3DSurface8* back = surface(D3DFMT_A8R8G8B8, 1, 1);
  ASSERT_EQ(loadSurface(back, converted), D3D_OK);
  EXPECT_EQ(texels(back)[0], c.stored) << std::hex << texels(back)[0];
}

// The stored colour shows truncation followed by widening. For X1R5G5B5 the green 0x80 becomes 16,
// which reads back as 16 * 8 + 16 / 4 = 132 = 0x84, and the unused bit reads as opaque.
INSTANTIATE_TEST_SUITE_P(DeviceFormats, FormatConversion,
                         ::testing::Values(ConversionCase{D3DFMT_R5G6B5, 0xFFFF00FF, 0xFFFF00FF},
                                           ConversionCase{D3DFMT_R5G6B5, 0x80123456, 0xFF103452},
                                           ConversionCase{D3DFMT_X1R5G5B5, 0x00FF8000, 0xFFFF8400},
                                           ConversionCase{D3DFMT_A1R5G5B5, 0x7FFFFFFF, 0x00FFFFFF},
                                           ConversionCase{D3DFMT_A1R5G5B5, 0x80FFFFFF, 0xFFFFFFFF},
                                           ConversionCase{D3DFMT_A4R4G4B4, 0x1F2F3F4F, 0x11223344},
                                           ConversionCase{D3DFMT_X8R8G8B8, 0x00123456, 0xFF123456},
                                           ConversionCase{D3DFMT_A8R8G8B8, 0x80123456, 0x80123456},
                                           ConversionCase{D3DFMT_A8, 0x80123456, 0x80000000},
                                           ConversionCase{D3DFMT_L8, 0xFF808080, 0xFF808080},
                                           ConversionCase{D3DFMT_A8L8, 0x40FFFFFF, 0x40FFFFFF}));

TEST_F(SurfaceLoad, StagingPixelsBecomeA4R4G4B4ByTruncation) {
  // The 16-bit text path: A8R8G8B8 staging memory, pitch width * 4, TRIANGLE at equal size.
  const std::array<D3DCOLOR, 4> staging = {0xFF112233, 0x88FFEEDD, 0x00000000, 0xFFFFFFFF};
  IDirect3DSurface8* target = surface(D3DFMT_A4R4G4B4, 2, 2);
  ASSERT_EQ(loadMemory(target, staging.data(), D3DFMT_A8R8G8B8, 8, RECT{0, 0, 2, 2}, D3DX_FILTER_TRIANGLE), D3D_OK);
  // Each texel is a little-endian word: 0xFF112233 keeps the high nibbles as 0xF123, stored as 23
  // F1, and 0x88FFEEDD becomes 0x8FED, stored as ED 8F.
  EXPECT_EQ(d3d8test::surfaceBytes(target), (std::vector<uint8_t>{0x23, 0xF1, 0xED, 0x8F, 0x00, 0x00, 0xFF, 0xFF}));
}

TEST_F(SurfaceLoad, PaletteSourcesNeedTheirPalette) {
  std::array<PALETTEENTRY, 256> palette{};
  // The flags byte 0x80 is taken as alpha, so index 7 must come out as 0x80102030. Entry 0 is all
  // zero and gives a transparent texel.
  palette[7] = PALETTEENTRY{0x10, 0x20, 0x30, 0x80};
  const uint8_t indices[2] = {7, 0};
  IDirect3DSurface8* target = surface(D3DFMT_A8R8G8B8, 2, 1);
  ASSERT_EQ(loadMemory(target, indices, D3DFMT_P8, 2, RECT{0, 0, 2, 1}, D3DX_FILTER_NONE, 0, nullptr, palette.data()),
            D3D_OK);
  EXPECT_EQ(texels(target), (std::vector<D3DCOLOR>{0x80102030, 0x00000000}));
  // The same call without a palette is refused, since the indices alone name no colour.
  EXPECT_EQ(loadMemory(target, indices, D3DFMT_P8, 2, RECT{0, 0, 2, 1}), D3DERR_INVALIDCALL);
}

TEST_F(SurfaceLoad, CompressedMemoryIsReadByTheBlocksTheRectangleCovers) {
  // Two DXT1 blocks side by side: solid red (0xF800 as both endpoints) and solid blue.
  const uint8_t blocks[16] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0, 0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};
  IDirect3DSurface8* target = surface(D3DFMT_A8R8G8B8, 2, 2);
  // For compressed memory the pitch counts a row of blocks, here two of 8 bytes. Columns 5 and 6
  // both lie in the second block, which covers 4 to 7, so the result is all blue.
  ASSERT_EQ(loadMemory(target, blocks, D3DFMT_DXT1, 16, RECT{5, 1, 7, 3}), D3D_OK);
  EXPECT_EQ(texels(target), std::vector<D3DCOLOR>(4, 0xFF0000FF));
  // Columns 3 and 4 straddle the border between the blocks, so each row takes one texel from
  // either side. A rectangle need not start on a multiple of four.
  ASSERT_EQ(loadMemory(target, blocks, D3DFMT_DXT1, 16, RECT{3, 0, 5, 2}), D3D_OK);
  EXPECT_EQ(texels(target), (std::vector<D3DCOLOR>{0xFFFF0000, 0xFF0000FF, 0xFFFF0000, 0xFF0000FF}));
}

TEST_F(SurfaceLoad, ColourKeyMatchesTheWidenedSourceTexel) {
  // 16-bit magenta 0xF81F widens to 0xFFFF00FF and so matches that key; its neighbours do not.
  IDirect3DSurface8* source = surface(D3DFMT_R5G6B5, 3, 1);
  // 0xF81E has blue 30, which widens to 30 * 8 + 30 / 4 = 247 = 0xF7. One step away from the key
  // is enough to keep the texel.
  setWords(source, {0xF81F, 0xF81E, 0x07E0});
  IDirect3DSurface8* target = surface(D3DFMT_A8R8G8B8, 3, 1);
  ASSERT_EQ(loadSurface(target, source, D3DX_DEFAULT, 0xFFFF00FF), D3D_OK);
  EXPECT_EQ(texels(target), (std::vector<D3DCOLOR>{0x00000000, 0xFFFF00F7, 0xFF00FF00}));
}

TEST_F(SurfaceLoad, ColourKeyedTexelsStayHolesInDxt1) {
  IDirect3DSurface8* source = surface(D3DFMT_A1R5G5B5, 8, 8);
  std::vector<uint16_t> words(64, 0xFC1F);  // opaque magenta
  // Every third texel is green, so each 4 x 4 block mixes kept texels with keyed ones.
  for (size_t i = 0; i < words.size(); i += 3) words[i] = 0x83E0;  // opaque green
  setWords(source, words);
  IDirect3DSurface8* compressed = surface(D3DFMT_DXT1, 8, 8);
  ASSERT_EQ(loadSurface(compressed, source, D3DX_DEFAULT, 0xFFFF00FF), D3D_OK);
  std::vector<D3DCOLOR> decoded = decodedTexels(compressed);
  // Green has to return exactly, so the black left behind by keying must not pull the block's
  // colour endpoints towards it.
  for (size_t i = 0; i < decoded.size(); ++i)
    EXPECT_EQ(decoded[i], i % 3 == 0 ? 0xFF00FF00u : 0x00000000u) << "texel " << i;
}

TEST_F(SurfaceLoad, FlatBlocksCompressExactly) {
  // Each 4x4 block one 565-exact colour (and one alpha for DXT5).
  const std::array<D3DCOLOR, 4> blockColours = {0xFFFF00FF, 0x80103452, 0x00000000, 0xFFFFFFFF};
  std::vector<D3DCOLOR> picture(64);
  // Picks a colour by block: x = 5, y = 2 gives (2 / 4) * 2 + 5 / 4 = 1, the second entry.
  for (UINT y = 0; y < 8; ++y)
    for (UINT x = 0; x < 8; ++x) picture[y * 8 + x] = blockColours[(y / 4) * 2 + x / 4];
  IDirect3DSurface8* source = surface(D3DFMT_A8R8G8B8, 8, 8);
  setTexels(source, picture);

  IDirect3DSurface8* dxt5 = surface(D3DFMT_DXT5, 8, 8);
  ASSERT_EQ(loadSurface(dxt5, source), D3D_OK);
  EXPECT_EQ(decodedTexels(dxt5), picture);

  IDirect3DSurface8* dxt1 = surface(D3DFMT_DXT1, 8, 8);
  ASSERT_EQ(loadSurface(dxt1, source), D3D_OK);
  std::vector<D3DCOLOR> decoded = decodedTexels(dxt1);
  for (size_t i = 0; i < picture.size(); ++i) {
    // DXT1 has one bit of alpha. 0x80103452 has alpha 128 and becomes opaque, while the block with
    // alpha 0 turns into transparent black.
    D3DCOLOR expected = (picture[i] >> 24) < 128 ? 0 : picture[i] | 0xFF000000;
    EXPECT_EQ(decoded[i], expected) << "texel " << i;
  }
}

TEST_F(SurfaceLoad, Dxt5KeepsAlphaDetail) {
  std::vector<D3DCOLOR> picture(16);
  // Alpha climbs from 0 to 255 in steps of 17 over constant white, more values than the eight
  // levels a DXT5 block can hold, so the comparison below allows a margin of 20.
  for (UINT i = 0; i < 16; ++i) picture[i] = (D3DCOLOR(i * 17) << 24) | 0xFFFFFF;
  IDirect3DSurface8* source = surface(D3DFMT_A8R8G8B8, 4, 4);
  setTexels(source, picture);
  IDirect3DSurface8* dxt5 = surface(D3DFMT_DXT5, 4, 4);
  ASSERT_EQ(loadSurface(dxt5, source), D3D_OK);
  std::vector<D3DCOLOR> decoded = decodedTexels(dxt5);
  for (UINT i = 0; i < 16; ++i) EXPECT_NEAR(double(decoded[i] >> 24), i * 17.0, 20.0) << i;
}

TEST_F(SurfaceLoad, EqualFormatsAndSizesCopyBytesExactly) {
  IDirect3DSurface8* source = surface(D3DFMT_DXT1, 8, 4);
  std::vector<D3DCOLOR> picture(32);
  // Each texel gets a different colour, so compression loses detail. Comparing raw bytes
  // afterwards is stricter than comparing decoded colours, which different blocks could share.
  for (UINT i = 0; i < 32; ++i) picture[i] = 0xFF000000 | (i * 0x070B0D);
  IDirect3DSurface8* plain = surface(D3DFMT_A8R8G8B8, 8, 4);
  setTexels(plain, picture);
  ASSERT_EQ(loadSurface(source, plain), D3D_OK);
  IDirect3DSurface8* copy = surface(D3DFMT_DXT1, 8, 4);
  ASSERT_EQ(loadSurface(copy, source), D3D_OK);
  EXPECT_EQ(d3d8test::surfaceBytes(copy), d3d8test::surfaceBytes(source));
}

TEST_F(SurfaceLoad, ReductionAveragesTheCoveredTexels) {
  IDirect3DSurface8* source = surface(D3DFMT_R5G6B5, 2, 2);
  setWords(source, {0xF800, 0x07E0, 0x001F, 0xFFFF});  // red, green, blue, white
  IDirect3DSurface8* one = surface(D3DFMT_A8R8G8B8, 1, 1);
  ASSERT_EQ(loadSurface(one, source), D3D_OK);
  EXPECT_EQ(texels(one)[0], 0xFF808080u);  // (255 + 255 + 2) / 4 per channel

  // A 256 x 256 texture level reduced to 1 x 1 in its own format: a blue and green checker
  // averages to half of each.
  IDirect3DTexture8* big = texture(256, 256, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  std::vector<D3DCOLOR> checker(256 * 256);
  // Adding the row number i / 256 shifts every second row by one. Without it the even width would
  // give vertical stripes instead of a checker.
  for (size_t i = 0; i < checker.size(); ++i) checker[i] = ((i + i / 256) % 2) ? 0xFF0000FF : 0xFF00FF00;
  setTexels(level(big, 0), checker);
  IDirect3DSurface8* tiny = surface(D3DFMT_A8R8G8B8, 1, 1);
  ASSERT_EQ(loadSurface(tiny, level(big, 0)), D3D_OK);
  // Half the texels have 255 in a channel, so the mean is 127.5 and rounds up to 0x80.
  EXPECT_EQ(texels(tiny)[0], 0xFF008080u);
}

TEST_F(SurfaceLoad, EnlargementFollowsTheFilter) {
  IDirect3DSurface8* source = surface(D3DFMT_A8R8G8B8, 2, 1);
  setTexels(source, {0xFF000000, 0xFF0000FF});
  IDirect3DSurface8* point = surface(D3DFMT_A8R8G8B8, 4, 1);
  ASSERT_EQ(loadSurface(point, source, D3DX_FILTER_POINT), D3D_OK);
  EXPECT_EQ(texels(point), (std::vector<D3DCOLOR>{0xFF000000, 0xFF000000, 0xFF0000FF, 0xFF0000FF}));
  IDirect3DSurface8* smooth = surface(D3DFMT_A8R8G8B8, 4, 1);
  ASSERT_EQ(loadSurface(smooth, source, D3DX_FILTER_LINEAR | D3DX_FILTER_MIRROR), D3D_OK);
  // The inner texels lie a quarter of the way from the nearer source texel: 255 / 4 rounds to 64 =
  // 0x40 and 255 * 3 / 4 to 191 = 0xBF. Mirroring keeps the ends pure.
  EXPECT_EQ(texels(smooth), (std::vector<D3DCOLOR>{0xFF000000, 0xFF000040, 0xFF0000BF, 0xFF0000FF}));
}

TEST_F(SurfaceLoad, RectanglesSelectWhereTexelsGoAndNothingElseChanges) {
  IDirect3DSurface8* source = surface(D3DFMT_A8R8G8B8, 4, 4);
  std::vector<D3DCOLOR> picture(16);
  for (UINT i = 0; i < 16; ++i) picture[i] = 0xFF000000 | i;
  setTexels(source, picture);
  IDirect3DSurface8* target = surface(D3DFMT_A8R8G8B8, 4, 4);
  // A value that occurs nowhere in the source shows which target texels were written.
  setTexels(target, std::vector<D3DCOLOR>(16, 0x12345678));
  const RECT from{1, 1, 3, 3}, to{2, 0, 4, 2};
  ASSERT_EQ(loadSurface(target, source, D3DX_FILTER_NONE, 0, &to, &from), D3D_OK);
  std::vector<D3DCOLOR> result = texels(target);
  for (UINT y = 0; y < 4; ++y)
    for (UINT x = 0; x < 4; ++x) {
      bool inside = x >= 2 && y < 2;
      // Undoes the move from (1, 1) to (2, 0): target (2, 0) comes from source (1, 1), which is
      // picture[1 * 4 + 1] = picture[5].
      D3DCOLOR expected = inside ? picture[(y + 1) * 4 + (x - 1)] : 0x12345678;
      EXPECT_EQ(result[y * 4 + x], expected) << x << "," << y;
    }
}

TEST_F(SurfaceLoad, NoFilterLeavesUncoveredTexelsTransparentBlack) {
  IDirect3DSurface8* source = surface(D3DFMT_A8R8G8B8, 1, 1);
  setTexels(source, {0xFFFFFFFF});
  IDirect3DSurface8* target = surface(D3DFMT_A8R8G8B8, 2, 1);
  // The old value has to vanish from the second texel too. D3DX_FILTER_NONE clears the part of the
  // destination rectangle that the source does not reach; texels outside the rectangle are a
  // different matter and stay.
  setTexels(target, {0x12345678, 0x12345678});
  ASSERT_EQ(loadSurface(target, source, D3DX_FILTER_NONE), D3D_OK);
  EXPECT_EQ(texels(target), (std::vector<D3DCOLOR>{0xFFFFFFFF, 0x00000000}));
}

TEST_F(SurfaceLoad, ASurfaceLoadsFromItself) {
  IDirect3DSurface8* s = surface(D3DFMT_A8R8G8B8, 2, 1);
  setTexels(s, {0xFF0000FF, 0xFF00FF00});
  const RECT left{0, 0, 1, 1}, right{1, 0, 2, 1};
  // One surface is read and written in a single call. The rectangles do not overlap, so the left
  // texel must survive while the right one takes its colour.
  ASSERT_EQ(loadSurface(s, s, D3DX_FILTER_NONE, 0, &right, &left), D3D_OK);
  EXPECT_EQ(texels(s), (std::vector<D3DCOLOR>{0xFF0000FF, 0xFF0000FF}));
}

TEST_F(SurfaceLoad, PaddedPitchesAreHonoured) {
  // Set before the surfaces are created. With padding, the 6 bytes of three R5G6B5 texels no
  // longer equal the pitch, so code that steps by width would take the second row from the wrong
  // place.
  d3d8test::setPitchPadding(12);
  IDirect3DSurface8* source = surface(D3DFMT_R5G6B5, 3, 2);
  setWords(source, {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0xF81F});
  IDirect3DSurface8* target = surface(D3DFMT_X8R8G8B8, 3, 2);
  ASSERT_EQ(loadSurface(target, source), D3D_OK);
  EXPECT_EQ(texels(target),
            (std::vector<D3DCOLOR>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFFFF00FF}));
}

TEST_F(SurfaceLoad, MalformedRequestsAreRefusedAndChangeNothing) {
  IDirect3DSurface8* source = surface(D3DFMT_A8R8G8B8, 4, 4);
  IDirect3DSurface8* target = surface(D3DFMT_A8R8G8B8, 4, 4);
  setTexels(target, std::vector<D3DCOLOR>(16, 0x12345678));
  const D3DCOLOR memory[16] = {};
  // Against a 4 x 4 surface these are, in order, a right edge of 5, a left edge of -1, a width of
  // zero and a right edge left of the left one.
  const RECT outside{2, 2, 5, 4}, negative{-1, 0, 2, 2}, empty{1, 1, 1, 3}, inverted{3, 0, 1, 2};
  const RECT whole{0, 0, 4, 4};

  EXPECT_EQ(loadSurface(nullptr, source), D3DERR_INVALIDCALL);
  EXPECT_EQ(loadSurface(target, nullptr), D3DERR_INVALIDCALL);
  // Each bad rectangle is tried on the destination and then on the source, with the other side
  // null and so covering the whole surface.
  for (const RECT* r : {&outside, &negative, &empty, &inverted}) {
    EXPECT_EQ(loadSurface(target, source, D3DX_DEFAULT, 0, r, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(loadSurface(target, source, D3DX_DEFAULT, 0, nullptr, r), D3DERR_INVALIDCALL);
  }
  // Zero names no filter and 9 lies beyond the last one.
  EXPECT_EQ(loadSurface(target, source, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(loadSurface(target, source, 9), D3DERR_INVALIDCALL);

  // A null source rectangle means the whole surface for a surface load, but memory has no extent
  // to fall back on, so here it is refused.
  EXPECT_EQ(D3DXLoadSurfaceFromMemory(target, nullptr, nullptr, memory, D3DFMT_A8R8G8B8, 16, nullptr, nullptr,
                                      D3DX_DEFAULT, 0),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(loadMemory(target, nullptr, D3DFMT_A8R8G8B8, 16, whole), D3DERR_INVALIDCALL);
  // Four texels of four bytes need a pitch of at least 16, so 15 is one byte short.
  EXPECT_EQ(loadMemory(target, memory, D3DFMT_A8R8G8B8, 15, whole), D3DERR_INVALIDCALL);
  EXPECT_EQ(loadMemory(target, memory, D3DFMT_V8U8, 16, whole), D3DERR_INVALIDCALL);
  EXPECT_EQ(loadMemory(target, memory, D3DFMT_A8R8G8B8, 16, negative), D3DERR_INVALIDCALL);

  // Looked at once, after all the calls, so a refusal that had written anything first would show
  // up here.
  EXPECT_EQ(texels(target), std::vector<D3DCOLOR>(16, 0x12345678));
}

TEST_F(SurfaceLoad, UnlockableDestinationsFailAndLockFailuresPassThrough) {
  // A default-pool texture created with usage 0 cannot be locked, so the load has no way to write
  // to it and reports an invalid call.
  IDirect3DTexture8* renderable = texture(4, 4, 1, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  IDirect3DSurface8* source = surface(D3DFMT_A8R8G8B8, 4, 4);
  EXPECT_EQ(loadSurface(level(renderable, 0), source), D3DERR_INVALIDCALL);

  IDirect3DSurface8* target = surface(D3DFMT_A8R8G8B8, 4, 4);
  // Makes LockRect report a lost device. The load has to return that very code rather than its
  // usual D3DERR_INVALIDCALL, so that a caller can tell a lost device from a bad argument.
  d3d8test::Failure failure;
  failure.method = "LockRect";
  failure.result = D3DERR_DEVICELOST;
  d3d8test::injectFailure(failure);
  EXPECT_EQ(loadSurface(target, source), D3DERR_DEVICELOST);
  // Whichever lock failed, nothing stays locked.
  D3DLOCKED_RECT locked{};
  // A surface that is still locked would refuse a second lock, so success on both shows that the
  // failed load gave back whatever it had taken.
  EXPECT_EQ(source->LockRect(&locked, nullptr, 0), D3D_OK);
  source->UnlockRect();
  EXPECT_EQ(target->LockRect(&locked, nullptr, 0), D3D_OK);
  target->UnlockRect();
}

}  // namespace
