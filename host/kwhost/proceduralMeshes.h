#ifndef KW_HOST_PROCEDURAL_MESHES_H
#define KW_HOST_PROCEDURAL_MESHES_H

#include <memory>

#include "kwMesh.h"

// Engine meshes built in code through the active render context. Faces
// turn counter-clockwise seen from outside, so the normals the driver
// computes from them point outwards; materials drawing them cull clockwise
// faces. Texture coordinates run 0 to 1 over each face (cube), around and
// along (sphere, torus) or `tiles` times across (ground).
namespace proceduralMeshes {

std::unique_ptr<kwCMesh> cube(float halfEdge);
std::unique_ptr<kwCMesh> sphere(float radius, int rings, int segments);
std::unique_ptr<kwCMesh> torus(float ringRadius, float tubeRadius, int ringSegments, int tubeSegments);
// A square in the y = 0 plane facing up, cells x cells quads.
std::unique_ptr<kwCMesh> ground(float halfEdge, int cells, float tiles);

}  // namespace proceduralMeshes

#endif
