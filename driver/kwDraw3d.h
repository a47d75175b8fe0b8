#ifndef KW_DRAW3D_H
#define KW_DRAW3D_H

// Steps shared by the 3D drawing operations (meshes, quads, sprites and
// particles).

#include <cstdint>

#include "kwEngineCodes.h"
#include "kwVector.h"

class kwCD3D8Context;
struct IDirect3DDevice8;
struct Vertex3d;

namespace kwDraw3d {

// A slot of the shared quad buffer holds one quad.
constexpr int32_t kVerticesPerSlot = kVerticesPerQuad;
constexpr int32_t kIndicesPerSlot = kIndicesPerQuad;

// The normal written into every vertex that sprites and particles make:
// lighting and environment mapping read it, and a discarded buffer holds no
// defined one.
const kwCVector3d kDefaultNormal(0.0f, 1.0f, 0.0f);

// Enters draw mode 1 and, when the states are dirty, applies the current
// material to the device.
void enter3dMode(kwCD3D8Context& context);

// Binds the shared quad buffer as stream 0 with the Vertex3d format.
void bindQuadStream(kwCD3D8Context& context, IDirect3DDevice8& device);

void setNormal(Vertex3d& vertex, const kwCVector3d& normal);
void setPosition(Vertex3d& vertex, const kwCVector3d& position);

}  // namespace kwDraw3d

#endif
