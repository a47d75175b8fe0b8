// D3DXCreateTexture and D3DXFilterTexture on the stand-in's device.
#include "device_fixture.h"

namespace {

class TextureFunctions : public DeviceTest {
 protected:
  // The description starts zeroed, so if the call fails without filling it, callers compare
  // against zeros and not against indeterminate values.
  D3DSURFACE_DESC topDesc(IDirect3DTexture8* t) {
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(t->GetLevelDesc(0, &desc), D3D_OK);
    return desc;
  }
  // A created texture is added to owned_. A failed call is recorded with EXPECT, which does not
  // stop the test, so callers check the result for null before using it.
  IDirect3DTexture8* createWithD3DX(UINT w, UINT h, UINT levels, D3DFORMAT format, D3DPOOL pool) {
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(D3DXCreateTexture(device_, w, h, levels, 0, format, pool, &t), D3D_OK);
    if (t) owned_.push_back(t);
    return t;
  }
};

// Arguments for D3DXCreateTexture, followed by the size and level count the texture must report.
// Format and pool serve as both input and expectation, since no case here has them replaced.
struct CreationCase {
  UINT width, height, levels;
  D3DFORMAT format;
  D3DPOOL pool;
  UINT expectedWidth, expectedHeight, expectedLevels;
};

class TextureCreation : public TextureFunctions, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(TextureCreation, CorrectsTheParametersAsDocumented) {
  const CreationCase& c = GetParam();
  IDirect3DTexture8* t = createWithD3DX(c.width, c.height, c.levels, c.format, c.pool);
  ASSERT_NE(t, nullptr);
  D3DSURFACE_DESC desc = topDesc(t);
  EXPECT_EQ(desc.Width, c.expectedWidth);
  EXPECT_EQ(desc.Height, c.expectedHeight);
  EXPECT_EQ(desc.Format, c.format);
  EXPECT_EQ(desc.Pool, c.pool);
  EXPECT_EQ(t->GetLevelCount(), c.expectedLevels);
}

// Level counts follow from halving down to 1x1: 256 gives 9 levels (256, 128, ... 1), and 64x16
// gives 7 because the longer side decides. A lone default width takes the given height, 32, and
// zero sizes become 1. Both 0 and D3DX_DEFAULT as level count ask for the whole chain.
INSTANTIATE_TEST_SUITE_P(
    Sizes, TextureCreation,
    ::testing::Values(CreationCase{D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 256, 256,
                                   9},
                      CreationCase{D3DX_DEFAULT, 32, 1, D3DFMT_R5G6B5, D3DPOOL_MANAGED, 32, 32, 1},
                      CreationCase{0, 0, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, 1, 1, 1},
                      CreationCase{64, 16, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, 64, 16, 7},
                      // The staging copies of compressed textures: every level count, system memory.
                      CreationCase{64, 64, 7, D3DFMT_DXT1, D3DPOOL_SYSTEMMEM, 64, 64, 7},
                      CreationCase{16, 16, 1, D3DFMT_DXT5, D3DPOOL_SYSTEMMEM, 16, 16, 1},
                      // Compressed sizes grow to whole blocks.
                      CreationCase{2, 2, 1, D3DFMT_DXT1, D3DPOOL_SYSTEMMEM, 4, 4, 1}));

TEST_F(TextureFunctions, ReplacesAFormatTheDeviceRefuses) {
  // The device must refuse the format before the texture is requested; the request then succeeds
  // with a 32-bit format that still has alpha.
  d3d8test::setTextureFormatSupported(D3DFMT_A4R4G4B4, false);
  IDirect3DTexture8* t = createWithD3DX(8, 8, 1, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(topDesc(t).Format, D3DFMT_A8R8G8B8);
}

TEST_F(TextureFunctions, CreationRefusesMissingPointers) {
  IDirect3DTexture8* t = nullptr;
  EXPECT_EQ(D3DXCreateTexture(nullptr, 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateTexture(device_, 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(TextureFunctions, FilteringBuildsEachLevelByARoundedBox) {
  IDirect3DTexture8* t = texture(4, 4, 3, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  // Blue counts 0..15; green is a checker, so each 2x2 sums to 2 and rounds up to 1.
  std::vector<D3DCOLOR> top(16);
  for (UINT y = 0; y < 4; ++y)
    for (UINT x = 0; x < 4; ++x) top[y * 4 + x] = 0xFF000000 | (((x + y) % 2) << 8) | (y * 4 + x);
  setTexels(level(t, 0), top);
  ASSERT_EQ(D3DXFilterTexture(t, nullptr, 0, D3DX_DEFAULT), D3D_OK);
  // The first blue value averages 0, 1, 4 and 5: 10 / 4 = 2.5, rounded up to 3. The others are 18
  // / 4, 42 / 4 and 50 / 4, giving 5, 11 and 13. The last level averages those four: 32 / 4 = 8.
  EXPECT_EQ(texels(level(t, 1)), (std::vector<D3DCOLOR>{0xFF000103, 0xFF000105, 0xFF00010B, 0xFF00010D}));
  EXPECT_EQ(texels(level(t, 2)), (std::vector<D3DCOLOR>{0xFF000108}));
  EXPECT_EQ(texels(level(t, 0)), top);
}

TEST_F(TextureFunctions, SixteenBitLevelsArePackedByTruncation) {
  IDirect3DTexture8* t = texture(2, 2, 2, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM);
  setWords(level(t, 0), {0xF800, 0x07E0, 0x001F, 0xFFFF});
  ASSERT_EQ(D3DXFilterTexture(t, nullptr, 0, D3DX_DEFAULT), D3D_OK);
  // Each channel is full in two of the four texels, so it averages 510 / 4 = 127.5, rounded to
  // 128. Packing keeps the top bits: 128 >> 3 = 16 for red and blue, 128 >> 2 = 32 for green,
  // which makes 0x8410, stored low byte first.
  EXPECT_EQ(d3d8test::surfaceBytes(level(t, 1)), (std::vector<uint8_t>{0x10, 0x84}));  // 128s
}

TEST_F(TextureFunctions, CompressedLevelsAreDecodedFilteredAndEncoded) {
  IDirect3DTexture8* t = texture(8, 8, 4, D3DFMT_DXT1, D3DPOOL_MANAGED);
  IDirect3DSurface8* plain = surface(D3DFMT_A8R8G8B8, 8, 8);
  std::vector<D3DCOLOR> top(64);
  // The left four columns are black and the right four white, so the edge falls between blocks and
  // the top level compresses without loss.
  for (UINT i = 0; i < 64; ++i) top[i] = (i % 8) < 4 ? 0xFF000000 : 0xFFFFFFFF;
  setTexels(plain, top);
  ASSERT_EQ(D3DXLoadSurfaceFromSurface(level(t, 0), nullptr, nullptr, plain, nullptr, nullptr, D3DX_FILTER_NONE, 0),
            D3D_OK);
  ASSERT_EQ(D3DXFilterTexture(t, nullptr, 0, D3DX_DEFAULT), D3D_OK);

  std::vector<D3DCOLOR> half = decodedTexels(level(t, 1));
  // In the 4x4 level the edge sits in the middle of its single block, which can still hold black
  // and white exactly.
  for (UINT i = 0; i < 16; ++i) EXPECT_EQ(half[i], (i % 4) < 2 ? 0xFF000000u : 0xFFFFFFFFu) << i;
  D3DCOLOR last = decodedTexels(level(t, 3))[0];
  // The 1x1 level is mid grey, which 5:6:5 endpoints cannot hold exactly: a 5-bit 16 expands to
  // 132. Hence the tolerance of 6.
  for (int shift : {0, 8, 16}) EXPECT_NEAR(double((last >> shift) & 0xFF), 128.0, 6.0) << shift;
}

TEST_F(TextureFunctions, FilteringStartsAtTheSourceLevel) {
  IDirect3DTexture8* t = texture(4, 4, 3, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  setTexels(level(t, 0), std::vector<D3DCOLOR>(16, 0xFF0000FF));
  // Level 1 gets a colour that cannot come from level 0. Green in level 2 therefore proves that
  // filtering read level 1, and level 1 itself must stay as it was.
  setTexels(level(t, 1), std::vector<D3DCOLOR>(4, 0xFF00FF00));
  ASSERT_EQ(D3DXFilterTexture(t, nullptr, 1, D3DX_FILTER_BOX), D3D_OK);
  EXPECT_EQ(texels(level(t, 1)), std::vector<D3DCOLOR>(4, 0xFF00FF00));
  EXPECT_EQ(texels(level(t, 2)), std::vector<D3DCOLOR>(1, 0xFF00FF00));
}

TEST_F(TextureFunctions, FilteringEdgeCases) {
  // With a single level there is nothing to build, which counts as success and leaves the texels
  // alone.
  IDirect3DTexture8* single = texture(4, 4, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  setTexels(level(single, 0), std::vector<D3DCOLOR>(16, 0x80112233));
  EXPECT_EQ(D3DXFilterTexture(single, nullptr, 0, D3DX_DEFAULT), D3D_OK);
  EXPECT_EQ(texels(level(single, 0)), std::vector<D3DCOLOR>(16, 0x80112233));

  IDirect3DTexture8* unlockable = texture(4, 4, 3, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  // Only failure is required here, not a particular code.
  EXPECT_NE(D3DXFilterTexture(unlockable, nullptr, 0, D3DX_DEFAULT), D3D_OK);

  IDirect3DTexture8* chain = texture(4, 4, 3, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  // Three levels are numbered 0 to 2, so 3 is out of range. The next call shows that 0 is not a
  // filter, unlike D3DX_DEFAULT.
  EXPECT_EQ(D3DXFilterTexture(chain, nullptr, 3, D3DX_DEFAULT), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXFilterTexture(chain, nullptr, 0, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXFilterTexture(nullptr, nullptr, 0, D3DX_DEFAULT), D3DERR_INVALIDCALL);
}

}  // namespace
