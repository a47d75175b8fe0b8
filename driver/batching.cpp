// Batched 3D drawing: the triangle batch and the fan batcher.
//
// The triangle batch streams loose triangles into windows of 512 triangles
// of the shared triangleBatchBuffer, appending behind what was drawn
// (D3DLOCK_NOOVERWRITE) and discarding only when no whole window fits.
//
// The fan batcher packs the index fans of one engine vertex buffer back to
// back into the shared streamIndexBuffer and draws each with one indexed
// triangle-fan call; without hardware vertex processing the vertices are
// first transformed into the shared processedBuffer.
#include <d3d8.h>
#include <d3dx8.h>

#include <cstring>

#include "kwD3D8Context.h"
#include "kwD3D8VertexBuffer.h"
#include "kwDeviceGlobals.h"
#include "kwDraw3d.h"

Vertex3d* batchCursor = nullptr;
int32_t batchTriangleCount = 0;
int32_t batchWindowStart = 0;

namespace {

constexpr int32_t kVerticesPerTriangle = 3;
constexpr int32_t kWindowTriangles = 512;
constexpr int32_t kWindowVertices = kWindowTriangles * kVerticesPerTriangle;  // 1,536
constexpr UINT kWindowBytes = kWindowVertices * sizeof(Vertex3d);  // 55,296
// Makes the next beginTriangles discard the buffer and start at 0.
constexpr int32_t kTriangleCountForcingDiscard = kTriangleBatchVertices;

// A fan of n indices draws n - 2 triangles; a batch holds at most 65,534
// indices, one fewer than the index buffer.
constexpr int32_t kMinFanIndices = 3;
constexpr int32_t kMaxBatchIndices = kStreamIndexCount - 1;
constexpr DWORD kFanIndexLockFlags = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;

// The start of the open window: the triangles written are those between
// it and batchCursor.
const Vertex3d* batchWindowBegin = nullptr;

enum class FanStore { Idle, Plain, Masked };

// Plain fans: the index count of each stored fan, in order. Masked fans:
// pairs (index count, mask).
kwCArray<int32_t> fanRuns;
uint16_t* fanIndexCursor = nullptr;  // null while streamIndexBuffer is not locked
uint16_t* fanIndexBase = nullptr;  // start of the locked streamIndexBuffer
int32_t fanIndexCount = 0;
int32_t fanVertexCount = 0;
FanStore fanStore = FanStore::Idle;
// Whether the plain batch has a stream to draw from: a vertex buffer
// without a Direct3D buffer, or a missing processedBuffer, draws nothing.
bool fanStreamReady = false;

// processedBuffer is shared by every vertex buffer: a transform is reused
// only for the same vertex buffer with unchanged contents.
const kwCD3D8VertexBuffer* processedSource = nullptr;
uint64_t processedGeneration = 0;

void forgetProcessedVertices() {
  processedSource = nullptr;
  processedGeneration = 0;
}

bool holdsTransformOf(const kwCD3D8VertexBuffer& buffer) {
  return processedSource == &buffer && processedGeneration == buffer.getContentsGeneration();
}

// Triangles of a fan of n indices, as Direct3D counts primitives.
UINT fanTriangles(int32_t indices) { return static_cast<UINT>(indices - 2); }

}  // namespace

// ---- the triangle batch -------------------------------------------------------------------

void kwCD3D8Context::reservedC(uint32_t) {}

void kwCD3D8Context::beginTriangles() {
  if (batchCursor || !triangleBatchBuffer) return;
  const bool discard = batchTriangleCount * kVerticesPerTriangle + kWindowVertices > kTriangleBatchVertices;
  const int32_t first = discard ? 0 : batchTriangleCount;
  BYTE* memory = nullptr;
  const DWORD lockFlags = (discard ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE) | D3DLOCK_NOSYSLOCK;
  // A window that will not lock leaves the batch closed: adds are ignored.
  if (logResult(triangleBatchBuffer->Lock(static_cast<UINT>(first) * kVerticesPerTriangle * sizeof(Vertex3d),
                                          kWindowBytes, &memory, lockFlags)) != D3D_OK ||
      !memory)
    return;
  batchCursor = reinterpret_cast<Vertex3d*>(memory);
  batchWindowBegin = batchCursor;
  batchTriangleCount = first;
  batchWindowStart = first;
}

namespace {

// Copies one triangle into the open window; false while the batch is
// closed.
bool appendTriangle(const Vertex3d* a, const Vertex3d* b, const Vertex3d* c) {
  if (!batchCursor || !a || !b || !c) return false;
  batchCursor[0] = *a;
  batchCursor[1] = *b;
  batchCursor[2] = *c;
  batchCursor += kVerticesPerTriangle;
  ++batchTriangleCount;
  return true;
}

bool windowFull() { return (batchTriangleCount - batchWindowStart) * kVerticesPerTriangle >= kWindowVertices; }

}  // namespace

void kwCD3D8Context::addTriangle(Vertex3d* v) {
  if (!v || !appendTriangle(v, v + 1, v + 2)) return;
  if (windowFull()) {
    endTriangles();
    beginTriangles();
  }
}

void kwCD3D8Context::addTriangleVertices(Vertex3d* a, Vertex3d* b, Vertex3d* c) {
  if (!appendTriangle(a, b, c)) return;
  if (windowFull()) {
    endTriangles();
    beginTriangles();
  }
}

void kwCD3D8Context::endTriangles() {
  if (!batchCursor) return;
  // What the cursor moved past is what was written, whatever moved the
  // counter meanwhile; with nothing written the batch stays open.
  const int32_t written = static_cast<int32_t>(batchCursor - batchWindowBegin) / kVerticesPerTriangle;
  if (written == 0) return;
  triangleBatchBuffer->Unlock();
  batchCursor = nullptr;

  kwDraw3d::enter3dMode(*this);
  IDirect3DDevice8* device = activeDevice();
  if (!device) return;
  device->SetVertexShader(kVertex3dFvf);
  device->SetStreamSource(0, triangleBatchBuffer, sizeof(Vertex3d));
  logResult(device->DrawPrimitive(D3DPT_TRIANGLELIST, static_cast<UINT>(batchWindowStart) * kVerticesPerTriangle,
                                  static_cast<UINT>(written)));
}

void kwCD3D8Context::unlockTriangles() {
  if (!batchCursor) return;
  triangleBatchBuffer->Unlock();
  batchCursor = nullptr;
}

void kwCD3D8Context::releaseBatchState() {
  if (batchCursor && triangleBatchBuffer) triangleBatchBuffer->Unlock();
  batchCursor = nullptr;
  batchTriangleCount = kTriangleCountForcingDiscard;

  if (fanIndexCursor && streamIndexBuffer) streamIndexBuffer->Unlock();
  fanIndexCursor = nullptr;
  fanIndexBase = nullptr;
  fanRuns.clear();
  fanIndexCount = 0;
  fanVertexCount = 0;
  fanStore = FanStore::Idle;
  fanStreamReady = false;
  forgetProcessedVertices();
}

// ---- the fan batcher: index store ---------------------------------------------------------

namespace {

// A fan the batcher refuses is written to the debugger output as an invalid
// call, the way the driver reports what the device refuses.
void logRefusedFan(kwCD3D8Context& context) { context.logResult(D3DERR_INVALIDCALL); }

bool validFan(int32_t n, const uint16_t* indices) { return indices && n >= kMinFanIndices && n <= kMaxBatchIndices; }

// Locks streamIndexBuffer afresh and empties the store; the cursor stays
// null when the buffer is missing or will not lock.
void lockFanIndices(kwCD3D8Context& context, FanStore store) {
  fanIndexCursor = nullptr;
  fanIndexBase = nullptr;
  fanRuns.clear();
  fanIndexCount = 0;
  fanStore = store;
  if (!context.streamIndexBuffer) return;
  BYTE* memory = nullptr;
  if (context.logResult(context.streamIndexBuffer->Lock(0, 0, &memory, kFanIndexLockFlags)) != D3D_OK || !memory)
    return;
  fanIndexBase = reinterpret_cast<uint16_t*>(memory);
  fanIndexCursor = fanIndexBase;
}

// Starts the store over inside the buffer already locked: the next fan is
// written at index 0, where the empty store says it starts.
void restartFanIndices(FanStore store) {
  fanIndexCursor = fanIndexBase;
  fanRuns.clear();
  fanIndexCount = 0;
  fanStore = store;
}

void unlockFanIndices(kwCD3D8Context& context) {
  if (!fanIndexCursor) return;
  if (context.streamIndexBuffer) context.logResult(context.streamIndexBuffer->Unlock());
  fanIndexCursor = nullptr;
  fanIndexBase = nullptr;
}

// Appends the fan's runs first, so that a failed growth stores nothing.
bool storeFan(int32_t n, const uint16_t* indices, bool masked, uint32_t mask) {
  if (!fanRuns.append(n)) return false;
  if (masked && !fanRuns.append(static_cast<int32_t>(mask))) {
    fanRuns.removeAt(fanRuns.getCount() - 1);
    return false;
  }
  std::memcpy(fanIndexCursor, indices, static_cast<size_t>(n) * sizeof(uint16_t));
  fanIndexCursor += n;
  fanIndexCount += n;
  return true;
}

void drawFan(kwCD3D8Context& context, IDirect3DDevice8& device, int32_t start, int32_t n) {
  context.logResult(device.DrawIndexedPrimitive(D3DPT_TRIANGLEFAN, 0, static_cast<UINT>(fanVertexCount),
                                                static_cast<UINT>(start), fanTriangles(n)));
}

// The engine hands its own vertex buffers back; anything else is not drawn.
kwCD3D8VertexBuffer* registeredBuffer(kwCD3D8Context& context, kwCDeviceVertexBuffer* buffer) {
  if (!buffer) return nullptr;
  for (kwCD3D8VertexBuffer* candidate : context.vertexBuffers)
    if (static_cast<kwCDeviceVertexBuffer*>(candidate) == buffer) return candidate;
  return nullptr;
}

// Transforms `count` vertices of the buffer into processedBuffer (software
// vertex processing). False when there is nothing to transform from or to.
bool transformVertices(kwCD3D8Context& context, IDirect3DDevice8& device, kwCD3D8VertexBuffer& buffer, int32_t count) {
  forgetProcessedVertices();
  IDirect3DVertexBuffer8* source = buffer.getD3DBuffer();
  if (!source || !context.processedBuffer || count <= 0) return false;
  device.SetStreamSource(0, source, sizeof(Vertex3d));
  device.SetVertexShader(kVertex3dFvf);
  context.setRenderStateCached(D3DRS_SPECULARENABLE, FALSE);
  context.setRenderStateCached(D3DRS_CLIPPING, TRUE);
  if (context.logResult(device.ProcessVertices(0, 0, static_cast<UINT>(count), context.processedBuffer, 0)) != D3D_OK)
    return false;
  processedSource = &buffer;
  processedGeneration = buffer.getContentsGeneration();
  return true;
}

// Binds processedBuffer as stream 0 in the ProcessedVertex format.
bool bindProcessedStream(kwCD3D8Context& context, IDirect3DDevice8& device) {
  if (!context.processedBuffer) return false;
  device.SetStreamSource(0, context.processedBuffer, D3DXGetFVFVertexSize(kProcessedVertexFvf));
  device.SetVertexShader(kProcessedVertexFvf);
  return true;
}

// Fans are drawn with clipping and without culling, whatever the material
// says.
void setFanStates(kwCD3D8Context& context) {
  context.setRenderStateCached(D3DRS_CLIPPING, TRUE);
  context.setRenderStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
}

}  // namespace

// ---- the fan batcher: plain fans ----------------------------------------------------------

int kwCD3D8Context::beginIndexedFans(kwCDeviceVertexBuffer* engineBuffer) {
  // The fan draws below move the batch counter: an open triangle batch is
  // drawn first, so it never draws past its window, and an empty one is
  // given up (endTriangles keeps an empty batch open).
  if (batchCursor) endTriangles();
  if (batchCursor) unlockTriangles();
  kwCD3D8VertexBuffer* buffer = registeredBuffer(*this, engineBuffer);
  IDirect3DDevice8* device = activeDevice();
  if (!buffer || !device) return 0;

  kwDraw3d::enter3dMode(*this);
  if (deviceGlobals.hardwareVertexProcessing) {
    // Taking the Direct3D buffer unlocks it and so fixes its written extent.
    IDirect3DVertexBuffer8* stream = buffer->getD3DBuffer();
    device->SetStreamSource(0, stream, sizeof(Vertex3d));
    device->SetVertexShader(kVertex3dFvf);
    fanStreamReady = stream != nullptr;
  } else {
    const bool written = buffer->isLocked() || buffer->getHighWaterMark() != 0;
    bool ready = true;
    if (written || !holdsTransformOf(*buffer)) {
      buffer->getD3DBuffer();  // fixes the written extent first
      ready = transformVertices(*this, *device, *buffer, buffer->getWrittenExtent() + 1);
    }
    fanStreamReady = bindProcessedStream(*this, *device) && ready;
  }
  device->SetIndices(streamIndexBuffer, 0);

  if (fanIndexCursor)
    restartFanIndices(FanStore::Plain);
  else
    lockFanIndices(*this, FanStore::Plain);
  batchTriangleCount = kTriangleCountForcingDiscard;
  fanVertexCount = buffer->getWrittenExtent() + 1;
  return fanVertexCount;
}

void kwCD3D8Context::addFan(int32_t n, const uint16_t* indices, uint32_t) {
  // Without an open plain batch, or with a fan no batch can hold, there is
  // nowhere to put the indices.
  if (!fanIndexCursor || fanStore != FanStore::Plain || !validFan(n, indices)) {
    logRefusedFan(*this);
    return;
  }
  if (fanIndexCount + n >= kStreamIndexCount) {
    // Draws what the batch holds and starts the index buffer again; the
    // stream, format and vertex count of the batch stay.
    flushFans();
    lockFanIndices(*this, FanStore::Plain);
    if (!fanIndexCursor) {
      logRefusedFan(*this);
      return;
    }
  }
  if (!storeFan(n, indices, false, 0)) logRefusedFan(*this);
}

void kwCD3D8Context::flushFans() {
  // A masked set is drawn by renderMaskedFans only.
  if (fanStore == FanStore::Masked) return;
  unlockFanIndices(*this);
  setFanStates(*this);
  IDirect3DDevice8* device = activeDevice();
  if (device && fanStreamReady) {
    if (!deviceGlobals.hardwareVertexProcessing) bindProcessedStream(*this, *device);
    int32_t start = 0;
    for (int32_t n : fanRuns) {
      drawFan(*this, *device, start, n);
      start += n;
    }
  }
  fanRuns.clear();
  fanStore = FanStore::Idle;
}

// ---- the fan batcher: masked fans ---------------------------------------------------------

void kwCD3D8Context::addMaskedFan(int32_t n, const uint16_t* indices, uint32_t mask) {
  if (!validFan(n, indices) || (fanIndexCursor && fanStore == FanStore::Plain)) {
    logRefusedFan(*this);
    return;
  }
  // The first masked fan after the set was drawn starts a new set.
  if (!fanIndexCursor) lockFanIndices(*this, FanStore::Masked);
  fanStore = FanStore::Masked;  // also after resetMaskedFans kept the lock
  if (!fanIndexCursor || fanIndexCount + n >= kStreamIndexCount || !storeFan(n, indices, true, mask))
    logRefusedFan(*this);
}

void kwCD3D8Context::renderMaskedFans(kwCDeviceVertexBuffer* engineBuffer, bool reprocess, uint32_t mask) {
  kwCD3D8VertexBuffer* buffer = registeredBuffer(*this, engineBuffer);
  IDirect3DDevice8* device = activeDevice();
  if (!buffer || !device) return;

  kwDraw3d::enter3dMode(*this);
  bool ready = true;
  if (!deviceGlobals.hardwareVertexProcessing) {
    if (reprocess || !holdsTransformOf(*buffer)) {
      buffer->getD3DBuffer();  // fixes the written extent first
      if (fanVertexCount == 0) fanVertexCount = buffer->getWrittenExtent() + 1;
      ready = transformVertices(*this, *device, *buffer, fanVertexCount);
    }
    ready = bindProcessedStream(*this, *device) && ready;
    setTextureStageStateCached(1, D3DTSS_TEXCOORDINDEX, 1);
    setTextureStageStateCached(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  } else {
    IDirect3DVertexBuffer8* stream = buffer->getD3DBuffer();
    device->SetStreamSource(0, stream, sizeof(Vertex3d));
    device->SetVertexShader(kVertex3dFvf);
    fanVertexCount = buffer->getWrittenExtent() + 1;
    ready = stream != nullptr;
  }
  unlockFanIndices(*this);
  device->SetIndices(streamIndexBuffer, 0);
  setFanStates(*this);

  if (!ready || fanStore != FanStore::Masked) return;
  int32_t start = 0;
  for (int32_t k = 0; k + 1 < fanRuns.getCount(); k += 2) {
    const int32_t n = fanRuns[k];
    if (static_cast<uint32_t>(fanRuns[k + 1]) & mask) drawFan(*this, *device, start, n);
    start += n;
  }
}

void kwCD3D8Context::resetMaskedFans() {
  // A set still being filled keeps its lock; the next fan goes to index 0.
  restartFanIndices(FanStore::Idle);
  fanVertexCount = 0;
}
