/*
 * Turns a filter word into a spec and rescales ARGB pictures by it. Scaling is separable: the
 * weighted source texels of each axis are worked out once, then applied along rows and after that
 * along columns. The spec's kind decides how these lists are built, and mirroring matters only
 * where an axis grows by interpolation. Colour keying is a separate step for the caller to run
 * before resample, so that keyed texels are already transparent when neighbours are averaged. Size
 * limits are tested before the buffers are made.
 */
#include "resample.h"

#include <algorithm>
#include <cmath>

#include "d3dx8.h"

namespace d3dx {
namespace {

constexpr DWORD kFilterKindMask = 0xFFFF;
// Dithering and mirroring along W are accepted so that such filters do not fail, but FilterSpec
// has no field for them and they change nothing.
constexpr DWORD kKnownModifiers = D3DX_FILTER_MIRROR | D3DX_FILTER_DITHER;

// One source texel's share of a destination texel along one axis.
struct Tap {
  uint32_t index;
  float weight;
};

// For each destination index along an axis, the taps that make it: taps[first[i] .. first[i+1]).
struct AxisTaps {
  std::vector<Tap> taps;
  // Holds one entry more than there are destination texels; the last marks the end of the last
  // list. Call beginTexel before a texel's taps and finish once after the last texel.
  std::vector<uint32_t> first;

  void beginTexel() { first.push_back(uint32_t(taps.size())); }
  void add(uint32_t index, float weight) { taps.push_back(Tap{index, weight}); }
  void finish() { first.push_back(uint32_t(taps.size())); }
};

// Texels beyond an edge wrap to the opposite edge unless mirroring is asked for (D3DX's
// documented rule for its filters).
uint32_t addressTexel(int64_t index, uint32_t size, bool mirror) {
  // Signed 64-bit, since interpolation asks for index -1 at the near edge.
  int64_t n = size;
  if (mirror) {
    // With n = 4, index -1 reflects to 0 and index 4 to 3, so the edge texel repeats. The clamp
    // holds indices that one reflection does not bring inside.
    if (index < 0) index = -index - 1;
    if (index >= n) index = 2 * n - index - 1;
    return uint32_t(std::clamp<int64_t>(index, 0, n - 1));
  }
  // The remainder of a negative number is negative in C++, hence the added n: for n = 4, -1 gives
  // (-1 + 4) % 4 = 3.
  return uint32_t(((index % n) + n) % n);
}

AxisTaps identityTaps(uint32_t size) {
  AxisTaps axis;
  for (uint32_t i = 0; i < size; ++i) {
    axis.beginTexel();
    axis.add(i, 1.0f);
  }
  axis.finish();
  return axis;
}

// The texel whose centre is nearest to the destination texel's centre.
AxisTaps pointTaps(uint32_t source, uint32_t destination) {
  AxisTaps axis;
  for (uint32_t i = 0; i < destination; ++i) {
    axis.beginTexel();
    // Integer form of floor((i + 0.5) * source / destination), which stays below `source`. Going
    // from 4 to 2 picks texels 1 and 3; from 2 to 4 it picks 0, 0, 1, 1.
    axis.add(uint32_t((uint64_t(2 * i + 1) * source) / (uint64_t(2) * destination)), 1.0f);
  }
  axis.finish();
  return axis;
}

// Each destination texel averages the source span it covers, weighted by overlap.
AxisTaps areaTaps(uint32_t source, uint32_t destination) {
  AxisTaps axis;
  double scale = double(source) / destination;
  for (uint32_t i = 0; i < destination; ++i) {
    axis.beginTexel();
    double start = i * scale;
    double end = (i + 1) * scale;
    // The last texel the span touches, limited in case rounding pushes `end` past the source. For
    // 3 to 2 the scale is 1.5: texel 0 takes source 0 and 1 with weights 2/3 and 1/3, texel 1
    // takes 1 and 2 with 1/3 and 2/3.
    uint32_t last = std::min<uint32_t>(source - 1, uint32_t(std::ceil(end)) - 1);
    for (uint32_t s = uint32_t(std::floor(start)); s <= last; ++s) {
      double overlap = std::min(end, s + 1.0) - std::max(start, double(s));
      if (overlap > 0) axis.add(s, float(overlap / scale));
    }
  }
  axis.finish();
  return axis;
}

// Linear interpolation between the two source texels around the destination texel's centre.
AxisTaps bilinearTaps(uint32_t source, uint32_t destination, bool mirror) {
  AxisTaps axis;
  double scale = double(source) / destination;
  for (uint32_t i = 0; i < destination; ++i) {
    axis.beginTexel();
    // Centres lie at half positions, hence the two halves. Growing 2 to 4, i = 0 gives 0.25 - 0.5
    // = -0.25, so base is -1 and fraction 0.75: texel -1 weighs 0.25 and texel 0 weighs 0.75.
    // Texel -1 then becomes 1 by wrapping or 0 by mirroring.
    double position = (i + 0.5) * scale - 0.5;
    double base = std::floor(position);
    float fraction = float(position - base);
    int64_t index = int64_t(base);
    axis.add(addressTexel(index, source, mirror), 1.0f - fraction);
    if (fraction > 0) axis.add(addressTexel(index + 1, source, mirror), fraction);
  }
  axis.finish();
  return axis;
}

AxisTaps axisTaps(uint32_t source, uint32_t destination, FilterKind kind, bool mirror) {
  // The order matters: an axis that keeps its size is not filtered, and Point is settled before
  // the direction of scaling is looked at. Linear, Triangle and Box share the remaining two paths.
  // The axes are judged separately, so one may average while the other interpolates.
  if (source == destination) return identityTaps(source);
  if (kind == FilterKind::Point) return pointTaps(source, destination);
  if (destination < source) return areaTaps(source, destination);
  return bilinearTaps(source, destination, mirror);
}

struct Channels {
  float a = 0, r = 0, g = 0, b = 0;

  void add(D3DCOLOR c, float w) {
    a += w * float(c >> 24);
    r += w * float((c >> 16) & 0xFF);
    g += w * float((c >> 8) & 0xFF);
    b += w * float(c & 0xFF);
  }
  void add(const Channels& c, float w) {
    a += w * c.a;
    r += w * c.r;
    g += w * c.g;
    b += w * c.b;
  }
};

// Rounds halves up, so 127.5 becomes 128; the clamp catches weights whose float sum strays
// slightly from one.
uint32_t toByte(float v) {
  float rounded = std::floor(v + 0.5f);
  return uint32_t(std::clamp(rounded, 0.0f, 255.0f));
}

D3DCOLOR toColour(const Channels& c) {
  return (toByte(c.a) << 24) | (toByte(c.r) << 16) | (toByte(c.g) << 8) | toByte(c.b);
}

// Filters rows first into a float picture of width x source.height, then columns; channels are
// rounded once, at the end, so a 2:1 reduction gives (a + b + c + d + 2) / 4 exactly.
void resampleSeparable(const Image& source, const AxisTaps& across, const AxisTaps& down, Image* result) {
  uint32_t width = uint32_t(across.first.size() - 1);
  uint32_t height = uint32_t(down.first.size() - 1);
  // Rows keep the source's height, because the column pass below picks its taps by source row.
  std::vector<Channels> rows(size_t(width) * source.height);
  for (uint32_t y = 0; y < source.height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      Channels& out = rows[size_t(y) * width + x];
      for (uint32_t t = across.first[x]; t < across.first[x + 1]; ++t)
        out.add(source.at(across.taps[t].index, y), across.taps[t].weight);
    }
  }
  *result = Image(width, height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      Channels out;
      for (uint32_t t = down.first[y]; t < down.first[y + 1]; ++t)
        out.add(rows[size_t(down.taps[t].index) * width + x], down.taps[t].weight);
      result->at(x, y) = toColour(out);
    }
  }
}

Image copyOverlap(const Image& source, uint32_t width, uint32_t height) {
  Image result(width, height, 0);
  uint32_t w = std::min(width, source.width);
  uint32_t h = std::min(height, source.height);
  for (uint32_t y = 0; y < h; ++y) std::copy_n(source.row(y), w, result.row(y));
  return result;
}

}  // namespace

bool parseFilter(DWORD filter, FilterKind defaultKind, FilterSpec* spec) {
  *spec = FilterSpec{};
  // Tested first because D3DX_DEFAULT has bits outside the known ones and would fail the next
  // check.
  if (filter == D3DX_DEFAULT) {
    spec->kind = defaultKind;
    return true;
  }
  if ((filter & ~(kFilterKindMask | kKnownModifiers)) != 0) return false;
  switch (filter & kFilterKindMask) {
    // clang-format off
    case D3DX_FILTER_NONE: spec->kind = FilterKind::None; break;
    case D3DX_FILTER_POINT: spec->kind = FilterKind::Point; break;
    case D3DX_FILTER_LINEAR: spec->kind = FilterKind::Linear; break;
    case D3DX_FILTER_TRIANGLE: spec->kind = FilterKind::Triangle; break;
    case D3DX_FILTER_BOX: spec->kind = FilterKind::Box; break;
    // Also reached by a filter of 0 or by modifiers alone, since D3DX_FILTER_NONE is itself a
    // nonzero value.
    default: return false;
  }
  // clang-format on
  spec->mirrorU = (filter & D3DX_FILTER_MIRROR_U) != 0;
  spec->mirrorV = (filter & D3DX_FILTER_MIRROR_V) != 0;
  return true;
}

void applyColourKey(Image& image, D3DCOLOR key) {
  if (key == 0) return;
  // The whole value must match, alpha included: key 0xFF000000 clears opaque black but leaves
  // 0x80000000 as it is.
  std::replace(image.texels.begin(), image.texels.end(), key, D3DCOLOR(0));
}

bool resample(const Image& source, uint32_t width, uint32_t height, const FilterSpec& spec, Image* result) {
  if (uint64_t(width) * height > kMaxTexels) return false;
  if (width == source.width && height == source.height) {
    *result = source;
    return true;
  }
  if (spec.kind == FilterKind::None) {
    *result = copyOverlap(source, width, height);
    return true;
  }
  // Bounds the row pass separately, since a small result can need a large intermediate: 4096 x
  // 8192 down to 4096 x 1 would hold 2^25 texels and is refused. Equal sizes and None have
  // returned by now and are not subject to this bound.
  if (uint64_t(width) * source.height > kMaxIntermediateTexels) return false;
  AxisTaps across = axisTaps(source.width, width, spec.kind, spec.mirrorU);
  AxisTaps down = axisTaps(source.height, height, spec.kind, spec.mirrorV);
  resampleSeparable(source, across, down, result);
  return true;
}

}  // namespace d3dx
