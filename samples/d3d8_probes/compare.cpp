// d3d8_probe_compare: holds what d3d8_probes wrote on the software device against what it wrote on
// the reference device, and against a model of the reference's rules where one is written here:
//
//   d3d8_probe_compare SCENE NATIVE_FOLDER REFERENCE_FOLDER
//
//   lines     lines alike, pixels apart; with LASTPIXEL TRUE also the lines alike but for the
//             pixel whose diamond holds the end (which the software device draws, as documented)
//   grid, cylinder, mipplane
//             per frame: pixels identical, within 2 LSB, the largest difference; the cylinder
//             also counts the seam pixels where one device read the first texel column and the
//             other the last; mipplane also holds the model's frames against the reference's
//   mipramp   quads alike, and the model's colours against the reference's
//
// The model of mip-mapping (the reference's): the level of detail is 0.5 log2(rho^2) with log2
// taken piecewise linear, exponent + mantissa - 1; the fraction between two levels is truncated to
// 1/256 and the levels' 8-bit colours are blended as (c0 (256 - w) + c1 w + 128) / 256. The software
// device takes the same rules, so the model held against the native frames shows the model itself
// is sound.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "probe_scenes.h"

namespace {

constexpr int kTolerance = 2;

// ---- frames ------------------------------------------------------------------------------------

struct Frame {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t at(int x, int y) const {
    const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

bool readPpm(const std::string& path, Frame& frame) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  int maximum = 0;
  bool good = std::fscanf(file, "P6 %d %d %d", &frame.width, &frame.height, &maximum) == 3 && maximum == 255 &&
              std::fgetc(file) != EOF;
  if (good) {
    frame.rgb.resize(size_t(frame.width) * frame.height * 3);
    good = std::fread(frame.rgb.data(), 1, frame.rgb.size(), file) == frame.rgb.size();
  }
  std::fclose(file);
  return good;
}

int channelDifference(uint32_t a, uint32_t b) {
  int largest = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int d = std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
    if (d > largest) largest = d;
  }
  return largest;
}

struct Agreement {
  long pixels = 0, identical = 0, within = 0;
  int largest = 0;
  void add(uint32_t a, uint32_t b) {
    int d = channelDifference(a, b);
    ++pixels;
    identical += d == 0;
    within += d <= kTolerance;
    if (d > largest) largest = d;
  }
  void add(const Agreement& o) {
    pixels += o.pixels;
    identical += o.identical;
    within += o.within;
    if (o.largest > largest) largest = o.largest;
  }
  void print(const char* what) const {
    if (pixels == 0) return;
    std::printf("  %-12s identical %6.2f %%, within %d LSB %7.3f %% (%ld beyond), largest %d\n", what,
                100.0 * identical / pixels, kTolerance, 100.0 * within / pixels, pixels - within, largest);
  }
};

// Over the pixels `mask` marks, or all when it is empty.
Agreement compareFrames(const Frame& a, const Frame& b, const std::vector<bool>& mask = {}) {
  Agreement agreement;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (mask.empty() || mask[size_t(y) * a.width + x]) agreement.add(a.at(x, y), b.at(x, y));
  return agreement;
}

// ---- the model of the reference's mip-mapping -------------------------------------------------

// log2 as the reference takes it for the level of detail: the exponent plus the mantissa less one,
// linear between powers of two.
float piecewiseLog2(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  float exponent = float(int((bits >> 23) & 0xFF) - 127);
  bits = (bits & 0x007FFFFF) | 0x3F800000;
  float mantissa;
  std::memcpy(&mantissa, &bits, 4);
  return exponent + (mantissa - 1.0f);
}

float levelOfDetail(float rhoSquared) {
  if (!(rhoSquared > 0.0f)) return -128.0f;
  return 0.5f * piecewiseLog2(rhoSquared);
}

struct Level {
  int size = 0;
  std::vector<uint32_t> texels;
  uint32_t at(int x, int y) const { return texels[size_t(y & (size - 1)) * size + (x & (size - 1))]; }
};

// Bilinear with wrapping, 8-bit weights from the texel coordinate rounded to 1/256, the sum
// rounded once.
uint32_t bilinear(const Level& l, float u, float v) {
  float tu = u * float(l.size) - 0.5f, tv = v * float(l.size) - 0.5f;
  int fu = int(std::lrint(tu * 256.0f)), fv = int(std::lrint(tv * 256.0f));
  int x = fu >> 8, y = fv >> 8;
  uint32_t wu = uint32_t(fu & 0xFF), wv = uint32_t(fv & 0xFF);
  uint32_t t00 = l.at(x, y), t10 = l.at(x + 1, y), t01 = l.at(x, y + 1), t11 = l.at(x + 1, y + 1), out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t top = ((t00 >> shift) & 0xFF) * (256 - wu) + ((t10 >> shift) & 0xFF) * wu;
    uint32_t bottom = ((t01 >> shift) & 0xFF) * (256 - wu) + ((t11 >> shift) & 0xFF) * wu;
    out |= ((top * (256 - wv) + bottom * wv + 32768) >> 16) << shift;
  }
  return out;
}

uint32_t blendLevels(uint32_t a, uint32_t b, float fraction) {
  uint32_t out = 0;
  uint32_t w = uint32_t(fraction * 256.0f);  // truncated
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    out |= ((ca * (256 - w) + cb * w + 128) >> 8) << shift;
  }
  return out;
}

enum class MipFilter { None, Point, Linear };

// One pixel: magnification at a level of detail of 0 and below, else the mip filter.
uint32_t sample(const std::vector<Level>& chain, MipFilter mip, float u, float v, float lod) {
  int last = int(chain.size()) - 1;
  if (!(lod > 0.0f) || mip == MipFilter::None) return bilinear(chain[0], u, v);
  if (lod > 64.0f) lod = 64.0f;
  if (mip == MipFilter::Point) {
    int level = int(std::floor(lod + 0.5f));
    return bilinear(chain[level > last ? last : level], u, v);
  }
  int level = int(std::floor(lod));
  if (level >= last) return bilinear(chain[last], u, v);
  return blendLevels(bilinear(chain[level], u, v), bilinear(chain[level + 1], u, v), lod - float(level));
}

// ---- the plane scene, traced ---------------------------------------------------------------------

struct Vec {
  double x, y, z;
};
Vec minus(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec unit(Vec a) {
  double l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  return {a.x / l, a.y / l, a.z / l};
}

// Texture coordinates where the ray through a pixel position meets the plane; false off it.
struct PlaneCamera {
  Vec eye, right, up, forward;
  double width, height, tanX, tanY;
  bool coordinates(double px, double py, double& u, double& v) const {
    double nx = 2.0 * px / width - 1.0, ny = 1.0 - 2.0 * py / height;
    Vec d{forward.x + right.x * nx * tanX + up.x * ny * tanY, forward.y + right.y * nx * tanX + up.y * ny * tanY,
          forward.z + right.z * nx * tanX + up.z * ny * tanY};
    if (!(d.y < 0.0)) return false;
    double t = -eye.y / d.y, x = eye.x + t * d.x, z = eye.z + t * d.z;
    if (std::fabs(x) > kPlaneHalf || std::fabs(z) > kPlaneHalf) return false;
    double scale = kPlaneRepeats / (2.0 * kPlaneHalf);
    u = (x + kPlaneHalf) * scale;
    v = (kPlaneHalf - z) * scale;
    return true;
  }
};

PlaneCamera cameraOf(const PlaneView& view, int width, int height) {
  PlaneCamera c;
  c.eye = {view.eyeX, view.eyeY, view.eyeZ};
  c.forward = unit(minus(Vec{view.atX, 0.0, view.atZ}, c.eye));
  c.right = unit(cross(Vec{0, 1, 0}, c.forward));
  c.up = cross(c.forward, c.right);
  c.width = width;
  c.height = height;
  c.tanY = 1.0 / kPlaneCotHalfFov;
  c.tanX = c.tanY * double(width) / height;
  return c;
}

// The model's frame (and the pixels it covers): the level of detail per 2x2 quad from the top-left
// pixel's differences to its right and lower neighbours, scaled to the top level's texels.
Frame modelPlaneFrame(const std::vector<Level>& chain, MipFilter mip, const PlaneView& view, int width, int height,
                      std::vector<bool>& covered) {
  Frame out;
  out.width = width;
  out.height = height;
  out.rgb.assign(size_t(width) * height * 3, 0);
  covered.assign(size_t(width) * height, false);
  PlaneCamera camera = cameraOf(view, width, height);
  double size = chain[0].size;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      double u, v, u00, v00, u10, v10, u01, v01;
      int qx = x & ~1, qy = y & ~1;
      if (!camera.coordinates(x, y, u, v) || !camera.coordinates(qx, qy, u00, v00) ||
          !camera.coordinates(qx + 1, qy, u10, v10) || !camera.coordinates(qx, qy + 1, u01, v01))
        continue;
      float dudx = float((u10 - u00) * size), dvdx = float((v10 - v00) * size);
      float dudy = float((u01 - u00) * size), dvdy = float((v01 - v00) * size);
      float rx = dudx * dudx + dvdx * dvdx, ry = dudy * dudy + dvdy * dvdy;
      float lod = levelOfDetail(rx > ry ? rx : ry);
      uint32_t c = sample(chain, mip, float(u), float(v), lod);
      covered[size_t(y) * width + x] = true;
      uint8_t* p = &out.rgb[(size_t(y) * width + x) * 3];
      p[0] = uint8_t(c >> 16);
      p[1] = uint8_t(c >> 8);
      p[2] = uint8_t(c);
    }
  return out;
}

std::vector<Level> chainOf(bool box) {
  std::vector<Level> chain(kMipLevels);
  std::vector<std::vector<uint32_t>> texels = makeBoxChain();
  for (int level = 0; level < kMipLevels; ++level) {
    chain[level].size = kMipSize >> level;
    chain[level].texels =
        box ? texels[level]
            : std::vector<uint32_t>(size_t(chain[level].size) * chain[level].size, kLevelColours[level]);
  }
  return chain;
}

// ---- scenes --------------------------------------------------------------------------------------

std::string framePath(const std::string& folder, const std::string& name) { return folder + "/" + name + ".ppm"; }

bool compareMipPlane(const std::string& native, const std::string& reference) {
  const char* chains[2] = {"box", "levels"};
  const char* mips[3] = {"none", "point", "linear"};
  bool good = true;
  for (int chain = 0; chain < 2; ++chain) {
    std::vector<Level> levels = chainOf(chain == 0);
    for (int mip = 0; mip < 3; ++mip) {
      Agreement nativeAll, modelAll, presentAll;
      for (int view = 0; view < kPlaneViewCount; ++view) {
        std::string name = std::string("mipplane_") + chains[chain] + "_" + mips[mip] + "_" + std::to_string(view);
        Frame a, b;
        if (!readPpm(framePath(native, name), a) || !readPpm(framePath(reference, name), b)) {
          std::printf("%s: missing\n", name.c_str());
          good = false;
          continue;
        }
        std::vector<bool> covered;
        Frame model = modelPlaneFrame(levels, MipFilter(mip), kPlaneViews[view], a.width, a.height, covered);
        nativeAll.add(compareFrames(a, b, covered));
        modelAll.add(compareFrames(model, b, covered));
        presentAll.add(compareFrames(model, a, covered));
      }
      std::printf("mipplane %s, MIPFILTER %s (%d views):\n", chains[chain], mips[mip], kPlaneViewCount);
      nativeAll.print("native");
      modelAll.print("model");
      presentAll.print("model/native");
    }
  }
  std::printf(
      "(over the pixels of the plane; native and model: against the reference; model/native: the\n"
      " model against the native frames)\n");
  return good;
}

bool compareFrameSet(const std::string& scene, const std::vector<std::string>& names, const std::string& native,
                     const std::string& reference) {
  Agreement all;
  bool good = true;
  long seam = 0;
  for (const std::string& name : names) {
    Frame a, b;
    if (!readPpm(framePath(native, name), a) || !readPpm(framePath(reference, name), b)) {
      std::printf("%s: missing\n", name.c_str());
      good = false;
      continue;
    }
    Agreement one = compareFrames(a, b);
    all.add(one);
    one.print(name.c_str());
    if (scene == "cylinder")
      for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
          uint32_t ra = a.at(x, y) >> 16, rb = b.at(x, y) >> 16;  // red: the texel column
          seam += (ra < 8 && rb > 248) || (ra > 248 && rb < 8);
        }
  }
  std::printf("%s, %zu frames:\n", scene.c_str(), names.size());
  all.print("all");
  if (scene == "cylinder")
    std::printf("  seam pixels (first texel column on one device, last on the other): %ld\n", seam);
  return good;
}

std::vector<std::string> numbered(const std::string& prefix, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i));
  return names;
}

// "line INDEX LASTPIXEL x0 y0 x1 y1 : x,y ..." as the probe writes it.
struct LineRecord {
  int lastPixel = 0;
  float x1 = 0, y1 = 0;
  std::set<std::pair<int, int>> pixels;
};

std::map<std::pair<long, int>, LineRecord> readLines(const std::string& path) {
  std::map<std::pair<long, int>, LineRecord> out;
  std::ifstream in(path);
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream row(text);
    std::string word, colon;
    long index;
    LineRecord r;
    float x0, y0;
    if (!(row >> word >> index >> r.lastPixel >> x0 >> y0 >> r.x1 >> r.y1 >> colon)) continue;
    int x, y;
    char comma;
    while (row >> x >> comma >> y) r.pixels.insert({x, y});
    out[{index, r.lastPixel}] = r;
  }
  return out;
}

bool compareLines(const std::string& native, const std::string& reference) {
  auto a = readLines(native + "/lines.txt"), b = readLines(reference + "/lines.txt");
  if (a.empty() || a.size() != b.size()) {
    std::printf("lines: missing or of different counts\n");
    return false;
  }
  long alike[2] = {0, 0}, count[2] = {0, 0}, apart[2] = {0, 0}, alikeButLast = 0;
  for (const auto& [key, line] : a) {
    const LineRecord& other = b[key];
    int lp = key.second;
    ++count[lp];
    std::set<std::pair<int, int>> differ;
    for (auto p : line.pixels)
      if (!other.pixels.count(p)) differ.insert(p);
    for (auto p : other.pixels)
      if (!line.pixels.count(p)) differ.insert(p);
    alike[lp] += differ.empty();
    apart[lp] += long(differ.size());
    if (lp == 1 && differ.size() == 1 && !other.pixels.count(*differ.begin())) {
      // The cell-relative pixel of the end's diamond, if that is the one extra pixel.
      float cx = line.x1 - std::floor(line.x1 + 0.5f), cy = line.y1 - std::floor(line.y1 + 0.5f);
      std::pair<int, int> end{int(std::floor(line.x1 + 0.5f)), int(std::floor(line.y1 + 0.5f))};
      alikeButLast += std::fabs(cx) + std::fabs(cy) < 0.5f && *differ.begin() == end;
    }
  }
  std::printf("lines, LASTPIXEL FALSE: %ld of %ld alike, %ld pixels apart\n", alike[0], count[0], apart[0]);
  std::printf("lines, LASTPIXEL TRUE: %ld of %ld alike, %ld more alike but for the end's pixel, %ld pixels apart\n",
              alike[1], count[1], alikeButLast, apart[1]);
  return true;
}

struct RampRecord {
  std::string mip;
  float f[4];
  uint32_t colour[2];
};

std::vector<RampRecord> readRamp(const std::string& path) {
  std::vector<RampRecord> out;
  std::ifstream in(path);
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream row(text);
    std::string word, colon;
    long index;
    RampRecord r;
    if (!(row >> word >> index >> r.mip >> r.f[0] >> r.f[1] >> r.f[2] >> r.f[3] >> colon >> std::hex >> r.colour[0] >>
          r.colour[1]))
      continue;
    out.push_back(r);
  }
  return out;
}

bool compareMipRamp(const std::string& native, const std::string& reference) {
  auto a = readRamp(native + "/mipramp.txt"), b = readRamp(reference + "/mipramp.txt");
  if (a.empty() || a.size() != b.size()) {
    std::printf("mipramp: missing or of different counts\n");
    return false;
  }
  const int rampLevels = 7;
  std::vector<Level> chain(rampLevels);
  for (int level = 0; level < rampLevels; ++level) {
    chain[level].size = 64 >> level;
    chain[level].texels.assign(size_t(chain[level].size) * chain[level].size, kLevelColours[level]);
  }
  for (const char* mip : {"point", "linear"}) {
    Agreement nativeAll, model, present;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i].mip != mip) continue;
      const float* f = a[i].f;
      float rx = f[0] * f[0] + f[1] * f[1], ry = f[2] * f[2] + f[3] * f[3];
      MipFilter filter = a[i].mip == "point" ? MipFilter::Point : MipFilter::Linear;
      uint32_t predicted = sample(chain, filter, 0.0f, 0.0f, levelOfDetail(rx > ry ? rx : ry)) & 0xFFFFFF;
      for (int k = 0; k < 2; ++k) {
        nativeAll.add(a[i].colour[k], b[i].colour[k]);
        model.add(predicted, b[i].colour[k]);
        present.add(predicted, a[i].colour[k]);
      }
    }
    std::printf("mipramp, MIPFILTER %s (two pixels a quad):\n", mip);
    nativeAll.print("native");
    model.print("model");
    present.print("model/native");
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: d3d8_probe_compare lines|grid|cylinder|mipplane|mipramp NATIVE REFERENCE\n");
    return 2;
  }
  std::string scene = argv[1], native = argv[2], reference = argv[3];
  bool good;
  if (scene == "lines") {
    good = compareLines(native, reference);
  } else if (scene == "grid") {
    std::vector<std::string> names = numbered("grid_lastpixel0_", 6), more = numbered("grid_lastpixel1_", 6);
    names.insert(names.end(), more.begin(), more.end());
    good = compareFrameSet(scene, names, native, reference);
  } else if (scene == "cylinder") {
    std::vector<std::string> names;
    for (const char* kind : {"point", "linear", "marked"})
      for (const std::string& n : numbered(std::string("cylinder_") + kind + "_", 16)) names.push_back(n);
    good = compareFrameSet(scene, names, native, reference);
  } else if (scene == "mipplane") {
    good = compareMipPlane(native, reference);
  } else if (scene == "mipramp") {
    good = compareMipRamp(native, reference);
  } else {
    std::fprintf(stderr, "d3d8_probe_compare: no scene %s\n", scene.c_str());
    return 2;
  }
  return good ? 0 : 1;
}
