// The triangle batch: loose triangles streamed into windows of the shared
// triangle buffer and drawn as triangle lists.
#include <cstring>
#include <vector>

#include "kwD3D8VertexBuffer.h"
#include "test_draw3d_fixture.h"

namespace {

constexpr uint64_t kTriangleBytes = 3 * sizeof(Vertex3d);
// One window holds 512 triangles, that is 1536 vertices. windowLocks() checks that a lock of the
// batch buffer asks for exactly this many bytes.
constexpr uint64_t kWindowBytes = 512 * kTriangleBytes;
constexpr uint64_t kAppend = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
constexpr uint64_t kDiscard = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;

// The offset is in bytes from the start of the buffer, while ListDraw counts in vertices: the
// place behind three triangles is 3 * kTriangleBytes here and vertex 9 there.
struct WindowLock {
  uint64_t offset, flags;
  bool operator==(const WindowLock& o) const { return offset == o.offset && flags == o.flags; }
};

std::ostream& operator<<(std::ostream& out, const WindowLock& l) {
  return out << "{" << l.offset << ", " << l.flags << "}";
}

struct ListDraw {
  uint64_t startVertex, triangles;
  bool operator==(const ListDraw& o) const { return startVertex == o.startVertex && triangles == o.triangles; }
};

std::ostream& operator<<(std::ostream& out, const ListDraw& d) {
  return out << "{" << d.startVertex << ", " << d.triangles << "}";
}

class TriangleBatchTest : public Draw3dTest {
 protected:
  // The tag lets windowLocks() tell the batch buffer's locks from those of other buffers. The
  // calls are cleared last, so a test sees none of the traffic of the device setup or of
  // beginFrame().
  void SetUp() override {
    Draw3dTest::SetUp();
    d3d8test::setTag(context->triangleBatchBuffer, "triangle batch");
    beginFrame();
    d3d8test::clearCalls();
  }

  // A test may leave the batch or the frame open, so both are closed here, the batch first. The
  // violations are read after that, which makes them cover the closing calls too.
  void TearDown() override {
    if (batchCursor) context->endTriangles();
    if (context->insideFrame) context->endFrame();
    EXPECT_TRUE(violations().empty()) << violations().front();
    while (context->getVertexBufferCount() > 0) context->destroyVertexBuffer(context->getVertexBuffer(0));
    Draw3dTest::TearDown();
  }

  // Triangle k: three vertices whose x tells k and the corner apart.
  static std::vector<Vertex3d> triangle(int k) {
    // Triangle 2 gets x = 20, 21 and 22, so one stored x tells which triangle and which corner
    // landed at an index.
    std::vector<Vertex3d> v(3);
    for (int corner = 0; corner < 3; ++corner) v[size_t(corner)].x = float(k * 10 + corner);
    return v;
  }

  // `first` carries the numbering on across calls: addTriangles(2, 512) adds triangles 512 and
  // 513.
  void addTriangles(int count, int first = 0) {
    for (int k = first; k < first + count; ++k) context->addTriangle(triangle(k).data());
  }

  // Covers the calls logged since the last clearCalls(). Offset and flags go into the result,
  // while the size is checked on the spot because it must not vary.
  static std::vector<WindowLock> windowLocks() {
    std::vector<WindowLock> locks;
    for (const auto& call : d3d8test::calls("Lock"))
      if (call.detail == "triangle batch") {
        EXPECT_EQ(call.args[1], kWindowBytes);
        locks.push_back({call.args[0], call.args[2]});
      }
    return locks;
  }

  // Draws are not filtered by buffer, so a test that draws something else must call clearCalls()
  // before it counts triangle lists.
  static std::vector<ListDraw> listDraws() {
    std::vector<ListDraw> draws;
    for (const auto& call : d3d8test::calls("DrawPrimitive")) {
      EXPECT_EQ(call.args[0], uint64_t{D3DPT_TRIANGLELIST});
      EXPECT_EQ(call.result, D3D_OK);
      draws.push_back({call.args[1], call.args[2]});
    }
    return draws;
  }

  // `index` counts vertices from the start of the whole buffer, not from the window that was
  // locked last.
  Vertex3d storedVertex(int index) const {
    const std::vector<uint8_t> bytes = d3d8test::bufferBytes(context->triangleBatchBuffer);
    Vertex3d v;
    std::memcpy(&v, bytes.data() + size_t(index) * sizeof(Vertex3d), sizeof v);
    return v;
  }
};

TEST_F(TriangleBatchTest, TrianglesAreDrawnAsOneList) {
  context->beginTriangles();
  addTriangles(2);
  std::vector<Vertex3d> third = triangle(2);
  context->addTriangleVertices(&third[0], &third[1], &third[2]);
  context->endTriangles();

  // The buffer was made again with the device: the first window discards.
  EXPECT_EQ(windowLocks(), (std::vector<WindowLock>{{0, kDiscard}}));
  EXPECT_EQ(listDraws(), (std::vector<ListDraw>{{0, 3}}));
  // Index 7 is corner 1 of triangle 2, so x must be 7 / 3 * 10 + 7 % 3 = 21.
  for (int index = 0; index < 9; ++index) EXPECT_EQ(storedVertex(index).x, float(index / 3 * 10 + index % 3));
  IDirect3DVertexBuffer8* stream = nullptr;
  UINT stride = 0;
  device()->GetStreamSource(0, &stream, &stride);
  EXPECT_EQ(stream, context->triangleBatchBuffer);
  EXPECT_EQ(stride, sizeof(Vertex3d));
  // GetStreamSource adds a reference to the buffer it returns; without this Release the buffer
  // would outlive its owner's own release.
  if (stream) stream->Release();

  // The next batch appends behind the drawn triangles.
  d3d8test::clearCalls();
  context->beginTriangles();
  addTriangles(1);
  context->endTriangles();
  // Three triangles were drawn before, so the window starts three triangles in and the draw starts
  // at vertex 9. Appending leaves the vertices of the earlier draw untouched.
  EXPECT_EQ(windowLocks(), (std::vector<WindowLock>{{3 * kTriangleBytes, kAppend}}));
  EXPECT_EQ(listDraws(), (std::vector<ListDraw>{{9, 1}}));
}

TEST_F(TriangleBatchTest, OpeningTwiceLocksOnceAndAnEmptyEndKeepsTheWindow) {
  context->beginTriangles();
  context->beginTriangles();
  context->endTriangles();  // nothing added: stays open
  EXPECT_NE(batchCursor, nullptr);
  addTriangles(1);
  context->endTriangles();
  EXPECT_EQ(windowLocks().size(), 1u);
  EXPECT_EQ(listDraws(), (std::vector<ListDraw>{{0, 1}}));
}

TEST_F(TriangleBatchTest, AFullWindowIsDrawnAndTheNextOneOpened) {
  context->beginTriangles();
  addTriangles(511);
  EXPECT_TRUE(listDraws().empty());
  // The 512th triangle fills the window: it is drawn at once, without endTriangles(), and the
  // following window is locked right away.
  addTriangles(1, 511);
  EXPECT_EQ(listDraws(), (std::vector<ListDraw>{{0, 512}}));
  EXPECT_EQ(windowLocks(), (std::vector<WindowLock>{{0, kDiscard}, {kWindowBytes, kAppend}}));
  // Counted in triangles; the same place is vertex 1536 in the draw below.
  EXPECT_EQ(batchWindowStart, 512);
  addTriangles(2, 512);
  context->endTriangles();
  EXPECT_EQ(listDraws().back(), (ListDraw{1536, 2}));
  // Vertex 1536 is corner 0 of triangle 512, whose x is 512 * 10.
  EXPECT_EQ(storedVertex(1536).x, 5120.0f);
}

TEST_F(TriangleBatchTest, UnlockGivesTheWindowUpWithoutDrawing) {
  context->beginTriangles();
  addTriangles(10);
  context->unlockTriangles();
  EXPECT_EQ(batchCursor, nullptr);
  // The batch is already closed, so this call has nothing to draw.
  context->endTriangles();
  EXPECT_TRUE(listDraws().empty());

  context->beginTriangles();
  addTriangles(1);
  context->endTriangles();
  // The ten abandoned triangles still use up their room: the next window starts behind them, at
  // triangle 10 or vertex 30.
  EXPECT_EQ(windowLocks().back(), (WindowLock{10 * kTriangleBytes, kAppend}));
  EXPECT_EQ(listDraws(), (std::vector<ListDraw>{{30, 1}}));
}

TEST_F(TriangleBatchTest, TheBufferIsDiscardedOnlyWhenNoWholeWindowFits) {
  struct Case {
    int32_t count;
    WindowLock lock;
  };
  // A window opened at triangle 4949 ends at 5461 and still fits. One opened at 4950 would end at
  // 5462, past the buffer's end, so writing starts over at offset 0 with a discard.
  const Case cases[] = {{4949, {4949 * kTriangleBytes, kAppend}}, {4950, {0, kDiscard}}};
  for (const Case& c : cases) {
    d3d8test::clearCalls();
    // Setting the count directly puts the batch near the end of the buffer without adding
    // thousands of triangles.
    batchTriangleCount = c.count;
    context->beginTriangles();
    EXPECT_EQ(windowLocks(), (std::vector<WindowLock>{c.lock})) << c.count;
    // Gives the window back; with the batch still open, beginTriangles() in the next round would
    // take no lock.
    context->unlockTriangles();
  }
}

TEST_F(TriangleBatchTest, AddsWhileClosedAreIgnored) {
  addTriangles(3);
  std::vector<Vertex3d> t = triangle(0);
  context->addTriangleVertices(&t[0], &t[1], &t[2]);
  context->endTriangles();
  context->beginTriangles();
  // The batch is open now, and a null triangle or a single null corner must add nothing.
  context->addTriangle(nullptr);
  context->addTriangleVertices(&t[0], nullptr, &t[2]);
  context->endTriangles();
  EXPECT_TRUE(listDraws().empty());
  // endTriangles() keeps an empty batch open, so the window has to be given up explicitly.
  context->unlockTriangles();
}

TEST_F(TriangleBatchTest, AWindowThatWillNotLockLeavesTheBatchClosed) {
  d3d8test::injectFailure({"Lock", D3DERR_INVALIDCALL, 0, 1});
  context->beginTriangles();
  EXPECT_EQ(batchCursor, nullptr);
  addTriangles(2);
  context->endTriangles();
  EXPECT_TRUE(listDraws().empty());
  // A lock that failed must not be paired with an unlock.
  EXPECT_EQ(d3d8test::callCount("Unlock"), 0);

  context->beginTriangles();  // the next try locks
  addTriangles(1);
  context->endTriangles();
  EXPECT_EQ(listDraws().size(), 1u);
}

TEST_F(TriangleBatchTest, FansMakeTheNextBatchDiscard) {
  context->beginTriangles();
  addTriangles(1);
  context->endTriangles();

  auto* fans = static_cast<kwCD3D8VertexBuffer*>(context->createVertexBuffer(kwCName("fans")));
  fans->create(3);
  fans->setY(2, 0.0f);
  context->beginIndexedFans(fans);
  context->flushFans();

  // Drops the first batch's draw and whatever the fans logged, so the lists below hold the second
  // batch alone.
  d3d8test::clearCalls();
  context->beginTriangles();
  addTriangles(1);
  context->endTriangles();
  // Had no fans come between, the batch would have appended at kTriangleBytes, behind the first
  // triangle.
  EXPECT_EQ(windowLocks(), (std::vector<WindowLock>{{0, kDiscard}}));
  EXPECT_EQ(listDraws(), (std::vector<ListDraw>{{0, 1}}));
}

TEST_F(TriangleBatchTest, DeviceLossClosesAnOpenBatch) {
  context->beginTriangles();
  addTriangles(5);
  context->endFrame();
  d3d8test::loseDevice(device(), 1);
  d3d8test::clearCalls();

  beginFrame();  // recovery releases and makes the shared buffers again
  EXPECT_EQ(d3d8test::calls("Reset").back().result, D3D_OK);
  EXPECT_EQ(batchCursor, nullptr);
  // The buffer was made again, so it needs the tag anew; otherwise windowLocks() would find
  // nothing.
  d3d8test::setTag(context->triangleBatchBuffer, "triangle batch");
  addTriangles(1);  // closed: ignored
  context->endTriangles();
  EXPECT_TRUE(listDraws().empty());

  context->beginTriangles();
  addTriangles(1);
  context->endTriangles();
  EXPECT_EQ(windowLocks(), (std::vector<WindowLock>{{0, kDiscard}}));
  EXPECT_EQ(listDraws(), (std::vector<ListDraw>{{0, 1}}));
}

TEST_F(TriangleBatchTest, TrianglesReachTheScreen) {
  // The material culls by winding, so a triangle wound the wrong way would be missing from the
  // picture.
  kwCMaterial* material = makeMaterial(nullptr, kwGeometrySolidCulled);
  material->setShadingMode(kwShadingConstant);
  material->setDiffuseColour(kwCColour(0, 255, 0, 255));
  material->select();

  // Two triangles side by side, 5 units in front of the camera.
  Vertex3d left[3], right[3];
  // The left triangle spans x from -2 to -0.2 and the right one mirrors it, which leaves a gap
  // from -0.2 to 0.2 around the centre.
  const float lx[3] = {-2.0f, -0.2f, -2.0f}, ly[3] = {-1.0f, 0.0f, 1.0f};
  for (int i = 0; i < 3; ++i) {
    left[i].x = lx[i], left[i].y = ly[i], left[i].z = 5.0f;
    right[i] = left[i];
    right[i].x = -lx[i];
  }
  std::swap(right[1], right[2]);  // keep both wound the same way on screen
  context->beginTriangles();
  context->addTriangle(left);
  context->addTriangleVertices(&right[0], &right[1], &right[2]);
  context->endTriangles();
  ASSERT_EQ(listDraws().size(), 1u);

  const d3d8test::Image image = backBuffer();
  int lit[2] = {0, 0};
  for (int side = 0; side < 2; ++side) {
    float px = 0, py = 0;
    // x = -1.5 and 1.5 at y = 0 lie well inside the two triangles.
    projectToPixel(kwCVector3d(side == 0 ? -1.5f : 1.5f, 0.0f, 5.0f), px, py);
    lit[side] = channel(image.at(int(px), int(py)), 8);
  }
  float cx = 0, cy = 0;
  projectToPixel(kwCVector3d(0.0f, 0.0f, 5.0f), cx, cy);
  EXPECT_GT(lit[0], 200);
  EXPECT_GT(lit[1], 200);
  EXPECT_EQ(channel(image.at(int(cx), int(cy)), 8), channel(image.at(1, 1), 8));  // the gap stays background
}

}  // namespace
