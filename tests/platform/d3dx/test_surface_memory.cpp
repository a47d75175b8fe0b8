// Rectangles of texels in surface memory: pitch, partial DXT blocks and their neighbours.
#include <gtest/gtest.h>

#include <vector>

#include "surface_memory.h"

namespace d3dx {
namespace {

constexpr D3DCOLOR kRed = 0xFFFF0000;
constexpr D3DCOLOR kBlue = 0xFF0000FF;

// A surface layout together with the bytes it describes. The bytes start as 0xCD, so a test can
// tell a byte that was never written from one that was.
struct Memory {
  SurfaceLayout layout;
  std::vector<uint8_t> bytes;

  // The rows argument counts rows of stored data, which for DXT formats are rows of blocks. An 8x8
  // DXT1 surface takes pitch 16 and 2 rows: two 8-byte blocks across, two down.
  Memory(D3DFORMAT format, uint32_t w, uint32_t h, uint64_t pitch, uint32_t rows) {
    layout.format = format;
    layout.width = w;
    layout.height = h;
    layout.pitch = pitch;
    bytes.assign(pitch * rows, 0xCD);
  }
  // The image is built to the rectangle's exact size, so r must not be inverted: a negative
  // difference would become a huge uint32_t.
  void write(const RECT& r, D3DCOLOR c) {
    writeArea(bytes.data(), layout, r, Image(uint32_t(r.right - r.left), uint32_t(r.bottom - r.top), c));
  }
  Image read(const RECT& r) const { return readArea(bytes.data(), layout, r); }
  Image whole() const { return read(RECT{0, 0, LONG(layout.width), LONG(layout.height)}); }
};

bool inside(const RECT& r, uint32_t x, uint32_t y) {
  return LONG(x) >= r.left && LONG(x) < r.right && LONG(y) >= r.top && LONG(y) < r.bottom;
}

TEST(TexelAreas, HonourThePitchAndTouchOnlyTheArea) {
  Memory m(D3DFMT_R5G6B5, 4, 3, 12, 3);  // 8 bytes of texels, 4 of padding per row
  m.write(RECT{0, 0, 4, 3}, kBlue);
  m.write(RECT{1, 1, 3, 2}, kRed);
  Image image = m.whole();
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 4; ++x)
      EXPECT_EQ(image.at(x, y), inside(RECT{1, 1, 3, 2}, x, y) ? kRed : kBlue) << x << "," << y;
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t i = 8; i < 12; ++i) EXPECT_EQ(m.bytes[y * 12 + i], 0xCD) << "padding row " << y;
}

TEST(BlockAreas, PatchingPartOfABlockKeepsItsOtherTexels) {
  Memory m(D3DFMT_DXT1, 8, 8, 16, 2);
  m.write(RECT{0, 0, 8, 8}, kBlue);
  // The patch cuts through all four 4x4 blocks, leaving each with both colours. Pure red and pure
  // blue have exact 5:6:5 endpoints and no block needs a third colour, so exact equality can be
  // expected despite the compression.
  const RECT patch{2, 1, 7, 6};
  m.write(patch, kRed);
  Image image = m.whole();
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) ASSERT_EQ(image.at(x, y), inside(patch, x, y) ? kRed : kBlue) << x << "," << y;
  // Coordinates in part count from the rectangle's corner: (0,0) is surface texel (5,5), inside
  // the patch, and (2,1) is (7,6), just below and right of it.
  Image part = m.read(RECT{5, 5, 8, 7});
  EXPECT_EQ(part.at(0, 0), kRed);
  EXPECT_EQ(part.at(2, 1), kBlue);
}

TEST(BlockAreas, SurfacesSmallerThanABlockUseOneBlock) {
  // A 2x2 DXT5 level still occupies a whole 16-byte block; nothing beyond it is touched.
  Memory m(D3DFMT_DXT5, 2, 2, 16, 1);
  // Adds 16 guard bytes behind the block to catch a write past it.
  m.bytes.resize(32, 0xCD);
  m.write(RECT{0, 0, 2, 2}, 0x80FF00FF);
  Image image = m.whole();
  EXPECT_EQ(image.texels, (std::vector<D3DCOLOR>(4, 0x80FF00FF)));
  for (size_t i = 16; i < 32; ++i) EXPECT_EQ(m.bytes[i], 0xCD);
}

TEST(RawAreas, CopyWholeBlocks) {
  Memory from(D3DFMT_DXT1, 8, 4, 16, 1);
  from.write(RECT{0, 0, 4, 4}, kRed);
  from.write(RECT{4, 0, 8, 4}, kBlue);
  Memory to(D3DFMT_DXT1, 8, 4, 16, 1);
  to.write(RECT{0, 0, 8, 4}, 0xFF000000);
  // The source's right block goes to the target's left one; the right block staying black shows
  // that the copy keeps to its rectangle.
  writeRawArea(to.bytes.data(), to.layout, RECT{0, 0, 4, 4},
               readRawArea(from.bytes.data(), from.layout, RECT{4, 0, 8, 4}));
  EXPECT_EQ(to.read(RECT{0, 0, 4, 4}).texels, std::vector<D3DCOLOR>(16, kBlue));
  EXPECT_EQ(to.read(RECT{4, 0, 8, 4}).texels, std::vector<D3DCOLOR>(16, 0xFF000000));
}

TEST(Areas, ContainmentAndBlockAlignment) {
  SurfaceLayout dxt;
  dxt.format = D3DFMT_DXT1;
  dxt.width = 10;
  dxt.height = 8;
  EXPECT_TRUE(containsArea(dxt, RECT{0, 0, 10, 8}));
  EXPECT_FALSE(containsArea(dxt, RECT{0, 0, 11, 8}));
  EXPECT_FALSE(containsArea(dxt, RECT{-1, 0, 4, 4}));
  EXPECT_FALSE(containsArea(dxt, RECT{4, 4, 4, 8}));  // empty
  EXPECT_FALSE(containsArea(dxt, RECT{5, 4, 3, 8}));  // inverted
  EXPECT_TRUE(isBlockAligned(dxt, RECT{4, 4, 10, 8}));  // ends at the surface's edge
  EXPECT_FALSE(isBlockAligned(dxt, RECT{4, 4, 9, 8}));
  EXPECT_FALSE(isBlockAligned(dxt, RECT{2, 0, 8, 8}));
  // Without blocks, odd edges count as aligned.
  SurfaceLayout plain = dxt;
  plain.format = D3DFMT_A8R8G8B8;
  EXPECT_TRUE(isBlockAligned(plain, RECT{1, 1, 3, 3}));
}

}  // namespace
}  // namespace d3dx
