#ifndef KW_RENDER_RECORDS_H
#define KW_RENDER_RECORDS_H

#include <cstdint>

#include "kwBox.h"
#include "kwColour.h"
#include "kwVector.h"

// Records that the engine and the render context exchange by pointer or by
// value. Their layouts are shared, so fields keep their order and widths,
// including those nobody reads.

// Fog settings handed to setFogParameters.
struct FogParameters {
  int32_t fog;
  kwCColour colour;
  float density;
  uint32_t unused;
  float start;
  float end;
};

// One particle of a ParticleBatch (48 bytes).
struct Particle {
  kwCVector3d position;
  kwCVector3d direction;
  uint32_t colour;  // 0xAARRGGBB
  float unused[2];
  float size;
  float rotation;  // degrees
  int32_t frame;
};

static_assert(sizeof(Particle) == 48, "Particle is 48 bytes");

enum kwParticleKind : int32_t {
  kwParticleQuads = 5,
  kwParticleStreaks = 9,
};

// The particles renderParticles draws, passed by value.
struct ParticleBatch {
  int32_t count;
  Particle* particles;
  int32_t kind;  // kwParticleKind
  uint32_t unused;
  int32_t gridSize;  // frames per row and column of the texture, 1-9
};

// The textured 2D quad of drawImageQuad, passed by value.
struct ImageQuad {
  kwCBox2d screen;
  kwCBox2d texture;
  float rotation;  // degrees
  uint32_t scaled;  // a bool held in a 32-bit field
};

// One point of drawPoints, in pixels.
struct ScreenPoint {
  int32_t x;
  int32_t y;
};

// Three values setStoredVector keeps; nothing reads them.
struct StoredVector {
  uint32_t values[3];
};

// Per-frame statistics handed out by getFrameStats.
struct FrameStats {
  static constexpr int kParticleTriangles = 2;
  static constexpr int kMeshesDrawn = 4;
  uint32_t counters[10];
};

#endif
