// What the probe program (main.cpp) draws and the comparison program (compare.cpp) models: the
// textures of the mip-mapping scenes and the views over the textured plane. Plain C++, no API.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kMipSize = 256;
constexpr int kMipLevels = 9;

// Level 0: a pattern of coloured checks and stripes; each lower level the rounded 2x2 box
// filter of the one above, as a mip chain made by box filtering is.
inline uint32_t patternTexel(int x, int y) {
  uint32_t r = ((x / 16 + y / 16) & 1) ? 230 : 40;
  uint32_t g = uint32_t((x * 7 + y * 3) & 0xFF);
  uint32_t b = ((x / 4) & 1) ? 200 : uint32_t(y & 0xFF);
  return 0xFF000000u | r << 16 | g << 8 | b;
}

inline std::vector<std::vector<uint32_t>> makeBoxChain() {
  std::vector<std::vector<uint32_t>> boxChain(kMipLevels);
  boxChain[0].resize(size_t(kMipSize) * kMipSize);
  for (int y = 0; y < kMipSize; ++y)
    for (int x = 0; x < kMipSize; ++x) boxChain[0][size_t(y) * kMipSize + x] = patternTexel(x, y);
  for (int level = 1; level < kMipLevels; ++level) {
    int side = kMipSize >> level, above = side * 2;
    boxChain[level].resize(size_t(side) * side);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
          uint32_t sum = 0;
          for (int k = 0; k < 4; ++k)
            sum += (boxChain[level - 1][size_t(y * 2 + k / 2) * above + x * 2 + k % 2] >> shift) & 0xFF;
          out |= ((sum + 2) / 4) << shift;
        }
        boxChain[level][size_t(y) * side + x] = out;
      }
  }
  return boxChain;
}

// One colour a level, different in every channel, so that a blend of two levels reads directly.
constexpr uint32_t kLevelColours[kMipLevels] = {0xFF000000, 0xFFFF9020, 0xFF0030E0, 0xFFFFF010, 0xFF0050A0,
                                                0xFFFFD070, 0xFF007040, 0xFFFFB0C0, 0xFF001080};

// The plane: 400 x 400 at y = 0, the texture repeated 50 times each way, u growing with x and v
// with -z (u = (x + 200) / 8, v = (200 - z) / 8).
constexpr float kPlaneHalf = 200.0f;
constexpr float kPlaneRepeats = 50.0f;
// Cameras over it looking down the plane towards the horizon: 60 degrees of vertical field.
struct PlaneView {
  float eyeX, eyeY, eyeZ, atX, atZ;  // the camera looks at (atX, 0, atZ)
};
constexpr PlaneView kPlaneViews[] = {{0.0f, 2.0f, -20.0f, 0.0f, 10.0f},
                                     {3.0f, 5.0f, -30.0f, 5.5f, 0.0f},
                                     {-7.0f, 1.0f, -10.0f, -12.0f, 20.0f},
                                     {1.0f, 12.0f, -40.0f, 2.25f, -10.0f}};
constexpr int kPlaneViewCount = 4;
constexpr float kPlaneCotHalfFov = 1.7320508f;
constexpr float kPlaneNear = 0.5f, kPlaneFar = 1000.0f;
