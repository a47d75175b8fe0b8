// Colour keying and rescaling of ARGB pictures, as the D3DX filters describe them.
#pragma once

#include <cstdint>

#include "d3d8.h"
#include "image.h"

namespace d3dx {

enum class FilterKind { None, Point, Linear, Triangle, Box };

struct FilterSpec {
  FilterKind kind = FilterKind::Triangle;
  bool mirrorU = false;  // edge texels reflect instead of wrapping to the opposite edge
  bool mirrorV = false;
};

// Reads a D3DX_FILTER_* combination (D3DX_DEFAULT = `defaultKind`); false for an unknown filter.
bool parseFilter(DWORD filter, FilterKind defaultKind, FilterSpec* spec);

// Every texel equal to `key` becomes transparent black; key 0 means no key.
void applyColourKey(Image& image, D3DCOLOR key);

// Largest texel count of any picture or intermediate a load builds; bigger requests fail as out
// of memory instead of exhausting it.
constexpr uint64_t kMaxTexels = uint64_t(1) << 26;
// The row-filtered intermediate holds four floats a texel, so it gets a smaller bound.
constexpr uint64_t kMaxIntermediateTexels = uint64_t(1) << 24;

// Rescales `source` to width x height. None copies the overlapping top-left part and leaves the
// rest transparent black; Point samples the nearest texel; the others average the covered area
// when an axis shrinks and interpolate bilinearly when it grows. Equal sizes copy exactly.
// Returns false when an intermediate would exceed kMaxTexels.
bool resample(const Image& source, uint32_t width, uint32_t height, const FilterSpec& spec, Image* result);

}  // namespace d3dx
