// The engine's vertex buffers: vertex access and the written extent,
// channel conversions, grid vertices, the commit/flip cycle of two device
// buffers, and the buffers across a device loss.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "kwD3D8VertexBuffer.h"
#include "test_display_fixture.h"

namespace {

// Four poison bytes in one word: the value a 32-bit field of a vertex reads as when the memory
// under it was poisoned and not written since.
uint32_t poisonWord() {
  uint32_t word = 0;
  std::memset(&word, d3d8test::kPoisonByte, sizeof word);
  return word;
}

// Poison is compared by its bits, not as a float: the pattern need not be an ordinary number, and
// a NaN would compare unequal even to itself.
uint32_t bitsOf(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Each test starts with an initialised windowed device and one vertex buffer that has no vertices
// yet. The test calls create itself, because the count decides which device buffers are made.
class VertexBufferTest : public DriverDeviceTest {
 protected:
  void SetUp() override {
    DriverDeviceTest::SetUp();
    initialiseWindowed();
    buffer = makeBuffer("terrain");
    // Cleared last, so that the call counts in the tests leave out what initialising the device
    // asked of Direct3D.
    d3d8test::clearCalls();
  }

  void TearDown() override {
    // The message is streamed only when the expectation fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(violations().empty()) << violations().front();
    // The engine destroys its vertex buffers before the driver goes.
    while (context->getVertexBufferCount() > 0) context->destroyVertexBuffer(context->getVertexBuffer(0));
    DriverDeviceTest::TearDown();
  }

  // The context owns the buffer. Tests either destroy it through the context or leave it to
  // TearDown, which empties the context's list from the front.
  kwCD3D8VertexBuffer* makeBuffer(const char* name) {
    auto* made = static_cast<kwCD3D8VertexBuffer*>(context->createVertexBuffer(kwCName(name)));
    EXPECT_NE(made, nullptr);
    return made;
  }

  // The written extent after the lock that `write` makes is closed.
  int32_t extentAfter(void (*write)(kwCD3D8VertexBuffer&)) {
    // Closes a lock left open by the previous case. The extent is counted per lock, so without
    // this a mark of 12 from one case would still stand in a later case that expects 0.
    buffer->unlock();
    write(*buffer);
    buffer->unlock();
    return buffer->getWrittenExtent();
  }

  // Owned by the context, not by the fixture. A test that destroys it early must not use this
  // pointer afterwards.
  kwCD3D8VertexBuffer* buffer = nullptr;
};

TEST_F(VertexBufferTest, HardwareProcessingMakesTwoDynamicDefaultPoolBuffers) {
  ASSERT_TRUE(buffer->create(10));
  const auto creations = d3d8test::calls("CreateVertexBuffer");
  ASSERT_EQ(creations.size(), 2u);
  for (const auto& call : creations) {
    // 10 vertices of 36 bytes each.
    EXPECT_EQ(call.args[0], 360u);
    EXPECT_EQ(call.args[1], uint64_t{D3DUSAGE_DYNAMIC});
    EXPECT_EQ(call.args[2], uint64_t{kVertex3dFvf});
    EXPECT_EQ(call.args[3], uint64_t{D3DPOOL_DEFAULT});
  }
  EXPECT_EQ(buffer->getVertexCount(), 10);
}

TEST_F(VertexBufferTest, CreatingTheSameCountKeepsBuffersAndVertices) {
  ASSERT_TRUE(buffer->create(8));
  buffer->setY(3, 4.5f);
  // getD3DBuffer also ends the lock that setY opened, so the getY further down has to lock again
  // and reads what the device buffer kept.
  IDirect3DVertexBuffer8* first = buffer->getD3DBuffer();
  d3d8test::clearCalls();

  ASSERT_TRUE(buffer->create(8));
  EXPECT_EQ(d3d8test::callCount("CreateVertexBuffer"), 0);
  EXPECT_EQ(buffer->getD3DBuffer(), first);
  EXPECT_FLOAT_EQ(buffer->getY(3), 4.5f);

  ASSERT_TRUE(buffer->create(16));
  EXPECT_EQ(d3d8test::callCount("CreateVertexBuffer"), 2);
  EXPECT_EQ(buffer->getVertexCount(), 16);
  // Changing the count replaces both device buffers, so the old pair is destroyed and a pointer
  // such as `first` is no longer valid.
  EXPECT_EQ(d3d8test::callCount("Destroy"), 2);  // the two buffers of 8 vertices
}

// A negative count is taken as 0 and succeeds, leaving no vertex array. A count whose byte size
// cannot be represented is refused, and the buffer keeps the count it had.
TEST_F(VertexBufferTest, NegativeOrOversizedCountsAreHandledSafely) {
  EXPECT_TRUE(buffer->create(-5));
  EXPECT_EQ(buffer->getVertexCount(), 0);
  EXPECT_EQ(buffer->getVertices(), nullptr);
  buffer->setY(0, 1.0f);  // no vertex to write
  EXPECT_FLOAT_EQ(buffer->getY(0), 0.0f);

  ASSERT_TRUE(buffer->create(4));
  // 2147483647 vertices of 36 bytes are about 77 GB, far beyond a 32-bit byte length.
  EXPECT_FALSE(buffer->create(std::numeric_limits<int32_t>::max()));
  EXPECT_EQ(buffer->getVertexCount(), 4);
}

// The extent is the highest vertex index touched since the lock began, not a number of vertices.
// Only some operations raise it: setY, setPosition, setTexCoord and getVertex do, while setX, setZ
// and setColour leave it alone. An extent of 0 therefore means either vertex 0 or no counted
// write.
TEST_F(VertexBufferTest, WrittenExtentCountsOnlyTheOperationsThatCount) {
  ASSERT_TRUE(buffer->create(20));
  struct Case {
    const char* what;
    void (*write)(kwCD3D8VertexBuffer&);
    int32_t extent;
  };
  const Case cases[] = {
      {"setX", [](kwCD3D8VertexBuffer& b) { b.setX(5, 1.0f); }, 0},
      {"setZ", [](kwCD3D8VertexBuffer& b) { b.setZ(5, 1.0f); }, 0},
      {"setColour", [](kwCD3D8VertexBuffer& b) { b.setColour(9, kwCColour(1, 2, 3, 4)); }, 0},
      {"setY", [](kwCD3D8VertexBuffer& b) { b.setY(5, 1.0f); }, 5},
      {"setPosition", [](kwCD3D8VertexBuffer& b) { b.setPosition(6, kwCVector3d(1, 2, 3)); }, 6},
      {"setTexCoord", [](kwCD3D8VertexBuffer& b) { b.setTexCoord(4, kwCVector2d(1, 2)); }, 4},
      {"getVertex", [](kwCD3D8VertexBuffer& b) { b.getVertex(7); }, 7},
      {"highest of several", [](kwCD3D8VertexBuffer& b) { b.setY(12, 0), b.setY(3, 0); }, 12},
      // Indices outside the vertices are ignored and never raise the mark.
      {"beyond the end", [](kwCD3D8VertexBuffer& b) { b.setY(20, 0), b.setY(-1, 0), b.getVertex(99); }, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(extentAfter(c.write), c.extent) << c.what;
}

// Two conversions from float to byte exist side by side: setRed cuts off the fraction, setVertex
// rounds to nearest with ties going to the even number. Both clamp to 0..255 and turn NaN into 0.
TEST_F(VertexBufferTest, ChannelsAreClampedAndConverted) {
  ASSERT_TRUE(buffer->create(4));
  struct Case {
    float given;
    int truncated;  // setRed
    int rounded;  // setVertex
  };
  // 2.5 and 3.5 show the tie rule: setVertex gives 2 and 4, where rounding halves up would give 3
  // and 4.
  const Case cases[] = {{300.0f, 255, 255}, {-1.0f, 0, 0},     {2.9f, 2, 3},          {2.5f, 2, 2},
                        {2.6f, 2, 3},       {3.5f, 3, 4},      {std::nanf(""), 0, 0}, {1e30f, 255, 255},
                        {-1e30f, 0, 0},     {255.0f, 255, 255}};
  for (const Case& c : cases) {
    buffer->setRed(0, c.given);
    // Red sits in bits 16 to 23 of the packed colour.
    EXPECT_EQ((*buffer->getColour(0) >> 16) & 0xFF, uint32_t(c.truncated)) << "setRed " << c.given;
    buffer->setVertex(1, 0, 0, 0, c.given, c.given, c.given, c.given, 0, 0);
    // The same value goes into all four channels, so the multiplication repeats the byte: 3
    // becomes 0x03030303.
    EXPECT_EQ(*buffer->getColour(1), uint32_t(c.rounded) * 0x01010101u) << "setVertex " << c.given;
  }

  // A single-channel setter replaces its own byte only: green becomes 200 and alpha 99, while red
  // 10 and blue 30 stay as setColour left them.
  buffer->setColour(2, kwCColour(10, 20, 30, 40));
  buffer->setGreen(2, 200.0f);
  buffer->setAlpha(2, 99.0f);
  EXPECT_FLOAT_EQ(buffer->getRed(2), 10.0f);
  EXPECT_FLOAT_EQ(buffer->getGreen(2), 200.0f);
  EXPECT_FLOAT_EQ(buffer->getBlue(2), 30.0f);
  EXPECT_FLOAT_EQ(buffer->getAlpha(2), 99.0f);
}

TEST_F(VertexBufferTest, SetColourSetsTheAlphaToo) {
  ASSERT_TRUE(buffer->create(2));
  buffer->setColour(1, kwCColour(1, 2, 3, 4));
  EXPECT_EQ(*buffer->getColour(1), kwCColour(1, 2, 3, 4).getValue());
}

TEST_F(VertexBufferTest, SetVertexResetsTheNormal) {
  ASSERT_TRUE(buffer->create(2));
  // Starts from a normal pointing along x, so that the reset to straight up, (0, 1, 0), is
  // visible.
  buffer->setNormal(0, kwCVector3d(1, 0, 0));
  buffer->setVertex(0, 1, 2, 3, 0, 0, 0, 255, 0.5f, 0.25f);
  const Vertex3d* v = buffer->getVertex(0);
  EXPECT_EQ(v->x, 1.0f);
  EXPECT_EQ(v->y, 2.0f);
  EXPECT_EQ(v->z, 3.0f);
  EXPECT_EQ(v->nx, 0.0f);
  EXPECT_EQ(v->ny, 1.0f);
  EXPECT_EQ(v->u, 0.5f);
  EXPECT_EQ(v->v, 0.25f);
}

// Column and row become x and z, the height becomes y, and the texture coordinates are column and
// row times the scale: 3 * 0.25 = 0.75 and 7 * 0.25 = 1.75. The normal is reset to straight up.
TEST_F(VertexBufferTest, GridVertexTakesPositionTexCoordsAndCellColour) {
  ASSERT_TRUE(buffer->create(4));
  // An engine grid cell: the vertex colour at byte 36, alpha from byte 35.
  uint8_t cell[40] = {};
  // The top byte 0x11 must not survive: alpha comes from byte 35, so 0x11223344 with 0x99 gives
  // 0x99223344.
  const uint32_t colour = 0x11223344u;
  std::memcpy(cell + 36, &colour, sizeof colour);
  cell[35] = 0x99;

  buffer->setNormal(2, kwCVector3d(1, 0, 0));
  buffer->setGridVertex(2, 3, 1.5f, 7, cell, 0.25f);
  const Vertex3d* v = buffer->getVertex(2);
  EXPECT_EQ(v->x, 3.0f);
  EXPECT_EQ(v->y, 1.5f);
  EXPECT_EQ(v->z, 7.0f);
  EXPECT_EQ(v->u, 0.75f);
  EXPECT_EQ(v->v, 1.75f);
  EXPECT_EQ(v->nx, 0.0f);
  EXPECT_EQ(v->ny, 1.0f);
  EXPECT_EQ(v->colour, 0x99223344u);

  // Without a cell the colour stays; columns past 1023 still convert.
  buffer->setGridVertex(2, 2000, 0.0f, -3, nullptr, 1.0f);
  EXPECT_EQ(buffer->getX(2), 2000.0f);
  EXPECT_EQ(buffer->getZ(2), -3.0f);
  EXPECT_EQ(*buffer->getColour(2), 0x99223344u);
}

// Getters that return a pointer never answer null for these indices. They point at a default
// vertex with an upward normal, opaque white colour and zero texture coordinates, so callers need
// no null check.
TEST_F(VertexBufferTest, OutOfRangeGettersAnswerDefaults) {
  ASSERT_TRUE(buffer->create(3));
  buffer->setY(1, 8.0f);
  EXPECT_EQ(buffer->getY(3), 0.0f);
  EXPECT_EQ(buffer->getRed(-1), 0.0f);
  const Vertex3d* outside = buffer->getVertex(3);
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(outside->ny, 1.0f);
  EXPECT_EQ(*buffer->getColour(100), 0xFFFFFFFFu);
  EXPECT_EQ(buffer->getNormal(100)[1], 1.0f);
  EXPECT_EQ(buffer->getTexCoord(100)[0], 0.0f);
  EXPECT_EQ(buffer->getY(1), 8.0f);
}

TEST_F(VertexBufferTest, VerticesLiveInTheFrontBufferUntilUnlocked) {
  ASSERT_TRUE(buffer->create(4));
  buffer->setPosition(2, kwCVector3d(1, 2, 3));
  EXPECT_TRUE(buffer->isLocked());
  // Asking for the device buffer closes the lock, which has to happen before the buffer is drawn
  // from. The bytes are read only after that.
  IDirect3DVertexBuffer8* front = buffer->getD3DBuffer();
  EXPECT_FALSE(buffer->isLocked());
  const std::vector<uint8_t> bytes = d3d8test::bufferBytes(front);
  ASSERT_EQ(bytes.size(), 4 * sizeof(Vertex3d));
  Vertex3d stored;
  std::memcpy(&stored, bytes.data() + 2 * sizeof(Vertex3d), sizeof stored);
  EXPECT_EQ(stored.x, 1.0f);
  EXPECT_EQ(stored.z, 3.0f);
}

// commit copies whole 64-vertex blocks (never past the buffer) into the
// second buffer, which flip brings to the front still locked.
TEST_F(VertexBufferTest, CommitCopiesWholeBlocksThatFlipBringsToTheFront) {
  // With poison on, whatever a discarding lock leaves unwritten reads as the poison pattern, which
  // marks exactly where the committed copy ends.
  d3d8test::setPoisonFill(true);
  struct Case {
    int32_t vertices;
    int32_t committed;
    int32_t copied;
  };
  // The committed number picks the last block to copy. 63 lies in the first block, so 64 vertices
  // are copied; 64 lies in the second, so 128 are. 100 of 100 would also reach 128 but stops at
  // the buffer's end, and a negative number still copies the first block.
  const Case cases[] = {{200, 0, 64}, {200, 63, 64}, {200, 64, 128}, {100, 100, 100}, {200, -7, 64}};
  for (const Case& c : cases) {
    kwCD3D8VertexBuffer* cycled = makeBuffer("cycled");
    ASSERT_TRUE(cycled->create(c.vertices));
    // Vertex i holds i + 1, so the last copied vertex, at index copied - 1, must read back as
    // `copied`.
    for (int32_t i = 0; i < c.vertices; ++i) cycled->setX(i, float(i + 1));
    ASSERT_TRUE(cycled->commit(c.committed));
    IDirect3DVertexBuffer8* drawn = cycled->getD3DBuffer();
    ASSERT_TRUE(cycled->flip());
    EXPECT_TRUE(cycled->isLocked()) << c.committed;
    EXPECT_NE(cycled->getD3DBuffer(), drawn);

    // Reading the new front: the copy, then what the discard left.
    cycled->lock();
    EXPECT_EQ(cycled->getX(c.copied - 1), float(c.copied)) << c.committed;
    if (c.copied < c.vertices) {
      EXPECT_EQ(bitsOf(cycled->getX(c.copied)), poisonWord()) << c.committed;
    }
    context->destroyVertexBuffer(cycled);
  }
}

TEST_F(VertexBufferTest, SecondCycleCopiesNothingAndReturnsToTheFirstBuffer) {
  ASSERT_TRUE(buffer->create(64));
  buffer->setX(0, 1.0f);
  buffer->commit(10);
  IDirect3DVertexBuffer8* first = buffer->getD3DBuffer();
  buffer->flip();

  buffer->setX(0, 2.0f);  // into the second buffer, still locked from the commit
  d3d8test::clearCalls();
  buffer->commit(10);  // front flag clear: nothing is copied
  EXPECT_EQ(d3d8test::callCount("Lock"), 0);
  IDirect3DVertexBuffer8* second = buffer->getD3DBuffer();
  buffer->flip();
  EXPECT_EQ(buffer->getD3DBuffer(), first);
  EXPECT_NE(second, first);
  // The first buffer comes back with its own old contents. The 2.0 went into the second buffer,
  // and since this cycle copied nothing, it stays there.
  EXPECT_EQ(buffer->getX(0), 1.0f);
}

// The whole second buffer is writable after flip, not only the committed
// blocks.
TEST_F(VertexBufferTest, WritesAfterFlipStayInsideTheLockedRange) {
  // With the check on, a write outside the range that was locked is recorded as a violation.
  d3d8test::setLockRangeCheck(true);
  ASSERT_TRUE(buffer->create(300));
  buffer->setX(0, 1.0f);
  buffer->commit(0);
  buffer->getD3DBuffer();
  buffer->flip();
  // Vertex 250 is far beyond the 64 vertices that commit(0) copied, so this write fails the check
  // if commit locks only the blocks it copies.
  buffer->setY(250, 5.0f);
  buffer->getD3DBuffer();
  EXPECT_TRUE(violations().empty());
}

TEST_F(VertexBufferTest, ReleaseWhileTheSecondBufferIsLockedIsClean) {
  ASSERT_TRUE(buffer->create(64));
  buffer->setX(0, 1.0f);
  buffer->commit(0);  // leaves the second buffer locked
  EXPECT_TRUE(context->destroyVertexBuffer(buffer));
  buffer = nullptr;
  // One Unlock for the front buffer that setX locked and one for the second buffer that commit
  // left locked. Each lock is closed exactly once before the buffers go.
  EXPECT_EQ(d3d8test::calls("Unlock").size(), 2u);
}

TEST_F(VertexBufferTest, ContentsSurviveUnlocksWithoutADevice) {
  // Without a front buffer the vertices stay in system memory; nothing can
  // be drawn from them.
  d3d8test::injectFailure({"CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY, 0, 1});
  ASSERT_TRUE(buffer->create(6));
  buffer->setY(5, 3.0f);
  EXPECT_EQ(buffer->getD3DBuffer(), nullptr);
  EXPECT_EQ(buffer->getWrittenExtent(), 5);
  EXPECT_EQ(buffer->getY(5), 3.0f);
  EXPECT_EQ(buffer->getVertexCount(), 6);
}

// A front lock that fails hands out the system-memory array; while it holds
// the writes there is nothing to draw, and the next lock that succeeds
// carries them into the front buffer.
TEST_F(VertexBufferTest, FailedFrontLockKeepsTheWritesUntilALockCarriesThemIn) {
  ASSERT_TRUE(buffer->create(6));
  IDirect3DVertexBuffer8* front = buffer->getD3DBuffer();
  // The failure meets the lock that the next setY opens. That write and the one after it land in
  // the system-memory array.
  d3d8test::injectFailure({"Lock", D3DERR_INVALIDCALL, 0, 1});
  buffer->setY(1, 7.0f);
  buffer->setY(3, 2.0f);
  EXPECT_EQ(buffer->getY(1), 7.0f);
  EXPECT_EQ(buffer->getD3DBuffer(), nullptr);
  // The failed Lock gave the device nothing to undo, so closing it must not reach Direct3D.
  EXPECT_EQ(d3d8test::callCount("Unlock"), 0);

  // This write triggers a fresh lock, which now succeeds and first copies the array, bringing
  // vertices 1 and 3 along with vertex 0.
  buffer->setY(0, 5.0f);
  EXPECT_EQ(buffer->getD3DBuffer(), front);
  EXPECT_EQ(buffer->getWrittenExtent(), 3);  // the array's writes count
  const std::vector<uint8_t> bytes = d3d8test::bufferBytes(front);
  ASSERT_EQ(bytes.size(), 6 * sizeof(Vertex3d));
  Vertex3d vertices[6];
  std::memcpy(static_cast<void*>(vertices), bytes.data(), sizeof vertices);
  EXPECT_EQ(vertices[0].y, 5.0f);
  EXPECT_EQ(vertices[1].y, 7.0f);
  EXPECT_EQ(vertices[3].y, 2.0f);
}

// After a commit the second buffer arrives at the front locked, holding the
// committed copy of the array's writes: the engine writes it from then on.
TEST_F(VertexBufferTest, AFlipAfterAFailedFrontLockBringsTheCommittedWritesToTheFront) {
  ASSERT_TRUE(buffer->create(6));
  d3d8test::injectFailure({"Lock", D3DERR_INVALIDCALL, 0, 1});
  buffer->setY(2, 4.0f);
  // commit reads from wherever the vertices currently live, here the array, and so succeeds
  // although the front buffer could not be locked.
  ASSERT_TRUE(buffer->commit(6));
  ASSERT_TRUE(buffer->flip());
  EXPECT_EQ(buffer->getY(2), 4.0f);
  buffer->setY(2, 6.0f);
  IDirect3DVertexBuffer8* front = buffer->getD3DBuffer();
  ASSERT_NE(front, nullptr);
  Vertex3d vertex;
  std::memcpy(static_cast<void*>(&vertex), d3d8test::bufferBytes(front).data() + 2 * sizeof(Vertex3d), sizeof vertex);
  EXPECT_EQ(vertex.y, 6.0f);
  // No later lock brings the array's older vertices back.
  EXPECT_EQ(buffer->getY(2), 6.0f);
}

TEST_F(VertexBufferTest, DeviceLossRestoresBuffersOfTheSameCount) {
  ASSERT_TRUE(buffer->create(12));
  buffer->setY(11, 1.0f);
  kwCD3D8VertexBuffer* unmade = makeBuffer("never created");
  d3d8test::loseDevice(device(), 2);
  d3d8test::clearCalls();

  // One frame drives the recovery. Default-pool buffers have to be released before Reset can
  // succeed and are made anew after it, with the vertex count remembered in between.
  context->beginFrame();
  context->endFrame();
  EXPECT_GE(d3d8test::callCount("Reset"), 1);
  // Only the last Reset has to succeed, as earlier attempts may fail while the device is still
  // lost.
  EXPECT_EQ(d3d8test::calls("Reset").back().result, D3D_OK);
  EXPECT_EQ(buffer->getVertexCount(), 12);
  EXPECT_EQ(unmade->getVertexCount(), 0);
  // Counted by size, 12 * 36 = 432 bytes, so that other vertex buffers made during the recovery
  // are not mistaken for this pair.
  int restored = 0;
  for (const auto& call : d3d8test::calls("CreateVertexBuffer"))
    if (call.args[0] == 12 * sizeof(Vertex3d)) ++restored;
  EXPECT_EQ(restored, 2);
  EXPECT_NE(buffer->getD3DBuffer(), nullptr);
  // The extent starts again at 0 because a restored buffer has its size back but not its vertices.
  EXPECT_EQ(buffer->getWrittenExtent(), 0);
  // Still usable: the engine writes its vertices again.
  buffer->setY(11, 2.0f);
  EXPECT_EQ(buffer->getY(11), 2.0f);
}

// Only software vertex processing is accepted here, so the inherited SetUp ends with a device
// whose vertex buffers live in system memory.
class SoftwareVertexBufferTest : public VertexBufferTest {
 protected:
  void configureAdapters() override { d3d8test::setAcceptedVertexProcessing(D3DCREATE_SOFTWARE_VERTEXPROCESSING); }
};

// With a single buffer there is nothing to copy or swap. commit and flip still report success, so
// callers can run the same cycle on either kind of device.
TEST_F(SoftwareVertexBufferTest, OneSystemMemoryBufferAndFlipDoesNothing) {
  ASSERT_TRUE(buffer->create(10));
  const auto creations = d3d8test::calls("CreateVertexBuffer");
  ASSERT_EQ(creations.size(), 1u);
  EXPECT_EQ(creations[0].args[1], uint64_t{D3DUSAGE_DYNAMIC | D3DUSAGE_SOFTWAREPROCESSING});
  EXPECT_EQ(creations[0].args[3], uint64_t{D3DPOOL_SYSTEMMEM});

  buffer->setY(0, 1.0f);
  // Closes the lock before the log is cleared; otherwise its Unlock would show up among the calls
  // that must be empty at the end.
  IDirect3DVertexBuffer8* front = buffer->getD3DBuffer();
  d3d8test::clearCalls();
  EXPECT_TRUE(buffer->commit(5));
  EXPECT_TRUE(buffer->flip());
  EXPECT_EQ(buffer->getD3DBuffer(), front);
  EXPECT_TRUE(d3d8test::calls().empty());
}

}  // namespace
