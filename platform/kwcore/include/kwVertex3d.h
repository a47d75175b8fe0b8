#ifndef KW_VERTEX3D_H
#define KW_VERTEX3D_H

#include <cstdint>

// The engine's 3D vertex, 36 bytes in the Direct3D flexible vertex format
// 0x152 (position, normal, diffuse colour, one texture-coordinate pair).
struct Vertex3d {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float nx = 0.0f, ny = 1.0f, nz = 0.0f;
  uint32_t colour = 0xFFFFFFFFu;  // opaque white
  float u = 0.0f, v = 0.0f;
};

static_assert(sizeof(Vertex3d) == 36, "Vertex3d is the 36-byte 0x152 layout");

#endif
