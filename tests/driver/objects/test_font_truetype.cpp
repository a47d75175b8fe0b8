// The TrueType font: the glyph cache's geometry, glyphs queued in one frame
// and drawn from the next on, the reuse of cells, 16-bit back buffers and the
// measures.
#include <cstdint>
#include <string>
#include <vector>

#include "kwD3D8TrueTypeFont.h"
#include "kwEngineStatics.h"
#include "test_display_fixture.h"

namespace {

constexpr uint32_t kBackground = 0xFF000000u;

class TrueTypeFontTest : public DriverDeviceTest {
 protected:
  void SetUp() override {
    DriverDeviceTest::SetUp();
    kwCScene::useTrueType = true;
  }
  void TearDown() override {
    kwCScene::useTrueType = false;
    DriverDeviceTest::TearDown();
  }

  void configureAdapters() override {
    if (maxTextureEdge == 0 && !sixteenBit) return;
    d3d8test::AdapterConfig adapter = d3d8test::defaultAdapter();
    if (maxTextureEdge) adapter.caps.MaxTextureWidth = adapter.caps.MaxTextureHeight = maxTextureEdge;
    if (sixteenBit) adapter.desktopMode.Format = D3DFMT_R5G6B5;
    d3d8test::setAdapters({adapter});
  }

  kwCD3D8TrueTypeFont* makeFontUnchecked() {
    auto* font = static_cast<kwCD3D8TrueTypeFont*>(context->createFont(kwCName("truetype")));
    EXPECT_NE(font, nullptr);
    return font;
  }

  kwCD3D8TrueTypeFont* makeFont(int width, int height, bool proportional = false) {
    kwCD3D8TrueTypeFont* font = makeFontUnchecked();
    EXPECT_TRUE(font->create(nullptr, width, height, proportional));
    return font;
  }

  d3d8test::Image drawFrame(kwCD3D8TrueTypeFont* font, int x, int y, const char* text) {
    context->beginFrame();
    font->drawText(x, y, text, false, true);
    context->endFrame();
    return d3d8test::frontImage(device());
  }

  // Pixels of the frame inside [x0, x1) x [y0, y1) that are not background.
  static int inkIn(const d3d8test::Image& frame, int x0, int y0, int x1, int y1) {
    int ink = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) ink += frame.at(x, y) != kBackground;
    return ink;
  }

  UINT maxTextureEdge = 0;
  bool sixteenBit = false;
};

TEST_F(TrueTypeFontTest, CacheGeometryFollowsTheSizeAndTheLargestTexture) {
  initialiseWindowed();
  kwCD3D8TrueTypeFont* font = makeFont(10, 20);
  EXPECT_EQ(font->testing().cellsPerRow, 16);
  EXPECT_EQ(font->testing().glyphViewport.Width, 512u);  // 16 x 20 = 320, rounded up
  EXPECT_FLOAT_EQ(font->testing().texelSize, 1.0f / 512);
  EXPECT_EQ(font->testing().glyphTexelBytes, 4);
  EXPECT_EQ(font->testing().alphaTexture, nullptr);
  EXPECT_EQ(font->testing().logFont.lfWidth, 10);
  EXPECT_STREQ(font->testing().logFont.lfFaceName, "Stencil");
  EXPECT_TRUE(font->create(nullptr, 10, 8, true));  // made again in place
  EXPECT_EQ(font->testing().logFont.lfHeight, 12);
  EXPECT_EQ(font->testing().logFont.lfWidth, 0);
  context->destroyFont(font);
}

class TrueTypeSmallTextureTest : public TrueTypeFontTest {
 protected:
  void SetUp() override {
    maxTextureEdge = 256;
    TrueTypeFontTest::SetUp();
  }
};

TEST_F(TrueTypeSmallTextureTest, CellsPerRowDropUntilTheTextureFits) {
  initialiseWindowed();
  kwCD3D8TrueTypeFont* font = makeFont(10, 20);
  EXPECT_EQ(font->testing().cellsPerRow, 12);  // 12 x 20 = 240
  EXPECT_EQ(font->testing().glyphViewport.Width, 256u);
  // Not even 3 x 3 cells of 100 pixels fit.
  auto* tooLarge = static_cast<kwCD3D8TrueTypeFont*>(context->createFont(kwCName("large")));
  EXPECT_FALSE(tooLarge->create(nullptr, 100, 100, false));
  EXPECT_EQ(tooLarge->testing().glyphTexture, nullptr);
  int32_t width = 0, height = 0;
  tooLarge->getCharSize('A', &width, &height);
  EXPECT_EQ(width, 100);
  EXPECT_EQ(height, 100);
  context->beginFrame();
  tooLarge->drawText(0, 0, "A", true, false);  // draws and queues nothing
  context->endFrame();
  EXPECT_TRUE(tooLarge->testing().pendingGlyphs.isEmpty());
  context->destroyFont(tooLarge);
  context->destroyFont(font);
}

TEST_F(TrueTypeFontTest, CreateWithoutADeviceFails) {
  kwCD3D8TrueTypeFont* font = makeFontUnchecked();
  EXPECT_FALSE(font->create(nullptr, 10, 20, false));
  EXPECT_EQ(font->testing().d3dxFont, nullptr);
  font->flushGlyphs();
  context->destroyFont(font);
}

TEST_F(TrueTypeFontTest, GlyphsAreQueuedInOneFrameAndDrawnFromTheNext) {
  initialiseWindowed();
  kwCD3D8TrueTypeFont* font = makeFont(0, 20, true);
  kwCoreTesting::setFrameCount(1);
  d3d8test::Image frame = drawFrame(font, 20, 20, "H");
  EXPECT_EQ(inkIn(frame, 0, 0, kWindowWidth, kWindowHeight), 0);
  ASSERT_EQ(font->testing().glyphs.getCount(), 1);
  EXPECT_TRUE(font->testing().glyphs[0]->rendered);
  EXPECT_TRUE(font->testing().pendingGlyphs.isEmpty());
  EXPECT_GT(font->testing().glyphs[0]->width, 0.0f);

  kwCoreTesting::setFrameCount(2);
  frame = drawFrame(font, 20, 20, "H");
  const int width = static_cast<int>(font->testing().glyphs[0]->width);
  EXPECT_GT(inkIn(frame, 20, 20, 20 + width, 40), 10);
  EXPECT_EQ(inkIn(frame, 0, 0, 20, kWindowHeight), 0);
  EXPECT_EQ(inkIn(frame, 21 + width, 0, kWindowWidth, kWindowHeight), 0);
  EXPECT_TRUE(violations().empty());
  // A new character is left out of its first frame: the known one moves left.
  frame = drawFrame(font, 20, 20, "iH");
  EXPECT_GT(inkIn(frame, 20, 20, 20 + width, 40), 10);
  EXPECT_EQ(font->testing().glyphs.getCount(), 2);
  context->destroyFont(font);
}

TEST_F(TrueTypeFontTest, LeadBytesAboveHexEightyPairWithTheirTrailByte) {
  initialiseWindowed();
  kwCD3D8TrueTypeFont* font = makeFont(0, 20, true);
  font->queueGlyphs("\xA4\x40");
  ASSERT_EQ(font->testing().pendingGlyphs.getCount(), 1);
  EXPECT_EQ(font->testing().pendingGlyphs[0]->code, 0x40A4);
  font->queueGlyphs("\x80\x40");  // 0x80 itself leads nothing
  ASSERT_EQ(font->testing().pendingGlyphs.getCount(), 3);
  EXPECT_EQ(font->testing().pendingGlyphs[1]->code, 0x80);
  EXPECT_EQ(font->testing().pendingGlyphs[2]->code, 0x40);
  // Cells are taken in row order.
  EXPECT_EQ(font->testing().glyphs[1]->x, 32.0f);
  EXPECT_EQ(font->testing().glyphs[1]->y, 0.0f);
  font->flushGlyphs();
  context->destroyFont(font);
}

class TrueTypeFullCacheTest : public TrueTypeFontTest {
 protected:
  void SetUp() override {
    maxTextureEdge = 64;  // 3 x 3 cells of 21 pixels
    TrueTypeFontTest::SetUp();
  }
};

TEST_F(TrueTypeFullCacheTest, AFullCacheReusesTheFirstCellUnusedForMoreThanTwoFrames) {
  initialiseWindowed();
  kwCD3D8TrueTypeFont* font = makeFont(10, 20);
  ASSERT_EQ(font->testing().cellsPerRow, 3);
  kwCoreTesting::setFrameCount(1);
  drawFrame(font, 0, 0, "ABCDEFGHI");
  ASSERT_EQ(font->testing().glyphs.getCount(), 9);
  kwCoreTesting::setFrameCount(4);
  drawFrame(font, 0, 0, "A");  // 'A' met again at frame 4

  kwCoreTesting::setFrameCount(5);
  font->queueGlyphs("Z");
  ASSERT_EQ(font->testing().pendingGlyphs.getCount(), 1);
  EXPECT_EQ(font->testing().glyphs[1]->code, 'Z');  // B's cell: used at 1, at most 5 - 3
  EXPECT_EQ(font->testing().glyphs[0]->code, 'A');
  font->flushGlyphs();

  // Every cell used within two frames: nothing can be queued.
  kwCoreTesting::setFrameCount(6);
  font->queueGlyphs("ACDEFGHIZ");
  kwCoreTesting::setFrameCount(7);
  font->queueGlyphs("Y");
  EXPECT_TRUE(font->testing().pendingGlyphs.isEmpty());
  EXPECT_EQ(font->testing().glyphs.getCount(), 9);
  context->destroyFont(font);
}

class TrueTypeSixteenBitTest : public TrueTypeFontTest {
 protected:
  void SetUp() override {
    sixteenBit = true;
    TrueTypeFontTest::SetUp();
  }
};

TEST_F(TrueTypeSixteenBitTest, SixteenBitBackBuffersDrawWhiteTexelsWithCoverageAlpha) {
  initialiseWindowed();
  ASSERT_NE(deviceGlobals.presentParameters.BackBufferFormat, D3DFMT_X8R8G8B8);
  kwCD3D8TrueTypeFont* font = makeFont(0, 20, true);
  ASSERT_NE(font->testing().alphaTexture, nullptr);
  EXPECT_EQ(font->testing().glyphTexelBytes, 2);
  kwCoreTesting::setFrameCount(1);
  drawFrame(font, 0, 0, "O");

  IDirect3DSurface8* level = nullptr;
  ASSERT_EQ(font->testing().alphaTexture->GetSurfaceLevel(0, &level), D3D_OK);
  const std::vector<uint8_t> bytes = d3d8test::surfaceBytes(level);
  level->Release();
  const int edge = static_cast<int>(font->testing().glyphViewport.Width);
  const int cell = edge / font->testing().cellsPerRow;
  bool opaque = false;
  for (int y = 0; y < cell; ++y)
    for (int x = 0; x < cell; ++x) {
      const uint16_t texel = static_cast<uint16_t>(bytes[2 * (y * edge + x)] | bytes[2 * (y * edge + x) + 1] << 8);
      EXPECT_EQ(texel & 0x0FFF, 0x0FFF);  // always white
      opaque |= texel == 0xFFFF;
    }
  EXPECT_TRUE(opaque);

  kwCoreTesting::setFrameCount(2);
  const d3d8test::Image frame = drawFrame(font, 30, 30, "O");
  EXPECT_GT(inkIn(frame, 30, 30, 30 + cell, 30 + cell), 10);
  context->destroyFont(font);
}

TEST_F(TrueTypeFontTest, MeasuresComeFromTheFontAndTheCache) {
  initialiseWindowed();
  kwCD3D8TrueTypeFont* font = makeFont(0, 20, true);
  int32_t wide = 0, narrow = 0, height = 0;
  font->getTextSize("WW", &wide, &height);
  font->getTextSize("ii", &narrow, &height);
  EXPECT_GT(wide, narrow);
  EXPECT_NEAR(height, 20, 1);
  // A long text is measured whole.
  const std::string longText(3000, 'i');
  int32_t longWidth = 0;
  font->getTextSize(longText.c_str(), &longWidth, &height);
  EXPECT_GT(longWidth, 1000 * narrow / 2);

  // Characters not rendered yet count as cells of the font's height.
  int32_t width = 0;
  font->getCharSize('W', &width, &height);
  EXPECT_EQ(width, 20);
  EXPECT_EQ(height, 20);
  kwCoreTesting::setFrameCount(1);
  drawFrame(font, 0, 0, "W");
  font->getCharSize('W', &width, &height);
  EXPECT_EQ(width, wide / 2);
  const uint16_t text[] = {'W', 'x', 0};
  font->getTextSizeW(text, &width, &height);
  EXPECT_EQ(width, wide / 2 + 20);
  context->destroyFont(font);
}

// Widths add up in a type that holds any sum: 3.6 million cells of 600
// report the largest 32-bit width, not a wrapped negative one.
TEST_F(TrueTypeFontTest, WideWidthSumsBeyondThirtyTwoBitsReportTheLargestWidth) {
  initialiseWindowed();
  kwCD3D8TrueTypeFont* font = makeFont(0, 600, true);
  std::vector<uint16_t> text(3600000, 'x');
  text.push_back(0);
  int32_t width = 0, height = 0;
  font->getTextSizeW(text.data(), &width, &height);
  EXPECT_EQ(width, INT32_MAX);
  EXPECT_EQ(height, 600);
  context->destroyFont(font);
}

TEST_F(TrueTypeFontTest, AFlushThatCannotRenderKeepsOrQueuesItsGlyphsAgain) {
  initialiseWindowed();
  kwCD3D8TrueTypeFont* font = makeFont(0, 20, true);
  // Inside the frame's scene no render-to-surface scene can begin: the glyph
  // stays queued for the end of the frame.
  context->beginFrame();
  font->drawText(0, 0, "H", true, false);
  context->flushFonts();
  ASSERT_EQ(font->testing().pendingGlyphs.getCount(), 1);
  context->endFrame();
  EXPECT_TRUE(font->testing().glyphs[0]->rendered);

  // A render target that cannot be locked drops the queue unrendered; the
  // next text that meets the character queues it again.
  font->queueGlyphs("K");
  d3d8test::Failure lockFailure;
  lockFailure.method = "LockRect";
  lockFailure.skip = 2;  // the scene's copy of the cache passes
  d3d8test::injectFailure(lockFailure);
  font->flushGlyphs();
  d3d8test::clearFailures();
  EXPECT_TRUE(font->testing().pendingGlyphs.isEmpty());
  EXPECT_FALSE(font->testing().glyphs[1]->rendered);
  font->queueGlyphs("K");
  EXPECT_EQ(font->testing().pendingGlyphs.getCount(), 1);
  font->flushGlyphs();
  EXPECT_TRUE(font->testing().glyphs[1]->rendered);
  IDirect3DSurface8* target = nullptr;
  device()->GetRenderTarget(&target);
  EXPECT_EQ(target, deviceGlobals.backBuffer);  // the frame's target is back
  target->Release();
  context->destroyFont(font);
}

}  // namespace
