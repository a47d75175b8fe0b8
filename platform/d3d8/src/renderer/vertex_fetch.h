// Vertex fetch: where each attribute of a flexible vertex format (FVF) lies in a vertex, and the
// reading of one vertex into plain floats.
#pragma once
#include <cstdint>

#include "pipeline.h"

namespace swr {

constexpr int kMaxTexCoordSets = 8;

struct FvfLayout {
  bool valid = false;
  bool pretransformed = false;  // XYZRHW
  int size = 0;  // bytes of one vertex
  int normalOffset = -1, pointSizeOffset = -1, diffuseOffset = -1, specularOffset = -1;
  int texSetCount = 0;
  int texOffset[kMaxTexCoordSets] = {};
  int texDimension[kMaxTexCoordSets] = {};
};

FvfLayout decodeFvf(DWORD fvf);

// One vertex as read from memory (absent attributes: position/normal 0, diffuse opaque white,
// specular 0, texture coordinates 0).
struct FetchedVertex {
  float position[4];  // x, y, z, rhw (rhw only for pretransformed vertices)
  float normal[3];
  D3DCOLOR diffuse, specular;
  float tex[kMaxTexCoordSets][4];
};

void fetchVertex(const FvfLayout& layout, const uint8_t* vertex, FetchedVertex& out);

}  // namespace swr
