/*
 * Checks that kwCImageFile reads TGA, PNG and BMP data, saves TGA files and rejects broken input.
 * Small builders assemble whole files in memory, so a test can state each stored byte and the
 * colours it must turn into. Most tests pass such a file to loadMemory and compare kind, size,
 * alpha and pixels through expectPicture, always as 0xAARRGGBB from the top row down. The error
 * tests damage or shorten the same files and require a refusal, in one of them also that an
 * earlier picture survives. Only the saving, FIFO and path tests touch the file system.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <cstring>
#include <string>
#include <vector>

#include "kwImageFile.h"
#include "kwPalette.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Low byte first, as both TGA and BMP store numbers: 0x1234 becomes 34 12.
void put16(Bytes& b, unsigned v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// ---- TGA fixtures ----

struct TgaFixture {
  // The defaults describe an uncompressed 24-bit picture of 2 × 2, so each case sets only what
  // differs from that and supplies the pixels.
  uint8_t type = 2;
  uint8_t pixelBits = 24;
  uint8_t descriptor = 0x20;  // top-left origin
  uint16_t width = 2, height = 2;
  Bytes id;
  uint8_t mapType = 0;
  // Pixel values count from mapFirst: with mapFirst 5, the first stored entry belongs to pixel
  // value 5.
  uint16_t mapFirst = 0, mapLength = 0;
  uint8_t mapBits = 0;
  Bytes map;  // colour-map entries as stored
  Bytes pixels;  // pixel data as stored (already RLE-packed for types 9-11)
};

// Writes the 18-byte header, then identifier, colour map and pixels, in the order the format
// demands. Nothing is checked for consistency, which lets the error tests describe impossible
// files. The identifier's length has one byte, so it may have at most 255 bytes.
Bytes tga(const TgaFixture& s) {
  Bytes b;
  b.push_back(uint8_t(s.id.size()));
  b.push_back(s.mapType);
  b.push_back(s.type);
  put16(b, s.mapFirst);
  put16(b, s.mapLength);
  b.push_back(s.mapBits);
  // The picture's x and y origin on the screen, left at zero.
  put16(b, 0);
  put16(b, 0);
  put16(b, s.width);
  put16(b, s.height);
  b.push_back(s.pixelBits);
  b.push_back(s.descriptor);
  b.insert(b.end(), s.id.begin(), s.id.end());
  b.insert(b.end(), s.map.begin(), s.map.end());
  b.insert(b.end(), s.pixels.begin(), s.pixels.end());
  return b;
}

// Pixels of a 2 × 2 picture as 0xAARRGGBB, row by row from the top.
struct Expected {
  int32_t kind;
  std::vector<uint32_t> pixels;
  bool hasAlpha;
};

// The height is not passed but follows from the pixel count divided by the width. The ASSERTs on
// kind and size come first because the loop relies on them; when one fails, it leaves only this
// function and the calling test goes on.
void expectPicture(kwCImageFile& f, const Expected& e, int32_t width, const std::string& label) {
  ASSERT_EQ(f.kind, e.kind) << label;
  ASSERT_EQ(f.width, width) << label;
  ASSERT_EQ(f.height, int32_t(e.pixels.size()) / width) << label;
  EXPECT_EQ(f.hasAlpha(), e.hasAlpha) << label;
  // A palette must be there for palette pictures and absent for the other kinds.
  EXPECT_EQ(f.palette != nullptr, e.kind == kwImageFilePalette8) << label;
  for (size_t i = 0; i < e.pixels.size(); ++i) {
    const int32_t x = int32_t(i) % width, y = int32_t(i) / width;
    EXPECT_EQ(f.getPixel(x, y).getValue(), e.pixels[i]) << label << " pixel " << x << "," << y;
  }
}

struct TgaCase {
  const char* name;
  TgaFixture fixture;
  Expected expected;
};

// Every picture here is 2 pixels wide, which the reading test assumes. The truncation test uses
// the same files and expects each shorter prefix to fail, so a case must not end in bytes the
// reader can do without.
std::vector<TgaCase> tgaCases() {
  std::vector<TgaCase> cases;
  {
    TgaFixture s;  // 24-bit, bottom-left origin: the first stored row is the bottom one
    s.descriptor = 0;
    // Colours are stored blue, green, red, so 1, 2, 3 reads as 0x030201. Bytes 1 to 6 are the
    // bottom row and therefore come last in the expected pixels.
    s.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    cases.push_back({"true colour 24 bottom-up",
                     s,
                     {kwImageFileColour32, {0xFF090807, 0xFF0C0B0A, 0xFF030201, 0xFF060504}, false}});
  }
  {
    TgaFixture s;  // 32-bit with 8 alpha bits, right-to-left
    s.pixelBits = 32;
    // Bit 0x20 puts the first row at the top, 0x10 runs each row from right to left, and the low
    // four bits give the number of alpha bits. The second stored pixel, with alpha 0x80, thus ends
    // up at the top left.
    s.descriptor = 0x20 | 0x10 | 8;
    s.pixels = {1, 2, 3, 0x40, 4, 5, 6, 0x80, 7, 8, 9, 0, 10, 11, 12, 0xFF};
    cases.push_back(
        {"true colour 32 mirrored", s, {kwImageFileColour32, {0x80060504, 0x40030201, 0xFF0C0B0A, 0x00090807}, true}});
  }
  {
    TgaFixture s;  // 32-bit without alpha bits: the fourth byte carries nothing
    s.pixelBits = 32;
    s.pixels = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
    cases.push_back(
        {"true colour 32 no alpha", s, {kwImageFileColour32, {0xFF030201, 0xFF060504, 0xFF090807, 0xFF0C0B0A}, false}});
  }
  {
    TgaFixture s;  // 16-bit A1R5G5B5 with one alpha bit
    s.pixelBits = 16;
    s.descriptor = 0x20 | 1;
    // The words are 0xFC00, 0x03E0, 0x801F and 0x7FFF. The top bit is alpha, so red and blue are
    // opaque while green and white have alpha 0. Five-bit channels of 31 widen to 0xFF.
    s.pixels = {0x00, 0xFC, 0xE0, 0x03, 0x1F, 0x80, 0xFF, 0x7F};
    cases.push_back(
        {"true colour 16", s, {kwImageFileColour32, {0xFFFF0000, 0x0000FF00, 0xFF0000FF, 0x00FFFFFF}, true}});
  }
  {
    TgaFixture s;  // colour-mapped, 24-bit map starting at entry 5
    s.type = 1;
    s.pixelBits = 8;
    s.mapType = 1;
    s.mapFirst = 5;
    s.mapLength = 2;
    s.mapBits = 24;
    s.map = {0x30, 0x20, 0x10, 0x60, 0x50, 0x40};
    s.id = {'i', 'd'};
    // Values 5 and 6 select the two stored entries. Value 0 lies below the map's first entry and
    // must read as opaque black. The two identifier bytes have to be skipped before the map.
    s.pixels = {5, 6, 6, 0};
    cases.push_back(
        {"colour-mapped 24", s, {kwImageFilePalette8, {0xFF102030, 0xFF405060, 0xFF405060, 0xFF000000}, false}});
  }
  {
    TgaFixture s;  // colour-mapped with a 32-bit map carrying alpha
    s.type = 1;
    s.pixelBits = 8;
    s.descriptor = 0x20 | 8;
    s.mapType = 1;
    s.mapLength = 2;
    s.mapBits = 32;
    // The map's fourth byte arrives as the alpha of getPixel, yet hasAlpha is expected to be false
    // for a palette picture.
    s.map = {1, 2, 3, 0x7F, 4, 5, 6, 0xFF};
    s.pixels = {0, 1, 1, 0};
    cases.push_back(
        {"colour-mapped 32", s, {kwImageFilePalette8, {0x7F030201, 0xFF060504, 0xFF060504, 0x7F030201}, false}});
  }
  {
    TgaFixture s;  // grey, with a colour map present that must be skipped
    s.type = 3;
    s.pixelBits = 8;
    s.mapType = 1;
    s.mapLength = 1;
    s.mapBits = 24;
    s.map = {9, 9, 9};
    // The three map bytes lie between header and pixels. If they were not skipped, the first pixel
    // would read 9 instead of 0.
    s.pixels = {0, 100, 200, 255};
    cases.push_back({"grey", s, {kwImageFileGrey8, {0xFF000000, 0xFF646464, 0xFFC8C8C8, 0xFFFFFFFF}, false}});
  }
  {
    TgaFixture s;  // RLE true colour: a run of 3 then a raw packet of 1, bottom-up
    s.type = 10;
    s.descriptor = 0;
    // A packet byte with the top bit set is a run, and its low seven bits hold the count less one:
    // 0x82 repeats a pixel 3 times. The run fills the bottom row and goes on into the top one, so
    // packets must be able to cross rows.
    s.pixels = {0x82, 1, 2, 3, 0x00, 4, 5, 6};
    cases.push_back(
        {"rle true colour", s, {kwImageFileColour32, {0xFF030201, 0xFF060504, 0xFF030201, 0xFF030201}, false}});
  }
  {
    TgaFixture s;  // RLE colour-mapped: raw packet of 2, run of 2
    s.type = 9;
    s.pixelBits = 8;
    s.mapType = 1;
    s.mapLength = 2;
    s.mapBits = 24;
    s.map = {0, 0, 0xFF, 0xFF, 0, 0};
    // 0x01 announces two literal values, 0 and 1; 0x81 repeats the value 1 twice.
    s.pixels = {0x01, 0, 1, 0x81, 1};
    cases.push_back(
        {"rle colour-mapped", s, {kwImageFilePalette8, {0xFFFF0000, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF}, false}});
  }
  {
    TgaFixture s;  // RLE grey: one run over the whole picture
    s.type = 11;
    s.pixelBits = 8;
    s.pixels = {0x83, 42};
    cases.push_back({"rle grey", s, {kwImageFileGrey8, {0xFF2A2A2A, 0xFF2A2A2A, 0xFF2A2A2A, 0xFF2A2A2A}, false}});
  }
  return cases;
}

TEST(ImageFileTga, ReadsEveryVariantWithItsKindAndTopDownRows) {
  for (const TgaCase& c : tgaCases()) {
    Bytes bytes = tga(c.fixture);
    kwCImageFile f;
    ASSERT_TRUE(f.loadMemory(bytes.data(), int32_t(bytes.size()))) << c.name;
    expectPicture(f, c.expected, 2, c.name);
    // getRawBPP counts bytes per pixel, not bits.
    EXPECT_EQ(f.getRawBPP(), c.expected.kind == kwImageFileColour32 ? 4 : 1) << c.name;
  }
}

TEST(ImageFileTga, RawDataFollowsTheKindLayout) {
  TgaFixture s;
  s.width = 1;
  s.height = 1;
  s.pixelBits = 32;
  s.descriptor = 0x28;
  s.pixels = {0x11, 0x22, 0x33, 0x44};  // blue, green, red, alpha
  Bytes bytes = tga(s);
  kwCImageFile f;
  ASSERT_TRUE(f.loadMemory(bytes.data(), int32_t(bytes.size())));
  const unsigned char* raw = f.getRaw();
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(Bytes(raw, raw + 4), (Bytes{0x44, 0x11, 0x22, 0x33}));  // alpha, blue, green, red

  // The same object is loaded a second time, so the new picture has to replace the first one's
  // kind and data.
  s.type = 1;
  s.pixelBits = 8;
  s.mapType = 1;
  s.mapLength = 200;
  s.mapBits = 24;
  s.map.assign(600, 0);
  s.pixels = {199};
  bytes = tga(s);
  ASSERT_TRUE(f.loadMemory(bytes.data(), int32_t(bytes.size())));
  EXPECT_EQ(f.getRaw()[0], 199);
  // The file stores only 200 entries, but the palette has the full 256, so any 8-bit pixel value
  // has an entry.
  EXPECT_EQ(f.palette->getCount(), 256);
}

TEST(ImageFileAlpha, EmptyAlphaOnlyWhenEveryAlphaIsZero) {
  TgaFixture s;
  s.pixelBits = 32;
  s.descriptor = 0x28;
  s.pixels.assign(16, 0x10);
  // Every fourth byte, from index 3 on, is an alpha value; the colours stay at 0x10 to show that
  // only alpha counts.
  for (int i = 3; i < 16; i += 4) s.pixels[i] = 0;
  Bytes bytes = tga(s);
  kwCImageFile f;
  ASSERT_TRUE(f.loadMemory(bytes.data(), int32_t(bytes.size())));
  EXPECT_TRUE(f.hasAlpha());
  EXPECT_TRUE(f.emptyAlpha());
  // Pixels are the last thing in the file, so its last byte is the last pixel's alpha. A single
  // value of 1 is enough to make the alpha no longer empty.
  bytes[bytes.size() - 1] = 1;
  ASSERT_TRUE(f.loadMemory(bytes.data(), int32_t(bytes.size())));
  EXPECT_FALSE(f.emptyAlpha());

  s.type = 3;  // grey pictures have no alpha at all
  s.pixelBits = 8;
  s.pixels.assign(4, 0);
  bytes = tga(s);
  ASSERT_TRUE(f.loadMemory(bytes.data(), int32_t(bytes.size())));
  EXPECT_FALSE(f.hasAlpha());
  EXPECT_FALSE(f.emptyAlpha());
}

// ---- PNG and BMP fixtures ----

Bytes png(uint32_t format, uint32_t width, uint32_t height, const Bytes& pixels, const Bytes& colourMap = {}) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = format;
  // A colour map is passed as red, green, blue triples, hence the division by 3. Without a map the
  // count is 0.
  image.colormap_entries = uint32_t(colourMap.size() / 3);
  png_alloc_size_t size = 0;
  // With no memory given, libpng only reports the size needed; the second call writes into a
  // buffer of that size. The row stride of 0 means that rows are packed without gaps.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0,
                                        colourMap.empty() ? nullptr : colourMap.data()));
  Bytes out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0,
                                        colourMap.empty() ? nullptr : colourMap.data()));
  // The second call sets size to the bytes really written, so anything beyond is cut off. The
  // truncation tests depend on the file ending exactly there.
  out.resize(size);
  return out;
}

TEST(ImageFilePng, ReadsColourGreyAndPalettePictures) {
  struct Case {
    const char* name;
    Bytes file;
    Expected expected;
  } cases[] = {
      {"rgba",
       png(PNG_FORMAT_RGBA, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}),
       {kwImageFileColour32, {0x04010203, 0x08050607}, true}},
      {"rgb", png(PNG_FORMAT_RGB, 2, 1, {1, 2, 3, 5, 6, 7}), {kwImageFileColour32, {0xFF010203, 0xFF050607}, false}},
      {"grey", png(PNG_FORMAT_GRAY, 2, 1, {9, 200}), {kwImageFileGrey8, {0xFF090909, 0xFFC8C8C8}, false}},
      {"palette",
       png(PNG_FORMAT_RGB_COLORMAP, 2, 1, {1, 0}, {10, 20, 30, 40, 50, 60}),
       {kwImageFilePalette8, {0xFF28323C, 0xFF0A141E}, false}},
  };
  // Unlike the TGA fixtures, these pixels are given red first: 1, 2, 3, 4 in RGBA becomes
  // 0x04010203.
  for (Case& c : cases) {
    kwCImageFile f;
    ASSERT_TRUE(f.loadMemory(c.file.data(), int32_t(c.file.size()))) << c.name;
    expectPicture(f, c.expected, 2, c.name);
  }
}

// Builds a 14-byte file header and a 40-byte info header, followed by palette and rows. The rows
// must already be padded to multiples of 4 bytes and come in stored order; palette entries have 4
// bytes each, blue first.
Bytes bmp(int32_t width, int32_t height, uint16_t bits, const Bytes& rows, const Bytes& palette = {},
          uint32_t compression = 0) {
  Bytes b = {'B', 'M'};
  const uint32_t offset = 14 + 40 + uint32_t(palette.size());
  put32(b, offset + uint32_t(rows.size()));
  put32(b, 0);
  put32(b, offset);
  put32(b, 40);
  put32(b, uint32_t(width));
  // A negative height wraps to its two's complement bit pattern, which is how BMP marks rows
  // stored from the top down.
  put32(b, uint32_t(height));
  put16(b, 1);
  put16(b, bits);
  put32(b, compression);
  put32(b, uint32_t(rows.size()));
  put32(b, 0);
  put32(b, 0);
  // This count lands at byte 46 of the file, which the error tests overwrite.
  put32(b, uint32_t(palette.size() / 4));
  put32(b, 0);
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

// The same file with another pixel-data offset in its file header.
Bytes withPixelOffset(Bytes file, uint32_t offset) {
  // The offset occupies bytes 10 to 13, low byte first. The file is taken by value, so the
  // caller's copy keeps its own offset.
  for (int i = 0; i < 4; ++i) file[10 + i] = uint8_t(offset >> (8 * i));
  return file;
}

TEST(ImageFileBmp, ReadsPaletteAndColourPicturesEitherWayUp) {
  struct Case {
    const char* name;
    Bytes file;
    int32_t width;
    Expected expected;
  } cases[] = {
      // 3 × 2, bottom-up, rows padded to 4 bytes
      {"8-bit",
       bmp(3, 2, 8, {0, 1, 0, 0xEE, 1, 1, 0, 0xEE}, {0x30, 0x20, 0x10, 0, 0x60, 0x50, 0x40, 0}),
       3,
       {kwImageFilePalette8, {0xFF405060, 0xFF405060, 0xFF102030, 0xFF102030, 0xFF405060, 0xFF102030}, false}},
      // 1 × 2, top-down (negative height), 3 pixel bytes + 1 padding byte
      {"24-bit top-down",
       bmp(1, -2, 24, {1, 2, 3, 0, 4, 5, 6, 0}),
       1,
       {kwImageFileColour32, {0xFF030201, 0xFF060504}, false}},
      {"32-bit",
       bmp(2, 1, 32, {1, 2, 3, 0x55, 4, 5, 6, 0x66}),
       2,
       {kwImageFileColour32, {0xFF030201, 0xFF060504}, false}},
  };
  // The 0xEE padding must not show up as pixels. In the 8-bit case the stored rows 0 1 0 and 1 1 0
  // swap places; in the 32-bit case the fourth byte is ignored and each pixel is opaque.
  for (Case& c : cases) {
    kwCImageFile f;
    ASSERT_TRUE(f.loadMemory(c.file.data(), int32_t(c.file.size()))) << c.name;
    expectPicture(f, c.expected, c.width, c.name);
  }
}

// ---- Saving ----

std::string temporaryPath(const char* name) {
  // The process id keeps test processes that run at the same time from using each other's files.
  return ::testing::TempDir() + "imagefile_" + std::to_string(::getpid()) + "_" + name;
}

TEST(ImageFileSave, WritesA32BitTgaThatLoadsBackUnchanged) {
  kwCImageFile original;
  original.setSize(3, 2, kwImageFileColour32);
  // The values cover zero, partial and full alpha, and 0x12345678 has four different channels, so
  // swapped channels cannot go unnoticed.
  const uint32_t colours[6] = {0x00000000, 0xFFFFFFFF, 0x80FF0000, 0x4000FF00, 0x010000FF, 0x12345678};
  for (int i = 0; i < 6; ++i) original.setPixel(i % 3, i / 3, kwCColour::fromValue(colours[i]));
  const std::string path = temporaryPath("roundtrip.tga");
  ASSERT_TRUE(original.save(path.c_str()));

  kwCImageFile loaded;
  ASSERT_TRUE(loaded.load(path.c_str(), true));
  // The second argument of load must arrive in luminanceAlpha.
  EXPECT_TRUE(loaded.luminanceAlpha);
  expectPicture(loaded, {kwImageFileColour32, std::vector<uint32_t>(colours, colours + 6), true}, 3, "saved");
  std::remove(path.c_str());
}

TEST(ImageFileSave, GreyAndPalettePicturesAreSavedAsTheirColours) {
  kwCImageFile grey;
  grey.setSize(2, 1, kwImageFileGrey8);
  grey.setPixel(0, 0, kwCColour(100, 100, 100));
  grey.setPixel(1, 0, kwCColour(255, 255, 255));
  const std::string path = temporaryPath("grey.tga");
  ASSERT_TRUE(grey.save(path.c_str()));
  kwCImageFile loaded;
  ASSERT_TRUE(loaded.load(path.c_str(), false));
  // The saved file is 32-bit, so the grey picture returns as a colour picture that reports alpha,
  // although each pixel is opaque.
  expectPicture(loaded, {kwImageFileColour32, {0xFF646464, 0xFFFFFFFF}, true}, 2, "grey");
  std::remove(path.c_str());

  // A picture without a size has nothing to save and must fail, as must a target folder that does
  // not exist.
  kwCImageFile empty;
  EXPECT_FALSE(empty.save(path.c_str()));
  EXPECT_FALSE(grey.save("/nonexistent-folder/x.tga"));
}

TEST(ImageFilePixels, OutsideCoordinatesReadTransparentAndWriteNothing) {
  kwCImageFile f;
  f.setSize(2, 2, kwImageFileColour32);
  f.setPixel(-1, 0, kwCColour(1, 2, 3));
  // A check on the combined index alone would miss this one: in a 2-wide picture, (2,0) has the
  // same index as (0,1).
  f.setPixel(2, 0, kwCColour(1, 2, 3));
  f.setPixel(0, 2, kwCColour(1, 2, 3));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(f.getRaw()[i], 0);
  EXPECT_EQ(f.getPixel(-1, 0).getValue(), 0u);
  EXPECT_EQ(f.getPixel(0, 2).getValue(), 0u);
  // A size of zero gives up the pixels: the raw pointer is null and the pixel size is 0.
  f.setSize(0, 0, kwImageFileColour32);
  EXPECT_EQ(f.getRaw(), nullptr);
  EXPECT_EQ(f.getRawBPP(), 0);
}

// ---- Broken files ----

Bytes validTga() {
  TgaFixture s;
  s.pixelBits = 32;
  s.descriptor = 0x28;
  s.pixels.assign(16, 7);
  return tga(s);
}

TEST(ImageFileErrors, BrokenFilesFailAndLeaveThePictureAsItWas) {
  const Bytes good = validTga();
  // Byte positions in the TGA header used below: 1 is the colour-map type, 2 the image type, 12
  // the low byte of the width and 16 the pixel depth. The width's high byte is already 0, so
  // clearing byte 12 makes it zero.
  auto withHeader = [](size_t at, uint8_t value) {
    Bytes b = validTga();
    b[at] = value;
    return b;
  };
  TgaFixture mapped;
  mapped.type = 1;
  mapped.pixelBits = 8;
  mapped.mapType = 1;
  mapped.mapLength = 2;
  mapped.mapBits = 24;
  mapped.map = {1, 2, 3, 4, 5, 6};
  mapped.pixels = {0, 1, 1, 0};
  Bytes truncatedMap = tga(mapped);
  // Keeps the header and 4 of the 6 map bytes, so the cut falls inside the second entry.
  truncatedMap.resize(18 + 4);
  TgaFixture rle;
  rle.type = 10;
  rle.pixels = {0x84, 1, 2, 3};  // a run of 5 in a 4-pixel picture
  TgaFixture rleShort;
  rleShort.type = 10;
  rleShort.pixels = {0x81, 1, 2, 3};  // 2 of 4 pixels
  TgaFixture huge;
  // 65535 * 65535 is 4294836225 pixels, more than an int32_t can hold.
  huge.width = 65535;
  huge.height = 65535;
  Bytes goodPng = png(PNG_FORMAT_RGBA, 2, 2, Bytes(16, 9));
  Bytes badCrc = goodPng;
  badCrc[badCrc.size() - 17] ^= 0xFF;  // the last compressed byte, before the IEND chunk
  Bytes goodBmp = bmp(2, 2, 24, Bytes(16, 1));

  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"header only partly there", Bytes(good.begin(), good.begin() + 17)},
      {"pixels cut short", Bytes(good.begin(), good.end() - 1)},
      {"unknown image type", withHeader(2, 4)},
      {"colour-map type 2", withHeader(1, 2)},
      {"pixel depth 12", withHeader(16, 12)},
      {"zero width", withHeader(12, 0)},
      {"colour-mapped without a map",
       [] {
         TgaFixture s;
         s.type = 1;
         s.pixelBits = 8;
         s.pixels = {0, 0, 0, 0};
         return tga(s);
       }()},
      {"colour map cut short", truncatedMap},
      {"rle run past the picture", tga(rle)},
      {"rle data cut short", tga(rleShort)},
      {"dimensions beyond the limit", tga(huge)},
      {"png cut short", Bytes(goodPng.begin(), goodPng.begin() + goodPng.size() / 2)},
      {"png with a bad checksum", badCrc},
      {"bmp cut short", Bytes(goodBmp.begin(), goodBmp.end() - 1)},
      {"bmp compressed", bmp(2, 2, 24, Bytes(16, 1), {}, 1)},
      {"bmp 4-bit", bmp(2, 2, 4, Bytes(8, 1))},
      {"bmp zero height", bmp(2, 0, 24, {})},
      {"bmp huge", bmp(0x40000000, 2, 24, Bytes(16, 1))},
      {"bmp palette longer than the file",
       [] {
         Bytes b = bmp(1, 1, 8, {0, 0, 0, 0}, {1, 2, 3, 0});
         // The header now claims 200 entries, or 800 bytes, while the file has one entry and one
         // 4-byte row.
         b[46] = 200;  // colours used beyond the 256 a palette holds
         return b;
       }()},
      {"bmp pixel offset 0", withPixelOffset(goodBmp, 0)},
      {"bmp pixel offset inside the file header", withPixelOffset(goodBmp, 10)},
      {"bmp pixel offset inside the info header", withPixelOffset(goodBmp, 14 + 20)},
      {"bmp pixel offset inside the palette", withPixelOffset(bmp(1, 1, 8, {0, 0, 0, 0}, {1, 2, 3, 0}), 14 + 40)},
      {"bmp pixel offset on the bit-field masks",
       [] {
         // With compression 3, three 4-byte masks follow the info header, at bytes 54 to 65, and
         // the pixel starts at 66. An offset of 54 would read the masks as pixels.
         Bytes b = bmp(1, 1, 32, Bytes(12 + 4, 0), {}, 3);  // masks, then one pixel
         const Bytes masks = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
         std::copy(masks.begin(), masks.end(), b.begin() + 14 + 40);
         return withPixelOffset(b, 14 + 40);
       }()},
      {"bmp pixel offset past the file", withPixelOffset(goodBmp, uint32_t(goodBmp.size()) + 4)},
  };

  for (Case& c : cases) {
    kwCImageFile f;
    // A known pixel is in place before each load. Its survival shows that a failed load changes
    // neither size nor contents, however far reading got.
    f.setSize(1, 1, kwImageFileColour32);
    f.setPixel(0, 0, kwCColour::fromValue(0x11223344));
    EXPECT_FALSE(f.loadMemory(c.bytes.empty() ? nullptr : c.bytes.data(), int32_t(c.bytes.size()))) << c.name;
    EXPECT_EQ(f.width, 1) << c.name;
    EXPECT_EQ(f.getPixel(0, 0).getValue(), 0x11223344u) << c.name;
  }
}

TEST(ImageFileErrors, EveryTruncationOfAValidFileFails) {
  // Each file with the length from which on it is complete: all of it, except that a PNG
  // whose cut removes only its 12-byte end marker still holds every pixel.
  std::vector<std::pair<Bytes, size_t>> files;
  for (const TgaCase& c : tgaCases()) files.emplace_back(tga(c.fixture), 0);
  files.emplace_back(png(PNG_FORMAT_RGBA, 3, 3, Bytes(36, 200)), 12);
  files.emplace_back(bmp(3, 2, 8, Bytes(8, 0), Bytes(8, 1)), 0);
  for (const auto& [file, optionalTail] : files) {
    // Runs from the empty file to one byte short of the complete length; the complete length
    // itself is left out because it may load.
    for (size_t length = 0; length < file.size() - optionalTail; ++length) {
      // A copy of exactly `length` bytes, so that a read past it is caught by the sanitizers.
      Bytes prefix(file.begin(), file.begin() + long(length));
      kwCImageFile f;
      EXPECT_FALSE(f.loadMemory(prefix.empty() ? nullptr : prefix.data(), int32_t(length)))
          << "length " << length << " of " << file.size();
    }
  }
}

// A FIFO opened for reading waits for a writer: the reader must refuse it (and any other file
// that is not a regular one) before opening it.
TEST(ImageFileErrors, FilesThatAreNotRegularAreRefusedWithoutWaiting) {
  const std::string fifo = temporaryPath("fifo.tga");
  // Removes a leftover of the same name, since mkfifo fails when the path exists.
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Loading runs on its own thread so that the test can notice a reader that hangs.
  auto loading = std::async(std::launch::async, [&] {
    kwCImageFile f;
    return f.load(fifo.c_str(), false);
  });
  const bool finished = loading.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!finished) {
    // Release the blocked reader so that the test can end.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  EXPECT_TRUE(finished) << "loading a FIFO waited for a writer";
  EXPECT_FALSE(loading.get());
  std::remove(fifo.c_str());

  kwCImageFile f;
  EXPECT_FALSE(f.load(::testing::TempDir().c_str(), false));  // a folder
}

TEST(ImageFileErrors, MissingFilesAndBadArgumentsFail) {
  kwCImageFile f;
  EXPECT_FALSE(f.load("/nonexistent/picture.tga", false));
  EXPECT_FALSE(f.load(nullptr, false));
  Bytes b = validTga();
  // A negative length and a null pointer with a positive length are both refused, even where the
  // data itself is a valid picture.
  EXPECT_FALSE(f.loadMemory(b.data(), -5));
  EXPECT_FALSE(f.loadMemory(nullptr, 20));
}

}  // namespace
