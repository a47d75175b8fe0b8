// The GDI DIB surface: the 16-bit top-down section it describes, its grey
// palette, its pixels copied onto device contexts, and the handles it
// releases.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "kwD3D8DibSurface.h"
#include "win32_gdi_testing.h"
#include "win32_testing.h"

namespace {

// A memory context holding a top-down DIB section to copy surfaces into.
struct Target {
  // Builds the section and selects it into its own context, and the destructor undoes this in
  // reverse. Pixels are read straight from the section's memory, so a test sees what a blit really
  // wrote. The negative height puts row y at y * stride.
  Target(int width, int height, WORD bitsPerPixel) {
    struct {
      BITMAPINFOHEADER header;
      DWORD masks[3];
    } info = {};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = -height;
    info.header.biPlanes = 1;
    info.header.biBitCount = bitsPerPixel;
    info.header.biCompression = BI_RGB;
    // Rows are padded to four bytes: three 16-bit pixels are 48 bits, (48 + 31) / 32 gives 2, so 8
    // bytes.
    stride = ((width * bitsPerPixel + 31) / 32) * 4;
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    initial = SelectObject(dc, bitmap);
  }
  ~Target() {
    // The section has to leave the context before it can be deleted.
    SelectObject(dc, initial);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // Drops the unused top byte, so results compare as plain RRGGBB.
  uint32_t pixel32(int x, int y) const {
    uint32_t value;
    std::memcpy(&value, static_cast<BYTE*>(bits) + y * stride + x * 4, 4);
    return value & 0xFFFFFF;
  }
  uint16_t pixel16(int x, int y) const {
    uint16_t value;
    std::memcpy(&value, static_cast<BYTE*>(bits) + y * stride + x * 2, 2);
    return value;
  }

  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ initial = nullptr;
  void* bits = nullptr;
  int stride = 0;
};

class DibSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w32test::reset();
    w32test::resetGdiObjects();
    // A popup without a border has a client area as large as the window, 64 x 32, which the test
    // without a rectangle relies on.
    window =
        CreateWindowExA(0, "STATIC", "dib", WS_POPUP | WS_VISIBLE, 0, 0, 64, 32, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    // This runs after the test body's locals are gone, so it also catches a handle misused in the
    // destructor of a surface or a Target.
    EXPECT_EQ(w32test::gdiErrors(), std::vector<std::string>{});
    DestroyWindow(window);
  }

  // The surface's pixel at (x, y) of its section.
  static void setPixel(kwCDibSurface& surface, int x, int y, uint16_t value) {
    // The width is already rounded to four pixels, so twice the width is a whole row with no
    // padding to add.
    const LONG stride = surface.dibInfo.header.biWidth * 2;
    std::memcpy(static_cast<BYTE*>(surface.bits) + y * stride + x * 2, &value, 2);
  }

  HWND window = nullptr;
};

TEST_F(DibSurfaceTest, TheSectionIsTopDownR5G6B5WithTheWidthRoundedToFour) {
  // The size comes from the rectangle's extents, not its corners: {10, 20, 50, 30} gives 40 by 10.
  // Widths round up, 101 to 104 and 1 to 4, while heights are merely negated.
  const struct {
    RECT area;
    LONG width;
    LONG height;
  } cases[] = {{{0, 0, 101, 40}, 104, -40}, {{10, 20, 50, 30}, 40, -10}, {{3, 0, 4, 1}, 4, -1}};
  for (const auto& c : cases) {
    kwCDibSurface surface(window, &c.area);
    BITMAPINFOHEADER header = {};
    DWORD masks[3] = {};
    // Asks GDI for the section's description, so the values checked are those that took effect and
    // not just the surface's own copy.
    ASSERT_TRUE(w32test::dibSectionHeader(static_cast<HBITMAP>(surface.dibSection), &header, masks));
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, c.width);
    EXPECT_EQ(header.biHeight, c.height);
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biBitCount, 16);
    EXPECT_EQ(header.biCompression, DWORD(BI_BITFIELDS));
    EXPECT_EQ(header.biSizeImage, 0u);
    EXPECT_EQ(masks[0], 0xF800u);
    EXPECT_EQ(masks[1], 0x07E0u);
    EXPECT_EQ(masks[2], 0x001Fu);
    EXPECT_NE(surface.bits, nullptr);
    EXPECT_EQ(w32test::selectedBitmap(surface.memoryDC), surface.dibSection);
  }
}

// Extents beyond 32 bits: the header's height is the negated extent, held
// to LONG's range without INT_MIN, and sections that large are refused.
TEST_F(DibSurfaceTest, ExtremeRectanglesGiveAHeightInRange) {
  // From 0 to INT_MIN the extent is -2^31, and its negation no longer fits, so it is held at
  // INT32_MAX. From INT_MIN to INT_MAX the negated extent is far below the range and is held at
  // -INT32_MAX. In the last row the height is an ordinary 1 and the width is the extreme one.
  const struct {
    RECT area;
    LONG height;
  } cases[] = {{{0, 0, 8, INT_MIN}, INT32_MAX},
               {{0, INT_MAX, 8, INT_MIN}, INT32_MAX},
               {{0, INT_MIN, 8, INT_MAX}, -INT32_MAX},
               {{INT_MIN, 0, INT_MAX, 1}, -1}};
  for (const auto& c : cases) {
    kwCDibSurface surface(window, &c.area);
    EXPECT_EQ(surface.dibInfo.header.biHeight, c.height) << c.area.top << " to " << c.area.bottom;
    EXPECT_EQ(surface.dibSection, nullptr);
    Target target(8, 8, 16);
    // Painting must cope with a surface that has no section; a refused GDI call would be reported
    // in TearDown.
    surface.paintDC(target.dc);
    surface.paintWindow();
  }
}

TEST_F(DibSurfaceTest, WithoutARectangleTheSurfaceCoversTheClientArea) {
  kwCDibSurface surface(window, nullptr);
  EXPECT_EQ(surface.rect.right - surface.rect.left, 64);
  EXPECT_EQ(surface.rect.bottom - surface.rect.top, 32);
  EXPECT_EQ(surface.dibInfo.header.biHeight, -32);

  // No window: the zero rectangle, and no section to draw into.
  kwCDibSurface orphan(nullptr, nullptr);
  // The four edges ORed together are 0 only if each of them is 0.
  EXPECT_EQ(orphan.rect.left | orphan.rect.top | orphan.rect.right | orphan.rect.bottom, 0);
  EXPECT_EQ(orphan.dibSection, nullptr);
}

TEST_F(DibSurfaceTest, CreationMakesAGreyPaletteAndRealisesItOnTheScreen) {
  const RECT area = {0, 0, 8, 8};
  kwCDibSurface surface(window, &area);
  // The constructor alone causes these calls. A palette has to be selected before it can be
  // realised, and UpdateColors comes after both.
  EXPECT_EQ(w32test::gdiCalls(),
            (std::vector<std::string>{"CreateCompatibleDC", "CreateDIBSection", "SelectObject", "CreatePalette",
                                      "SelectPalette", "RealizePalette", "UpdateColors"}));
  ASSERT_NE(surface.greyPalette, nullptr);
  PALETTEENTRY entries[256];
  ASSERT_EQ(GetPaletteEntries(surface.greyPalette, 0, 256, entries), 256u);
  // Samples from both ends and the middle: each entry's index is its red, green and blue value.
  for (int i : {0, 1, 128, 255}) {
    EXPECT_EQ(entries[i].peRed, i);
    EXPECT_EQ(entries[i].peGreen, i);
    EXPECT_EQ(entries[i].peBlue, i);
    EXPECT_EQ(entries[i].peFlags, 0);
  }
  // The old handles are given up first, since create is about to make new ones.
  surface.destroy();
  EXPECT_EQ(surface.create(window, area), 1);  // ReleaseDC's success
}

TEST_F(DibSurfaceTest, ABuildAgainDeletesTheOldPaletteFirst) {
  const RECT area = {0, 0, 8, 8};
  kwCDibSurface surface(window, &area);
  // Kept aside because the rebuild overwrites the member, and the old handle is needed to check
  // that it was deleted.
  HPALETTE first = surface.greyPalette;
  w32test::clearGdiCalls();
  surface.buildGreyPalette();
  const std::vector<std::string> calls = w32test::gdiCalls();
  // Fatal, so that the two lookups below can't run past the end of the list.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "DeleteObject");
  EXPECT_EQ(calls[1], "CreatePalette");
  EXPECT_FALSE(w32test::isLiveGdiObject(first));
  EXPECT_TRUE(w32test::isLiveGdiObject(surface.greyPalette));
}

TEST_F(DibSurfaceTest, DestroyReleasesEachHandleOnce) {
  const RECT area = {0, 0, 8, 8};
  kwCDibSurface surface(window, &area);
  EXPECT_EQ(w32test::liveGdiObjectCount(), 3);  // context, section, palette
  surface.destroy();
  EXPECT_EQ(w32test::liveGdiObjectCount(), 0);
  // The handles are cleared as well as released, and that is what lets a second destroy find
  // nothing to do.
  EXPECT_EQ(surface.memoryDC, nullptr);
  EXPECT_EQ(surface.greyPalette, nullptr);

  w32test::clearGdiCalls();
  surface.destroy();
  EXPECT_EQ(w32test::gdiCalls(), std::vector<std::string>{});
  // The destructor's destroy releases nothing more either; the fixture
  // checks that no misuse was recorded.
}

TEST_F(DibSurfaceTest, ReleasingTheDibKeepsThePalette) {
  const RECT area = {0, 0, 8, 8};
  kwCDibSurface surface(window, &area);
  surface.releaseDib();
  // Of the three objects the context and the section are gone, and the palette is the one left.
  EXPECT_EQ(w32test::liveGdiObjectCount(), 1);
  EXPECT_TRUE(w32test::isLiveGdiObject(surface.greyPalette));
}

TEST_F(DibSurfaceTest, PixelsWrittenReachAContextAtTheSurfacePosition) {
  // The surface's pixel (0, 0) lands on (2, 3) and its pixel (7, 3) on (9, 6).
  const RECT area = {2, 3, 10, 7};  // 8 x 4
  kwCDibSurface surface(window, &area);
  setPixel(surface, 0, 0, 0xF800);  // red, top-left
  setPixel(surface, 7, 0, 0x07E0);  // green, top-right
  setPixel(surface, 0, 3, 0x001F);  // blue, bottom-left
  setPixel(surface, 7, 3, 0xFFFF);  // white, bottom-right

  Target same(16, 16, 16);  // BI_RGB at 16 bits: X1R5G5B5
  surface.paintDC(same.dc);
  // Full red, 31 in the top five bits, moves down one bit to make room for X: 0xF800 becomes
  // 0x7C00. Green shrinks from six bits to five, so 63 becomes 31, or 0x03E0.
  EXPECT_EQ(same.pixel16(2, 3), 0x7C00);
  EXPECT_EQ(same.pixel16(9, 3), 0x03E0);
  EXPECT_EQ(same.pixel16(2, 6), 0x001F);
  EXPECT_EQ(same.pixel16(9, 6), 0x7FFF);
  EXPECT_EQ(same.pixel16(1, 3), 0);  // outside the surface
  EXPECT_EQ(same.pixel16(10, 6), 0);

  Target wide(16, 16, 32);
  surface.paintDC(wide.dc);
  // A full five or six-bit channel widens to a full eight-bit one: 31 becomes 255.
  EXPECT_EQ(wide.pixel32(2, 3), 0xFF0000u);
  EXPECT_EQ(wide.pixel32(9, 3), 0x00FF00u);
  EXPECT_EQ(wide.pixel32(2, 6), 0x0000FFu);
  EXPECT_EQ(wide.pixel32(9, 6), 0xFFFFFFu);
  // paintDC leaves the grey palette selected in the caller's context.
  EXPECT_EQ(w32test::selectedPalette(wide.dc), surface.greyPalette);
}

TEST_F(DibSurfaceTest, PaintingTheWindowCopiesToItsTopLeftCorner) {
  const RECT area = {5, 6, 25, 16};
  // The area's corner (5, 6) must not show up in the blit, unlike paintDC, which copies to the
  // surface's position. The size, 20 x 10, is kept.
  kwCDibSurface surface(window, &area);
  surface.paintWindow();
  const std::vector<w32test::BlitRecord> blits = w32test::blits();
  ASSERT_EQ(blits.size(), 1u);
  const w32test::BlitRecord& blit = blits[0];
  EXPECT_EQ(blit.x, 0);
  EXPECT_EQ(blit.y, 0);
  EXPECT_EQ(blit.width, 20);
  EXPECT_EQ(blit.height, 10);
  EXPECT_EQ(blit.source, surface.memoryDC);
  EXPECT_EQ(blit.rop, DWORD(SRCCOPY));
  // The blit record still holds the handle, so it can be tested after paintWindow has returned; a
  // released context reports no capabilities.
  EXPECT_EQ(GetDeviceCaps(blit.destination, TECHNOLOGY), 0) << "the window's context was released";
}

TEST_F(DibSurfaceTest, PaintingAfterDestroyDoesNothing) {
  const RECT area = {0, 0, 8, 8};
  kwCDibSurface surface(window, &area);
  surface.destroy();
  // The target is a working context, so an empty blit list is due to the surface and not to a bad
  // destination.
  Target target(8, 8, 16);
  surface.paintDC(target.dc);
  surface.paintWindow();
  EXPECT_TRUE(w32test::blits().empty());
}

TEST_F(DibSurfaceTest, ResizeMakesANewSectionOfTheNewSize) {
  const RECT area = {0, 0, 8, 8};
  kwCDibSurface surface(window, &area);
  HGDIOBJ oldSection = surface.dibSection;
  const RECT larger = {0, 0, 30, 20};
  surface.resize(larger);
  EXPECT_FALSE(w32test::isLiveGdiObject(oldSection));
  // Still three objects: the new section replaced the old one and nothing was left behind.
  EXPECT_EQ(w32test::liveGdiObjectCount(), 3);
  // A width of 30 is rounded up to 32, by the same rule as on creation.
  EXPECT_EQ(surface.dibInfo.header.biWidth, 32);
  EXPECT_EQ(surface.dibInfo.header.biHeight, -20);
  EXPECT_EQ(surface.window, window);
}

}  // namespace
