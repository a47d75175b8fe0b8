// The shared device buffers: what is created, the quad patterns, release,
// the lock discipline of the dynamic buffers, and the buffer pool.
#include <cstring>
#include <vector>

#include "test_display_fixture.h"

namespace {

// Checks the buffers that the context keeps on the device, taking results from a buffer's
// descriptor, its bytes or the recorded Direct3D calls. Context fields are used directly, so a
// test can set a counter, make one call and look at the state it leaves. The lock tests compare
// the offset and flags of the last recorded Lock with the start handed back to the caller. Two
// derived fixtures change which vertex processing the adapter accepts, which decides whether the
// processed buffer exists.
class SharedBuffersTest : public WindowedDriverTest {
 protected:
  static D3DVERTEXBUFFER_DESC describe(IDirect3DVertexBuffer8* buffer) {
    D3DVERTEXBUFFER_DESC desc = {};
    buffer->GetDesc(&desc);
    return desc;
  }

  static D3DINDEXBUFFER_DESC describe(IDirect3DIndexBuffer8* buffer) {
    D3DINDEXBUFFER_DESC desc = {};
    buffer->GetDesc(&desc);
    return desc;
  }

  // The offset and flags of the last Lock that reached a buffer.
  static std::pair<uint64_t, uint64_t> lastLock() {
    const auto locks = d3d8test::calls("Lock");
    // With no usable Lock recorded, the pair is all ones, which matches none of the expected
    // offsets, so the comparison fails instead of indexing an empty list.
    if (locks.empty() || locks.back().args.size() < 3) return {~0ull, ~0ull};
    return {locks.back().args[0], locks.back().args[2]};  // offset, size, flags
  }
};

struct VertexBufferCase {
  const char* name;
  IDirect3DVertexBuffer8* kwCD3D8Context::*field;
  UINT size;
  DWORD usage;
  DWORD fvf;
  D3DPOOL pool;
};

TEST_F(SharedBuffersTest, VertexBuffersAreCreatedWithTheirSizesUsagesAndPools) {
  // Direct3D 8 accepts discard and no-overwrite locks only on dynamic buffers, and dynamic buffers
  // cannot be in the managed pool, so this usage goes with D3DPOOL_DEFAULT below.
  constexpr DWORD kDynamic = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
  // At 32 bytes a vertex, 32768 bytes hold 1024 vertices, or 256 text quads of four. At 36 bytes,
  // 589824 bytes hold 16384 vertices, enough for 4096 quads.
  const VertexBufferCase cases[] = {
      {"ring", &kwCD3D8Context::ringBuffer, 32768, kDynamic, 0x1C4, D3DPOOL_DEFAULT},
      {"text quads", &kwCD3D8Context::textQuadBuffer, 32768, kDynamic, 0x1C4, D3DPOOL_DEFAULT},
      {"3D quads", &kwCD3D8Context::quadVertexBuffer, 589824, kDynamic, 0x152, D3DPOOL_DEFAULT},
  };
  for (const VertexBufferCase& c : cases) {
    SCOPED_TRACE(c.name);
    IDirect3DVertexBuffer8* buffer = context->*c.field;
    ASSERT_NE(buffer, nullptr);
    const D3DVERTEXBUFFER_DESC desc = describe(buffer);
    EXPECT_EQ(desc.Size, c.size);
    EXPECT_EQ(desc.Usage, c.usage);
    EXPECT_EQ(desc.FVF, c.fvf);
    EXPECT_EQ(desc.Pool, c.pool);
  }

  ASSERT_NE(context->streamIndexBuffer, nullptr);
  const D3DINDEXBUFFER_DESC stream = describe(context->streamIndexBuffer);
  EXPECT_EQ(stream.Size, 131070u);
  EXPECT_EQ(stream.Usage, kDynamic);
  EXPECT_EQ(stream.Pool, D3DPOOL_DEFAULT);
  for (IDirect3DIndexBuffer8* pattern : {context->quadIndexBuffer, context->quadBatchIndexBuffer}) {
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(describe(pattern).Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(describe(pattern).Format, D3DFMT_INDEX16);
  }
  EXPECT_EQ(describe(context->quadIndexBuffer).Size, 3072u);
  EXPECT_EQ(describe(context->quadBatchIndexBuffer).Size, 49152u);
  EXPECT_NE(deviceGlobals.backBuffer, nullptr);
  EXPECT_NE(deviceGlobals.depthSurface, nullptr);
}

TEST_F(SharedBuffersTest, BothIndexBuffersHoldTheQuadPattern) {
  for (IDirect3DIndexBuffer8* buffer : {context->quadIndexBuffer, context->quadBatchIndexBuffer}) {
    const std::vector<uint8_t> bytes = d3d8test::bufferBytes(buffer);
    const size_t quads = bytes.size() / 12;
    // Twelve bytes a quad make 256 quads of 3072 bytes. An empty read also fails here, where the
    // loop below would pass without comparing anything.
    ASSERT_TRUE(quads == 256 || quads == 4096);
    std::vector<uint16_t> indices(bytes.size() / 2);
    std::memcpy(indices.data(), bytes.data(), bytes.size());
    for (size_t q = 0; q < quads; ++q) {
      // The cast cannot overflow: the last quad of 4096 starts at 4 * 4095 = 16380 and ends at
      // 16383.
      const uint16_t first = static_cast<uint16_t>(4 * q);
      // Two triangles share the diagonal from the first to the third corner; quad 2 gives 8, 9, 10
      // and 8, 10, 11.
      const uint16_t expected[6] = {first, uint16_t(first + 1), uint16_t(first + 2),
                                    first, uint16_t(first + 2), uint16_t(first + 3)};
      ASSERT_EQ(0, std::memcmp(&indices[6 * q], expected, sizeof expected)) << "quad " << q;
    }
  }
}

class SoftwareSharedBuffersTest : public SharedBuffersTest {
 protected:
  void configureAdapters() override { d3d8test::setAcceptedVertexProcessing(D3DCREATE_SOFTWARE_VERTEXPROCESSING); }
};

TEST_F(SoftwareSharedBuffersTest, SoftwareVertexProcessingGetsTheProcessedBuffer) {
  ASSERT_FALSE(deviceGlobals.hardwareVertexProcessing);
  ASSERT_NE(context->processedBuffer, nullptr);
  EXPECT_EQ(describe(context->processedBuffer).Size, 655360u);
  EXPECT_EQ(describe(context->processedBuffer).FVF, 0x3C4u);
  // This flag marks a vertex buffer for software vertex processing; the hardware test expects it
  // to be absent.
  EXPECT_TRUE(describe(context->triangleBatchBuffer).Usage & D3DUSAGE_SOFTWAREPROCESSING);
  EXPECT_EQ(describe(context->triangleBatchBuffer).Size, 589824u);
}

class HardwareSharedBuffersTest : public SharedBuffersTest {
 protected:
  void configureAdapters() override { d3d8test::setAcceptedVertexProcessing(D3DCREATE_HARDWARE_VERTEXPROCESSING); }
};

TEST_F(HardwareSharedBuffersTest, HardwareVertexProcessingHasNoProcessedBuffer) {
  ASSERT_TRUE(deviceGlobals.hardwareVertexProcessing);
  EXPECT_EQ(context->processedBuffer, nullptr);
  ASSERT_NE(context->triangleBatchBuffer, nullptr);
  EXPECT_FALSE(describe(context->triangleBatchBuffer).Usage & D3DUSAGE_SOFTWAREPROCESSING);
}

TEST_F(SharedBuffersTest, ReleaseUnbindsAndReleasesEverythingOnce) {
  // A binding holds a device reference to the buffer, so releasing the context's pointer alone
  // would leave both buffers alive.
  device()->SetStreamSource(0, context->ringBuffer, sizeof(ScreenVertex));
  device()->SetIndices(context->quadIndexBuffer, 0);
  context->releaseDeviceBuffers();

  EXPECT_EQ(context->ringBuffer, nullptr);
  EXPECT_EQ(context->quadBatchIndexBuffer, nullptr);
  EXPECT_EQ(context->processedBuffer, nullptr);
  EXPECT_EQ(deviceGlobals.backBuffer, nullptr);
  // Nothing of the device's default pool is kept alive by a binding.
  EXPECT_TRUE(d3d8test::liveDefaultPoolResources().empty());
  IDirect3DVertexBuffer8* stream = nullptr;
  UINT stride = 0;
  device()->GetStreamSource(0, &stream, &stride);
  EXPECT_EQ(stream, nullptr);

  // The live-object count must not change on a second call, which shows that released pointers
  // were cleared and are not released twice.
  const size_t alive = d3d8test::liveObjects().size();
  context->releaseDeviceBuffers();
  EXPECT_EQ(d3d8test::liveObjects().size(), alive);
  EXPECT_TRUE(violations().empty()) << (violations().empty() ? "" : violations().front());
}

TEST_F(SharedBuffersTest, RecreationKeepsTheCursorTextureAndRestartsTheCounters) {
  kwCD3D8Texture* cursor = context->cursorTexture;
  ASSERT_NE(cursor, nullptr);
  context->ringVertexCount = 500;
  quadCount = 77;
  context->lineMode = 0;
  context->createDeviceBuffers();
  EXPECT_EQ(context->cursorTexture, cursor);
  EXPECT_EQ(context->ringVertexCount, 0);
  EXPECT_EQ(quadCount, 0);
  EXPECT_EQ(context->lineMode, 2);
  EXPECT_EQ(context->getClearMode(), 0);
  EXPECT_NEAR(context->sineTable[90], 1.0f, 1e-6f);
  // The table is indexed in degrees and goes on past a full turn, so entry 390 repeats entry 30
  // exactly.
  EXPECT_EQ(context->sineTable[360 + 30], context->sineTable[30]);
}

struct LockCase {
  int32_t counter;
  int32_t count;
  int32_t expectedStart;
  DWORD expectedFlags;
};

TEST_F(SharedBuffersTest, RingLocksAppendWhileTheDrawFitsAndDiscardWhenFull) {
  // The end of the draw must stay below 1024 for an append: 1019 + 4 = 1023 fits, while 1020 + 4 =
  // 1024 already discards and starts again at 0.
  const LockCase cases[] = {
      {kRingVertexCountAtFrameStart, 3, 0, D3DLOCK_DISCARD},  // first primitive of a frame
      {3, 4, 3, D3DLOCK_NOOVERWRITE},
      {1019, 4, 1019, D3DLOCK_NOOVERWRITE},
      {1020, 4, 0, D3DLOCK_DISCARD},
  };
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.counter);
    context->ringVertexCount = c.counter;
    int32_t start = -1;
    ASSERT_NE(context->lockRingVertices(c.count, 0, &start), nullptr);
    context->ringBuffer->Unlock();
    EXPECT_EQ(start, c.expectedStart);
    // The lock sets the counter to the start and does not add the count, so after locking four
    // vertices at 3 it is still 3.
    EXPECT_EQ(context->ringVertexCount, c.expectedStart);
    EXPECT_EQ(lastLock(), std::make_pair(uint64_t(c.expectedStart * 32), uint64_t(c.expectedFlags)));
  }
  EXPECT_EQ(context->lockRingVertices(1025, 0, nullptr), nullptr);  // never beyond the buffer
}

TEST_F(SharedBuffersTest, TextLocksAppendWhileTheTextFitsAndDiscardWhenFull) {
  const LockCase cases[] = {
      {kTextQuadCountAtFrameStart, 10, 0, D3DLOCK_DISCARD},
      {10, 5, 10, D3DLOCK_NOOVERWRITE},
      {250, 5, 250, D3DLOCK_NOOVERWRITE},
      {251, 5, 0, D3DLOCK_DISCARD},
  };
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.counter);
    int32_t counter = c.counter;
    int32_t start = -1;
    ASSERT_NE(context->lockTextQuads(c.count, counter, &start), nullptr);
    context->textQuadBuffer->Unlock();
    EXPECT_EQ(start, c.expectedStart);
    // A quad is four 32-byte vertices, so start 250 gives byte 32000. Text locks carry
    // D3DLOCK_NOSYSLOCK with either flag.
    EXPECT_EQ(lastLock(),
              std::make_pair(uint64_t(c.expectedStart * 128), uint64_t(c.expectedFlags | D3DLOCK_NOSYSLOCK)));
  }
  int32_t counter = 0;
  // 257 quads would need 32896 bytes, more than the 32768 that even a discarded buffer offers.
  EXPECT_EQ(context->lockTextQuads(257, counter, nullptr), nullptr);
  EXPECT_TRUE(violations().empty()) << (violations().empty() ? "" : violations().front());
}

TEST_F(SharedBuffersTest, AFailedLockLeavesTheCounterAlone) {
  d3d8test::Failure failure;
  failure.method = "Lock";
  d3d8test::injectFailure(failure);
  // 1020 + 4 takes the discard path, which would set the counter to 0; finding 1020 afterwards
  // shows that a failed lock writes nothing back.
  context->ringVertexCount = 1020;
  EXPECT_EQ(context->lockRingVertices(4, 0, nullptr), nullptr);
  EXPECT_EQ(context->ringVertexCount, 1020);
}

TEST_F(SharedBuffersTest, PoolHandsSharedBuffersOnlyToSharedRequests) {
  int32_t index = -1;
  IDirect3DVertexBuffer8* shared = context->acquirePooledVertexBuffer(100, false, &index);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(index, 0);
  // A shared buffer is made far larger than the 100 vertices asked for, which leaves room for the
  // request for 200 to get the same one.
  EXPECT_EQ(describe(shared).Size, 4096u * 36u);
  EXPECT_EQ(describe(shared).Pool, D3DPOOL_MANAGED);
  EXPECT_EQ(context->acquirePooledVertexBuffer(200, false, &index), shared);

  index = -1;
  IDirect3DVertexBuffer8* exclusive = context->acquirePooledVertexBuffer(10, true, &index);
  ASSERT_NE(exclusive, nullptr);
  // An exclusive buffer gives no index to the caller, yet it takes a place in the pool, which is
  // why the next shared buffer is number 2.
  EXPECT_EQ(index, -1);
  EXPECT_EQ(describe(exclusive).Size, 360u);
  // The last pooled buffer is the small exclusive one: a shared request gets a new one.
  IDirect3DVertexBuffer8* next = context->acquirePooledVertexBuffer(100, false, &index);
  EXPECT_NE(next, exclusive);
  EXPECT_EQ(index, 2);

  context->addVertexBufferUse(0);
  context->addVertexBufferUse(0);
  EXPECT_EQ(context->dropVertexBufferUse(0), 1);
  EXPECT_EQ(context->getVertexBufferUses(0), 1);
  // The pool holds three buffers, numbered 0 to 2, so 7, -1 and 3 are outside it; the drop and the
  // query answer 0 for such numbers.
  context->addVertexBufferUse(7);
  EXPECT_EQ(context->dropVertexBufferUse(-1), 0);
  EXPECT_EQ(context->getVertexBufferUses(3), 0);

  IDirect3DIndexBuffer8* indices = context->acquirePooledIndexBuffer(12288, false, &index);
  ASSERT_NE(indices, nullptr);
  EXPECT_EQ(describe(indices).Size, 12288u * 2u);
  IDirect3DIndexBuffer8* larger = context->acquirePooledIndexBuffer(12289, false, &index);
  EXPECT_NE(larger, indices);
  EXPECT_EQ(index, 1);

  context->releaseBufferPools();
  EXPECT_EQ(context->vertexBufferPool.getCount(), 0);
  EXPECT_EQ(context->indexBufferPool.getCount(), 0);
}

}  // namespace
