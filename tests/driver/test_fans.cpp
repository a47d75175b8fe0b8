// The fan batcher: index fans of an engine vertex buffer packed into the
// shared index buffer and drawn one indexed triangle fan each, plain and
// masked, with hardware and with software vertex processing.
#include <numeric>
#include <vector>

#include "kwD3D8VertexBuffer.h"
#include "test_draw3d_fixture.h"

namespace {

struct FanDraw {
  uint64_t minIndex, vertices, startIndex, triangles;
  bool operator==(const FanDraw& o) const {
    return minIndex == o.minIndex && vertices == o.vertices && startIndex == o.startIndex && triangles == o.triangles;
  }
};

std::ostream& operator<<(std::ostream& out, const FanDraw& d) {
  return out << "{" << d.minIndex << ", " << d.vertices << ", " << d.startIndex << ", " << d.triangles << "}";
}

std::vector<FanDraw> fanDraws() {
  std::vector<FanDraw> draws;
  for (const auto& call : d3d8test::calls("DrawIndexedPrimitive")) {
    EXPECT_EQ(call.args[0], uint64_t{D3DPT_TRIANGLEFAN});
    EXPECT_EQ(call.result, D3D_OK);
    draws.push_back({call.args[1], call.args[2], call.args[3], call.args[4]});
  }
  return draws;
}

// n indices 0, 1, 2, ... wrapped at `vertices`.
std::vector<uint16_t> fanOf(int n, int vertices = 8) {
  std::vector<uint16_t> indices(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) indices[size_t(i)] = uint16_t(i % vertices);
  return indices;
}

class FanTest : public Draw3dTest {
 protected:
  void SetUp() override {
    Draw3dTest::SetUp();
    buffer = makeVertexBuffer(8);
    beginFrame();
    d3d8test::clearCalls();
  }

  void TearDown() override {
    if (context->insideFrame) context->endFrame();
    EXPECT_TRUE(violations().empty()) << violations().front();
    // The engine destroys its vertex buffers before the driver goes.
    while (context->getVertexBufferCount() > 0) context->destroyVertexBuffer(context->getVertexBuffer(0));
    Draw3dTest::TearDown();
  }

  // A vertex buffer whose vertices are all written, all at one point so
  // that the fans cover no pixel and cost the renderer nothing.
  kwCD3D8VertexBuffer* makeVertexBuffer(int vertices) {
    auto* made = static_cast<kwCD3D8VertexBuffer*>(context->createVertexBuffer(kwCName("fans")));
    EXPECT_TRUE(made->create(vertices));
    for (int i = 0; i < vertices; ++i) made->setVertex(i, 0.0f, 0.0f, 5.0f, 255, 0, 0, 255, 0, 0);
    return made;
  }

  void addFan(const std::vector<uint16_t>& indices) { context->addFan(int32_t(indices.size()), indices.data(), 0); }

  void addMaskedFan(const std::vector<uint16_t>& indices, uint32_t mask) {
    context->addMaskedFan(int32_t(indices.size()), indices.data(), mask);
  }

  std::vector<uint16_t> storedIndices(size_t count) const {
    const std::vector<uint8_t> bytes = d3d8test::bufferBytes(context->streamIndexBuffer);
    std::vector<uint16_t> indices(count);
    std::memcpy(indices.data(), bytes.data(), count * sizeof(uint16_t));
    return indices;
  }

  int streamIndexLocks() const {
    int locks = 0;
    for (const auto& call : d3d8test::calls("Lock"))
      if (call.args[2] == (D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK) && call.args[0] == 0 && call.args[1] == 0) ++locks;
    return locks;
  }

  kwCD3D8VertexBuffer* buffer = nullptr;
};

TEST_F(FanTest, FansAreDrawnBackToBackFromOneIndexBuffer) {
  EXPECT_EQ(context->beginIndexedFans(buffer), 8);
  const std::vector<std::vector<uint16_t>> fans = {{0, 1, 2, 3}, {4, 5, 6, 7, 0}, {1, 2, 3}, {7, 6, 5, 4, 3, 2}};
  for (const auto& fan : fans) addFan(fan);
  context->flushFans();

  const std::vector<FanDraw> expected = {{0, 8, 0, 2}, {0, 8, 4, 3}, {0, 8, 9, 1}, {0, 8, 12, 4}};
  EXPECT_EQ(fanDraws(), expected);
  EXPECT_EQ(streamIndexLocks(), 1);
  std::vector<uint16_t> all;
  for (const auto& fan : fans) all.insert(all.end(), fan.begin(), fan.end());
  EXPECT_EQ(storedIndices(all.size()), all);
}

TEST_F(FanTest, FansIgnoreTheMaterialsCulling) {
  context->setRenderStateCached(D3DRS_CULLMODE, D3DCULL_CW);
  context->setRenderStateCached(D3DRS_CLIPPING, FALSE);
  context->beginIndexedFans(buffer);
  addFan({0, 1, 2});
  context->flushFans();
  EXPECT_EQ(renderState(D3DRS_CULLMODE), DWORD{D3DCULL_NONE});
  EXPECT_EQ(renderState(D3DRS_CLIPPING), DWORD{TRUE});
  EXPECT_EQ(fanDraws().size(), 1u);
}

TEST_F(FanTest, VertexCountIsTheWrittenExtentPlusOne) {
  kwCD3D8VertexBuffer* single = static_cast<kwCD3D8VertexBuffer*>(context->createVertexBuffer(kwCName("one")));
  single->create(50);
  single->setY(0, 1.0f);
  EXPECT_EQ(context->beginIndexedFans(single), 1);
  context->flushFans();

  buffer->getD3DBuffer();
  buffer->setY(5, 1.0f);  // a new lock: the extent is what this lock wrote
  EXPECT_EQ(context->beginIndexedFans(buffer), 6);
  context->flushFans();
}

TEST_F(FanTest, FansThatCannotBeDrawnAreRefused) {
  const uint16_t indices[4] = {0, 1, 2, 3};
  // Outside a batch.
  context->addFan(3, indices, 0);
  context->beginIndexedFans(buffer);
  for (int32_t n : {2, 1, 0, -4, 65535, 70000}) context->addFan(n, indices, 0);
  context->addFan(3, nullptr, 0);
  addFan({3, 2, 1});
  context->flushFans();
  EXPECT_EQ(fanDraws(), (std::vector<FanDraw>{{0, 8, 0, 1}}));
  EXPECT_NE(w32test::debugOutput().find("D3DERR_INVALIDCALL"), std::string::npos);
}

TEST_F(FanTest, AFanThatWouldFillTheIndexBufferDrawsTheBatchFirst) {
  context->beginIndexedFans(buffer);
  addFan(fanOf(65531));
  addFan(fanOf(3));  // 65,534 indices: still one batch
  EXPECT_EQ(fanDraws().size(), 0u);
  addFan({5, 6, 7});  // 65,537: the stored fans are drawn first
  EXPECT_EQ(fanDraws(), (std::vector<FanDraw>{{0, 8, 0, 65529}, {0, 8, 65531, 1}}));
  d3d8test::clearCalls();
  context->flushFans();
  EXPECT_EQ(fanDraws(), (std::vector<FanDraw>{{0, 8, 0, 1}}));
  EXPECT_EQ(storedIndices(3), (std::vector<uint16_t>{5, 6, 7}));
}

TEST_F(FanTest, OneFanOfTheWholeBatchFits) {
  context->beginIndexedFans(buffer);
  addFan(fanOf(65534));
  context->flushFans();
  EXPECT_EQ(fanDraws(), (std::vector<FanDraw>{{0, 8, 0, 65532}}));
}

TEST_F(FanTest, MaskedFansDrawThoseSharingABitWithTheCallsMask) {
  addMaskedFan({0, 1, 2, 3}, 1);
  addMaskedFan({4, 5, 6}, 2);
  addMaskedFan({7, 0, 1, 2, 3}, 3);
  addMaskedFan({1, 2, 3}, 0);

  context->renderMaskedFans(buffer, false, 2);
  const std::vector<FanDraw> second = {{0, 8, 4, 1}, {0, 8, 7, 3}};
  EXPECT_EQ(fanDraws(), second);

  d3d8test::clearCalls();
  context->renderMaskedFans(buffer, false, 0);
  EXPECT_TRUE(fanDraws().empty());
  context->renderMaskedFans(buffer, false, 0xFFFFFFFFu);  // the same store again
  EXPECT_EQ(fanDraws().size(), 3u);
  EXPECT_EQ(renderState(D3DRS_CULLMODE), DWORD{D3DCULL_NONE});

  // The first fan after a draw starts a new set at index 0.
  d3d8test::clearCalls();
  addMaskedFan({6, 5, 4}, 1);
  EXPECT_EQ(streamIndexLocks(), 1);
  context->renderMaskedFans(buffer, false, 1);
  EXPECT_EQ(fanDraws(), (std::vector<FanDraw>{{0, 8, 0, 1}}));
  EXPECT_EQ(storedIndices(3), (std::vector<uint16_t>{6, 5, 4}));
  context->resetMaskedFans();
}

TEST_F(FanTest, ResetBeforeDrawingStartsTheSetOver) {
  addMaskedFan({0, 1, 2, 3}, 1);
  addMaskedFan({4, 5, 6}, 1);
  context->resetMaskedFans();
  addMaskedFan({7, 6, 5}, 1);
  context->renderMaskedFans(buffer, false, 1);
  EXPECT_EQ(fanDraws(), (std::vector<FanDraw>{{0, 8, 0, 1}}));
  EXPECT_EQ(storedIndices(3), (std::vector<uint16_t>{7, 6, 5}));
  context->resetMaskedFans();
}

TEST_F(FanTest, MaskedFansBeyondTheIndexBufferAreRefused) {
  addMaskedFan(fanOf(65530), 1);
  addMaskedFan(fanOf(5), 1);  // would reach 65,535
  addMaskedFan(fanOf(4), 1);  // 65,534 still fits
  addMaskedFan({0, 1}, 1);
  context->renderMaskedFans(buffer, false, 1);
  EXPECT_EQ(fanDraws(), (std::vector<FanDraw>{{0, 8, 0, 65528}, {0, 8, 65530, 2}}));
  context->resetMaskedFans();
}

TEST_F(FanTest, DeviceLossDropsTheStoredFans) {
  // The indices live in a buffer that the recovery releases and makes anew.
  addMaskedFan({0, 1, 2}, 1);
  context->endFrame();
  d3d8test::loseDevice(device(), 1);
  beginFrame();
  ASSERT_EQ(d3d8test::calls("Reset").back().result, D3D_OK);
  d3d8test::clearCalls();

  buffer->setY(7, 0.0f);
  context->renderMaskedFans(buffer, false, 1);
  EXPECT_TRUE(fanDraws().empty());
  addMaskedFan({2, 1, 0}, 1);
  context->renderMaskedFans(buffer, false, 1);
  EXPECT_EQ(fanDraws(), (std::vector<FanDraw>{{0, 8, 0, 1}}));
  context->resetMaskedFans();
}

TEST_F(FanTest, FansAreDrawnOnTheScreen) {
  // A quad of two triangles in front of the camera, as one fan.
  kwCD3D8VertexBuffer* quad = static_cast<kwCD3D8VertexBuffer*>(context->createVertexBuffer(kwCName("quad")));
  quad->create(4);
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; ++i) quad->setVertex(i, corners[i][0], corners[i][1], 5.0f, 0, 255, 0, 255, 0, 0);
  kwCMaterial* material = makeMaterial(nullptr);
  material->setShadingMode(kwShadingConstant);
  material->setDiffuseColour(kwCColour(0, 255, 0, 255));
  material->select();

  context->beginIndexedFans(quad);
  addFan({0, 1, 2, 3});
  context->flushFans();
  float px = 0, py = 0;
  projectToPixel(kwCVector3d(0.5f, 0.5f, 5.0f), px, py);
  const D3DCOLOR centre = backBuffer().at(int(px), int(py));
  EXPECT_GT(channel(centre, 8), 200) << std::hex << centre;
  EXPECT_LT(channel(centre, 16), 50) << std::hex << centre;
}

// Quads of one fan each, one unit wide, moved along x by rewriting the
// vertices of one engine vertex buffer, drawn in constant green.
class FanQuadTest : public FanTest {
 protected:
  void SetUp() override {
    FanTest::SetUp();
    quad = static_cast<kwCD3D8VertexBuffer*>(context->createVertexBuffer(kwCName("quad")));
    ASSERT_TRUE(quad->create(4));
    material = makeMaterial(nullptr);
    material->setShadingMode(kwShadingConstant);
    material->setDiffuseColour(kwCColour(0, 255, 0, 255));
    material->select();
  }

  // The quad from x = left to left + width, y -0.5 to 0.5, drawn as one fan.
  void drawQuadAt(float left, float width = 1.0f) {
    writeQuadAt(left, width);
    context->beginIndexedFans(quad);
    addFan({0, 1, 2, 3});
    context->flushFans();
  }

  void writeQuadAt(float left, float width) {
    const float corners[4][2] = {{left, -0.5f}, {left + width, -0.5f}, {left + width, 0.5f}, {left, 0.5f}};
    for (int i = 0; i < 4; ++i) quad->setVertex(i, corners[i][0], corners[i][1], 5.0f, 0, 255, 0, 255, 0, 0);
  }

  // Whether the back buffer is green where the camera puts (x, 0, 5).
  bool greenAt(const d3d8test::Image& image, float x) const {
    float px = 0, py = 0;
    projectToPixel(kwCVector3d(x, 0.0f, 5.0f), px, py);
    EXPECT_TRUE(px >= 0 && px < kWindowWidth && py >= 0 && py < kWindowHeight) << x;
    const D3DCOLOR colour = image.at(int(px), int(py));
    return channel(colour, 8) > 200 && channel(colour, 16) < 50;
  }

  kwCD3D8VertexBuffer* quad = nullptr;
  kwCMaterial* material = nullptr;
};

// A front lock that fails leaves the writes in the system-memory array: the
// fans then draw nothing, never the vertices of the frame before, and the
// writes are drawn once a lock carries them into the buffer.
TEST_F(FanQuadTest, WritesThatMissedTheBufferAreDrawnOnceALockCarriesThemIn) {
  drawQuadAt(-1.2f);
  ASSERT_TRUE(greenAt(backBuffer(), -0.7f));
  context->endFrame();

  beginFrame();
  material->select();  // the current material goes with the frame
  d3d8test::injectFailure({"Lock", D3DERR_INVALIDCALL, 0, 1});
  d3d8test::clearCalls();
  drawQuadAt(0.2f);
  EXPECT_TRUE(fanDraws().empty());
  EXPECT_FALSE(greenAt(backBuffer(), -0.7f));
  EXPECT_FALSE(greenAt(backBuffer(), 0.7f));

  quad->setY(0, -0.5f);  // this lock succeeds
  context->beginIndexedFans(quad);
  addFan({0, 1, 2, 3});
  context->flushFans();
  EXPECT_EQ(fanDraws().size(), 1u);
  EXPECT_TRUE(greenAt(backBuffer(), 0.7f));
  EXPECT_FALSE(greenAt(backBuffer(), -0.7f));
}

// With the renderer on a pool of threads, draws are set up after the call
// returns: each fan must still show the vertices written for it, not those
// the engine wrote into the buffer afterwards.
class ThreadedFanQuadTest : public FanQuadTest {
 protected:
  void SetUp() override {
    RendererThreadPool pool;
    FanQuadTest::SetUp();
  }
};

TEST_F(ThreadedFanQuadTest, EachFanDrawsTheVerticesWrittenForIt) {
  constexpr int kQuads = 12;
  constexpr float kLeft = -1.5f, kStep = 0.25f, kWidth = 0.15f;
  for (int i = 0; i < kQuads; ++i) drawQuadAt(kLeft + kStep * float(i), kWidth);
  context->endFrame();
  const d3d8test::Image frame = d3d8test::frontImage(device());
  for (int i = 0; i < kQuads; ++i) EXPECT_TRUE(greenAt(frame, kLeft + kStep * float(i) + kWidth / 2)) << "quad " << i;
  EXPECT_FALSE(greenAt(frame, kLeft + kStep * 0.6f));  // between the first two
}

TEST_F(FanTest, AnOpenTriangleBatchIsDrawnBeforeTheFans) {
  context->beginTriangles();
  Vertex3d triangle[3];
  triangle[1].x = 1;
  triangle[2].y = 1;
  context->addTriangle(triangle);
  context->beginIndexedFans(buffer);
  const auto draws = d3d8test::calls("DrawPrimitive");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].args[2], 1u);
  EXPECT_EQ(batchCursor, nullptr);
  context->flushFans();
}

// An empty open batch is given up, not drawn: the fans move the batch
// counter, and a draw of the triangle window must never cover triangles
// that were not written into it.
TEST_F(FanTest, AnEmptyOpenTriangleBatchIsClosedBeforeTheFans) {
  d3d8test::setTag(context->triangleBatchBuffer, "triangle batch");
  context->beginTriangles();
  context->beginIndexedFans(buffer);
  EXPECT_EQ(batchCursor, nullptr);
  addFan(fanOf(4));
  context->flushFans();
  Vertex3d triangle[3];
  context->addTriangle(triangle);  // the batch is closed: ignored
  context->endTriangles();
  EXPECT_EQ(d3d8test::callCount("DrawPrimitive"), 0);
  EXPECT_EQ(fanDraws().size(), 1u);
  int batchLocks = 0;
  for (const auto& call : d3d8test::calls())
    if (call.detail == "triangle batch") batchLocks += call.method == "Lock" ? 1 : call.method == "Unlock" ? -1 : 0;
  EXPECT_EQ(batchLocks, 0) << "the batch buffer is left unlocked";
}

class SoftwareFanTest : public FanTest {
 protected:
  void configureAdapters() override { d3d8test::setAcceptedVertexProcessing(D3DCREATE_SOFTWARE_VERTEXPROCESSING); }

  // ProcessVertices calls as (first source, first destination, count).
  static std::vector<uint64_t> transformedCounts() {
    std::vector<uint64_t> counts;
    for (const auto& call : d3d8test::calls("ProcessVertices")) {
      EXPECT_EQ(call.args[0], 0u);
      EXPECT_EQ(call.args[1], 0u);
      counts.push_back(call.args[2]);
    }
    return counts;
  }

  void drawOneFan(kwCD3D8VertexBuffer* from) {
    context->beginIndexedFans(from);
    addFan({0, 1, 2});
    context->flushFans();
  }
};

TEST_F(SoftwareFanTest, FansAreDrawnFromTransformedVertices) {
  drawOneFan(buffer);
  EXPECT_EQ(transformedCounts(), (std::vector<uint64_t>{8}));
  IDirect3DVertexBuffer8* stream = nullptr;
  UINT stride = 0;
  device()->GetStreamSource(0, &stream, &stride);
  EXPECT_EQ(stream, context->processedBuffer);
  EXPECT_EQ(stride, 48u);
  if (stream) stream->Release();
  EXPECT_EQ(fanDraws(), (std::vector<FanDraw>{{0, 8, 0, 1}}));
}

TEST_F(SoftwareFanTest, ATransformIsReusedOnlyForTheSameUnchangedBuffer) {
  drawOneFan(buffer);
  drawOneFan(buffer);  // unchanged: no second transform
  EXPECT_EQ(transformedCounts().size(), 1u);

  kwCD3D8VertexBuffer* other = makeVertexBuffer(5);
  drawOneFan(other);
  drawOneFan(buffer);  // processedBuffer now holds the other buffer's vertices
  EXPECT_EQ(transformedCounts(), (std::vector<uint64_t>{8, 5, 8}));

  buffer->setY(7, 0.0f);  // written again
  drawOneFan(buffer);
  EXPECT_EQ(transformedCounts().size(), 4u);
}

TEST_F(SoftwareFanTest, MaskedFansTransformWhenAskedOrWhenTheBufferChanged) {
  addMaskedFan({0, 1, 2}, 1);
  context->renderMaskedFans(buffer, false, 1);  // nothing transformed yet
  context->renderMaskedFans(buffer, false, 1);
  context->renderMaskedFans(buffer, true, 1);
  EXPECT_EQ(transformedCounts(), (std::vector<uint64_t>{8, 8}));
  EXPECT_EQ(fanDraws().size(), 3u);
  EXPECT_EQ(stageState(1, D3DTSS_TEXCOORDINDEX), 1u);
  context->resetMaskedFans();
}

TEST_F(SoftwareFanTest, AnExtentBeyondTheProcessedBufferDrawsNothing) {
  kwCD3D8VertexBuffer* large = static_cast<kwCD3D8VertexBuffer*>(context->createVertexBuffer(kwCName("large")));
  large->create(14000);
  large->setY(13999, 1.0f);
  drawOneFan(large);
  EXPECT_TRUE(fanDraws().empty());
  // The device refuses the transform rather than write past the buffer.
  const auto found = violations();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NE(found[0].find("ProcessVertices"), std::string::npos);
  d3d8test::clearViolations();

  // 13,653 vertices fit.
  large->setY(13652, 1.0f);
  drawOneFan(large);
  EXPECT_EQ(fanDraws().size(), 1u);
}

}  // namespace
