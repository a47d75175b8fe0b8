/*
 * Builds meshes from vertices and faces computed in code. sphere, torus and ground each hand a
 * function of (u, v) to surfaceMesh, which samples it on a grid for the vertices and again at each
 * cell's centre to orient that cell's two triangles; cube places its vertices itself. Both routes
 * use vertexAt and then addOutwardFace, which reads corner positions back from the mesh, so
 * vertices must be added before their faces. A mesh without a device mesh is returned with no
 * geometry.
 */
#include "proceduralMeshes.h"

#include <cmath>
#include <functional>

#include "kwDeviceMesh.h"
#include "kwVector.h"
#include "kwVertex3d.h"

namespace proceduralMeshes {

namespace {

constexpr float kTwoPi = 6.2831853f;

// A point of a parametric surface with the direction that counts as
// outside there.
struct SurfacePoint {
  kwCVector3d position;
  // Needs no unit length: vertexAt normalises it and addOutwardFace uses only the sign of a dot
  // product.
  kwCVector3d outside;
};
using Surface = std::function<SurfacePoint(float u, float v)>;

Vertex3d vertexAt(const SurfacePoint& point, float u, float v) {
  Vertex3d vertex;
  vertex.x = point.position.x;
  vertex.y = point.position.y;
  vertex.z = point.position.z;
  const kwCVector3d n = point.outside.normalised();
  vertex.nx = n.x, vertex.ny = n.y, vertex.nz = n.z;
  vertex.u = u;
  vertex.v = v;
  return vertex;
}

// The driver's face normal of (a, b, c) is (c - b) x (b - a); the corners
// are ordered so that it points outside.
void addOutwardFace(kwCDeviceMesh& mesh, int a, int b, int c, const kwCVector3d& outside) {
  const kwCVector3d pa = mesh.getPosition(a), pb = mesh.getPosition(b), pc = mesh.getPosition(c);
  // A triangle of no area gives 0 and keeps its given order, as at the sphere's first row, whose
  // vertices all share the pole.
  if ((pc - pb).cross(pb - pa).dot(outside) >= 0.0f)
    mesh.addFace(a, b, c);
  else
    mesh.addFace(a, c, b);
}

// (columns + 1) x (rows + 1) vertices over u and v from 0 to 1; vertices of
// the seams are doubled so that texture coordinates can run to 1.
std::unique_ptr<kwCMesh> surfaceMesh(const char* name, int columns, int rows, float tilesU, float tilesV,
                                     const Surface& surface) {
  auto mesh = std::make_unique<kwCMesh>(kwCName(name));
  kwCDeviceMesh* device = mesh->getDeviceMesh();
  if (!device) return mesh;
  const int stride = columns + 1;
  for (int row = 0; row <= rows; ++row)
    for (int column = 0; column <= columns; ++column) {
      // columns and rows must be at least 1, since they divide here.
      const float u = float(column) / float(columns), v = float(row) / float(rows);
      device->addVertex(vertexAt(surface(u, v), u * tilesU, v * tilesV), false);
    }
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column) {
      // Corners go round the cell and rely on vertices being numbered from 0 in the order added.
      // With 2 columns and 1 row, stride is 3 and the first cell is a = 0, b = 1, c = 4, d = 3.
      const int a = row * stride + column, b = a + 1, c = a + stride + 1, d = a + stride;
      const float u = (float(column) + 0.5f) / float(columns), v = (float(row) + 0.5f) / float(rows);
      const kwCVector3d outside = surface(u, v).outside;
      addOutwardFace(*device, a, b, c, outside);
      addOutwardFace(*device, a, c, d, outside);
    }
  return mesh;
}

}  // namespace

std::unique_ptr<kwCMesh> cube(float halfEdge) {
  auto mesh = std::make_unique<kwCMesh>(kwCName("cube"));
  kwCDeviceMesh* device = mesh->getDeviceMesh();
  if (!device) return mesh;
  const kwCVector3d normals[6] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (const kwCVector3d& n : normals) {
    // Four vertices a face, so each face keeps its own normal.
    const kwCVector3d up = std::fabs(n.y) > 0.5f ? kwCVector3d(0, 0, 1) : kwCVector3d(0, 1, 0);
    // up must not be parallel to n, or right would be zero and the face would collapse; hence the
    // z axis for top and bottom. For n = (0, 0, -1), right is (1, 0, 0).
    const kwCVector3d right = n.cross(up);
    const kwCVector3d centre = n * halfEdge;
    const kwCVector3d corners[4] = {centre - (right + up) * halfEdge, centre + (right - up) * halfEdge,
                                    centre + (right + up) * halfEdge, centre - (right - up) * halfEdge};
    int first = 0;
    for (int i = 0; i < 4; ++i) {
      const int index = device->addVertex(vertexAt({corners[i], n}, uv[i][0], uv[i][1]), false);
      if (i == 0) first = index;
    }
    addOutwardFace(*device, first, first + 1, first + 2, n);
    addOutwardFace(*device, first, first + 2, first + 3, n);
  }
  return mesh;
}

std::unique_ptr<kwCMesh> sphere(float radius, int rings, int segments) {
  return surfaceMesh("sphere", segments, rings, 2.0f, 1.0f, [radius](float u, float v) {
    // v covers half a turn, from the top pole to the bottom one; u = 0.25, v = 0.5 gives the
    // direction (0, 0, 1).
    const float around = u * kTwoPi, down = v * kTwoPi * 0.5f;
    const kwCVector3d direction(std::sin(down) * std::cos(around), std::cos(down), std::sin(down) * std::sin(around));
    return SurfacePoint{direction * radius, direction};
  });
}

std::unique_ptr<kwCMesh> torus(float ringRadius, float tubeRadius, int ringSegments, int tubeSegments) {
  return surfaceMesh("torus", ringSegments, tubeSegments, 4.0f, 1.0f, [ringRadius, tubeRadius](float u, float v) {
    const float around = u * kTwoPi, tube = v * kTwoPi;
    const kwCVector3d ring(std::cos(around), 0.0f, std::sin(around));
    // The tube's circle lies in the plane of ring and the y axis. With radii 2 and 0.5, u = 0 puts
    // v = 0 at x = 2.5 and v = 0.5 at x = 1.5.
    const kwCVector3d outside = ring * std::cos(tube) + kwCVector3d(0, std::sin(tube), 0);
    return SurfacePoint{ring * ringRadius + outside * tubeRadius, outside};
  });
}

std::unique_ptr<kwCMesh> ground(float halfEdge, int cells, float tiles) {
  return surfaceMesh("ground", cells, cells, tiles, tiles, [halfEdge](float u, float v) {
    return SurfacePoint{kwCVector3d((u * 2 - 1) * halfEdge, 0.0f, (1 - v * 2) * halfEdge), kwCVector3d(0, 1, 0)};
  });
}

}  // namespace proceduralMeshes
