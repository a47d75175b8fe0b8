/*
 * Scores two equally sized RGB images, draws their differences, and moves images to and from PNG
 * through libpng's simplified API. Scoring and drawing share one per-channel measure. Comparing
 * and reading build a local result and hand it over only on success, so a caller's frame or score
 * is never half written.
 */
#include "frameCompare.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

int channelDifference(uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)); }

}  // namespace

double FrameAgreement::percentWithinTolerance() const {
  // Avoids dividing zero by zero.
  if (pixels == 0) return 100.0;
  return 100.0 * double(pixelsWithinTolerance) / double(pixels);
}

bool compareFrames(const RgbImage& expected, const RgbImage& actual, int tolerance, FrameAgreement& agreement) {
  if (!expected.holdsItsPixels() || !actual.holdsItsPixels()) return false;
  if (expected.width != actual.width || expected.height != actual.height) return false;
  FrameAgreement result;
  result.pixels = expected.pixelCount();
  for (size_t pixel = 0; pixel < result.pixels; ++pixel) {
    // The worst channel decides for the whole pixel: differences of 1, 3 and 0 give 3, which is
    // outside a tolerance of 2.
    int largestHere = 0;
    for (size_t channel = pixel * 3; channel < pixel * 3 + 3; ++channel)
      largestHere = std::max(largestHere, channelDifference(expected.rgb[channel], actual.rgb[channel]));
    if (largestHere <= tolerance) ++result.pixelsWithinTolerance;
    result.largestDifference = std::max(result.largestDifference, largestHere);
  }
  agreement = result;
  return true;
}

RgbImage amplifiedDifference(const RgbImage& expected, const RgbImage& actual, int amplification) {
  RgbImage difference;
  // Refusal is signalled by an image without pixels, which writePngFile in turn rejects.
  if (expected.width != actual.width || expected.height != actual.height) return difference;
  if (!expected.holdsItsPixels() || !actual.holdsItsPixels()) return difference;
  difference.width = expected.width;
  difference.height = expected.height;
  difference.rgb.resize(expected.rgb.size());
  // The product is clamped as an int before narrowing; 100 times 16 is 1600, which would otherwise
  // wrap to 64.
  for (size_t i = 0; i < expected.rgb.size(); ++i)
    difference.rgb[i] = uint8_t(std::min(255, channelDifference(expected.rgb[i], actual.rgb[i]) * amplification));
  return difference;
}

bool readPngFile(const std::string& path, RgbImage& image, std::string& error) {
  png_image reader;
  // libpng expects a zeroed structure with its version set before the first call.
  std::memset(&reader, 0, sizeof(reader));
  reader.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&reader, path.c_str())) {
    error = reader.message;
    png_image_free(&reader);
    return false;
  }
  // The format must be chosen before PNG_IMAGE_SIZE, which derives the buffer size from it.
  reader.format = PNG_FORMAT_RGB;
  RgbImage read;
  read.width = int(reader.width);
  read.height = int(reader.height);
  read.rgb.resize(PNG_IMAGE_SIZE(reader));
  const png_color black = {0, 0, 0};
  // A row stride of 0 means tightly packed rows, matching the layout holdsItsPixels expects.
  if (!png_image_finish_read(&reader, &black, read.rgb.data(), 0, nullptr)) {
    error = reader.message;
    png_image_free(&reader);
    return false;
  }
  image = std::move(read);
  return true;
}

bool writePngFile(const std::string& path, const RgbImage& image) {
  if (!image.holdsItsPixels()) return false;
  png_image writer;
  std::memset(&writer, 0, sizeof(writer));
  writer.version = PNG_IMAGE_VERSION;
  writer.width = png_uint_32(image.width);
  writer.height = png_uint_32(image.height);
  writer.format = PNG_FORMAT_RGB;
  const bool written = png_image_write_to_file(&writer, path.c_str(), 0, image.rgb.data(), 0, nullptr) != 0;
  png_image_free(&writer);
  return written;
}
