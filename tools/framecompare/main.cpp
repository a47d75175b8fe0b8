// kwframecompare: holds one rendered frame against another.
//
//   kwframecompare [--tolerance LSB] [--min-percent P] [--diff OUT.png] EXPECTED.png ACTUAL.png
//
// Prints the share of pixels whose every channel lies within the tolerance
// (default 2 LSB) and the largest difference. Exits 0 when the share reaches
// the minimum (default 99.5 %), 1 when it does not (and then writes the
// amplified difference image when --diff is given), 2 when the frames cannot
// be read or differ in size.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frameCompare.h"

namespace {

// Makes a 1-LSB difference visible (16 of 255) while larger ones saturate.
constexpr int kAmplification = 16;

struct Options {
  int tolerance = 2;
  double minimumPercent = 99.5;
  std::string differencePath;
  std::string expectedPath;
  std::string actualPath;
};

bool parseOptions(int argc, char** argv, Options& options) {
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--tolerance") == 0 && hasValue) {
      options.tolerance = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--min-percent") == 0 && hasValue) {
      options.minimumPercent = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--diff") == 0 && hasValue) {
      options.differencePath = argv[++i];
    } else if (argv[i][0] != '-' && positional < 2) {
      (positional++ == 0 ? options.expectedPath : options.actualPath) = argv[i];
    } else {
      return false;
    }
  }
  return positional == 2 && options.tolerance >= 0;
}

bool readFrame(const std::string& path, RgbImage& image) {
  std::string error;
  if (readPngFile(path, image, error)) return true;
  std::fprintf(stderr, "kwframecompare: cannot read %s: %s\n", path.c_str(), error.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) {
    std::fprintf(
        stderr, "usage: kwframecompare [--tolerance LSB] [--min-percent P] [--diff OUT.png] EXPECTED.png ACTUAL.png\n");
    return 2;
  }
  RgbImage expected, actual;
  if (!readFrame(options.expectedPath, expected) || !readFrame(options.actualPath, actual)) return 2;
  FrameAgreement agreement;
  if (!compareFrames(expected, actual, options.tolerance, agreement)) {
    std::fprintf(stderr, "kwframecompare: %s is %d x %d, %s is %d x %d\n", options.expectedPath.c_str(), expected.width,
                 expected.height, options.actualPath.c_str(), actual.width, actual.height);
    return 2;
  }
  const bool agrees = agreement.percentWithinTolerance() >= options.minimumPercent;
  std::printf("%s: %.2f %% of pixels within %d LSB (need %.2f %%), largest difference %d%s\n",
              options.actualPath.c_str(), agreement.percentWithinTolerance(), options.tolerance, options.minimumPercent,
              agreement.largestDifference, agrees ? "" : ": TOO DIFFERENT");
  if (agrees) return 0;
  if (!options.differencePath.empty()) {
    if (writePngFile(options.differencePath, amplifiedDifference(expected, actual, kAmplification)))
      std::printf("  difference x%d written to %s\n", kAmplification, options.differencePath.c_str());
    else
      std::fprintf(stderr, "kwframecompare: cannot write %s\n", options.differencePath.c_str());
  }
  return 1;
}
