// The glyph-sheet font: glyphs cut from sheet images the test writes, text
// drawn and read back from the presented frame, text measured, and texts
// longer than the shared text buffer.
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "kwD3D8Image.h"
#include "kwD3D8SheetFont.h"
#include "kwD3D8Texture.h"
#include "kwEngineStatics.h"
#include "kwImageFile.h"
#include "test_display_fixture.h"
#include "test_scratch_folder.h"

namespace {

constexpr uint32_t kBackground = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;

using Painter = std::function<uint32_t(int x, int y)>;

class SheetFontTest : public DriverDeviceTest {
 protected:
  void SetUp() override {
    DriverDeviceTest::SetUp();
    ASSERT_TRUE(folder.made());
    kwCScene::useTrueType = false;
  }

  std::string writeSheet(const std::string& name, int width, int height, const Painter& paint) {
    kwCImageFile file;
    file.setSize(width, height, kwImageFileColour32);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) file.setPixel(x, y, kwCColour::fromValue(paint(x, y)));
    const std::string path = folder / name;
    EXPECT_TRUE(file.save(path.c_str()));
    return path;
  }

  // 8 x 8 fixed cells, 16 to a row of 128 pixels, rows 9 pixels apart: the
  // cell of code c (from `first`) is opaque `colour` when paint says so.
  static Painter fixedCells(int first, const std::function<uint32_t(int code)>& colourOf) {
    return [first, colourOf](int x, int y) -> uint32_t {
      if (y % 9 == 8) return 0;
      const int code = first + (y / 9) * 16 + x / 8;
      return colourOf(code);
    };
  }

  kwCD3D8SheetFont* makeFont(const std::string& path, int width, int height, bool proportional) {
    auto* font = static_cast<kwCD3D8SheetFont*>(context->createFont(kwCName("sheet")));
    EXPECT_NE(font, nullptr);
    EXPECT_TRUE(font->create(path.c_str(), width, height, proportional));
    return font;
  }

  // One frame with the text drawn at (x, y); the presented picture.
  d3d8test::Image drawFrame(kwCD3D8SheetFont* font, int x, int y, const char* text) {
    context->beginFrame();
    context->selectFont(font);
    font->drawText(x, y, text, false, false);
    context->endFrame();
    return d3d8test::frontImage(device());
  }

  static int drawCalls() { return d3d8test::callCount("DrawIndexedPrimitive"); }

  ScratchFolder folder{"kwsheetfont"};  // no '.' in the folder's name: the second sheet's name is cut at one
};

TEST_F(SheetFontTest, FixedCellsDrawTheirGlyphsAndSwitchToTheSecondSheet) {
  initialiseWindowed();
  const std::string first = writeSheet("font.tga", 128, 128, fixedCells(32, [](int code) -> uint32_t {
                                         return code == 'A' ? kWhite : code == 'B' ? kRed : 0;
                                       }));
  // The second sheet starts at code 128; it holds 0x80 in green.
  writeSheet("fontb.tga", 128, 128, fixedCells(128, [](int code) -> uint32_t { return code == 0x80 ? kGreen : 0; }));
  kwCD3D8SheetFont* font = makeFont(first, 8, 8, false);
  ASSERT_NE(font->testing().page1Texture, nullptr);

  d3d8test::clearCalls();
  const d3d8test::Image frame = drawFrame(font, 20, 30,
                                          "A\x80"
                                          "B");
  EXPECT_EQ(drawCalls(), 3);  // page 0, page 1, page 0 again
  EXPECT_EQ(frame.at(23, 33), kWhite);
  EXPECT_EQ(frame.at(31, 33), kGreen);
  EXPECT_EQ(frame.at(39, 33), kRed);
  EXPECT_EQ(frame.at(45, 33), kBackground);
  EXPECT_EQ(frame.at(23, 40), kBackground);
  EXPECT_TRUE(violations().empty());
  context->destroyFont(font);
}

// The 16-bit form draws the same glyphs from the same pages; a character
// above 255 has no glyph and no advance.
TEST_F(SheetFontTest, WideTextsDrawTheirGlyphsFromBothSheets) {
  initialiseWindowed();
  const std::string first = writeSheet("wide.tga", 128, 128, fixedCells(32, [](int code) -> uint32_t {
                                         return code == 'A' ? kWhite : code == 'B' ? kRed : 0;
                                       }));
  writeSheet("wideb.tga", 128, 128, fixedCells(128, [](int code) -> uint32_t { return code == 0x80 ? kGreen : 0; }));
  kwCD3D8SheetFont* font = makeFont(first, 8, 8, false);
  ASSERT_NE(font->testing().page1Texture, nullptr);

  const uint16_t text[] = {'A', 0x80, 0x141, 'B', 0};
  d3d8test::clearCalls();
  context->beginFrame();
  context->selectFont(font);
  font->drawTextW(20, 30, text, false, false);
  context->endFrame();
  EXPECT_EQ(drawCalls(), 3);  // page 0, page 1, page 0 again
  const d3d8test::Image frame = d3d8test::frontImage(device());
  EXPECT_EQ(frame.at(23, 33), kWhite);
  EXPECT_EQ(frame.at(31, 33), kGreen);
  EXPECT_EQ(frame.at(39, 33), kRed);
  EXPECT_EQ(frame.at(45, 33), kBackground);
  EXPECT_EQ(frame.at(23, 40), kBackground);
  EXPECT_TRUE(violations().empty());
  context->destroyFont(font);
}

TEST_F(SheetFontTest, AmpersandsShadowAndControlCharacters) {
  initialiseWindowed();
  const std::string path =
      writeSheet("amp.tga", 128, 128,
                 fixedCells(32, [](int code) -> uint32_t { return code == '&' || code == 'A' ? kWhite : 0; }));
  kwCD3D8SheetFont* font = makeFont(path, 8, 8, false);

  // "&&" draws one '&', a lone '&' and control characters nothing.
  d3d8test::Image frame = drawFrame(font, 10, 10, "&&\tA&");
  EXPECT_EQ(frame.at(13, 13), kWhite);
  EXPECT_EQ(frame.at(21, 13), kWhite);
  EXPECT_EQ(frame.at(29, 13), kBackground);

  // The shadow is drawn first, one pixel right and down.
  font->setShadow(true, kwCColour(255, 0, 0, 255));
  frame = drawFrame(font, 10, 10, "A");
  EXPECT_EQ(frame.at(10, 10), kWhite);
  EXPECT_EQ(frame.at(18, 18), kRed);
  EXPECT_EQ(frame.at(17, 17), kWhite);
  context->destroyFont(font);
}

TEST_F(SheetFontTest, TextsLongerThanTheSharedBufferAreDrawnInSeveralLocks) {
  initialiseWindowed();
  const std::string path =
      writeSheet("long.tga", 128, 128, fixedCells(32, [](int code) -> uint32_t { return code == 'A' ? kWhite : 0; }));
  kwCD3D8SheetFont* font = makeFont(path, 8, 8, false);
  font->setShadow(true, kwCColour(0, 0, 255, 255));
  const std::string text(300, 'A');

  d3d8test::clearCalls();
  context->beginFrame();
  font->drawText(0, 0, text.c_str(), false, false);
  int triangles = 0;
  for (const d3d8test::CallRecord& call : d3d8test::calls("DrawIndexedPrimitive")) {
    EXPECT_EQ(call.result, D3D_OK);
    EXPECT_LE(call.args[4], 512u);  // 256 quads at most per draw
    triangles += static_cast<int>(call.args[4]);
  }
  context->endFrame();
  EXPECT_EQ(triangles, 300 * 2 * 2);
  EXPECT_TRUE(violations().empty());
  EXPECT_EQ(d3d8test::frontImage(device()).at(4, 4), kWhite);

  // A lock that fails draws nothing and leaves the counter alone.
  context->beginFrame();
  const int32_t counter = textQuadCount;
  d3d8test::Failure lockFailure;
  lockFailure.method = "Lock";
  d3d8test::injectFailure(lockFailure);
  d3d8test::clearCalls();
  font->drawText(0, 0, "AA", false, false);
  d3d8test::clearFailures();
  EXPECT_EQ(drawCalls(), 0);
  EXPECT_EQ(textQuadCount, counter);
  context->endFrame();
  context->destroyFont(font);
}

TEST_F(SheetFontTest, MeasuringCountsAmpersandsOnceAndReportsTheHeightOfB) {
  initialiseWindowed();
  auto* empty = static_cast<kwCD3D8SheetFont*>(context->createFont(kwCName("empty")));
  int32_t width = -1, height = -1;
  empty->getCharSize('A', &width, &height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  // No sheet: true, and the font still draws nothing.
  EXPECT_TRUE(empty->create((folder / "missing.tga").c_str(), 8, 8, false));
  EXPECT_EQ(empty->testing().page0Texture, nullptr);
  context->destroyFont(empty);

  const std::string path = writeSheet("measure.tga", 128, 128, fixedCells(32, [](int) -> uint32_t { return kWhite; }));
  kwCD3D8SheetFont* font = makeFont(path, 8, 8, false);
  EXPECT_EQ(font->testing().page1Texture, nullptr);  // no second sheet: codes 128-255 from the first
  font->getTextSize("A&&B&", &width, &height);
  EXPECT_EQ(width, 24);
  EXPECT_EQ(height, 8);
  const uint16_t wide[] = {'A', '&', '&', 0x141, 'B', 0};
  font->getTextSizeW(wide, &width, &height);
  EXPECT_EQ(width, 24);  // characters above 255 have no glyph
  font->getCharSize('A', &width, &height);
  EXPECT_EQ(width, 8);
  EXPECT_EQ(height, 8);
  context->destroyFont(font);
}

// Cell sizes beyond the page, or below nothing, are clamped: glyphs are
// never wider than the page texture nor narrower than nothing, and drawing
// and measuring stay in range.
TEST_F(SheetFontTest, CellSizesOutsideThePageAreClamped) {
  initialiseWindowed();
  const std::string path =
      writeSheet("sizes.tga", 128, 128, fixedCells(32, [](int code) -> uint32_t { return code == 'A' ? kWhite : 0; }));
  struct Case {
    int32_t width, height;
    bool proportional;
  };
  const Case cases[] = {
      {-5, 8, false},     {8, -5, false},           {INT_MIN, INT_MIN, false}, {INT_MAX, INT_MAX, false},
      {INT_MIN, 8, true}, {INT_MAX, INT_MAX, true}, {0, INT_MAX, true},        {0, INT_MIN, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (c.proportional ? " measured" : ""));
    kwCD3D8SheetFont* font = makeFont(path, c.width, c.height, c.proportional);
    int32_t width = -1, height = -1;
    font->getTextSize("AAAA", &width, &height);
    EXPECT_GE(width, 0);
    EXPECT_LE(width, 4 * 128);
    EXPECT_GE(height, 0);
    EXPECT_LE(height, 128);
    for (int code = 32; code < 256; ++code) {
      ASSERT_GE(font->testing().glyphs[code].width, 0.0f) << code;
      ASSERT_LE(font->testing().glyphs[code].width, 128.0f) << code;
    }
    drawFrame(font, 0, 0, "AAAA");
    context->destroyFont(font);
  }
  // Negative cell widths measure nothing.
  kwCD3D8SheetFont* font = makeFont(path, -5, 8, false);
  int32_t width = -1, height = -1;
  font->getTextSize("AAAA", &width, &height);
  EXPECT_EQ(width, 0);
  context->destroyFont(font);
}

// Widths add up in a type that holds any sum; a sum beyond the engine's
// 32-bit width reports the largest width.
TEST_F(SheetFontTest, WidthSumsBeyondThirtyTwoBitsReportTheLargestWidth) {
  initialiseWindowed();
  const std::string path = writeSheet("sum.tga", 128, 128, fixedCells(32, [](int) -> uint32_t { return kWhite; }));
  kwCD3D8SheetFont* font = makeFont(path, 8, 8, false);
  font->testing().glyphs[static_cast<unsigned char>('A')].width = 100000.0f;  // wider than a page of this device can be
  const std::string text(1000000, 'A');
  std::vector<uint16_t> wide(text.begin(), text.end());
  wide.push_back(0);
  int32_t width = 0, height = 0;
  font->getTextSize(text.c_str(), &width, &height);
  EXPECT_EQ(width, INT32_MAX);
  width = 0;
  font->getTextSizeW(wide.data(), &width, &height);
  EXPECT_EQ(width, INT32_MAX);
  font->getTextSize("AA", &width, &height);
  EXPECT_EQ(width, 200000);
  context->destroyFont(font);
}

TEST_F(SheetFontTest, MeasuredCellsEndAtTheirLastInkedColumn) {
  initialiseWindowed();
  // Cells 8 wide: code 32 inked in columns 6-7 (none in 5), code 33 in 1-7,
  // code 34 in column 0 only.
  const std::string path = writeSheet("measured.tga", 128, 128, [](int x, int y) -> uint32_t {
    if (y >= 8) return 0;
    const int cell = x / 8, column = x % 8;
    const bool ink = (cell == 0 && column >= 6) || (cell == 1 && column >= 1) || (cell == 2 && column == 0);
    return ink ? kWhite : 0;
  });
  kwCD3D8SheetFont* font = makeFont(path, 8, 8, true);
  EXPECT_EQ(font->testing().glyphs[32].width, 7.0f);
  EXPECT_EQ(font->testing().glyphs[33].width, 4.0f);
  EXPECT_EQ(font->testing().glyphs[34].width, 8.0f);
  context->destroyFont(font);
}

TEST_F(SheetFontTest, PackedGlyphsAreFoundByScanningAndTheSearchEnds) {
  initialiseWindowed();
  // One band of 8 rows from y 1: '!' inked in columns 2-4, the double
  // quote's two marks in columns 7 and 9. Nothing else: the remaining codes
  // are not on the sheet.
  const std::string path = writeSheet("packed.tga", 32, 10, [](int x, int y) -> uint32_t {
    if (y < 1 || y > 8) return 0;
    return (x >= 2 && x <= 4) || x == 7 || x == 9 ? kWhite : 0;
  });
  kwCD3D8SheetFont* font = makeFont(path, 0, 8, true);
  const SheetGlyph& space = font->testing().glyphs[32];
  EXPECT_EQ(space.width, 4.0f);
  EXPECT_EQ(space.height, 1.0f);
  EXPECT_EQ(space.texRight, 0.0f);
  EXPECT_EQ(font->testing().glyphs[33].width, 4.0f);  // columns 2-4 and the blank column 5
  EXPECT_EQ(font->testing().glyphs[33].x, 5.0f);  // packed after the space
  EXPECT_EQ(font->testing().glyphs[34].width, 4.0f);  // columns 7-9 and the blank column 10
  EXPECT_EQ(font->testing().glyphs[static_cast<unsigned char>('A')].width, 0.0f);
  EXPECT_EQ(font->testing().glyphs[static_cast<unsigned char>('A')].texLeft, 0.0f);

  const d3d8test::Image frame = drawFrame(font, 40, 40, "!");
  EXPECT_EQ(frame.at(40, 43), kWhite);
  EXPECT_EQ(frame.at(43, 43), kBackground);
  // Rows of no height end the scan rather than loop on the first row.
  EXPECT_TRUE(font->create(path.c_str(), 0, 0, true));
  EXPECT_EQ(font->testing().glyphs[static_cast<unsigned char>('!')].width, 0.0f);
  context->destroyFont(font);
}

// A glyph never spans two bands: a double quote whose first mark ends the
// first band is that mark alone, and the next band's first mark is the next
// glyph, never the quote's second mark.
TEST_F(SheetFontTest, APackedGlyphEndsWithItsBand) {
  initialiseWindowed();
  // Bands of 8 rows from y 1 and y 10: '!' in columns 2-4 and the quote's
  // first mark in the last column, 31; one mark in columns 3-4 below.
  const std::string path = writeSheet("bands.tga", 32, 19, [](int x, int y) -> uint32_t {
    if (y >= 1 && y <= 8) return (x >= 2 && x <= 4) || x == 31 ? kWhite : 0;
    if (y >= 10 && y <= 17) return x == 3 || x == 4 ? kWhite : 0;
    return 0;
  });
  kwCD3D8SheetFont* font = makeFont(path, 0, 8, true);
  const SheetGlyph* glyphs = font->testing().glyphs;
  EXPECT_EQ(glyphs[static_cast<unsigned char>('"')].width, 2.0f);  // column 31 and the blank column past the edge
  EXPECT_EQ(glyphs[static_cast<unsigned char>('#')].width, 3.0f);  // columns 3-4 of the second band
  for (int code = 32; code < 256; ++code) {
    EXPECT_GE(glyphs[code].width, 0.0f) << code;
    EXPECT_GE(glyphs[code].x, 0.0f) << code;
  }
  int32_t width = 0, height = 0;
  font->getTextSize("\"", &width, &height);
  EXPECT_EQ(width, 2);
  context->destroyFont(font);
}

TEST_F(SheetFontTest, PageTextureCoordinatesFollowThePowerOfTwoEdge) {
  initialiseWindowed();
  const std::string path = writeSheet("edge.tga", 300, 200, [](int, int) -> uint32_t { return kWhite; });
  kwCD3D8SheetFont* font = makeFont(path, 6, 16, false);
  EXPECT_EQ(font->testing().page0Texture->getSize(), 512);
  const SheetGlyph& g = font->testing().glyphs[33];  // at (6, 0), 6 x 16
  EXPECT_FLOAT_EQ(g.texLeft, 6.0f / 512);
  EXPECT_FLOAT_EQ(g.texTop, 0.0f);
  EXPECT_FLOAT_EQ(g.texRight, 12.0f / 512 - 1.0f / 1024);
  EXPECT_FLOAT_EQ(g.texBottom, 16.0f / 512 - 1.0f / 1024);
  context->destroyFont(font);
}

TEST_F(SheetFontTest, SecondSheetIsNamedUpToTheFirstPoint) {
  initialiseWindowed();
  const Painter blank = [](int, int) -> uint32_t { return kWhite; };
  const int32_t texturesBefore = context->getTextureCount();
  const int32_t imagesBefore = context->getImageCount();
  const std::string first = writeSheet("deco.v2.tga", 128, 128, blank);
  writeSheet("decob.tga", 128, 128, blank);
  kwCD3D8SheetFont* font = makeFont(first, 8, 8, false);
  EXPECT_NE(font->testing().page1Texture, nullptr);
  // A name without a point: the whole name, then "b.tga".
  const std::string plain = writeSheet("plain", 128, 128, blank);
  writeSheet("plainb.tga", 128, 128, blank);
  EXPECT_TRUE(font->create(plain.c_str(), 8, 8, false));
  EXPECT_NE(font->testing().page1Texture, nullptr);
  EXPECT_EQ(context->getTextureCount(), texturesBefore + 2);  // the first pages were let go
  context->destroyFont(font);
  EXPECT_EQ(context->getTextureCount(), texturesBefore);
  EXPECT_EQ(context->getImageCount(), imagesBefore);
}

TEST_F(SheetFontTest, TranslationMapsWindowsCharactersOntoSheetPositions) {
  // The first font builds the shared table.
  auto* font = static_cast<kwCD3D8SheetFont*>(context->createFont(kwCName("any")));
  EXPECT_EQ(glyphTranslation[0xE9], 0x82);
  EXPECT_EQ(glyphTranslation[0xC0], 0x9F);  // the later pair wins
  EXPECT_EQ(glyphTranslation[0xFD], 0xE7);
  EXPECT_EQ(glyphTranslation[static_cast<unsigned char>('A')], 'A');
  font->setTranslation(false);
  EXPECT_EQ(glyphTranslation[0xE9], 0xE9);
  font->setTranslation(true);
  EXPECT_EQ(glyphTranslation[0xE9], 0x82);
  context->destroyFont(font);
}

}  // namespace
