// 3D drawing judged by the calls that reach the device and the vertices
// written into the shared quad buffer.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kwD3D8Material.h"
#include "test_draw3d_fixture.h"

namespace {

// Each test draws through the context inside an open frame, then compares the recorded device
// calls, render states and buffer bytes with worked-out values. The fixture opens the frame and
// empties the call log first, so counts start at zero; tests with several stages empty it again
// between them. Draws depend on the selected material, the current camera and quadCount, the next
// free slot of the quad buffer, which tests set by hand to place a draw. A slot holds four
// vertices, so byte offsets are slot numbers times this size.
constexpr DWORD kSlotBytes = 4 * sizeof(Vertex3d);

// Holds the first three arguments of a recorded Lock: where the locked range starts and how long
// it is, both in bytes, and the D3DLOCK flags.
struct LockRecord {
  uint64_t offset, size, flags;
};

class Draw3dCallTest : public Draw3dTest {
 protected:
  // The log is emptied after beginFrame so that the calls which open the frame are not counted as
  // part of a test's draws.
  void SetUp() override {
    Draw3dTest::SetUp();
    beginFrame();
    d3d8test::clearCalls();
  }

  // A frame is ended only if it is still open. The context is tested first because this also runs
  // after a SetUp that failed before making one.
  void TearDown() override {
    if (context && context->insideFrame) context->endFrame();
    Draw3dTest::TearDown();
  }

  // Takes every Lock in the log, whichever buffer it was on. A test that uses it must not draw a
  // mesh for the first time since the last clearCalls, or the mesh's own buffer locks would appear
  // in the list.
  static std::vector<LockRecord> quadLocks() {
    std::vector<LockRecord> locks;
    for (const auto& call : d3d8test::calls("Lock")) locks.push_back({call.args[0], call.args[1], call.args[2]});
    return locks;
  }

  // Gives the argument lists of one draw method in call order. For DrawPrimitive they are type,
  // first vertex and primitive count; for DrawIndexedPrimitive they are type, lowest vertex,
  // vertex count, first index and primitive count.
  static std::vector<std::vector<uint64_t>> draws(const char* method) {
    std::vector<std::vector<uint64_t>> found;
    for (const auto& call : d3d8test::calls(method)) found.push_back(call.args);
    return found;
  }

  // Counts only the world matrix, since view and projection go through SetTransform too. The count
  // runs from the last clearCalls.
  static int worldTransformsSent() {
    int sent = 0;
    for (const auto& call : d3d8test::calls("SetTransform"))
      if (call.args[0] == D3DTS_WORLD) ++sent;
    return sent;
  }

  // The vertex the last draws left in a slot of the quad buffer.
  Vertex3d slotVertex(int slot, int corner) const {
    // Reads the buffer's bytes rather than the log, so it sees the latest write to that place.
    // Slot 10, corner 1 is vertex 41 of the buffer.
    const std::vector<uint8_t> bytes = d3d8test::bufferBytes(context->quadVertexBuffer);
    Vertex3d vertex;
    std::memcpy(&vertex, bytes.data() + size_t(slot) * kSlotBytes + size_t(corner) * sizeof(Vertex3d), sizeof(vertex));
    return vertex;
  }

  // One quad particle of half edge 1 at the origin, drawn alone.
  void drawOneParticle(float rotation, int32_t gridSize = 1, int32_t frame = 0) {
    Particle particle = {};
    particle.size = 1.0f;
    particle.rotation = rotation;
    particle.frame = frame;
    particle.colour = 0xFF112233u;
    // Going back to slot 0 before each draw lets callers read the result with slotVertex(0,
    // corner), however many particles they drew before.
    quadCount = 0;
    context->renderParticles(ParticleBatch{1, &particle, kwParticleQuads, 0, gridSize});
  }

  // Makes the material on first use and reuses it afterwards, so the geometry argument changes the
  // same material on later calls. The mode is set before select so that the selection is made with
  // it in place.
  void selectMaterial(kwGeometryMode geometry = kwGeometrySolidCulled) {
    if (!material) material = makeMaterial(nullptr, geometry);
    material->setGeometryMode(geometry);
    material->select();
  }

  // Null until the first selectMaterial of a test.
  kwCMaterial* material = nullptr;
};

TEST_F(Draw3dCallTest, WorldMatrixReachesTheDeviceOnlyWhenItChanged) {
  kwCMesh* cube = makeCube(1.0f);
  const kwCMatrix4d placed = kwCMatrix4d::translation(kwCVector3d(1, 2, 3));
  camera->setWorldMatrix(placed);
  selectMaterial();
  context->renderMesh(cube);
  EXPECT_EQ(worldTransformsSent(), 1);
  D3DMATRIX sent = {};
  device()->GetTransform(D3DTS_WORLD, &sent);
  EXPECT_EQ(sent._41, 1.0f);  // transposed: the translation is the fourth row
  EXPECT_EQ(sent._43, 3.0f);

  // Selecting the material again must not cause the same matrix to be sent again, nor must a
  // second draw in a row, so the count stays at 1.
  selectMaterial();
  context->renderMesh(cube);
  context->renderMesh(cube);
  EXPECT_EQ(worldTransformsSent(), 1) << "unchanged world matrix sent again";

  camera->setWorldMatrix(kwCMatrix4d::translation(kwCVector3d(0, 0, 4)));
  selectMaterial();
  context->renderMesh(cube);
  EXPECT_EQ(worldTransformsSent(), 2);
  EXPECT_TRUE(violations().empty());
}

// Geometry mode 0 draws the vertices as points, every other mode the faces
// as one indexed triangle list; each draw counts one mesh.
TEST_F(Draw3dCallTest, GeometryModesChooseThePrimitive) {
  struct Case {
    kwGeometryMode mode;
    bool indexed;
    DWORD fill;
  };
  // Both wireframe modes share a fill mode and both use the indexed path, so only the points case
  // goes through DrawPrimitive.
  const Case cases[] = {{kwGeometryPoints, false, D3DFILL_POINT},
                        {kwGeometryWireframeUnculled, true, D3DFILL_WIREFRAME},
                        {kwGeometryWireframeCulled, true, D3DFILL_WIREFRAME},
                        {kwGeometrySolidCulled, true, D3DFILL_SOLID}};
  kwCMesh* cube = makeCube(1.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE("geometry mode " + std::to_string(c.mode));
    // Emptying the log and the mesh counter in each pass lets the checks below use the numbers of
    // a single draw.
    d3d8test::clearCalls();
    context->frameStats.counters[FrameStats::kMeshesDrawn] = 0;
    selectMaterial(c.mode);
    context->renderMesh(cube);
    EXPECT_EQ(renderState(D3DRS_FILLMODE), c.fill);
    EXPECT_EQ(context->frameStats.counters[FrameStats::kMeshesDrawn], 1u);
    if (c.indexed) {
      EXPECT_EQ(d3d8test::callCount("DrawPrimitive"), 0);
      // The cube has 24 vertices, four for each of its six sides, and two triangles a side, which
      // gives 12 primitives.
      EXPECT_EQ(draws("DrawIndexedPrimitive"),
                (std::vector<std::vector<uint64_t>>{{D3DPT_TRIANGLELIST, 0, 24, 0, 12}}));
    } else {
      EXPECT_EQ(d3d8test::callCount("DrawIndexedPrimitive"), 0);
      EXPECT_EQ(draws("DrawPrimitive"), (std::vector<std::vector<uint64_t>>{{D3DPT_POINTLIST, 0, 24}}));
    }
  }
  EXPECT_TRUE(violations().empty());
}

TEST_F(Draw3dCallTest, FrameStatisticsCountMeshesAndSpriteTriangles) {
  kwCMesh* cube = makeCube(1.0f);
  selectMaterial();
  for (int i = 0; i < 3; ++i) context->renderMesh(cube);
  kwCVector2d t(0, 0);
  kwCColour white(255, 255, 255, 255);
  // A sprite is one quad, so it adds two to the particle triangle counter and leaves the mesh
  // counter at 3.
  context->renderSprite(-1, -1, 1, 1, &t, &t, &t, &t, &white);
  const FrameStats* stats = context->getFrameStats();
  EXPECT_EQ(stats->counters[FrameStats::kMeshesDrawn], 3u);
  EXPECT_EQ(stats->counters[FrameStats::kParticleTriangles], 2u);
}

// A mesh that cannot be drawn is still counted; without a material nothing
// happens at all.
TEST_F(Draw3dCallTest, MeshesThatCannotBeDrawnAreSkipped) {
  kwCMesh* cube = makeCube(1.0f);
  kwCMesh empty(kwCName("empty"));
  selectMaterial();
  // The failure hits a single creation. The first draw of the cube meets it, and the later draw of
  // the same cube gets its buffer.
  d3d8test::injectFailure({"CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY, 0, 1});
  context->renderMesh(cube);  // no vertex buffer: not drawn
  context->renderMesh(&empty);  // no vertices, no faces
  EXPECT_EQ(d3d8test::callCount("DrawIndexedPrimitive") + d3d8test::callCount("DrawPrimitive"), 0);
  EXPECT_EQ(context->frameStats.counters[FrameStats::kMeshesDrawn], 2u);

  context->renderMesh(cube);  // the buffer is tried again
  EXPECT_EQ(d3d8test::callCount("DrawIndexedPrimitive"), 1);

  // The counter stays at 3 after this draw: the material is checked before the mesh is counted,
  // unlike the missing buffer above, which is found after counting.
  context->currentMaterial = nullptr;
  context->renderMesh(cube);
  EXPECT_EQ(context->frameStats.counters[FrameStats::kMeshesDrawn], 3u);
  EXPECT_TRUE(violations().empty());
}

// The first draw moves the mesh's array into its new vertex buffer. While
// that lock fails the buffer holds none of the mesh's vertices, so nothing
// is drawn from it; the next draw moves the array again.
TEST_F(Draw3dCallTest, AMeshWhoseVerticesNeverReachedItsBufferIsNotDrawn) {
  kwCMesh* cube = makeCube(1.0f);
  auto* mesh = static_cast<kwCD3D8Mesh*>(cube->getDeviceMesh());
  Vertex3d first;
  // The vertex is read before any draw, while the mesh still keeps its own array, to have a value
  // to compare with the buffer later.
  mesh->getVertex(0, first);
  selectMaterial();
  const uint64_t vertexBytes = 24 * sizeof(Vertex3d);  // the index buffer's lock passes
  // The last two values restrict the failure to a Lock whose argument 1, the size, equals the
  // cube's vertex bytes.
  d3d8test::injectFailure({"Lock", D3DERR_INVALIDCALL, 0, 1, 1, vertexBytes});
  context->renderMesh(cube);
  // The buffer exists although its lock failed, so a non-null pointer alone does not show that the
  // vertices are in it.
  ASSERT_NE(mesh->testing().vertexBuffer, nullptr);
  EXPECT_EQ(d3d8test::callCount("DrawIndexedPrimitive"), 0);

  context->renderMesh(cube);
  EXPECT_EQ(d3d8test::callCount("DrawIndexedPrimitive"), 1);
  const std::vector<uint8_t> bytes = d3d8test::bufferBytes(mesh->testing().vertexBuffer);
  Vertex3d stored;
  ASSERT_GE(bytes.size(), sizeof stored);
  std::memcpy(&stored, bytes.data(), sizeof stored);
  EXPECT_EQ(stored.x, first.x);
  EXPECT_EQ(stored.y, first.y);
  EXPECT_EQ(stored.z, first.z);
  EXPECT_TRUE(violations().empty());
}

TEST_F(Draw3dCallTest, QuadSlotsAppendUntilTheBufferIsFullThenDiscard) {
  selectMaterial();
  Vertex3d quad[4];
  // Starts at the last of the 4096 slots. The first quad fills it, and the second finds no room
  // and starts over at slot 0, leaving the counter at 1.
  quadCount = 4095;
  context->renderQuad(quad);
  EXPECT_EQ(quadCount, 4096);
  context->renderQuadVertices(&quad[0], &quad[1], &quad[2], &quad[3]);
  EXPECT_EQ(quadCount, 1);
  const std::vector<LockRecord> locks = quadLocks();
  ASSERT_EQ(locks.size(), 2u);
  EXPECT_EQ(locks[0].offset, 4095u * kSlotBytes);
  // Appending promises the device that vertices of earlier draws are not touched. Starting over at
  // offset 0 would break that promise, so that lock discards the old contents instead.
  EXPECT_EQ(locks[0].flags, DWORD(D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK));
  EXPECT_EQ(locks[1].offset, 0u);
  EXPECT_EQ(locks[1].flags, DWORD(D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK));
  // Slot 4095 begins at vertex 4095 * 4 = 16380; each quad is a fan of two triangles.
  EXPECT_EQ(draws("DrawPrimitive"),
            (std::vector<std::vector<uint64_t>>{{D3DPT_TRIANGLEFAN, 16380, 2}, {D3DPT_TRIANGLEFAN, 0, 2}}));

  // A lock that fails draws nothing and leaves the counter alone.
  d3d8test::injectFailure({"Lock", D3DERR_INVALIDCALL, 0, 1});
  context->renderQuad(quad);
  EXPECT_EQ(quadCount, 1);
  EXPECT_EQ(d3d8test::callCount("DrawPrimitive"), 2);
  EXPECT_TRUE(violations().empty());
}

TEST_F(Draw3dCallTest, LinesEnterThreeDModeOnlyInLineModeTwo) {
  selectMaterial();
  Vertex3d a, b;
  b.x = 1.0f;
  context->setLineMode(0);
  // Another draw mode and dirty states are set up by hand, so that a line which entered 3D mode
  // would show by changing both.
  context->drawMode = 2;
  context->stateDirty = true;
  d3d8test::clearCalls();
  context->renderLine(&a, &b);
  EXPECT_EQ(context->drawMode, 2);
  EXPECT_TRUE(context->stateDirty);
  EXPECT_EQ(d3d8test::callCount("SetMaterial"), 0);
  ASSERT_EQ(draws("DrawPrimitive").size(), 1u);
  EXPECT_EQ(draws("DrawPrimitive")[0][0], uint64_t(D3DPT_LINELIST));

  context->setLineMode(2);
  context->renderLine(&a, &b);
  EXPECT_EQ(context->drawMode, 1);
  EXPECT_FALSE(context->stateDirty);
  EXPECT_EQ(d3d8test::callCount("SetMaterial"), 1);

  // A point only enters 3D mode.
  context->stateDirty = true;
  context->renderPoint(&a);
  EXPECT_FALSE(context->stateDirty);
  EXPECT_EQ(d3d8test::callCount("DrawPrimitive"), 2);
}

// Quad batches go in chunks of 256 while more than 4096 remain, then in one
// chunk; each chunk is one indexed draw.
TEST_F(Draw3dCallTest, LargeQuadBatchesAreDrawnInChunks) {
  selectMaterial();
  std::vector<Particle> particles(5000);
  quadCount = 0;
  // Of 5000 particles, 4744, 4488, 4232 and 3976 remain after each chunk of 256, so the fifth
  // chunk takes the last 3976. It would need slots 1024 to 4999, past the end of the buffer, and
  // therefore discards and starts at slot 0.
  context->renderParticles(ParticleBatch{5000, particles.data(), kwParticleQuads, 0, 1});
  const std::vector<LockRecord> locks = quadLocks();
  ASSERT_EQ(locks.size(), 5u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(locks[size_t(i)].offset, uint64_t(i) * 256 * kSlotBytes);
    EXPECT_EQ(locks[size_t(i)].flags, DWORD(D3DLOCK_NOOVERWRITE));
  }
  EXPECT_EQ(locks[4].offset, 0u);
  EXPECT_EQ(locks[4].size, 3976u * kSlotBytes);
  EXPECT_EQ(locks[4].flags, DWORD(D3DLOCK_DISCARD));
  const auto indexed = draws("DrawIndexedPrimitive");
  ASSERT_EQ(indexed.size(), 5u);
  // The second chunk starts at slot 256: vertex 256 * 4 = 1024 and index 256 * 6 = 1536, with 256
  // * 2 = 512 triangles.
  EXPECT_EQ(indexed[1], (std::vector<uint64_t>{D3DPT_TRIANGLELIST, 1024, 1024, 1536, 512}));
  EXPECT_EQ(indexed[4], (std::vector<uint64_t>{D3DPT_TRIANGLELIST, 0, 15904, 0, 7952}));
  EXPECT_EQ(quadCount, 3976);
  // The counter adds up over the chunks: 5000 quads of two triangles.
  EXPECT_EQ(context->frameStats.counters[FrameStats::kParticleTriangles], 10000u);
  EXPECT_TRUE(violations().empty());
}

TEST_F(Draw3dCallTest, StreaksUseWholeSlotsAndChunksThatFitTheBuffer) {
  selectMaterial();
  std::vector<Particle> particles(9000);
  for (Particle& p : particles) {
    p.direction = kwCVector3d(0, 1, 0);
    p.size = 2.0f;
    p.colour = 0x80FF0000u;
  }
  particles[0].position = kwCVector3d(1, 2, 3);
  // Three streaks need six vertices, which round up to two slots, so the counter goes from 10 to
  // 12 and the lock covers eight vertices. The draw starts at vertex 10 * 4 = 40 and still has
  // only three lines.
  quadCount = 10;
  context->renderParticles(ParticleBatch{3, particles.data(), kwParticleStreaks, 0, 1});
  EXPECT_EQ(quadCount, 12);
  ASSERT_EQ(quadLocks().size(), 1u);
  EXPECT_EQ(quadLocks()[0].size, 8u * sizeof(Vertex3d));
  EXPECT_EQ(draws("DrawPrimitive"), (std::vector<std::vector<uint64_t>>{{D3DPT_LINELIST, 40, 3}}));
  const Vertex3d tail = slotVertex(10, 0), head = slotVertex(10, 1);
  // The tail keeps the colour but has zero alpha, so the streak fades out along its length under
  // source alpha blending.
  EXPECT_EQ(tail.colour, 0x00FF0000u);
  EXPECT_EQ(head.colour, 0x80FF0000u);
  // The head lies at position plus direction times size: 2 + 1 * 2 = 4.
  EXPECT_EQ(head.y, 4.0f);
  EXPECT_EQ(head.u, 1.0f);
  EXPECT_EQ(head.ny, 1.0f);  // a defined normal
  EXPECT_EQ(renderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
  EXPECT_EQ(context->currentTexture, nullptr);

  // More streaks than the buffer holds vertices for go in two chunks.
  d3d8test::clearCalls();
  context->renderParticles(ParticleBatch{9000, particles.data(), kwParticleStreaks, 0, 1});
  // The buffer's 16384 vertices hold 8192 streaks of two, which leaves 808. Each chunk starts at
  // vertex 0 because neither fits behind what was written before it.
  EXPECT_EQ(draws("DrawPrimitive"),
            (std::vector<std::vector<uint64_t>>{{D3DPT_LINELIST, 0, 8192}, {D3DPT_LINELIST, 0, 808}}));
  EXPECT_TRUE(violations().empty());
}

// The corners (-1, 1), (1, 1), (1, -1), (-1, -1) turned counter-clockwise
// by the rotation rounded to whole degrees.
TEST_F(Draw3dCallTest, ParticleRotationUsesWholeDegrees) {
  selectMaterial();
  struct Case {
    float rotation;
    float degrees;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Halves round to the even degree, so 44.5 gives 44 and 45.5 gives 46. Whole turns drop out:
  // 3600030 is 10000 turns plus 30 degrees, and -90 becomes 270. NaN and infinity have no angle
  // and count as 0.
  for (const Case& c : {Case{0, 0}, Case{360, 0}, Case{720, 0}, Case{90, 90}, Case{-90, 270}, Case{44.5f, 44},
                        Case{45.5f, 46}, Case{nan, 0}, Case{inf, 0}, Case{3600030.0f, 30}}) {
    SCOPED_TRACE("rotation " + std::to_string(c.rotation));
    drawOneParticle(c.rotation);
    const float r = c.degrees * 3.1415927f / 180.0f;
    const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (int i = 0; i < 4; ++i) {
      const Vertex3d v = slotVertex(0, i);
      // At 90 degrees corner 0, (-1, 1), lands on (-1, -1). The tolerance covers rounding in the
      // sine and cosine.
      EXPECT_NEAR(v.x, corners[i][0] * std::cos(r) - corners[i][1] * std::sin(r), 1e-5f) << "corner " << i;
      EXPECT_NEAR(v.y, corners[i][0] * std::sin(r) + corners[i][1] * std::cos(r), 1e-5f) << "corner " << i;
      EXPECT_EQ(v.z, 0.0f);
      EXPECT_EQ(v.ny, 1.0f);
      EXPECT_EQ(v.colour, 0xFF112233u);
    }
  }
}

TEST_F(Draw3dCallTest, ParticleFramesPickCellsOfTheTextureGrid) {
  selectMaterial();
  struct Case {
    int32_t gridSize, frame;
    float u0, v0, u1, v1;  // lower-left and upper-right corners
  };
  // The column is the frame modulo the grid size and the row is the quotient. Frame 6 of a 4 x 4
  // grid is column 2, row 1, so u runs from 0.5 to 0.75 and v from 0.25 to 0.5, with corner 0 at
  // the larger v. Frame -1 of a 2 x 2 grid wraps to 3, and frame 10 of a 3 x 3 grid to 1.
  const Case cases[] = {
      {1, 7, 0, 1, 1, 0},  // grid 1: the whole texture
      {4, 6, 0.5f, 0.5f, 0.75f, 0.25f},
      {2, 3, 0.5f, 1, 1, 0.5f},
      {2, -1, 0.5f, 1, 1, 0.5f},  // frames wrap into the grid
      {3, 10, 1.0f / 3, 1.0f / 3, 2.0f / 3, 0},  // frame 1 of a 3 x 3 grid
      {12, 5, 0, 1, 1, 0},  // no such grid: the whole texture
      {0, 5, 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("grid " + std::to_string(c.gridSize) + " frame " + std::to_string(c.frame));
    drawOneParticle(0, c.gridSize, c.frame);
    // Corners 0 and 2 are diagonally opposite, so these two give the whole u and v range of the
    // cell.
    const Vertex3d lowerLeft = slotVertex(0, 0), upperRight = slotVertex(0, 2);
    EXPECT_FLOAT_EQ(lowerLeft.u, c.u0);
    EXPECT_FLOAT_EQ(lowerLeft.v, c.v0);
    EXPECT_FLOAT_EQ(upperRight.u, c.u1);
    EXPECT_FLOAT_EQ(upperRight.v, c.v1);
  }
}

// Particles leave lighting, culling, fog and blending changed, so the next
// draw applies the material again.
TEST_F(Draw3dCallTest, ParticlesTurnFogOffAndLeaveTheStatesDirty) {
  selectMaterial();
  Particle particle = {};
  particle.size = 1.0f;
  context->setClipping(2, 255);
  // The flag is cleared by hand so that finding it set afterwards proves renderParticles did it,
  // even in a clipping mode where no quads are drawn.
  context->stateDirty = false;
  d3d8test::clearCalls();
  context->renderParticles(ParticleBatch{1, &particle, kwParticleQuads, 0, 1});
  EXPECT_EQ(d3d8test::callCount("DrawIndexedPrimitive"), 0) << "clipping mode 2 draws no quads";
  EXPECT_EQ(d3d8test::callCount("SetMaterial"), 1);
  EXPECT_EQ(renderState(D3DRS_FOGENABLE), DWORD(FALSE));
  EXPECT_TRUE(context->stateDirty);

  context->setClipping(0, 255);
  context->renderParticles(ParticleBatch{1, &particle, kwParticleQuads, 0, 1});
  EXPECT_EQ(renderState(D3DRS_LIGHTING), DWORD(FALSE));
  EXPECT_EQ(renderState(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
  EXPECT_TRUE(context->stateDirty);

  // Unknown kinds and empty batches draw nothing.
  d3d8test::clearCalls();
  context->renderParticles(ParticleBatch{1, &particle, 7, 0, 1});
  context->renderParticles(ParticleBatch{0, &particle, kwParticleQuads, 0, 1});
  EXPECT_EQ(d3d8test::callCount("DrawIndexedPrimitive") + d3d8test::callCount("DrawPrimitive"), 0);
}

// No operation of the driver queues mesh draws, but the engine's flush must
// draw what a material holds: opaque materials with each draw's saved world
// matrix, blended ones passed over with their draws kept.
TEST_F(Draw3dCallTest, QueuedMeshDrawsOfOpaqueMaterialsAreDrawnWithTheirSavedWorld) {
  auto* mesh = static_cast<kwCD3D8Mesh*>(makeCube(1.0f)->getDeviceMesh());
  auto* opaque = static_cast<kwCD3D8Material*>(context->createMaterial(kwCName("opaque")));
  auto* blended = static_cast<kwCD3D8Material*>(context->createMaterial(kwCName("blended")));
  ASSERT_NE(opaque, nullptr);
  ASSERT_NE(blended, nullptr);
  opaque->geometryMode = kwGeometrySolidCulled;
  blended->geometryMode = kwGeometrySolidCulled;
  // Opacity below 1 is what makes this material count as blended here.
  blended->opacity = 0.5f;
  // Every queued draw shares the one mesh and differs only in its saved matrix. The flag marks the
  // world matrix as the part of the state that was saved.
  auto queue = [mesh](kwCD3D8Material* material, const kwCVector3d& at) {
    StateStackEntry state;
    state.flags = StateStackEntry::kSavedWorld;
    state.world = kwCMatrix4d::translation(at);
    material->queuedDraws.append(new QueuedDraw{mesh, state});
  };
  queue(opaque, kwCVector3d(1, 2, 3));
  queue(opaque, kwCVector3d(0, 0, 4));
  queue(blended, kwCVector3d(5, 5, 5));
  queuedMaterials.append(opaque);
  queuedMaterials.append(blended);

  context->flushQueuedMeshes(0);
  const auto indexedDraws = draws("DrawIndexedPrimitive");
  ASSERT_EQ(indexedDraws.size(), 2u);
  EXPECT_EQ(indexedDraws[0][0], uint64_t(D3DPT_TRIANGLELIST));
  EXPECT_EQ(indexedDraws[0][4], 12u);  // the cube's faces
  // Each draw has its own world matrix in force.
  std::vector<std::string> worldAtDraw;
  std::string world;
  // Walks the whole log in order and remembers the latest world matrix sent, which is the one in
  // force when a draw comes.
  for (const auto& call : d3d8test::calls()) {
    if (call.method == "SetTransform" && call.args[0] == D3DTS_WORLD) world = call.detail;
    if (call.method == "DrawIndexedPrimitive") worldAtDraw.push_back(world);
  }
  ASSERT_EQ(worldAtDraw.size(), 2u);
  EXPECT_FALSE(worldAtDraw[0].empty());
  EXPECT_NE(worldAtDraw[0], worldAtDraw[1]);
  D3DMATRIX lastWorld = {};
  device()->GetTransform(D3DTS_WORLD, &lastWorld);
  EXPECT_EQ(lastWorld._43, 4.0f);  // the last draw's translation (transposed)
  EXPECT_EQ(context->currentMaterial, opaque);
  EXPECT_TRUE(opaque->queuedDraws.isEmpty());
  EXPECT_EQ(blended->queuedDraws.getCount(), 1);
  // The list of materials is emptied even though the blended one still holds a draw, so that draw
  // remains reachable only through the material.
  EXPECT_TRUE(queuedMaterials.isEmpty());
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(violations().empty()) << violations().front();

  // The flush left this draw in place, so the test frees it, then clears the list so that no
  // dangling pointer is left when the material is destroyed.
  for (QueuedDraw* draw : blended->queuedDraws) delete draw;
  blended->queuedDraws.clear();
  context->destroyMaterial(opaque);
  context->destroyMaterial(blended);
}

TEST_F(Draw3dCallTest, DrawsThatNeedACameraOrMaterialDoNothingWithout) {
  Particle particle = {};
  kwCVector2d t(0, 0);
  kwCColour white(255, 255, 255, 255);
  // The material is taken away first, with the camera still set, and then the camera with a
  // material selected, so each absence is tested alone.
  context->currentMaterial = nullptr;
  context->renderParticles(ParticleBatch{1, &particle, kwParticleQuads, 0, 1});
  selectMaterial();
  context->currentCamera = nullptr;
  context->renderSprite(-1, -1, 1, 1, &t, &t, &t, &t, &white);
  context->renderParticles(ParticleBatch{1, &particle, kwParticleQuads, 0, 1});
  context->flushQueuedMeshes(0);
  EXPECT_EQ(d3d8test::callCount("DrawIndexedPrimitive") + d3d8test::callCount("DrawPrimitive"), 0);
  EXPECT_EQ(context->frameStats.counters[FrameStats::kParticleTriangles], 0u);
  // The camera is put back before TearDown ends the open frame.
  context->currentCamera = camera;
}

// A sprite lies in the camera's view plane around the world origin.
TEST_F(Draw3dCallTest, SpriteCornersFaceTheCamera) {
  selectMaterial();
  kwCVector2d t0(0, 1), t1(1, 1), t2(1, 0), t3(0, 0);
  kwCColour colour(10, 20, 30, 40);
  quadCount = 0;
  context->renderSprite(-1, -1, 1, 1, &t0, &t1, &t2, &t3, &colour);
  // The v of each corner is 1 minus the v passed for the same number: t0 is (0, 1) and corner 0
  // holds (0, 0). The u values pass through unchanged.
  const float expected[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};  // x, y, u, v
  for (int i = 0; i < 4; ++i) {
    const Vertex3d v = slotVertex(0, i);
    EXPECT_EQ(v.x, expected[i][0]);
    EXPECT_EQ(v.y, expected[i][1]);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_EQ(v.u, expected[i][2]);
    EXPECT_EQ(v.v, expected[i][3]);
    EXPECT_EQ(v.ny, 1.0f);
    // The single colour passed in is written to all four corners.
    EXPECT_EQ(v.colour, colour.getValue());
  }
}

}  // namespace
