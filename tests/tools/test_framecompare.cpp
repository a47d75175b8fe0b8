/*
 * Checks frame comparison, difference images and PNG reading and writing on tiny images whose
 * results can be worked out by hand. Most cases start from a uniformly filled image and alter
 * single bytes, so a wrong count or value points to one channel. Refused input is tested too,
 * including what the caller's objects hold afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "frameCompare.h"

namespace {

RgbImage filledImage(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  RgbImage image;
  image.width = width;
  image.height = height;
  for (size_t i = 0; i < image.pixelCount(); ++i) image.rgb.insert(image.rgb.end(), {r, g, b});
  return image;
}

struct ChannelChange {
  const char* name;
  size_t byte;  // which byte of the 4 x 1 image is changed
  int change;  // added to its value of 100
  size_t expectedWithin;
  int expectedLargest;
};

class FrameCompareTolerance : public testing::TestWithParam<ChannelChange> {};

TEST_P(FrameCompareTolerance, countsAPixelOutsideWhenAnyChannelExceedsTheTolerance) {
  const ChannelChange& c = GetParam();
  const RgbImage expected = filledImage(4, 1, 100, 100, 100);
  RgbImage actual = expected;
  // Bytes run red, green, blue per pixel, so byte 4 is the second pixel's green and byte 11 the
  // last pixel's blue.
  actual.rgb[c.byte] = uint8_t(100 + c.change);
  FrameAgreement agreement;
  ASSERT_TRUE(compareFrames(expected, actual, 2, agreement));
  EXPECT_EQ(agreement.pixels, 4u);
  EXPECT_EQ(agreement.pixelsWithinTolerance, c.expectedWithin);
  EXPECT_EQ(agreement.largestDifference, c.expectedLargest);
  // Each of the four pixels is worth 25 percent, so one pixel outside leaves 75.
  EXPECT_DOUBLE_EQ(agreement.percentWithinTolerance(), 25.0 * double(c.expectedWithin));
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameCompareTolerance,
                         testing::Values(ChannelChange{"identical", 0, 0, 4, 0},
                                         ChannelChange{"redAtTolerance", 0, 2, 4, 2},
                                         ChannelChange{"redBelowByTolerance", 0, -2, 4, 2},
                                         ChannelChange{"greenPastTolerance", 4, 3, 3, 3},
                                         ChannelChange{"blueFarBelow", 11, -100, 3, 100}),
                         [](const testing::TestParamInfo<ChannelChange>& info) { return info.param.name; });

TEST(FrameCompare, refusesFramesOfDifferentSizesOrMissingPixels) {
  FrameAgreement agreement;
  // A marker value that a refused comparison must leave in place.
  agreement.pixels = 7;
  // Both images hold 8 pixels in 24 bytes, so only comparing width and height tells them apart.
  EXPECT_FALSE(compareFrames(filledImage(4, 2, 0, 0, 0), filledImage(2, 4, 0, 0, 0), 2, agreement));
  RgbImage truncated = filledImage(4, 2, 0, 0, 0);
  // Leaves 23 of 24 bytes. Passing the same image twice makes the sizes match, so the refusal must
  // come from the pixel check.
  truncated.rgb.pop_back();
  EXPECT_FALSE(compareFrames(truncated, truncated, 2, agreement));
  EXPECT_EQ(agreement.pixels, 7u);
  EXPECT_TRUE(amplifiedDifference(filledImage(4, 2, 0, 0, 0), filledImage(2, 4, 0, 0, 0), 16).rgb.empty());
}

TEST(FrameCompare, differenceImageAmplifiesEachChannelAndSaturates) {
  const RgbImage expected = filledImage(1, 1, 100, 100, 100);
  RgbImage actual = expected;
  // Differences of 1, 0 and 100 become 16, 0 and 1600, the last clamped to 255.
  actual.rgb = {101, 100, 0};
  const RgbImage difference = amplifiedDifference(expected, actual, 16);
  ASSERT_EQ(difference.width, 1);
  ASSERT_EQ(difference.height, 1);
  EXPECT_EQ(difference.rgb, (std::vector<uint8_t>{16, 0, 255}));
}

TEST(FrameCompare, pngFilesRoundTripAndUnreadableFilesReportAnError) {
  const std::string path = testing::TempDir() + "framecompare_round_trip.png";
  RgbImage written = filledImage(3, 2, 10, 20, 30);
  // One odd byte breaks the uniform fill, so misplaced pixels would show up.
  written.rgb[5] = 250;
  ASSERT_TRUE(writePngFile(path, written));
  RgbImage read;
  std::string error;
  ASSERT_TRUE(readPngFile(path, read, error)) << error;
  EXPECT_EQ(read.width, 3);
  EXPECT_EQ(read.height, 2);
  EXPECT_EQ(read.rgb, written.rgb);
  std::remove(path.c_str());

  // The file was just removed, so this read fails, and the width from the earlier read must
  // survive.
  EXPECT_FALSE(readPngFile(path, read, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(read.width, 3);
}

}  // namespace
