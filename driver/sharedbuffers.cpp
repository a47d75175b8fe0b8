// The shared device buffers all drawing uses (the 2D ring, text quads, quad
// index patterns, 3D quads, the triangle batch and the fan batcher's
// buffers), the cursor texture, and the unused buffer pool.
//
// The dynamic buffers live in the default pool, so they belong to one
// device and are released before every Reset and made again after it; the
// two quad index patterns are managed, filled once per creation.
#include <d3d8.h>

#include <cmath>
#include <new>

#include "kwD3D8Context.h"
#include "kwD3D8Device.h"
#include "kwD3D8Image.h"
#include "kwD3D8Texture.h"
#include "kwDeviceGlobals.h"
#include "kwEngineCodes.h"
#include "kwReleaseInterface.h"

int32_t textQuadCount = 0;
int32_t glyphQuadCount = 0;
uint16_t quadCount = 0;

namespace {

constexpr DWORD kDynamicUsage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;

UINT byteSize(int32_t count, size_t elementSize) { return static_cast<UINT>(count) * static_cast<UINT>(elementSize); }

// Quad q uses vertices 4q..4q+3 as the triangles (4q, 4q+1, 4q+2) and
// (4q, 4q+2, 4q+3). A buffer that does not exist or will not lock is left
// alone.
void fillQuadPattern(IDirect3DIndexBuffer8* buffer, int32_t quads) {
  if (!buffer) return;
  BYTE* memory = nullptr;
  if (buffer->Lock(0, 0, &memory, 0) != D3D_OK || !memory) return;
  auto* indices = reinterpret_cast<uint16_t*>(memory);
  for (int32_t q = 0; q < quads; ++q) {
    const uint16_t first = static_cast<uint16_t>(q * kVerticesPerQuad);
    uint16_t* quad = indices + q * kIndicesPerQuad;
    quad[0] = first;
    quad[1] = static_cast<uint16_t>(first + 1);
    quad[2] = static_cast<uint16_t>(first + 2);
    quad[3] = first;
    quad[4] = static_cast<uint16_t>(first + 2);
    quad[5] = static_cast<uint16_t>(first + 3);
  }
  buffer->Unlock();
}

}  // namespace

// ---- creation and release -----------------------------------------------------------------

void kwCD3D8Context::createDeviceBuffers() {
  releaseDeviceBuffers();
  ringVertexCount = 0;
  IDirect3DDevice8* device = activeDevice();
  if (!device) return;

  logResult(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &deviceGlobals.backBuffer));
  logResult(device->GetDepthStencilSurface(&deviceGlobals.depthSurface));

  // Creation results are logged only: a buffer that could not be made stays
  // null, and its writers draw nothing.
  const bool software = !deviceGlobals.hardwareVertexProcessing;
  logResult(device->CreateVertexBuffer(byteSize(kTriangleBatchVertices, sizeof(Vertex3d)),
                                       kDynamicUsage | (software ? D3DUSAGE_SOFTWAREPROCESSING : 0), kVertex3dFvf,
                                       D3DPOOL_DEFAULT, &triangleBatchBuffer));
  if (software)
    logResult(device->CreateVertexBuffer(kProcessedVertexBytes, D3DUSAGE_SOFTWAREPROCESSING, kProcessedVertexFvf,
                                         D3DPOOL_DEFAULT, &processedBuffer));

  logResult(device->CreateIndexBuffer(byteSize(kStreamIndexCount, sizeof(uint16_t)), kDynamicUsage, D3DFMT_INDEX16,
                                      D3DPOOL_DEFAULT, &streamIndexBuffer));
  logResult(device->CreateVertexBuffer(byteSize(kTextQuadCapacity * kVerticesPerQuad, sizeof(ScreenVertex)),
                                       kDynamicUsage, kScreenVertexFvf, D3DPOOL_DEFAULT, &textQuadBuffer));
  logResult(device->CreateIndexBuffer(byteSize(kQuadIndexQuads * kIndicesPerQuad, sizeof(uint16_t)), 0, D3DFMT_INDEX16,
                                      D3DPOOL_MANAGED, &quadIndexBuffer));

  vertexBufferPoolFill = 0;
  indexBufferPoolFill = 0;
  logResult(device->CreateVertexBuffer(byteSize(kRingVertexCapacity, sizeof(ScreenVertex)), kDynamicUsage,
                                       kScreenVertexFvf, D3DPOOL_DEFAULT, &ringBuffer));
  fillQuadPattern(quadIndexBuffer, kQuadIndexQuads);

  releaseInterface(quadVertexBuffer);
  releaseInterface(quadBatchIndexBuffer);
  logResult(device->CreateVertexBuffer(byteSize(kQuadVertexQuads * kVerticesPerQuad, sizeof(Vertex3d)), kDynamicUsage,
                                       kVertex3dFvf, D3DPOOL_DEFAULT, &quadVertexBuffer));
  logResult(device->CreateIndexBuffer(byteSize(kQuadBatchIndexQuads * kIndicesPerQuad, sizeof(uint16_t)), 0,
                                      D3DFMT_INDEX16, D3DPOOL_MANAGED, &quadBatchIndexBuffer));
  fillQuadPattern(quadBatchIndexBuffer, kQuadBatchIndexQuads);

  prepareCursorTexture();

  setClearMode(kClearModeClear);
  setDefaultStates();
  setFiltering(kFilteringLinear);
  buildDrawTables();
  // Whatever was sent above, every state reaches the device once more, and
  // so do the states of the next draw mode: those of the mode in force may
  // have been reset with the device, or overwritten by the default states.
  invalidateStateCaches();
  drawMode = kDrawModeForgotten;
  lineMode = kLineModeMaterial;
}

// The cursor texture outlives device loss; it is made again only after
// shutdown or a display-mode change destroyed it, and then shows the arrow.
// When a display-mode change destroyed the built-in images but kept the
// texture, only the images are made again: the texture keeps the picture it
// shows (the display-mode change points cursorImage at it again).
void kwCD3D8Context::prepareCursorTexture() {
  if (!cursorTexture) {
    cursorTexture = new (std::nothrow) kwCD3D8Texture(this, kwCName("cursor"), false);
    if (!cursorTexture) return;
    createCursorImages();
    cursorImage = arrowCursorImage;
    if (cursorImage) cursorTexture->load(cursorImage, false);
    return;
  }
  if (!arrowCursorImage && !crossCursorImage && !handCursorImage) createCursorImages();
}

void kwCD3D8Context::releaseDeviceBuffers() {
  releaseBatchState();  // no batch may keep a lock in a buffer released below
  if (IDirect3DDevice8* device = activeDevice()) {
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    // A bound stream or index source keeps its buffer alive through Reset.
    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);
  }
  // Device palettes do not survive a Reset: their numbers start again.
  nextPaletteNumber = 0;
  vertexBufferPoolFill = 0;
  indexBufferPoolFill = 0;

  releaseInterface(ringBuffer);
  releaseInterface(quadBatchIndexBuffer);
  releaseInterface(quadVertexBuffer);
  releaseInterface(quadIndexBuffer);
  releaseInterface(textQuadBuffer);
  releaseInterface(streamIndexBuffer);
  releaseInterface(processedBuffer);
  releaseInterface(triangleBatchBuffer);
  releaseInterface(deviceGlobals.depthSurface);
  releaseInterface(deviceGlobals.backBuffer);
}

void kwCD3D8Context::buildDrawTables() {
  for (int i = 0; i < kSineTableSize; ++i) {
    const int degrees = i % 360;
    sineTable[i] = std::sin(static_cast<float>(degrees) * kPi * kDegree);
  }
  quadCount = 0;
}

// ---- lock discipline ----------------------------------------------------------------------

namespace {

// Locks `count` elements of `size` bytes at the counter while counter +
// count stays within `appendLimit`, else from 0 with DISCARD.
BYTE* lockBehindCounter(IDirect3DVertexBuffer8* buffer, int32_t count, int32_t capacity, int32_t appendLimit,
                        UINT elementBytes, DWORD extraFlags, int32_t& counter, int32_t* start) {
  if (!buffer || count <= 0 || count > capacity) return nullptr;
  const bool fits = counter >= 0 && static_cast<int64_t>(counter) + count <= appendLimit;
  const int32_t first = fits ? counter : 0;
  const DWORD flags = extraFlags | (fits ? D3DLOCK_NOOVERWRITE : D3DLOCK_DISCARD);
  BYTE* memory = nullptr;
  if (buffer->Lock(static_cast<UINT>(first) * elementBytes, static_cast<UINT>(count) * elementBytes, &memory, flags) !=
          D3D_OK ||
      !memory)
    return nullptr;
  counter = first;
  if (start) *start = first;
  return memory;
}

}  // namespace

// 2D primitives append while ringVertexCount + n is below the capacity.
ScreenVertex* kwCD3D8Context::lockRingVertices(int32_t count, DWORD extraFlags, int32_t* start) {
  return reinterpret_cast<ScreenVertex*>(lockBehindCounter(ringBuffer, count, kRingVertexCapacity,
                                                           kRingVertexCapacity - 1, sizeof(ScreenVertex), extraFlags,
                                                           ringVertexCount, start));
}

// Text appends while counter + n is below the capacity; each font class
// keeps its own counter.
ScreenVertex* kwCD3D8Context::lockTextQuads(int32_t quads, int32_t& counter, int32_t* start) {
  return reinterpret_cast<ScreenVertex*>(
      lockBehindCounter(textQuadBuffer, quads, kTextQuadCapacity, kTextQuadCapacity - 1,
                        kVerticesPerQuad * sizeof(ScreenVertex), D3DLOCK_NOSYSLOCK, counter, start));
}

// 3D quads append while they fit in the buffer.
Vertex3d* kwCD3D8Context::lockQuadVertices(int32_t quads, DWORD extraFlags, int32_t* start) {
  int32_t counter = quadCount;
  auto* memory =
      reinterpret_cast<Vertex3d*>(lockBehindCounter(quadVertexBuffer, quads, kQuadVertexQuads, kQuadVertexQuads,
                                                    kVerticesPerQuad * sizeof(Vertex3d), extraFlags, counter, start));
  if (memory) quadCount = static_cast<uint16_t>(counter);
  return memory;
}

// ---- the buffer pool ----------------------------------------------------------------------
// No drawing uses the pool; it is kept for the engine's layout. A shared
// request is answered with the last pooled buffer while it was made by a
// shared request and the request fits beside the fill counter; an exclusive
// buffer, which may be smaller, is never handed to a shared request.

namespace {

template <typename Buffer>
bool reusableShared(const kwCArray<Buffer*>& pool, const kwCArray<uint8_t>& shared, int32_t fill, int32_t count,
                    int32_t limit) {
  const int32_t last = pool.getCount() - 1;
  return last >= 0 && last < shared.getCount() && shared[last] != 0 && count >= 0 &&
         static_cast<int64_t>(fill) + count <= limit;
}

template <typename Buffer>
bool appendPooled(kwCArray<Buffer*>& pool, kwCArray<int32_t>& uses, kwCArray<uint8_t>& shared, Buffer* buffer,
                  bool exclusive) {
  const int32_t slot = pool.getCount();
  if (!pool.append(buffer)) return false;
  if (!uses.append(0)) {
    pool.removeAt(slot);
    return false;
  }
  if (!shared.append(exclusive ? 0 : 1)) {
    pool.removeAt(slot);
    uses.removeAt(slot);
    return false;
  }
  return true;
}

bool validIndex(const kwCArray<int32_t>& uses, int32_t index) { return index >= 0 && index < uses.getCount(); }

}  // namespace

IDirect3DVertexBuffer8* kwCD3D8Context::acquirePooledVertexBuffer(int32_t vertexCount, bool exclusive, int32_t* index) {
  if (!exclusive && reusableShared(vertexBufferPool, vertexBufferPoolShared, vertexBufferPoolFill, vertexCount,
                                   kPooledVertexBufferVertices)) {
    const int32_t last = vertexBufferPool.getCount() - 1;
    if (index) *index = last;
    return vertexBufferPool[last];
  }
  IDirect3DDevice8* device = activeDevice();
  const int32_t vertices = exclusive ? vertexCount : kPooledVertexBufferVertices;
  if (!device || vertices <= 0 || static_cast<uint64_t>(vertices) * sizeof(Vertex3d) > UINT32_MAX) return nullptr;
  IDirect3DVertexBuffer8* buffer = nullptr;
  if (logResult(device->CreateVertexBuffer(byteSize(vertices, sizeof(Vertex3d)), 0, kVertex3dFvf, D3DPOOL_MANAGED,
                                           &buffer)) != D3D_OK ||
      !buffer)
    return nullptr;
  if (!appendPooled(vertexBufferPool, vertexBufferPoolUses, vertexBufferPoolShared, buffer, exclusive)) {
    buffer->Release();
    return nullptr;
  }
  if (!exclusive) {
    vertexBufferPoolFill = 0;
    if (index) *index = vertexBufferPool.getCount() - 1;
  }
  return buffer;
}

IDirect3DIndexBuffer8* kwCD3D8Context::acquirePooledIndexBuffer(int32_t indexCount, bool exclusive, int32_t* index) {
  if (!exclusive && reusableShared(indexBufferPool, indexBufferPoolShared, indexBufferPoolFill, indexCount,
                                   kPooledIndexBufferIndices)) {
    const int32_t last = indexBufferPool.getCount() - 1;
    if (index) *index = last;
    return indexBufferPool[last];
  }
  IDirect3DDevice8* device = activeDevice();
  const int32_t indices = exclusive ? indexCount : kPooledIndexBufferIndices;
  if (!device || indices <= 0 || static_cast<uint64_t>(indices) * sizeof(uint16_t) > UINT32_MAX) return nullptr;
  IDirect3DIndexBuffer8* buffer = nullptr;
  if (logResult(device->CreateIndexBuffer(byteSize(indices, sizeof(uint16_t)), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                          &buffer)) != D3D_OK ||
      !buffer)
    return nullptr;
  if (!appendPooled(indexBufferPool, indexBufferPoolUses, indexBufferPoolShared, buffer, exclusive)) {
    buffer->Release();
    return nullptr;
  }
  if (!exclusive) {
    indexBufferPoolFill = 0;
    if (index) *index = indexBufferPool.getCount() - 1;
  }
  return buffer;
}

void kwCD3D8Context::addVertexBufferUse(int32_t index) {
  if (validIndex(vertexBufferPoolUses, index)) ++vertexBufferPoolUses[index];
}

void kwCD3D8Context::addIndexBufferUse(int32_t index) {
  if (validIndex(indexBufferPoolUses, index)) ++indexBufferPoolUses[index];
}

int32_t kwCD3D8Context::dropVertexBufferUse(int32_t index) {
  if (!validIndex(vertexBufferPoolUses, index)) return 0;
  return --vertexBufferPoolUses[index];
}

int32_t kwCD3D8Context::dropIndexBufferUse(int32_t index) {
  if (!validIndex(indexBufferPoolUses, index)) return 0;
  return --indexBufferPoolUses[index];
}

int32_t kwCD3D8Context::getVertexBufferUses(int32_t index) {
  return validIndex(vertexBufferPoolUses, index) ? vertexBufferPoolUses[index] : 0;
}

int32_t kwCD3D8Context::getIndexBufferUses(int32_t index) {
  return validIndex(indexBufferPoolUses, index) ? indexBufferPoolUses[index] : 0;
}

void kwCD3D8Context::releaseBufferPools() {
  for (int32_t i = vertexBufferPool.getCount() - 1; i >= 0; --i)
    if (vertexBufferPool[i]) vertexBufferPool[i]->Release();
  for (int32_t i = indexBufferPool.getCount() - 1; i >= 0; --i)
    if (indexBufferPool[i]) indexBufferPool[i]->Release();
  vertexBufferPool.clear();
  vertexBufferPoolUses.clear();
  vertexBufferPoolShared.clear();
  indexBufferPool.clear();
  indexBufferPoolUses.clear();
  indexBufferPoolShared.clear();
}
