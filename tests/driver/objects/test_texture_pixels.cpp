// Texel access of a made texture: whole and region locks, raw and colour
// reads and writes, fills, triangle fills, the texel codecs, and the mip-map
// chain with its transparent border, judged by the texels that reach the
// Direct3D texture.
#include <climits>

#include "test_draw2d_fixture.h"

namespace {

class TexturePixelTest : public Draw2dTest {
 protected:
  // A made (selected) A8R8G8B8 texture of edge x edge texels of one colour.
  kwCD3D8Texture* madeTexture(int edge, uint32_t argb = 0xFF808080u, bool mipmappable = false) {
    kwCTexture* texture = makeTexture(
        edge, edge, [argb](int, int) { return argb; }, mipmappable);
    kwCD3D8Texture* made = deviceTexture(texture);
    made->select();
    EXPECT_NE(made->getD3DTexture(), nullptr);
    EXPECT_EQ(made->getPixelFormat(), kwPixelFormatA8R8G8B8);
    return made;
  }

  // Level `level` of the texture in use, as the device holds it.
  static d3d8test::Image level(kwCD3D8Texture* texture, UINT level = 0) {
    IDirect3DSurface8* surface = nullptr;
    texture->d3dTextures[0]->GetSurfaceLevel(level, &surface);
    d3d8test::Image image = d3d8test::readSurface(surface);
    surface->Release();
    return image;
  }
};

TEST_F(TexturePixelTest, AWholeLockEditsTheTextureInUse) {
  kwCD3D8Texture* texture = madeTexture(64);
  // x 0 and width 0 lock the whole texture; y and height are not looked at.
  uint8_t* bits = static_cast<uint8_t*>(texture->lock(0, 5, 0, 7));
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(texture->d3dTextures[1], nullptr);  // no staging texture
  EXPECT_EQ(texture->lockedRegion.getMin().x, 0.0f);
  EXPECT_EQ(texture->lockedRegion.getMax().y, 64.0f);
  EXPECT_EQ(texture->lock(3, 3, 3, 3), bits);  // locked already: the same memory
  EXPECT_EQ(texture->getPixel(0, 0), 0xFF808080u);

  texture->setPixel(1, 2, 0xFF112233u);
  texture->setColour(63, 63, kwCColour(1, 2, 3, 4));
  texture->setColour(64, 0, kwCColour(9, 9, 9, 9));  // outside: nothing
  EXPECT_EQ(texture->getColour(1, 2), kwCColour(0x11, 0x22, 0x33, 0xFF));
  texture->unlock();
  EXPECT_EQ(texture->lockedBits, nullptr);

  const d3d8test::Image texels = level(texture);
  EXPECT_EQ(texels.at(1, 2), 0xFF112233u);
  EXPECT_EQ(texels.at(63, 63), 0x04010203u);
  EXPECT_EQ(texels.at(0, 1), 0xFF808080u);
  EXPECT_TRUE(violations().empty());
}

TEST_F(TexturePixelTest, ARegionLockWorksOnAStagingCopyOfTheTexture) {
  kwCD3D8Texture* texture = madeTexture(64);
  ASSERT_NE(texture->lock(8, 8, 4, 4), nullptr);
  ASSERT_NE(texture->d3dTextures[1], nullptr);
  // Relative addressing starts at the locked texel (8, 8), which holds the
  // texture's texel.
  EXPECT_EQ(texture->getPixel(0, 0), 0xFF808080u);
  texture->setColour(9, 9, kwCColour(10, 20, 30, 255));
  EXPECT_EQ(texture->getPixel(1, 1), 0xFF0A141Eu);
  // Outside the 4 x 4 locked texels nothing is read or written.
  texture->setPixel(4, 0, 0xFFFFFFFFu);
  EXPECT_EQ(texture->getPixel(4, 0), 0u);
  EXPECT_EQ(texture->getColour(-1, 0), kwCColour::fromValue(0));
  texture->setColour(12, 12, kwCColour(1, 1, 1, 255));
  texture->setColour(7, 8, kwCColour(1, 1, 1, 255));
  texture->unlock();

  d3d8test::Image texels = level(texture);
  EXPECT_EQ(texels.at(9, 9), 0xFF0A141Eu);
  EXPECT_EQ(texels.at(8, 8), 0xFF808080u);  // not written: unchanged
  EXPECT_EQ(texels.at(12, 12), 0xFF808080u);
  EXPECT_EQ(texels.at(7, 8), 0xFF808080u);

  // Once the staging texture exists, a whole lock goes through it too.
  ASSERT_NE(texture->lock(0, 0, 0, 0), nullptr);
  texture->fill(kwCColour(255, 0, 0, 255));
  texture->unlock();
  texels = level(texture);
  EXPECT_EQ(texels.at(0, 0), kRed);
  EXPECT_EQ(texels.at(63, 63), kRed);
  EXPECT_TRUE(violations().empty());
}

TEST_F(TexturePixelTest, FillCoversExactlyTheLockedRegion) {
  kwCD3D8Texture* texture = madeTexture(64);
  ASSERT_NE(texture->lock(8, 8, 4, 4), nullptr);
  texture->fill(kwCColour(0, 0, 255, 255));
  texture->unlock();
  const d3d8test::Image texels = level(texture);
  int blue = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) blue += texels.at(x, y) == kBlue ? 1 : 0;
  EXPECT_EQ(blue, 16);
  EXPECT_EQ(texels.at(11, 11), kBlue);
  EXPECT_EQ(texels.at(12, 11), 0xFF808080u);
}

TEST_F(TexturePixelTest, RegionsAreClippedToTheTexture) {
  kwCD3D8Texture* texture = madeTexture(16);
  // "0 means the whole edge" from a corner inside: clipped at the edge.
  ASSERT_NE(texture->lock(12, 12, 0, 0), nullptr);
  EXPECT_EQ(texture->lockedRegion.getMax().x, 16.0f);
  texture->fill(kwCColour(255, 0, 0, 255));
  texture->unlock();
  EXPECT_EQ(level(texture).at(15, 15), kRed);
  EXPECT_EQ(texture->lock(20, 20, 4, 4), nullptr);  // wholly outside: nothing
  EXPECT_EQ(texture->lockedBits, nullptr);
  EXPECT_TRUE(violations().empty());
}

TEST_F(TexturePixelTest, UnlockedTexturesAreNeitherReadNorWritten) {
  kwCD3D8Texture* texture = madeTexture(8);
  texture->setPixel(0, 0, 0xFFFFFFFFu);
  texture->fill(kwCColour(255, 0, 0, 255));
  texture->fillTriangle(0, 0, 7, 0, 0, 7, kwCColour(255, 0, 0, 255));
  EXPECT_EQ(texture->getPixel(0, 0), 0u);
  EXPECT_EQ(level(texture).at(0, 0), 0xFF808080u);
}

TEST_F(TexturePixelTest, TriangleFillsSpanEachRowBetweenItsEdges) {
  kwCD3D8Texture* texture = madeTexture(8, 0);
  ASSERT_NE(texture->lock(0, 0, 0, 0), nullptr);
  const uint32_t white = 0xFFFFFFFFu;
  texture->fillTriangle(0, 0, 3, 0, 0, 3, kwCColour::fromValue(white));
  const int expectedRight[4] = {3, 2, 1, 0};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = y < 4 && x <= expectedRight[y];
      EXPECT_EQ(texture->getPixel(x, y), inside ? white : 0u) << x << "," << y;
    }

  // Entirely above row 0: nothing. Beyond the right edge: up to the last
  // column.
  texture->fill(kwCColour::fromValue(0));
  texture->fillTriangle(0, -9, 5, -2, 3, -5, kwCColour::fromValue(white));
  texture->fillTriangle(5, 6, 40, 6, 5, 7, kwCColour::fromValue(white));
  int lit = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) lit += texture->getPixel(x, y) == white ? 1 : 0;
  EXPECT_EQ(texture->getPixel(7, 6), white);
  EXPECT_EQ(texture->getPixel(5, 7), white);
  EXPECT_EQ(lit, 3 + 1);  // row 6 from x 5 to 7, row 7 at x 5
  texture->unlock();
}

// Edges from one end of the 32-bit range to the other: the texels between
// them follow the exact edge.
TEST_F(TexturePixelTest, TrianglesReachingTheIntegerLimitsFollowTheirEdges) {
  kwCD3D8Texture* texture = madeTexture(16, 0);
  ASSERT_NE(texture->lock(0, 0, 0, 0), nullptr);
  const uint32_t white = 0xFFFFFFFFu;
  texture->fillTriangle(INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MAX, kwCColour::fromValue(white));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(texture->getPixel(x, y), x <= y ? white : 0u) << x << "," << y;
  texture->fill(kwCColour::fromValue(0));
  // Leaning the other way: x = 15 - y.
  texture->fillTriangle(INT_MAX, INT_MIN + 16, INT_MIN + 16, INT_MAX, INT_MAX, INT_MAX, kwCColour::fromValue(white));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(texture->getPixel(x, y), x >= 15 - y ? white : 0u) << x << "," << y;
  texture->unlock();
}

TEST_F(TexturePixelTest, ARegionTriangleStaysInsideTheRegion) {
  kwCD3D8Texture* texture = madeTexture(16, 0);
  ASSERT_NE(texture->lock(4, 4, 4, 4), nullptr);
  texture->fillTriangle(-20, -20, 40, -20, -20, 40, kwCColour::fromValue(0xFFFFFFFFu));
  texture->unlock();
  const d3d8test::Image texels = level(texture);
  EXPECT_EQ(texels.at(4, 4), 0xFFFFFFFFu);
  EXPECT_EQ(texels.at(7, 7), 0xFFFFFFFFu);
  EXPECT_EQ(texels.at(8, 4), 0u);
  EXPECT_EQ(texels.at(4, 8), 0u);
  EXPECT_TRUE(violations().empty());
}

TEST_F(TexturePixelTest, TexelCodecsFollowEachFormat) {
  kwCD3D8Texture* texture = madeTexture(8);
  ASSERT_NE(texture->lock(0, 0, 0, 0), nullptr);
  struct Case {
    int32_t format;
    uint16_t bytes;
    uint32_t texel;  // decoded by getColour
    uint32_t decoded;
    uint32_t colour;  // encoded by setColour
    uint32_t encoded;
  };
  const Case cases[] = {
      {kwPixelFormatA1R5G5B5, 2, 0x8000, 0xFF000000u, 0xFFFFFFFFu, 0xFFFF},
      {kwPixelFormatA1R5G5B5, 2, 0x7FFF, 0x00FFFFFFu, 0x7FFF00FFu, 0x7C1F},
      {kwPixelFormatX1R5G5B5, 2, 0x0421, 0xFF080808u, 0xFFFFFFFFu, 0xFFFF},
      {kwPixelFormatR5G6B5, 2, 0x0821, 0xFF080408u, 0xFFFFFFFFu, 0xFFFF},
      {kwPixelFormatA4R4G4B4, 2, 0x1234, 0x11223344u, 0x80FF8040u, 0x8F84},
      {kwPixelFormatX8R8G8B8, 4, 0x00123456u, 0xFF123456u, 0x10203040u, 0xFF203040u},
      {kwPixelFormatA8R8G8B8, 4, 0x00123456u, 0x00123456u, 0x10203040u, 0x10203040u},
      {kwPixelFormatPalette8, 1, 0x12, 0x00000000u, 0xFFFFFFFFu, 0},
  };
  // The codecs of other formats are reached by relabelling the locked
  // 32-bit texels; every access stays inside the lock.
  const int32_t format = texture->pixelFormat;
  const uint16_t bytes = texture->texelBytes;
  for (const Case& c : cases) {
    texture->pixelFormat = c.format;
    texture->texelBytes = c.bytes;
    texture->setPixel(0, 0, c.texel);
    EXPECT_EQ(texture->getColour(0, 0).getValue(), c.decoded) << "format " << c.format;
    texture->setColour(0, 0, kwCColour::fromValue(c.colour));
    EXPECT_EQ(texture->getPixel(0, 0), c.encoded) << "format " << c.format;
  }
  texture->pixelFormat = format;
  texture->texelBytes = bytes;
  texture->unlock();
}

TEST_F(TexturePixelTest, MipMapsAreRebuiltWithATransparentBorder) {
  kwCD3D8Texture* texture = madeTexture(8, 0xFF00FF00u, true);
  ASSERT_EQ(texture->d3dTextures[0]->GetLevelCount(), 4u);
  texture->generateMipMaps(true, true);
  EXPECT_TRUE(texture->borderDone);
  const int expectedRing[4] = {28, 12, 4, 1};
  for (UINT l = 0; l < 4; ++l) {
    const d3d8test::Image texels = level(texture, l);
    int clear = 0;
    for (int y = 0; y < texels.height; ++y)
      for (int x = 0; x < texels.width; ++x) {
        const bool ring = x == 0 || y == 0 || x == texels.width - 1 || y == texels.height - 1;
        const uint32_t alpha = texels.at(x, y) >> 24;
        if (ring)
          clear += alpha == 0 ? 1 : 0;
        else
          EXPECT_EQ(alpha, 0xFFu) << "level " << l << " at " << x << "," << y;
      }
    EXPECT_EQ(clear, expectedRing[l]) << "level " << l;
  }
}

TEST_F(TexturePixelTest, MipMapsWaitForMipMapping) {
  kwCD3D8Texture* texture = madeTexture(8, 0xFF00FF00u, true);
  texture->mipMapsDone = false;
  deviceGlobals.mipMapping = false;
  d3d8test::clearCalls();
  texture->generateMipMaps(true, true);
  deviceGlobals.mipMapping = true;
  EXPECT_FALSE(texture->mipMapsDone);
  EXPECT_FALSE(texture->borderDone);
  EXPECT_EQ(d3d8test::calls().size(), 0u);
}

}  // namespace
