// Building a mesh in system memory: vertices and faces, welding, the limits
// of 16-bit counts, normals computed from the faces, and bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kwD3D8Mesh.h"

namespace {

// Builds meshes without a device and checks the rules of the system-memory form. Vertices and
// faces enter through create, addVertex, addFace and addFaceVertices, are edited by index, and
// feed computeNormals and getBounds. Vertex indices and counts must fit 16 bits, with 0xFFFF kept
// as the corner of an unset face, so a mesh holds at most 65535 vertices and as many faces.
// Additions that do not fit answer -1, and edits outside the mesh are ignored.
Vertex3d vertexAt(float x, float y, float z) {
  Vertex3d v;
  v.x = x;
  v.y = y;
  v.z = z;
  return v;
}

// A mesh without a device: its vertices stay in the system-memory array.
class MeshBuilding : public ::testing::Test {
 protected:
  // The null device keeps the mesh from ever having a vertex buffer to move its vertices into.
  kwCD3D8Mesh mesh{nullptr, "mesh"};
};

void expectNear(const kwCVector3d& actual, const kwCVector3d& expected, const char* what) {
  // Normalising rounds, so the components are compared within 0.00001 instead of exactly.
  EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

TEST_F(MeshBuilding, CreateMakesDefaultVerticesAndUnsetFaces) {
  EXPECT_TRUE(mesh.create(4, 2, 0));
  EXPECT_EQ(mesh.getVertexCount(), 4);
  EXPECT_EQ(mesh.getPrimitiveCount(), 2);
  for (int f = 0; f < 2; ++f) {
    int a = 0, b = 0, c = 0;
    mesh.getFace(f, a, b, c);
    EXPECT_EQ(a, 0xFFFF);
    EXPECT_EQ(b, 0xFFFF);
    EXPECT_EQ(c, 0xFFFF);
  }
  Vertex3d v;
  // Cleared first, so the white checked below can only have been written by getVertex.
  v.colour = 0;
  mesh.getVertex(3, v);
  EXPECT_EQ(v.colour, 0xFFFFFFFFu);
  EXPECT_EQ(v.ny, 1.0f);
  EXPECT_EQ(v.x, 0.0f);
}

// Unset faces index 0xFFFF: normals are computed from the real faces alone.
TEST_F(MeshBuilding, UnsetFacesTakeNoPartInTheNormals) {
  // Face 0 is left unset on purpose, and vertex 0 stays at its default position, the origin.
  mesh.create(3, 3, 0);
  mesh.setPosition(1, kwCVector3d(1, 0, 0));
  mesh.setPosition(2, kwCVector3d(0, 1, 0));
  mesh.setFace(1, 0, 1, 2);
  // 70000 does not fit 16 bits; even wrapped, to 70000 - 65536 = 4464, it would lie past the three
  // vertices.
  mesh.setFace(2, 0, 70000, 1);  // past the vertices as well
  EXPECT_TRUE(mesh.computeNormals());
  // The edges (1, 0, 0) and (0, 1, 0) have the cross product (0, 0, 1). The mesh's normal points
  // the other way, which fixes the winding convention for the tests below.
  for (int i = 0; i < 3; ++i) expectNear(mesh.getNormal(i), kwCVector3d(0, 0, -1), "vertex of the one real face");
}

TEST_F(MeshBuilding, ArrayGrowsBy64KeepingOneSpareElement) {
  // 63 vertices in 64 elements leave exactly the one spare.
  for (int i = 0; i < 63; ++i) mesh.addVertex(vertexAt(static_cast<float>(i), 0, 0), false);
  EXPECT_EQ(mesh.testing().capacity, 64u);
  // The 64th vertex would still fit, but with nothing to spare, so the array grows by another 64
  // first.
  mesh.addVertex(vertexAt(63, 0, 0), false);
  EXPECT_EQ(mesh.testing().capacity, 128u);
  EXPECT_EQ(mesh.getVertexCount(), 64);
  // The copy kept every earlier vertex.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(mesh.getPosition(i).x, static_cast<float>(i));
}

TEST_F(MeshBuilding, WeldFindsAnEqualVertexNearby) {
  Vertex3d first = vertexAt(1, 2, 3);
  first.u = 0.25f;
  first.v = 0.5f;
  first.colour = 0x80FF0000u;

  struct Case {
    const char* what;
    float dx;
    float du;
    uint32_t colour;
    float nx;
    bool welds;
  };
  // The position tolerance lies between 0.00005 and 0.0002. Texture coordinates and colour also
  // have to match, the colour down to a single bit, while the normal is left out of the
  // comparison.
  const Case cases[] = {
      {"0.00005 away", 0.00005f, 0, 0x80FF0000u, 0, true}, {"another normal alone", 0, 0, 0x80FF0000u, 1, true},
      {"0.0002 away", 0.0002f, 0, 0x80FF0000u, 0, false},  {"another u", 0, 0.125f, 0x80FF0000u, 0, false},
      {"another colour", 0, 0, 0x80FF0001u, 0, false},
  };
  for (const Case& c : cases) {
    kwCD3D8Mesh welded(nullptr, "welded");
    // A vertex far away takes index 0, so a weld has to find index 1 and cannot pass by returning
    // the first vertex.
    welded.addVertex(vertexAt(9, 9, 9), false);
    ASSERT_EQ(welded.addVertex(first, false), 1);
    // Cleared so that the check at the end shows addVertex setting the usage again, even when it
    // welds and adds nothing.
    welded.setUsage(0);

    Vertex3d candidate = first;
    candidate.x += c.dx;
    candidate.u += c.du;
    candidate.colour = c.colour;
    candidate.nx = c.nx;
    const int index = welded.addVertex(candidate, true);
    // A weld answers the index of the vertex found and leaves the count at 2; otherwise the
    // candidate is appended as index 2.
    EXPECT_EQ(index, c.welds ? 1 : 2) << c.what;
    EXPECT_EQ(welded.getVertexCount(), c.welds ? 2 : 3) << c.what;
    EXPECT_EQ(welded.testing().usage, 2) << c.what << ": building vertex by vertex makes the mesh static";
  }
}

// 16-bit indices: growth past 65535 vertices or faces is refused instead of
// wrapping the counts.
TEST_F(MeshBuilding, CountsBeyond65535AreRefused) {
  // The last index given out is 65534, so 0xFFFF never names a real vertex and can mark unset
  // corners.
  for (int i = 0; i < 65535; ++i) ASSERT_EQ(mesh.addVertex(vertexAt(static_cast<float>(i), 0, 0), false), i);
  // The spare element is kept at the limit too, so the capacity itself no longer fits 16 bits.
  EXPECT_GT(mesh.testing().capacity, 65535u);
  EXPECT_EQ(mesh.addVertex(vertexAt(-1, 0, 0), false), -1);
  EXPECT_EQ(mesh.getVertexCount(), 65535);
  EXPECT_EQ(mesh.getPosition(65534).x, 65534.0f);
  // A weld still finds what is there.
  EXPECT_EQ(mesh.addVertex(vertexAt(7, 0, 0), true), 7);

  kwCD3D8Mesh faces(nullptr, "faces");
  // Starts with the face count already at its limit.
  faces.create(3, 65535, 0);
  EXPECT_EQ(faces.addFace(0, 1, 2), -1);
  EXPECT_EQ(faces.getPrimitiveCount(), 65535);
  // Removing one face makes room for exactly one, which then takes the last index, 65534.
  faces.removeFace(0);
  EXPECT_EQ(faces.addFace(0, 1, 2), 65534);
}

// A face of three new vertices goes in whole or not at all.
TEST_F(MeshBuilding, AddFaceVerticesWithoutRoomForThreeChangesNothing) {
  // Leaves room for a single vertex, so a face that added its corners one at a time would get the
  // first in before failing.
  for (int i = 0; i < 65534; ++i) ASSERT_EQ(mesh.addVertex(vertexAt(static_cast<float>(i), 0, 0), false), i);
  const Vertex3d corner = vertexAt(-1, 0, 0);
  int a = 0, b = 0, c = 0;
  EXPECT_EQ(mesh.addFaceVertices(corner, corner, corner, a, b, c), -1);
  EXPECT_EQ(mesh.getVertexCount(), 65534);
  EXPECT_EQ(mesh.getPrimitiveCount(), 0);
  EXPECT_EQ(mesh.addVertex(corner, false), 65534) << "the one vertex left is still free";

  kwCD3D8Mesh faces(nullptr, "faces");
  // The opposite shortage: plenty of room for vertices, none for a face. Both limits have to be
  // checked before the first corner is stored.
  faces.create(0, 65535, 0);
  EXPECT_EQ(faces.addFaceVertices(corner, corner, corner, a, b, c), -1);
  EXPECT_EQ(faces.getVertexCount(), 0) << "no room for the face: no vertices either";
}

TEST_F(MeshBuilding, AlphaIsRoundedAndClampedAndColourKeepsIt) {
  mesh.create(1, 0, 0);
  struct Case {
    float given;
    float stored;
  };
  // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. Values beyond 0 to 255 are
  // clamped, infinity included, and NaN becomes 0.
  const Case cases[] = {{300, 255},
                        {-5, 0},
                        {2.5f, 2},
                        {3.5f, 4},
                        {254.6f, 255},
                        {std::numeric_limits<float>::quiet_NaN(), 0},
                        {std::numeric_limits<float>::infinity(), 255}};
  for (const Case& c : cases) {
    mesh.setAlpha(0, c.given);
    EXPECT_EQ(mesh.getAlpha(0), c.stored) << c.given;
  }
  mesh.setAlpha(0, 77);
  // The alpha of 200 passed here is dropped: setColour replaces red, green and blue and keeps the
  // stored 77.
  mesh.setColour(0, kwCColour(10, 20, 30, 200));
  EXPECT_EQ(mesh.getColour(0).getValue(), kwCColour(10, 20, 30, 77).getValue());
  // After the alpha and colour edits flags 4 and 8 are raised, while flag 2 stays clear.
  EXPECT_EQ(mesh.testFlags(4), 1);
  EXPECT_EQ(mesh.testFlags(8), 1);
  EXPECT_EQ(mesh.testFlags(2), 0);
}

TEST_F(MeshBuilding, IndicesOutsideTheMeshChangeNothingAndReadDefaults) {
  mesh.create(2, 1, 0);
  mesh.setPosition(0, kwCVector3d(1, 1, 1));
  // One below the range, the first vertex index past the end, and the value that marks unset
  // corners. The mesh has a single face, so the three are outside for faces as well.
  for (int outside : {-1, 2, 65535}) {
    mesh.setPosition(outside, kwCVector3d(5, 5, 5));
    mesh.setVertex(outside, vertexAt(5, 5, 5));
    mesh.setNormal(outside, kwCVector3d(5, 5, 5));
    mesh.flipNormal(outside);
    EXPECT_EQ(mesh.getPosition(outside), kwCVector3d());
    EXPECT_EQ(mesh.getNormal(outside), kwCVector3d());
    EXPECT_EQ(mesh.getColour(outside).getValue(), 0xFFFFFFFFu);
    // The defaults differ: a missing vertex reads as alpha 0 here, although its colour reads as
    // opaque white.
    EXPECT_EQ(mesh.getAlpha(outside), 0.0f);
    mesh.setFace(outside, 0, 0, 0);
    mesh.flipFace(outside);
    mesh.removeFace(outside);
    // Preset to 9 so that getFace has to write the zeros itself.
    int a = 9, b = 9, c = 9;
    mesh.getFace(outside, a, b, c);
    EXPECT_EQ(a + b + c, 0);
  }
  EXPECT_EQ(mesh.getPosition(0), kwCVector3d(1, 1, 1));
  EXPECT_EQ(mesh.getPosition(1), kwCVector3d());
  EXPECT_EQ(mesh.getPrimitiveCount(), 1);
  EXPECT_EQ(mesh.testFlags(2), 0);
}

TEST_F(MeshBuilding, FaceEditsKeepTheOrderOfTheRest) {
  // The mesh has no vertices at all: addFace stores corners without checking that they exist.
  mesh.addFace(0, 1, 2);
  mesh.addFace(3, 4, 5);
  mesh.addFace(6, 7, 8);
  mesh.removeFace(0);
  int a, b, c;
  // The later faces move down by one, so face indices held from before a removal are stale.
  mesh.getFace(0, a, b, c);
  EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{3, 4, 5}));
  mesh.getFace(1, a, b, c);
  EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{6, 7, 8}));

  mesh.flipFace(1);
  mesh.getFace(1, a, b, c);
  // Flipping swaps the first two corners, which reverses the winding; doing it twice restores the
  // face.
  EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{7, 6, 8}));
  mesh.flipFace(1);
  mesh.getFace(1, a, b, c);
  EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{6, 7, 8}));

  EXPECT_TRUE(mesh.clearFaces());
  EXPECT_EQ(mesh.getPrimitiveCount(), 0);
}

// Two equally wound triangles over a square: every corner gets the
// square's normal, the two shared corners counting it once.
TEST_F(MeshBuilding, NormalsAverageTheDistinctNormalsOfTheFaces) {
  int a, b, c;
  mesh.addFaceVertices(vertexAt(0, 0, 0), vertexAt(1, 0, 0), vertexAt(1, 1, 0), a, b, c);
  EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{0, 1, 2}));
  const int d = mesh.addVertex(vertexAt(0, 1, 0), false);
  // Reuses corners 0 and 2, the diagonal of the square, with the same winding as the first face.
  mesh.addFace(0, 2, d);
  mesh.computeNormals();
  for (int i = 0; i < 4; ++i) expectNear(mesh.getNormal(i), kwCVector3d(0, 0, -1), "square corner");

  // A corner shared by two perpendicular faces: the normalised average.
  kwCD3D8Mesh corner(nullptr, "corner");
  corner.addVertex(vertexAt(0, 0, 0), false);
  corner.addVertex(vertexAt(1, 0, 0), false);
  corner.addVertex(vertexAt(0, 1, 0), false);
  corner.addVertex(vertexAt(0, 0, 1), false);
  corner.addFace(0, 1, 2);  // normal (0, 0, -1)
  corner.addFace(0, 3, 1);  // normal (0, -1, 0)
  corner.computeNormals();
  const kwCVector3d n0 = corner.faceNormal(0, 1, 2);
  const kwCVector3d n1 = corner.faceNormal(0, 3, 1);
  // The sum (0, -1, -1) normalises to about (0, -0.707, -0.707).
  expectNear(corner.getNormal(0), (n0 + n1).normalised(), "shared corner");
  expectNear(corner.getNormal(2), n0, "corner of one face");
  EXPECT_EQ(corner.testFlags(2), 0) << "computed normals change no flags";
}

TEST_F(MeshBuilding, NormalsWithoutUsableFacesAreZero) {
  mesh.create(3, 0, 0);
  mesh.computeNormals();
  // create gives vertices a normal with y = 1, so the zero shows that computeNormals overwrote it.
  EXPECT_EQ(mesh.getNormal(0), kwCVector3d(0, 0, 0)) << "no faces";

  kwCD3D8Mesh collinear(nullptr, "collinear");
  collinear.addVertex(vertexAt(0, 0, 0), false);
  collinear.addVertex(vertexAt(1, 0, 0), false);
  collinear.addVertex(vertexAt(2, 0, 0), false);
  collinear.addVertex(vertexAt(0, 1, 0), false);
  collinear.addFace(0, 1, 2);  // a line: the zero normal
  collinear.addFace(0, 1, 3);
  collinear.computeNormals();
  // Vertex 2 belongs to the collinear face alone. Its edges have a zero cross product, and the
  // result must stay zero instead of coming from a division by zero length.
  EXPECT_EQ(collinear.getNormal(2), kwCVector3d(0, 0, 0));
  // A zero normal adds nothing to the sum, so the shared corner keeps the direction of the proper
  // face.
  expectNear(collinear.getNormal(0), collinear.faceNormal(0, 1, 3), "direction kept");
}

TEST_F(MeshBuilding, BoundsCoverThePositionsAndFollowTheirChanges) {
  const kwCBox3d* empty = mesh.getBounds();
  // An empty mesh is told apart by the flag, since its zero corners could also be a box around the
  // origin.
  EXPECT_EQ(empty->empty, 1);
  EXPECT_EQ(empty->getMin(), kwCVector3d());
  EXPECT_EQ(empty->getMax(), kwCVector3d());

  mesh.addVertex(vertexAt(1, 2, 3), false);
  const kwCBox3d* single = mesh.getBounds();
  EXPECT_EQ(single->empty, 0);
  EXPECT_EQ(single->getMin(), kwCVector3d(1, 2, 3));
  EXPECT_EQ(single->getMax(), kwCVector3d(1, 2, 3));

  mesh.addVertex(vertexAt(-1, 5, 0), false);
  mesh.addVertex(vertexAt(4, -2, 1), false);
  EXPECT_EQ(mesh.getBounds()->getMin(), kwCVector3d(-1, -2, 0));
  EXPECT_EQ(mesh.getBounds()->getMax(), kwCVector3d(4, 5, 3));
  mesh.setPosition(0, kwCVector3d(9, 0, 0));
  // Vertex 0 held the largest z, 3. Once it has moved the largest is 1, so the box is computed
  // again and can shrink, not merely grow.
  EXPECT_EQ(mesh.getBounds()->getMax(), kwCVector3d(9, 5, 1));
}

}  // namespace
