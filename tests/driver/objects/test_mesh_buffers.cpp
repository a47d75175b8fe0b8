// A mesh's Direct3D buffers: made on first use with the mesh's contents,
// locked by the vertex operations afterwards, never freed while locked, and
// released and made again around a Reset of the device.
#include <gtest/gtest.h>

#include <d3d8.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kwD3D8Mesh.h"
#include "test_display_fixture.h"

namespace {

// Checks how a mesh created through the driver context moves between its system-memory array and
// Direct3D buffers, by reading the calls and buffer contents that d3d8test records. commit
// computes normals, fills the index buffer and moves the vertices into a vertex buffer, which it
// leaves locked. getD3DBuffer ends that lock, so tests call it before reading the vertex bytes,
// before counting new locks and, in several cases, before finishing. Static meshes live in the
// managed pool and survive a Reset; dynamic ones live in the default pool and must be released
// first.
class MeshBuffers : public DriverDeviceTest {
 protected:
  void SetUp() override {
    DriverDeviceTest::SetUp();
    initialiseFullScreen();
    mesh = static_cast<kwCD3D8Mesh*>(context->createMesh("mesh"));
    ASSERT_NE(mesh, nullptr);
    // Drops the calls made while the device was set up, so that counts in a test start from zero.
    d3d8test::clearCalls();
  }

  void TearDown() override {
    while (context->getMeshCount() > 0) context->destroyMesh(context->getMesh(0));
    // The meshes are destroyed before this, while the context and its device still exist.
    DriverDeviceTest::TearDown();
    kwDriverTesting::reset();
    // Misuse recorded during the test or its clean-up fails the test here, even if its own checks
    // passed.
    for (const auto& text : d3d8test::violations()) ADD_FAILURE() << text;
  }

  // A unit square of two faces, its normals deliberately wrong.
  static void buildSquare(kwCD3D8Mesh* target) {
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& corner : corners) {
      Vertex3d v;
      v.x = corner[0];
      v.y = corner[1];
      // Not a usable normal: a commit that copied it instead of computing a new one would leave
      // the 7 visible in the buffer.
      v.nx = 7.0f;
      v.u = corner[0];
      target->addVertex(v, false);
    }
    target->addFace(0, 1, 2);
    target->addFace(0, 2, 3);
  }

  static std::vector<uint16_t> indexBytes(IDirect3DIndexBuffer8* buffer) {
    const std::vector<uint8_t> bytes = d3d8test::bufferBytes(buffer);
    // Two bytes for each 16-bit index.
    std::vector<uint16_t> indices(bytes.size() / 2);
    std::memcpy(indices.data(), bytes.data(), indices.size() * 2);
    return indices;
  }

  static std::vector<Vertex3d> vertexBytes(IDirect3DVertexBuffer8* buffer) {
    const std::vector<uint8_t> bytes = d3d8test::bufferBytes(buffer);
    std::vector<Vertex3d> vertices(bytes.size() / sizeof(Vertex3d));
    // The cast to void* states that overwriting Vertex3d objects byte by byte is intended.
    std::memcpy(static_cast<void*>(vertices.data()), bytes.data(), vertices.size() * sizeof(Vertex3d));
    return vertices;
  }

  // Held by the context, which destroys it in TearDown.
  kwCD3D8Mesh* mesh = nullptr;
};

TEST_F(MeshBuffers, FirstCommitMakesBuffersHoldingTheMeshWithFreshNormals) {
  buildSquare(mesh);
  EXPECT_EQ(d3d8test::callCount("CreateVertexBuffer"), 0) << "nothing is made while building";
  EXPECT_TRUE(mesh->commit());

  const auto indexCreation = d3d8test::calls("CreateIndexBuffer");
  ASSERT_EQ(indexCreation.size(), 1u);
  // Two faces of three 16-bit indices: 2 * 3 * 2 = 12 bytes.
  EXPECT_EQ(indexCreation[0].args, (std::vector<uint64_t>{12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED}));
  const auto vertexCreation = d3d8test::calls("CreateVertexBuffer");
  ASSERT_EQ(vertexCreation.size(), 1u);
  // Four vertices of 36 bytes make 144. The third argument is the vertex format: position, normal,
  // diffuse colour and one set of texture coordinates.
  EXPECT_EQ(vertexCreation[0].args, (std::vector<uint64_t>{144, D3DUSAGE_WRITEONLY, 0x152, D3DPOOL_MANAGED}));

  EXPECT_EQ(indexBytes(mesh->getIndexBuffer()), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  // Ends the lock that commit left, before the bytes are read.
  IDirect3DVertexBuffer8* buffer = mesh->getD3DBuffer();
  ASSERT_NE(buffer, nullptr);
  const std::vector<Vertex3d> vertices = vertexBytes(buffer);
  ASSERT_EQ(vertices.size(), 4u);
  EXPECT_EQ(vertices[2].x, 1.0f);
  EXPECT_EQ(vertices[2].y, 1.0f);
  EXPECT_EQ(vertices[3].u, 0.0f);
  for (const Vertex3d& v : vertices) {
    EXPECT_NEAR(v.nx, 0.0f, 1e-5f);
    EXPECT_NEAR(v.nz, -1.0f, 1e-5f);
  }
  EXPECT_EQ(mesh->testing().systemVertices, nullptr) << "the array goes once its vertices are in the buffer";
  EXPECT_EQ(mesh->getBounds()->getMax(), kwCVector3d(1, 1, 0));

  // A second commit makes nothing new.
  mesh->commit();
  EXPECT_EQ(d3d8test::callCount("CreateVertexBuffer"), 1);
  EXPECT_EQ(d3d8test::callCount("CreateIndexBuffer"), 1);
}

TEST_F(MeshBuffers, VertexOperationsAfterCommitGoThroughTheLockedBuffer) {
  buildSquare(mesh);
  mesh->commit();
  // Ends the lock left by commit, so the next vertex operation has to take a new one that can be
  // counted.
  mesh->getD3DBuffer();
  d3d8test::clearCalls();

  mesh->setPosition(1, kwCVector3d(2, 0, 0));
  const auto locks = d3d8test::calls("Lock");
  ASSERT_EQ(locks.size(), 1u);
  EXPECT_EQ(locks[0].args, (std::vector<uint64_t>{0, 144, 0})) << "a static mesh locks without flags";
  // Reads through the lock that setPosition took, which is why the count below is still 1.
  EXPECT_EQ(mesh->getPosition(1), kwCVector3d(2, 0, 0));
  EXPECT_EQ(d3d8test::callCount("Lock"), 1) << "one lock serves until the draw unlocks";

  IDirect3DVertexBuffer8* buffer = mesh->getD3DBuffer();
  EXPECT_EQ(d3d8test::callCount("Unlock"), 1);
  EXPECT_EQ(vertexBytes(buffer)[1].x, 2.0f);
  // Unlike the system-memory array, a vertex buffer cannot grow, so the addition is refused and
  // the count stays.
  EXPECT_EQ(mesh->addVertex(Vertex3d(), false), -1) << "the buffer keeps the size it was made with";
  EXPECT_EQ(mesh->getVertexCount(), 4);
}

TEST_F(MeshBuffers, DynamicMeshLivesInTheDefaultPoolAndLocksWithDiscard) {
  mesh->create(3, 1, kwCD3D8Mesh::kDynamicUsage);
  mesh->setFace(0, 0, 1, 2);
  mesh->commit();
  const auto creation = d3d8test::calls("CreateVertexBuffer");
  ASSERT_EQ(creation.size(), 1u);
  // Three vertices of 36 bytes make 108.
  EXPECT_EQ(creation[0].args,
            (std::vector<uint64_t>{108, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0x152, D3DPOOL_DEFAULT}));

  mesh->getD3DBuffer();
  d3d8test::clearCalls();
  mesh->getVertices();
  const auto locks = d3d8test::calls("Lock");
  ASSERT_EQ(locks.size(), 1u);
  // A discard lock may hand out fresh memory: Direct3D leaves the earlier contents undefined.
  EXPECT_EQ(locks[0].args[2], static_cast<uint64_t>(D3DLOCK_DISCARD));
  // Unlocks again, so the mesh is not left locked at the end of the test.
  mesh->getD3DBuffer();
}

// Unset faces and corners past the vertices reach the index buffer as
// empty triangles, so no draw reads outside the vertex buffer.
TEST_F(MeshBuffers, UnsetFacesIndexNothingOutsideTheVertices) {
  mesh->create(4, 3, 0);
  mesh->setFace(0, 0, 1, 2);
  // Corners 3 and 2 exist but 9 does not. One bad corner turns the whole face into 0, 0, 0,
  // because replacing just that corner could draw a triangle nobody asked for.
  mesh->setFace(2, 3, 2, 9);
  mesh->commit();
  EXPECT_EQ(indexBytes(mesh->getIndexBuffer()), (std::vector<uint16_t>{0, 1, 2, 0, 0, 0, 0, 0, 0}));
  int a, b, c;
  mesh->getFace(1, a, b, c);
  EXPECT_EQ(a, 0xFFFF) << "the face itself stays unset";
  mesh->getD3DBuffer();
}

TEST_F(MeshBuffers, FaceChangesReachTheIndexBufferAtTheNextCommit) {
  buildSquare(mesh);
  mesh->commit();
  mesh->flipFace(1);
  mesh->addFace(3, 2, 1);
  EXPECT_EQ(indexBytes(mesh->getIndexBuffer()), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3})) << "until then";

  mesh->commit();
  // The flipped face reads 2, 0, 3 and the new one follows. Nine indices no longer fit the 12
  // bytes of the first buffer, so the pointer is asked for again instead of being kept.
  EXPECT_EQ(indexBytes(mesh->getIndexBuffer()), (std::vector<uint16_t>{0, 1, 2, 2, 0, 3, 3, 2, 1}));
  EXPECT_EQ(mesh->getPrimitiveCount(), 3);
  mesh->getD3DBuffer();
}

// Commit leaves the buffer locked; releasing it unlocks first, and the next
// vertex operation works on a new buffer instead of freed memory.
TEST_F(MeshBuffers, ReleaseUnlocksBeforeFreeingTheBuffer) {
  buildSquare(mesh);
  mesh->commit();
  // Makes sure the buffer really is locked; without that the Unlock expected below would prove
  // nothing.
  ASSERT_NE(mesh->testing().vertexAccess, nullptr);
  d3d8test::clearCalls();

  EXPECT_TRUE(mesh->releaseBuffers());
  const auto calls = d3d8test::calls();
  // Exactly these two calls in this order: destroying first would leave vertexAccess pointing into
  // freed memory.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].method, "Unlock");
  EXPECT_EQ(calls[1].method, "Destroy");
  EXPECT_EQ(mesh->testing().vertexAccess, nullptr);
  EXPECT_EQ(mesh->getIndexBuffer() != nullptr, true) << "the index buffer stays";

  mesh->setPosition(0, kwCVector3d(3, 3, 3));
  // The edit itself brought the vertex buffer back, without a commit.
  EXPECT_EQ(d3d8test::callCount("CreateVertexBuffer"), 1);
  EXPECT_EQ(mesh->getPosition(0), kwCVector3d(3, 3, 3));
  EXPECT_NE(mesh->getD3DBuffer(), nullptr);

  // create starts over without leaving anything locked or alive.
  mesh->getPosition(0);
  // The read just before has locked the buffer again, so create must deal with a locked buffer
  // too.
  mesh->create(2, 1, 0);
  EXPECT_EQ(mesh->getD3DBuffer(), nullptr);
  EXPECT_EQ(mesh->getIndexBuffer(), nullptr);
}

// A mesh made again from nothing holds only what is added afterwards,
// both before and after its first vertex buffer.
TEST_F(MeshBuffers, CreateOfAMeshHoldingVerticesStartsFromNoVertices) {
  // In the first pass the old vertices are still in the array, in the second they are in a vertex
  // buffer.
  for (bool committedBefore : {false, true}) {
    buildSquare(mesh);
    if (committedBefore) mesh->commit();
    d3d8test::clearCalls();

    EXPECT_TRUE(mesh->create(0, 0, 0));
    EXPECT_EQ(mesh->getVertexCount(), 0) << committedBefore;
    Vertex3d v;
    v.x = 9.0f;
    // Index 0, then 1: the four old corners no longer count.
    EXPECT_EQ(mesh->addVertex(v, false), 0) << committedBefore;
    EXPECT_EQ(mesh->addVertex(v, false), 1) << committedBefore;
    mesh->addFace(0, 1, 0);
    EXPECT_TRUE(mesh->commit());
    const auto creation = d3d8test::calls("CreateVertexBuffer");
    ASSERT_EQ(creation.size(), 1u) << committedBefore;
    // Room for two vertices, 72 bytes, and not for the old four as well.
    EXPECT_EQ(creation[0].args[0], 2 * sizeof(Vertex3d)) << committedBefore;
    EXPECT_EQ(vertexBytes(mesh->getD3DBuffer())[1].x, 9.0f);
    // Empties the mesh for the next pass, because buildSquare names its corners from index 0.
    mesh->create(0, 0, 0);
  }
}

TEST_F(MeshBuffers, FailedCreationKeepsTheArrayAsTheStore) {
  buildSquare(mesh);
  d3d8test::injectFailure({"CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY});
  // commit still answers true: without a vertex buffer the mesh goes on working from its array.
  EXPECT_TRUE(mesh->commit());
  EXPECT_EQ(mesh->getD3DBuffer(), nullptr);
  mesh->setPosition(3, kwCVector3d(0, 5, 0));
  EXPECT_EQ(mesh->getPosition(3), kwCVector3d(0, 5, 0));

  // A lock that fails right after creation keeps the array as well.
  d3d8test::injectFailure({"Lock", D3DERR_INVALIDCALL});
  mesh->commit();
  // The buffer exists but could not be filled, so the array is still the only copy of the vertices
  // and must not be freed.
  EXPECT_NE(mesh->testing().systemVertices, nullptr);
  EXPECT_EQ(mesh->getPosition(3), kwCVector3d(0, 5, 0));

  mesh->commit();
  EXPECT_EQ(mesh->testing().systemVertices, nullptr);
  // The edit made between the failures arrives too, since the array stayed current in the
  // meantime.
  EXPECT_EQ(vertexBytes(mesh->getD3DBuffer())[3].y, 5.0f);
}

// Around a Reset only default-pool buffers go, chosen by the pool they were
// made in: a dynamic mesh switched to static usage afterwards goes as well.
TEST_F(MeshBuffers, DeviceLossReleasesDynamicBuffersAndKeepsStaticOnes) {
  buildSquare(mesh);
  mesh->commit();
  // Unlocks the buffer and keeps its address, to show later that the same buffer came through the
  // Reset.
  IDirect3DVertexBuffer8* staticBuffer = mesh->getD3DBuffer();

  auto* dynamic = static_cast<kwCD3D8Mesh*>(context->createMesh("dynamic"));
  dynamic->create(3, 1, kwCD3D8Mesh::kDynamicUsage);
  dynamic->setFace(0, 0, 1, 2);
  dynamic->commit();
  // From here the usage says static while the buffer still sits in the default pool; releasing by
  // usage would miss it.
  dynamic->setUsage(0);
  ASSERT_NE(dynamic->getD3DBuffer(), nullptr);

  context->releaseDefaultPoolResources();
  EXPECT_EQ(dynamic->getD3DBuffer(), nullptr);
  // Direct3D refuses a Reset while a default-pool resource is alive.
  ASSERT_TRUE(d3d8test::liveDefaultPoolResources().empty()) << "a Reset would fail for ever";
  context->restoreDefaultPoolResources();
  context->createDeviceBuffers();

  d3d8test::loseDevice(deviceGlobals.device, 1);
  context->beginFrame();
  // The device is usable again inside the frame, so beginFrame has done the recovery.
  EXPECT_EQ(deviceGlobals.device->TestCooperativeLevel(), D3D_OK);
  context->endFrame();

  EXPECT_EQ(mesh->getD3DBuffer(), staticBuffer);
  EXPECT_EQ(vertexBytes(staticBuffer)[2].x, 1.0f) << "a managed buffer keeps its vertices";
  // Recovery does not make the dynamic buffer again; that waits for the next commit.
  EXPECT_EQ(dynamic->getD3DBuffer(), nullptr);

  d3d8test::clearCalls();
  // Back to dynamic usage, since a new buffer takes its pool from the usage at the time it is
  // made.
  dynamic->setUsage(kwCD3D8Mesh::kDynamicUsage);
  dynamic->commit();
  const auto creation = d3d8test::calls("CreateVertexBuffer");
  ASSERT_EQ(creation.size(), 1u);
  EXPECT_EQ(creation[0].args[3], static_cast<uint64_t>(D3DPOOL_DEFAULT));
  // The vertex count outlives the released buffer, which is how commit knows the size of the new
  // one.
  EXPECT_EQ(dynamic->getVertexCount(), 3);
  dynamic->getD3DBuffer();
}

}  // namespace
