// GDI logical fonts: a face opened through fontconfig (a missing face substituted), its
// metrics, text extents and coverage bitmaps.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A positive lfHeight asks GDI for the height of the whole cell, not of the characters alone. A
// width of 0 keeps the face's own proportions, while a nonzero width sets the average character
// width.
LOGFONTA stencilFont(LONG height, LONG width = 0, BYTE quality = PROOF_QUALITY) {
  LOGFONTA logFont{};
  logFont.lfHeight = height;
  logFont.lfWidth = width;
  logFont.lfQuality = quality;
  std::strcpy(logFont.lfFaceName, "Stencil");
  return logFont;
}

class GdiFontTest : public ::testing::Test {
 protected:
  void SetUp() override { dc = GetDC(nullptr); }
  void TearDown() override {
    // The DC's original font goes back first, because a GDI object must not be deleted while it is
    // selected into a DC.
    if (previous) SelectObject(dc, previous);
    for (HFONT font : made) EXPECT_TRUE(DeleteObject(font));
    ReleaseDC(nullptr, dc);
  }
  HFONT make(const LOGFONTA& logFont) {
    HFONT font = CreateFontIndirectA(&logFont);
    if (font) made.push_back(font);
    return font;
  }
  void use(HFONT font) {
    HGDIOBJ before = SelectObject(dc, font);
    // Only the first selection is remembered: after use(a) and use(b), previous is still the DC's
    // original font and not a, which TearDown deletes.
    if (!previous) previous = before;
  }
  SIZE extent(const char* text) {
    // Starting at -1 keeps a call that never writes the size from passing for an empty text's zero
    // width.
    SIZE size{-1, -1};
    EXPECT_TRUE(GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size));
    return size;
  }

  HDC dc = nullptr;
  HGDIOBJ previous = nullptr;
  std::vector<HFONT> made;
};

TEST_F(GdiFontTest, MissingFaceIsSubstitutedAndCellHeightIsTheRequestedHeight) {
  HFONT font = make(stencilFont(20));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(SelectObject(dc, font), GetStockObject(SYSTEM_FONT));
  // This test selects its font without use(), so it must set previous itself for TearDown to
  // restore.
  previous = GetStockObject(SYSTEM_FONT);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(dc, &tm));
  EXPECT_NEAR(tm.tmHeight, 20, 1);
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_GT(tm.tmAveCharWidth, 0);
}

TEST_F(GdiFontTest, ExtentsGrowWithTheTextAndHaveTheCellHeight) {
  use(make(stencilFont(16)));
  const SIZE wide = extent("WW");
  const SIZE narrow = extent("ii");
  EXPECT_GT(wide.cx, narrow.cx);
  EXPECT_GT(narrow.cx, 0);
  EXPECT_EQ(wide.cy, narrow.cy);
  EXPECT_EQ(extent("").cx, 0);
  const WCHAR text[] = {u'W', u'W'};
  SIZE wideForm{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc, text, 2, &wideForm));
  EXPECT_EQ(wideForm.cx, wide.cx);
}

TEST_F(GdiFontTest, WidthScalesTheFaceHorizontally) {
  use(make(stencilFont(16, 4)));
  const LONG narrow = extent("WWWW").cx;
  use(make(stencilFont(16, 16)));
  const LONG broad = extent("WWWW").cx;
  // The requested average widths are 4 and 16, a ratio of four; asking only for more than double
  // leaves room for rounding and hinting.
  EXPECT_GT(broad, narrow * 2);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(dc, &tm));
  EXPECT_EQ(tm.tmAveCharWidth, 16);
}

TEST_F(GdiFontTest, GreyBitmapHoldsCoverageUpTo64) {
  use(make(stencilFont(24)));
  // Each FIXED is {fraction, value}, so {0, 1} is 1.0 and the matrix leaves the glyph unscaled and
  // unrotated.
  const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS gm{};
  // With a null buffer the call only fills the metrics and returns the number of bytes to
  // allocate.
  const DWORD size = GetGlyphOutlineW(dc, 'H', GGO_GRAY8_BITMAP, &gm, 0, nullptr, &identity);
  ASSERT_NE(size, GDI_ERROR);
  ASSERT_GT(size, 0u);
  // Bitmap rows are padded to four bytes: a black box 13 pixels wide has a pitch of 16.
  const DWORD pitch = (gm.gmBlackBoxX + 3) & ~3u;
  EXPECT_EQ(size, pitch * gm.gmBlackBoxY);
  std::vector<BYTE> bits(size);
  ASSERT_EQ(GetGlyphOutlineW(dc, 'H', GGO_GRAY8_BITMAP, &gm, size, bits.data(), &identity), size);
  BYTE peak = 0;
  for (BYTE b : bits) peak = std::max(peak, b);
  EXPECT_EQ(peak, 64);
  EXPECT_GT(gm.gmCellIncX, 0);
  // A space has no ink: no bytes, one-pixel black box, an advance.
  EXPECT_EQ(GetGlyphOutlineW(dc, ' ', GGO_GRAY8_BITMAP, &gm, 0, nullptr, &identity), 0u);
  EXPECT_GT(gm.gmCellIncX, 0);
  // A buffer one byte too small is refused, not partly filled.
  EXPECT_EQ(GetGlyphOutlineW(dc, 'H', GGO_GRAY8_BITMAP, &gm, size - 1, bits.data(), &identity), GDI_ERROR);
}

TEST_F(GdiFontTest, MonochromeQualityGivesFullOrNoCoverage) {
  use(make(stencilFont(24, 0, NONANTIALIASED_QUALITY)));
  const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS gm{};
  const DWORD size = GetGlyphOutlineW(dc, 'O', GGO_GRAY8_BITMAP, &gm, 0, nullptr, &identity);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> bits(size);
  GetGlyphOutlineW(dc, 'O', GGO_GRAY8_BITMAP, &gm, size, bits.data(), &identity);
  for (BYTE b : bits) EXPECT_TRUE(b == 0 || b == 64);
}

TEST(GdiFontHandles, DeleteAndSelectRefuseWhatIsNotAFont) {
  EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);
  HFONT font = CreateFontA(12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, PROOF_QUALITY, 0, "Stencil");
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(DeleteObject(font));
  // The first deletion ended the handle's life, so neither a second deletion nor a selection
  // accepts it.
  EXPECT_FALSE(DeleteObject(font));
  HDC dc = GetDC(nullptr);
  EXPECT_EQ(SelectObject(dc, font), nullptr);
  EXPECT_TRUE(DeleteObject(GetStockObject(SYSTEM_FONT)));
  ReleaseDC(nullptr, dc);
}

}  // namespace
