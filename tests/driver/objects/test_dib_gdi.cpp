// The GDI subset under the DIB surface: section memory layout, transfers
// between memory contexts, and the misuses of handles that GDI refuses.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "win32_gdi_testing.h"
#include "win32_testing.h"

namespace {

// A plain bundle of handles without a destructor: makeSection fills it and the test hands it to
// release once. Tests draw through dc and look at the result through bits, so they can compare a
// picture with its layout in memory.
struct Section {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ initial = nullptr;
  BYTE* bits = nullptr;
  int stride = 0;
};

// A 32-bit BI_RGB section in its own memory context; height > 0 is bottom-up.
Section makeSection(int width, int height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  Section s;
  s.dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  s.bitmap = CreateDIBSection(s.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  s.bits = static_cast<BYTE*>(bits);
  // Rows of 32-bit pixels are whole multiples of four bytes, so they need no padding.
  s.stride = width * 4;
  // The bitmap that was selected before is kept, because release has to put it back.
  s.initial = SelectObject(s.dc, s.bitmap);
  return s;
}

// The order matters: a bitmap can't be deleted while it is selected, so the initial one goes back
// in first. The handles in s keep their old values afterwards.
void release(const Section& s) {
  SelectObject(s.dc, s.initial);
  DeleteObject(s.bitmap);
  DeleteDC(s.dc);
}

// The row is counted from the start of memory, not from the top of the picture; for a bottom-up
// section the two run in opposite directions.
uint32_t at(const Section& s, int memoryRow, int x) {
  uint32_t value;
  std::memcpy(&value, s.bits + memoryRow * s.stride + x * 4, 4);
  return value;
}

void put(const Section& s, int memoryRow, int x, uint32_t value) {
  std::memcpy(s.bits + memoryRow * s.stride + x * 4, &value, 4);
}

class DibGdiTest : public ::testing::Test {
 protected:
  // Live objects and recorded errors are counted from a clean start, so leftovers of another test
  // can't shift the numbers.
  void SetUp() override {
    w32test::reset();
    w32test::resetGdiObjects();
  }
};

TEST_F(DibGdiTest, ABottomUpSectionKeepsItsTopRowLastInMemory) {
  const Section bottomUp = makeSection(2, 3);
  const Section topDown = makeSection(2, -3);
  ASSERT_NE(bottomUp.bits, nullptr);
  put(bottomUp, 2, 0, 0x112233);  // last row in memory: the top row
  ASSERT_TRUE(BitBlt(topDown.dc, 0, 0, 2, 3, bottomUp.dc, 0, 0, SRCCOPY));
  // The top byte of a 32-bit BI_RGB pixel carries no colour, so it is masked off.
  EXPECT_EQ(at(topDown, 0, 0) & 0xFFFFFF, 0x112233u);
  // The target's bottom row comes from memory row 0 of the source, which nobody wrote to.
  EXPECT_EQ(at(topDown, 2, 0) & 0xFFFFFF, 0u);
  release(bottomUp);
  release(topDown);
  EXPECT_EQ(w32test::liveGdiObjectCount(), 0);
}

TEST_F(DibGdiTest, TransfersAreClippedToBothSections) {
  const Section from = makeSection(4, -4);
  const Section to = makeSection(4, -4);
  // Each pixel gets its own nonzero value, such as 0x020202 at row 1, x 1, and 0x040303 at row 3,
  // x 2, so a shifted copy can't pass.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) put(from, y, x, 0x010000u * (y + 1) + 0x0101u * (x + 1));
  // Three columns from x 1 onto x 2: the last one falls off the target.
  ASSERT_TRUE(BitBlt(to.dc, 2, -1, 3, 9, from.dc, 1, 0, SRCCOPY));
  // The target rectangle starts at (2, -1), so its visible row 0 is the copy's second row: source
  // row 1, x 1.
  EXPECT_EQ(at(to, 0, 2) & 0xFFFFFF, at(from, 1, 1) & 0xFFFFFF);
  EXPECT_EQ(at(to, 2, 3) & 0xFFFFFF, at(from, 3, 2) & 0xFFFFFF);
  EXPECT_EQ(at(to, 3, 2), 0u);  // its source row lies below the source
  EXPECT_EQ(at(to, 0, 1), 0u);
  release(from);
  release(to);
}

TEST_F(DibGdiTest, HandlesAreRefusedWhereGdiRefusesThem) {
  const Section s = makeSection(2, 2);
  EXPECT_FALSE(DeleteObject(s.bitmap)) << "still selected";
  EXPECT_TRUE(w32test::isLiveGdiObject(s.bitmap));
  const Section other = makeSection(2, 2);
  // The refused selection is not among the four errors counted at the end.
  EXPECT_EQ(SelectObject(other.dc, s.bitmap), nullptr) << "selected into one context at a time";
  release(other);

  release(s);
  // s still holds the old handle values, which now name deleted objects.
  EXPECT_FALSE(DeleteObject(s.bitmap));
  EXPECT_FALSE(DeleteDC(s.dc));
  EXPECT_FALSE(BitBlt(s.dc, 0, 0, 1, 1, s.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(w32test::gdiErrors().size(), 4u);  // selected delete, two deleted handles, blit
  EXPECT_EQ(w32test::liveGdiObjectCount(), 0);
}

TEST_F(DibGdiTest, SectionsAndPalettesRejectInvalidDescriptions) {
  BITMAPINFO info = {};
  // 12 bits is not a pixel depth a DIB can have.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 4, 1, 12, BI_RGB, 0, 0, 0, 0, 0};
  // A non-null start value shows that a failed call writes null, not that it leaves the pointer
  // alone.
  void* bits = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_BITFIELDS;  // masks only at 16 and 32 bits
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 0x10000, 0x10000, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << "16 GiB";
  // INT32_MIN has no positive counterpart in 32 bits, so the row count can't be had by negating
  // it.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 1, INT32_MIN, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << "top-down, no size";

  // The version is right but there are no entries; the next palette has an entry but the wrong
  // version.
  LOGPALETTE palette = {0x300, 0, {}};
  EXPECT_EQ(CreatePalette(&palette), nullptr);
  palette = {0x200, 1, {}};
  EXPECT_EQ(CreatePalette(&palette), nullptr);
  EXPECT_EQ(w32test::liveGdiObjectCount(), 0);
}

}  // namespace
