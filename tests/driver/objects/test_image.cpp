// The driver's image object: pixel store, format changes, fills, colour keys,
// halving, copies and image files, observed through its pixels.
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "kwD3D8Device.h"
#include "kwD3D8Image.h"
#include "kwD3D8Palette.h"
#include "kwD3D8Window.h"
#include "test_display_fixture.h"

namespace {

// Opaque magenta differs from transparent black in every channel but green, so a write that should
// have been refused shows up as soon as the pixel is read back.
const kwCColour kMagenta(255, 0, 255, 255);

// Fixture for images that have a device behind them. The one-argument makeImage leaves the image
// as createImage made it; the other overload goes on to a buffer of known format and size, which
// the byte-level checks rely on.
class ImageTest : public DriverDeviceTest {
 protected:
  void SetUp() override {
    DriverDeviceTest::SetUp();
    // Pixels need a device: ImageWithoutDeviceTest leaves this step out and gets null from
    // getPixels.
    initialiseWindowed();
  }

  kwCD3D8Image* makeImage(const char* name = "image") {
    return static_cast<kwCD3D8Image*>(context->createImage(kwCName(name)));
  }

  // A buffered image of the given format and size.
  kwCD3D8Image* makeImage(kwImagePixelFormat format, int32_t width, int32_t height) {
    kwCD3D8Image* image = makeImage();
    // Dropping the size first leaves setPixelFormat no pixels to convert; setSize then allocates
    // the buffer directly in the new format.
    image->setSize(0, 0);
    image->setPixelFormat(format, nullptr);
    image->setSize(width, height);
    return image;
  }
};

TEST_F(ImageTest, ANameBeginningTUnderscoreAsksForAnAlphaFormatWhateverTheBackBuffer) {
  EXPECT_EQ(makeImage("t_glyphs")->getPixelFormat(), kwPixelFormatA8R8G8B8);
  // The windowed back buffer is X8R8G8B8; the test is case-sensitive.
  EXPECT_EQ(makeImage("T_glyphs")->getPixelFormat(), kwPixelFormatX8R8G8B8);
  EXPECT_EQ(makeImage("plain")->getPixelFormat(), kwPixelFormatX8R8G8B8);

  // Textures of 16 bits: grey with alpha falls back to A4R4G4B4.
  adapters[0].textureDepth = 16;
  // The texture depth is read again for each new image, so changing it between two createImage
  // calls is enough to change the outcome.
  EXPECT_EQ(makeImage("t_small")->getPixelFormat(), kwPixelFormatA4R4G4B4);
  adapters[0].textureDepth = 32;
}

TEST_F(ImageTest, PixelsOfAnImageWithoutSizeLiveInANew256SquareSurface) {
  kwCD3D8Image* image = makeImage();
  // Nothing has given this image a size, so getPixels itself has to make the surface, and it
  // leaves it locked for the accesses that follow.
  ASSERT_NE(image->getPixels(), nullptr);
  EXPECT_EQ(image->getWidth(), 256);
  EXPECT_EQ(image->getHeight(), 256);
  EXPECT_TRUE(image->locked);
  ASSERT_NE(image->testing().surface, nullptr);
  // The last pixel of the 256 x 256 surface. The value read back shows the channel order: alpha in
  // the top byte, then red, green and blue.
  image->setColour(255, 255, kwCColour(1, 2, 3, 255));
  EXPECT_EQ(image->getColour(255, 255).getValue(), 0xFF010203u);
}

TEST_F(ImageTest, SetSizeBuffersAndEmptySizesGiveNoPixels) {
  kwCD3D8Image* image = makeImage(kwPixelFormatA8R8G8B8, 3, 2);
  // 3 x 2 pixels of 4 bytes each make 24.
  EXPECT_EQ(image->byteSize, 24u);
  EXPECT_NE(image->testing().pixels, nullptr);

  image->setSize(0, 0);
  EXPECT_EQ(image->testing().pixels, nullptr);
  // One empty side is not treated like two: 0 x 0 drops the buffer, whereas 0 x 5 keeps a non-null
  // buffer of zero bytes. A non-null pointer is therefore no proof that a pixel exists.
  image->setSize(0, 5);
  EXPECT_EQ(image->byteSize, 0u);
  EXPECT_NE(image->testing().pixels, nullptr);  // buffered, with nothing to address
  EXPECT_EQ(image->getColour(0, 0).getValue(), 0u);

  // One negative side empties both, so the valid height of 10 is lost as well and no buffer is
  // kept.
  image->setSize(-4, 10);
  EXPECT_EQ(image->getWidth(), 0);
  EXPECT_EQ(image->getHeight(), 0);
  EXPECT_EQ(image->testing().pixels, nullptr);

  image->setSize(2, 2);
  // No palette is passed in, yet the image must end up with one, since its bytes are now indices.
  image->setPixelFormat(kwPixelFormatPalette8, nullptr);
  EXPECT_NE(image->getPalette(), nullptr);
}

// Sizes whose pixels cannot be held get neither a buffer nor a surface,
// whatever later asks for the pixels.
TEST_F(ImageTest, ARefusedSizeHoldsNoPixelsAndAsksForNone) {
  struct Case {
    int32_t width, height;
  };
  // At 4 bytes a pixel 100000 x 100000 needs 40,000,000,000 bytes. In 32 bits the pixel count
  // alone would wrap from 10,000,000,000 to 1,410,065,408, which looks like a usable size. The
  // long single row and column show that one large side is enough to be refused.
  for (const Case& c : {Case{100000, 100000}, Case{INT_MAX, 1}, Case{1, INT_MAX}, Case{INT_MAX, INT_MAX}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    kwCD3D8Image* image = makeImage(kwPixelFormatA8R8G8B8, c.width, c.height);
    // Cleared after the image is made, so that the count below covers just the pixel operations
    // and the upload.
    d3d8test::clearCalls();
    EXPECT_EQ(image->testing().pixels, nullptr);
    EXPECT_EQ(image->getPixels(), nullptr);
    image->fill(kMagenta);
    image->setColour(0, 0, kMagenta);
    EXPECT_EQ(image->getColour(0, 0).getValue(), 0u);
    image->upload();
    EXPECT_EQ(image->testing().surface, nullptr);
    // A surface can come from either call, so both are counted; the sum is zero only if neither
    // was made.
    EXPECT_EQ(d3d8test::callCount("CreateTexture") + d3d8test::callCount("CreateImageSurface"), 0);

    image->setSize(2, 2);  // a size that fits works as ever
    ASSERT_NE(image->getPixels(), nullptr);
    context->destroyImage(image);
  }
}

TEST_F(ImageTest, PixelAccessOutsideTheImageReadsTransparentBlackAndWritesNothing) {
  kwCD3D8Image* image = makeImage(kwPixelFormatA8R8G8B8, 2, 2);
  image->fill(kwCColour(10, 20, 30, 40));
  // One step past the left, right, top and bottom edges. In a buffer stored row by row, an
  // unchecked (2, 0) would land on index 2, which is pixel (0, 1); the loop at the end would find
  // that pixel changed.
  for (auto [x, y] : {std::pair{-1, 0}, {2, 0}, {0, -1}, {0, 2}}) {
    image->setColour(x, y, kMagenta);
    image->setIndex(x, y, 7);
    EXPECT_EQ(image->getColour(x, y).getValue(), 0u) << x << "," << y;
  }
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(image->getColour(x, y).getValue(), kwCColour(10, 20, 30, 40).getValue());
}

TEST_F(ImageTest, SetIndexWritesOnlyTheOneByteFormats) {
  kwCD3D8Image* grey = makeImage(kwPixelFormatLuminance8, 2, 1);
  grey->setIndex(1, 0, 0x180);  // the low byte
  // A grey value is read back in all three colour channels, and alpha is opaque because the format
  // stores none.
  EXPECT_EQ(grey->getColour(1, 0).getValue(), kwCColour(0x80, 0x80, 0x80, 255).getValue());

  kwCD3D8Image* withAlpha = makeImage(kwPixelFormatPalette8Alpha8, 2, 1);
  withAlpha->setIndex(1, 0, 5);
  // This format takes two bytes a pixel, so pixel 1 occupies bytes 2 and 3. Both still hold the
  // zero they started with.
  EXPECT_EQ(withAlpha->testing().pixels[2], 0);
  EXPECT_EQ(withAlpha->testing().pixels[3], 0);
}

TEST_F(ImageTest, TheColourKeyTurnsItsColourIntoTransparentBlack) {
  kwCD3D8Image* image = makeImage(kwPixelFormatA8R8G8B8, 2, 1);
  image->setColourKey(true, kMagenta);
  image->setColour(0, 0, kwCColour(255, 0, 255, 17));  // alpha is not compared
  // Blue is one step away from the key, which is enough to keep the pixel: the colour channels
  // must match exactly.
  image->setColour(1, 0, kwCColour(255, 0, 254, 255));
  EXPECT_EQ(image->getColour(0, 0).getValue(), 0u);
  EXPECT_EQ(image->getColour(1, 0).getValue(), 0xFFFF00FEu);

  // Switching the key off keeps the key colour; switching it on replaces it.
  image->setColourKey(false, kwCColour(1, 1, 1, 255));
  EXPECT_EQ(image->testing().colourKey.getValue(), kMagenta.getValue());
  // Written afresh with the key off, so the check holds whether a key acts when a pixel is written
  // or when it is read.
  image->setColour(0, 0, kMagenta);
  EXPECT_EQ(image->getColour(0, 0).getValue(), kMagenta.getValue());
  image->setColourKey(true, kwCColour(1, 1, 1, 255));
  EXPECT_EQ(image->testing().colourKey.getValue(), kwCColour(1, 1, 1, 255).getValue());
}

TEST_F(ImageTest, FillStoresTheEncodedColourInEveryPixel) {
  kwCD3D8Image* image = makeImage(kwPixelFormatR5G6B5, 3, 2);
  image->fill(kwCColour(255, 255, 255, 255));
  // White sets all 16 bits of each pixel, so every one of the 3 x 2 x 2 = 12 bytes is 0xFF.
  for (uint32_t i = 0; i < image->byteSize; ++i) EXPECT_EQ(image->testing().pixels[i], 0xFF) << i;
  image->fill(kwCColour(0xF8, 0, 0, 255));
  // Red 0xF8 becomes 31 in five bits, giving the pixel 0xF800; it is stored low byte first, as 00
  // F8.
  EXPECT_EQ(image->testing().pixels[0], 0x00);
  EXPECT_EQ(image->testing().pixels[1], 0xF8);
}

TEST_F(ImageTest, HalvingAveragesEachTwoByTwoBlockWithRounding) {
  kwCD3D8Image* source = makeImage(kwPixelFormatA8R8G8B8, 64, 64);
  source->setColour(0, 0, kwCColour(1, 10, 0, 255));
  source->setColour(1, 0, kwCColour(2, 20, 0, 255));
  source->setColour(0, 1, kwCColour(3, 30, 1, 255));
  source->setColour(1, 1, kwCColour(4, 40, 1, 0));
  kwCD3D8Image* half = makeImage(kwPixelFormatA8R8G8B8, 32, 32);
  half->halve(source);
  // Red is 10 / 4 = 2.5, rounded up to 3; green is 100 / 4 = 25; blue is 2 / 4 = 0.5, rounded up
  // to 1. Alpha is not averaged, which would give 191: the result is opaque although one of the
  // four pixels is transparent.
  EXPECT_EQ(half->getColour(0, 0).getValue(), kwCColour(3, 25, 1, 255).getValue());

  // Sizes that do not halve leave the target alone.
  kwCD3D8Image* wide = makeImage(kwPixelFormatA8R8G8B8, 64, 32);
  // A 30 x 30 target would need a 60 x 60 source. For the 32 x 32 target above, the 64 x 32 source
  // has the right width but half the height, so both sides must be exactly double.
  kwCD3D8Image* odd = makeImage(kwPixelFormatA8R8G8B8, 30, 30);
  half->fill(kMagenta);
  half->halve(wide);
  odd->halve(source);
  EXPECT_EQ(half->getColour(0, 0).getValue(), kMagenta.getValue());
  EXPECT_EQ(odd->getColour(0, 0).getValue(), 0u);
}

TEST_F(ImageTest, FormatChangesConvertThePixels) {
  kwCD3D8Image* image = makeImage(kwPixelFormatA8R8G8B8, 2, 1);
  image->setColour(0, 0, kwCColour(255, 255, 255, 255));
  image->setColour(1, 0, kwCColour(0, 0, 0, 0));
  image->setPixelFormat(kwPixelFormatA1R5G5B5, nullptr);
  EXPECT_EQ(image->getPixelFormat(), kwPixelFormatA1R5G5B5);
  // Two pixels of two bytes. The buffer is replaced along with the format, so pointers into the
  // old one must not be kept.
  EXPECT_EQ(image->byteSize, 4u);
  // Full five-bit channels widen to 255, not to 248, so white comes through the conversion
  // unchanged.
  EXPECT_EQ(image->getColour(0, 0).getValue(), 0xFFFFFFFFu);
  EXPECT_EQ(image->getColour(1, 0).getAlpha(), 0);

  // Through the device: A4R4G4B4.
  image->setPixelFormat(kwPixelFormatA4R4G4B4, nullptr);
  EXPECT_EQ(image->getColour(0, 0).getValue(), 0xFFFFFFFFu);

  // "Keep" and "from the source" are requests, not layouts.
  image->setPixelFormat(kwPixelFormatKeep, nullptr);
  image->setPixelFormat(kwPixelFormatFromSource, nullptr);
  EXPECT_EQ(image->getPixelFormat(), kwPixelFormatA4R4G4B4);
  EXPECT_EQ(image->getColour(0, 0).getValue(), 0xFFFFFFFFu);
}

TEST_F(ImageTest, AFormatChangeToAPaletteMapsToTheGivenPaletteAndKeepsItsOwnCopy) {
  kwCPalette palette(256);
  palette.setColour(1, kwCColour(255, 0, 0, 255));
  palette.setColour(2, kwCColour(0, 0, 255, 255));
  kwCD3D8Image* image = makeImage(kwPixelFormatA8R8G8B8, 2, 1);
  // Neither pixel equals a palette entry: (250, 10, 0) has to settle on the red at index 1 and (0,
  // 0, 240) on the blue at index 2.
  image->setColour(0, 0, kwCColour(250, 10, 0, 255));
  image->setColour(1, 0, kwCColour(0, 0, 240, 255));
  image->setPixelFormat(kwPixelFormatPalette8, &palette);
  EXPECT_EQ(image->testing().pixels[0], 1);
  EXPECT_EQ(image->testing().pixels[1], 2);
  ASSERT_NE(image->getPalette(), nullptr);
  // With a palette of its own the image does not depend on the caller's object, so the colour
  // change below has to be handed over by another setPixelFormat.
  EXPECT_NE(image->getPalette(), &palette);
  EXPECT_EQ(image->getColour(0, 0).getValue(), kwCColour(255, 0, 0, 255).getValue());

  // The same format with a new palette keeps the indices.
  palette.setColour(1, kwCColour(0, 255, 0, 255));
  image->setPixelFormat(kwPixelFormatPalette8, &palette);
  // The stored byte is not matched again, so the pixel turns from red to green along with entry 1.
  EXPECT_EQ(image->testing().pixels[0], 1);
  EXPECT_EQ(image->getColour(0, 0).getValue(), kwCColour(0, 255, 0, 255).getValue());
}

TEST_F(ImageTest, ImagesLargerThanTheStagingBufferConvertCompletely) {
  kwCD3D8Image* image = makeImage(kwPixelFormatA8R8G8B8, 2000, 1100);
  // The first and last pixels show that the conversion covers both ends of the 2,200,000 pixels
  // and does not stop after one staging buffer.
  image->setColour(1999, 1099, kwCColour(255, 255, 255, 255));
  image->setColour(0, 0, kwCColour(255, 255, 255, 255));
  image->setPixelFormat(kwPixelFormatR5G6B5, nullptr);
  EXPECT_EQ(image->getColour(1999, 1099).getValue(), 0xFFFFFFFFu);
  EXPECT_EQ(image->getColour(0, 0).getValue(), 0xFFFFFFFFu);
  // An untouched pixel starts as zero; R5G6B5 has no alpha to keep, so it reads as opaque black.
  EXPECT_EQ(image->getColour(1000, 600).getValue(), 0xFF000000u);
}

TEST_F(ImageTest, CopySameGivesAnIndependentPalette) {
  kwCD3D8Image* source = makeImage(kwPixelFormatPalette8, 4, 2);
  source->getPalette()->setColour(3, kwCColour(9, 8, 7, 255));
  source->setIndex(1, 1, 3);
  source->setColourKey(true, kMagenta);
  source->setOrigin(5, 6);
  kwCD3D8Image* copy = makeImage();
  copy->copySame(source);
  // The source goes before the checks, so the copy cannot be reading the source's palette or
  // pixels.
  ASSERT_TRUE(context->destroyImage(source));

  EXPECT_EQ(copy->getPixelFormat(), kwPixelFormatPalette8);
  EXPECT_EQ(copy->getColour(1, 1).getValue(), kwCColour(9, 8, 7, 255).getValue());
  EXPECT_TRUE(copy->testing().colourKeyOn);
  EXPECT_EQ(copy->testing().originX, 5);
  EXPECT_EQ(copy->testing().originY, 6);
  // Copying an image into itself changes nothing.
  copy->copySame(copy);
  copy->copyFrom(copy);
  EXPECT_EQ(copy->getColour(1, 1).getValue(), kwCColour(9, 8, 7, 255).getValue());
}

TEST_F(ImageTest, CopyFromConvertsIntoATextureFormatWithTheDestinationsKey) {
  kwCD3D8Image* source = makeImage(kwPixelFormatLuminance8Alpha8, 2, 1);
  source->setColour(0, 0, kwCColour(90, 90, 90, 128));
  source->setColour(1, 0, kwCColour(7, 7, 7, 255));
  kwCD3D8Image* copy = makeImage();
  // The key is set before the copy because it acts during the conversion: (7, 7, 7) is turned into
  // transparent black and stays so, even though the copy then takes over the source's switched-off
  // key.
  copy->setColourKey(true, kwCColour(7, 7, 7, 255));
  copy->copyFrom(source);
  EXPECT_EQ(copy->getPixelFormat(), kwPixelFormatA8R8G8B8);
  EXPECT_EQ(copy->getColour(0, 0).getValue(), kwCColour(90, 90, 90, 128).getValue());
  EXPECT_EQ(copy->getColour(1, 0).getValue(), 0u);
  EXPECT_FALSE(copy->testing().colourKeyOn);  // the switch comes from the source
  EXPECT_EQ(copy->testing().colourKey.getValue(), kwCColour(7, 7, 7, 255).getValue());
}

TEST_F(ImageTest, CopyRowsTakesABandClampedToTheSource) {
  kwCD3D8Image* source = makeImage(kwPixelFormatA8R8G8B8, 2, 4);
  // Red holds the row number, so a copied pixel tells which source row it came from.
  for (int y = 0; y < 4; ++y) source->setColour(0, y, kwCColour(y, 0, 0, 255));
  kwCD3D8Image* band = makeImage();
  band->setOrigin(3, 3);

  struct Case {
    int32_t first, count, rows, firstRed;
  };
  // From row 3 just one of the five rows asked for exists. A start of -2 moves to row 0 without
  // shortening the count, so two rows arrive. A start of 6 lies past the end and gives none; -1
  // marks that there is no pixel to check.
  for (const Case& c : {Case{1, 2, 2, 1}, Case{3, 5, 1, 3}, Case{-2, 2, 2, 0}, Case{6, 2, 0, -1}}) {
    band->copyRows(source, c.first, c.count);
    EXPECT_EQ(band->getHeight(), c.rows) << c.first << "+" << c.count;
    EXPECT_EQ(band->getPixelFormat(), kwPixelFormatA8R8G8B8);
    if (c.firstRed >= 0) {
      EXPECT_EQ(band->getColour(0, 0).getRed(), c.firstRed);
    }
  }
  // copyRows resets the origin of (3, 3) set above, whereas copySame takes over the source's.
  EXPECT_EQ(band->testing().originX, 0);

  // A band of the image itself.
  source->copyRows(source, 2, 2);
  EXPECT_EQ(source->getHeight(), 2);
  // Row 3 has become row 1, so the rows wanted must survive the image's own change of size.
  EXPECT_EQ(source->getColour(0, 1).getRed(), 3);
}

// Copies of a source whose pixels live in a surface, judged against what the
// source's own pixel reads find in it (transparent black where its surface
// does not reach).
class SurfaceSourceCopyTest : public ImageTest {
 protected:
  // A buffered source of distinct colours, moved into its surface.
  kwCD3D8Image* surfaceSource(int32_t width, int32_t height) {
    kwCD3D8Image* source = makeImage(kwPixelFormatX8R8G8B8, width, height);
    // Red repeats after 64 columns and green after 32 rows. Blue is never zero, so no pixel
    // written here can be mistaken for the black read where the surface does not reach.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) source->setColour(x, y, kwCColour(x * 4 % 256, y * 8 % 256, 0x55, 255));
    source->upload();
    // A fatal ASSERT cannot be used in a function that returns a value, so a missing surface is
    // reported and the test carries on.
    EXPECT_NE(source->testing().surface, nullptr);
    return source;
  }

  // Runs the three kinds of copy on one source, each into a fresh image. The expected pixels are
  // read through the source's getColour before any copy is made, so the helper needs no knowledge
  // of pitch or scale.
  void expectCopiesHoldWhatTheSourceHolds(kwCD3D8Image* source) {
    const int32_t width = source->getWidth(), height = source->getHeight();
    std::vector<uint32_t> held;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) held.push_back(source->getColour(x, y).getValue() & 0xFFFFFFu);
    const struct {
      const char* name;
      void (*copy)(kwCD3D8Image& target, kwCD3D8Image* source);
      // The source row that lands in the target's row 0. copyRows starts at row 1, so its target
      // is one row shorter and is compared one row further down.
      int32_t firstRow;
    } copies[] = {
        {"copyFrom", [](kwCD3D8Image& t, kwCD3D8Image* s) { t.copyFrom(s); }, 0},
        {"copySame", [](kwCD3D8Image& t, kwCD3D8Image* s) { t.copySame(s); }, 0},
        {"copyRows", [](kwCD3D8Image& t, kwCD3D8Image* s) { t.copyRows(s, 1, s->getHeight() - 1); }, 1},
    };
    for (const auto& c : copies) {
      kwCD3D8Image* target = makeImage();
      c.copy(*target, source);
      // A failed ASSERT leaves this helper but not the test that called it.
      ASSERT_EQ(target->getWidth(), width) << c.name;
      ASSERT_EQ(target->getHeight(), height - c.firstRow) << c.name;
      // Mismatches are counted and reported once, which keeps a bad copy from printing a failure
      // for each of thousands of pixels.
      int wrong = 0;
      for (int y = 0; y < target->getHeight(); ++y)
        for (int x = 0; x < width; ++x)
          wrong += (target->getColour(x, y).getValue() & 0xFFFFFFu) != held[size_t((y + c.firstRow) * width + x)];
      EXPECT_EQ(wrong, 0) << c.name;
      context->destroyImage(target);
    }
  }
};

TEST_F(SurfaceSourceCopyTest, CopiesReadASurfaceAtItsPaddedPitch) {
  // Ten pixels fill 40 bytes, but with padding the rows lie further apart. A copy that stepped by
  // width x 4 would slip further with every row.
  d3d8test::setPitchPadding(12);
  kwCD3D8Image* source = surfaceSource(10, 6);
  ASSERT_NE(source->testing().texture, nullptr);
  expectCopiesHoldWhatTheSourceHolds(source);
}

// On a virtual screen twice the window's size a plain surface shrinks to
// half the image when it is uploaded: copies take the corner it holds.
TEST_F(SurfaceSourceCopyTest, CopiesOfAShrunkSurfaceTakeTheCornerItHolds) {
  context->fixedResolution = true;
  context->virtualWidth = 2 * context->defaultWindow->getWidth();
  context->virtualHeight = 2 * context->defaultWindow->getHeight();
  // The virtual size is written straight into the context; selecting the window works out the
  // scale from it, here 1 / 2 = 0.5. The source must be uploaded after this to be shrunk.
  ASSERT_TRUE(context->selectWindow(nullptr));
  ASSERT_FLOAT_EQ(context->scaleX, 0.5f);
  // With its textures refused, the image falls back to a plain surface, the kind that is scaled on
  // upload.
  d3d8test::injectFailure({"CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 0, 2});
  kwCD3D8Image* source = surfaceSource(64, 64);
  d3d8test::clearFailures();
  ASSERT_EQ(source->testing().texture, nullptr);
  // 64 x 0.5 = 32, while the image still calls itself 64 wide, so source reads beyond column 31
  // find transparent black.
  ASSERT_EQ(source->testing().surfaceDesc.Width, 32u);
  expectCopiesHoldWhatTheSourceHolds(source);
}

// A device that takes power-of-two textures only gives a 24 x 16 image a
// plain surface, which a virtual screen half the window's size doubles.
class PowerOfTwoSurfaceSourceCopyTest : public SurfaceSourceCopyTest {
 protected:
  // Done in this hook because the device has already been initialised by the time a test body
  // runs.
  void configureAdapters() override { d3d8test::setNonPowerOfTwoTexturesAllowed(false); }
};

TEST_F(PowerOfTwoSurfaceSourceCopyTest, CopiesOfAnEnlargedSurfaceTakeTheCornerItHolds) {
  context->fixedResolution = true;
  context->virtualWidth = context->defaultWindow->getWidth() / 2;
  context->virtualHeight = context->defaultWindow->getHeight() / 2;
  ASSERT_TRUE(context->selectWindow(nullptr));
  ASSERT_FLOAT_EQ(context->scaleX, 2.0f);
  kwCD3D8Image* source = surfaceSource(24, 16);
  ASSERT_EQ(source->testing().texture, nullptr);
  // 24 x 2 = 48. The image keeps its own size of 24 x 16, so its reads and the copies cover just
  // the top-left quarter of the enlarged surface.
  ASSERT_EQ(source->testing().surfaceDesc.Width, 48u);
  expectCopiesHoldWhatTheSourceHolds(source);
}

TEST_F(ImageTest, CopyRowsOfAPaletteImageKeepsItsColours) {
  kwCD3D8Image* source = makeImage(kwPixelFormatPalette8, 2, 2);
  source->getPalette()->setColour(4, kwCColour(1, 2, 3, 255));
  source->setIndex(1, 1, 4);
  kwCD3D8Image* band = makeImage();
  band->copyRows(source, 1, 1);
  ASSERT_NE(band->getPalette(), nullptr);
  EXPECT_NE(band->getPalette(), source->getPalette());
  // Source row 1 is row 0 of the band, so the pixel set at (1, 1) is found at (1, 0).
  EXPECT_EQ(band->getColour(1, 0).getValue(), kwCColour(1, 2, 3, 255).getValue());
}

TEST_F(ImageTest, UploadConvertsIntoTheSurfacesFormat) {
  kwCD3D8Image* image = makeImage(kwPixelFormatR5G6B5, 3, 2);
  image->setColour(2, 1, kwCColour(255, 255, 255, 255));
  image->upload();
  ASSERT_NE(image->testing().surface, nullptr);
  // The upload gives up the buffer, so the pixels live in one place and the reads below have to
  // lock the surface.
  EXPECT_EQ(image->testing().pixels, nullptr);
  EXPECT_EQ(image->testing().surfaceDesc.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(image->getPixelFormat(), kwPixelFormatX8R8G8B8);
  EXPECT_EQ(d3d8test::readSurface(image->testing().surface).at(2, 1), 0xFFFFFFFFu);
  // Pixel operations now go through the locked surface.
  EXPECT_EQ(image->getColour(2, 1).getValue(), 0xFFFFFFFFu);
  // The pixel was never written; coming from a format without alpha, it reads as opaque black.
  EXPECT_EQ(image->getColour(0, 0).getValue(), 0xFF000000u);
  EXPECT_TRUE(image->locked);
  // A texture-backed image keeps its format.
  image->setPixelFormat(kwPixelFormatR5G6B5, nullptr);
  EXPECT_EQ(image->getPixelFormat(), kwPixelFormatX8R8G8B8);
}

TEST_F(ImageTest, SavedImagesLoadBackWithTheirPixels) {
  const std::string path = testing::TempDir() + "image_round_trip.tga";
  kwCD3D8Image* image = makeImage(kwPixelFormatA8R8G8B8, 3, 2);
  image->setColour(0, 0, kwCColour(255, 0, 0, 255));
  image->setColour(2, 1, kwCColour(0, 0, 255, 128));
  ASSERT_TRUE(image->save(path.c_str()));

  kwCD3D8Image* loaded = makeImage();
  ASSERT_TRUE(loaded->load(path.c_str(), kwPixelFormatFromSource, false));
  EXPECT_EQ(loaded->getWidth(), 3);
  EXPECT_EQ(loaded->getPixelFormat(), kwPixelFormatA8R8G8B8);
  EXPECT_EQ(loaded->getColour(0, 0).getValue(), kwCColour(255, 0, 0, 255).getValue());
  EXPECT_EQ(loaded->getColour(2, 1).getValue(), kwCColour(0, 0, 255, 128).getValue());

  // A byte-reversed request takes the file's bytes reversed.
  ASSERT_TRUE(loaded->load(path.c_str(), kwPixelFormatA8B8G8R8, false));
  // The reversed layout and the reversed bytes cancel out, so the colour reads the same. Had one
  // changed without the other, the blue would come back as another channel.
  EXPECT_EQ(loaded->getColour(2, 1).getValue(), kwCColour(0, 0, 255, 128).getValue());

  // A failing load leaves the image as it was.
  EXPECT_FALSE(loaded->load((path + ".missing").c_str(), kwPixelFormatFromSource, false));
  EXPECT_EQ(loaded->getColour(0, 0).getValue(), kwCColour(255, 0, 0, 255).getValue());
  // Emptied first so that the format change has no pixels to convert. Keep then asks for the
  // image's own format, and the load has to fail for that format although the file is there.
  loaded->setSize(0, 0);
  loaded->setPixelFormat(kwPixelFormatNoCodec16, nullptr);
  EXPECT_FALSE(loaded->load(path.c_str(), kwPixelFormatKeep, false));
  std::remove(path.c_str());
}

TEST_F(ImageTest, GreyFilesLoadAsGreyOrAsAGreyPalette) {
  // An uncompressed 8-bit grey TGA, 2 x 1, rows from the top.
  const uint8_t tga[] = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 8, 0x20, 40, 200};
  const std::string path = testing::TempDir() + "image_grey.tga";
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(tga, 1, sizeof(tga), out);
  std::fclose(out);

  kwCD3D8Image* image = makeImage();
  ASSERT_TRUE(image->load(path.c_str(), kwPixelFormatPalette8, false));
  ASSERT_NE(image->getPalette(), nullptr);
  // Entry g of the palette holds the grey (g, g, g), so a grey value from the file can serve
  // directly as its index.
  EXPECT_EQ(image->getPalette()->getColour(77).getValue(), kwCColour(77, 77, 77, 255).getValue());
  EXPECT_EQ(image->testing().pixels[0], 40);
  EXPECT_EQ(image->testing().pixels[1], 200);

  ASSERT_TRUE(image->load(path.c_str(), kwPixelFormatPalette8Alpha8, false));
  // Index and alpha alternate: byte 1 is the alpha of pixel 0, opaque because the grey file has
  // none, and byte 2 is the index of pixel 1.
  EXPECT_EQ(image->testing().pixels[1], 255);
  EXPECT_EQ(image->testing().pixels[2], 200);

  // Request 1 takes the format the lookup gives for grey: R5G6B5.
  ASSERT_TRUE(image->load(path.c_str(), kwPixelFormatFromSource, false));
  EXPECT_EQ(image->getPixelFormat(), kwPixelFormatR5G6B5);
  // 200 / 8 = 25 in five bits, and 25 of 31 corresponds to 206 of 255.
  EXPECT_EQ(image->getColour(1, 0).getRed(), 206);  // 200 in five bits, widened
  std::remove(path.c_str());
}

// Takes the base fixture as it is, without initialiseWindowed, so there is a context that can
// create images but no device.
class ImageWithoutDeviceTest : public DriverDeviceTest {};

TEST_F(ImageWithoutDeviceTest, PixelsCannotBeHadBeforeTheDeviceExists) {
  kwCD3D8Image* image = static_cast<kwCD3D8Image*>(context->createImage(kwCName("early")));
  EXPECT_EQ(image->getPixels(), nullptr);
  EXPECT_EQ(image->testing().surface, nullptr);
  // The default size is reported although no surface could be made, so a width above zero does not
  // mean that there are pixels.
  EXPECT_EQ(image->getWidth(), 256);
  // The write is dropped without an error, and the read falls back to transparent black.
  image->setColour(0, 0, kMagenta);
  EXPECT_EQ(image->getColour(0, 0).getValue(), 0u);
}

}  // namespace
