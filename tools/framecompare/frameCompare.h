#ifndef KW_TOOLS_FRAME_COMPARE_H
#define KW_TOOLS_FRAME_COMPARE_H

// Compares two rendered frames pixel by pixel: how many pixels agree within a
// tolerance on every colour channel, and an amplified picture of where they
// differ. Used to hold frames rendered on another Direct3D 8 implementation
// against the software device's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// An 8-bit RGB image, rows top to bottom, three bytes per pixel.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  size_t pixelCount() const { return size_t(width) * size_t(height); }
  bool holdsItsPixels() const { return width > 0 && height > 0 && rgb.size() == pixelCount() * 3; }
};

struct FrameAgreement {
  size_t pixels = 0;
  size_t pixelsWithinTolerance = 0;
  int largestDifference = 0;  // over all pixels and channels, in LSB

  // Percentage of pixels within the tolerance; 100 for an empty frame.
  double percentWithinTolerance() const;
};

// False (and `agreement` untouched) when the images differ in size or do not
// hold their pixels. A pixel agrees when no channel differs by more than
// `tolerance`.
bool compareFrames(const RgbImage& expected, const RgbImage& actual, int tolerance, FrameAgreement& agreement);

// Each channel's absolute difference times `amplification`, clamped to 255:
// black where the frames agree. Images must be the same size.
RgbImage amplifiedDifference(const RgbImage& expected, const RgbImage& actual, int amplification);

// Reads any PNG as 8-bit RGB (alpha composited on black); false with a
// message in `error` when it cannot.
bool readPngFile(const std::string& path, RgbImage& image, std::string& error);

// False when the file cannot be written.
bool writePngFile(const std::string& path, const RgbImage& image);

#endif
