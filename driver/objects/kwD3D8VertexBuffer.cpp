#include "kwD3D8VertexBuffer.h"

#include <d3d8.h>

#include <cmath>
#include <cstring>
#include <new>

#include "kwD3D8Context.h"
#include "kwDeviceGlobals.h"
#include "kwDriverTypes.h"
#include "kwReleaseInterface.h"

float integerFloatTable[kwCD3D8VertexBuffer::kIntegerFloatEntries];

namespace {

// Shared by every vertex buffer, so that a generation never repeats even
// when a new buffer takes the address of a destroyed one.
uint64_t nextContentsGeneration = 1;

constexpr int kRedShift = 16;
constexpr int kGreenShift = 8;
constexpr int kBlueShift = 0;
constexpr int kAlphaShift = 24;
// The engine's grid cell: the vertex colour at byte 36, its alpha taken
// from byte 35 (the top byte of the word at 32).
constexpr size_t kCellColourOffset = 36;
constexpr size_t kCellAlphaOffset = 35;

void fillIntegerFloatTable() {
  for (int k = 0; k < kwCD3D8VertexBuffer::kIntegerFloatEntries; ++k) integerFloatTable[k] = static_cast<float>(k);
}

// Channels are clamped as floats before any conversion: converting NaN or a
// value outside the byte's range to an integer is undefined.
float clampChannel(float value) {
  if (std::isnan(value) || value < 0.0f) return 0.0f;
  return value > 255.0f ? 255.0f : value;
}

uint8_t truncatedChannel(float value) { return static_cast<uint8_t>(clampChannel(value)); }

uint8_t roundedChannel(float value) {
  return static_cast<uint8_t>(std::nearbyint(clampChannel(value)));  // halves to even
}

uint32_t withChannel(uint32_t colour, int shift, uint8_t channel) {
  return (colour & ~(0xFFu << shift)) | (static_cast<uint32_t>(channel) << shift);
}

IDirect3DVertexBuffer8* createDeviceBuffer(UINT bytes, DWORD usage, D3DPOOL pool) {
  IDirect3DDevice8* device = deviceGlobals.device;
  if (!device) return nullptr;
  IDirect3DVertexBuffer8* buffer = nullptr;
  if (device->CreateVertexBuffer(bytes, usage, kVertex3dFvf, pool, &buffer) != D3D_OK) return nullptr;
  return buffer;
}

Vertex3d* lockWhole(IDirect3DVertexBuffer8* buffer, DWORD flags) {
  BYTE* memory = nullptr;
  if (buffer->Lock(0, 0, &memory, flags) != D3D_OK) return nullptr;
  return reinterpret_cast<Vertex3d*>(memory);
}

}  // namespace

kwCD3D8VertexBuffer::kwCD3D8VertexBuffer(kwCD3D8Context* context, const kwCName& name) : deviceObject(context, name) {
  fillIntegerFloatTable();
}

kwCD3D8VertexBuffer::~kwCD3D8VertexBuffer() { release(); }

// ---- creation and release -----------------------------------------------------------------

bool kwCD3D8VertexBuffer::create(int32_t n) {
  awaitingRestore = false;
  if (n < 0) n = 0;
  const uint64_t bytes = static_cast<uint64_t>(n) * sizeof(Vertex3d);
  if (bytes > UINT32_MAX) return false;
  if (n == vertexCount && n != 0) return true;

  release();
  vertexCount = n;
  vertexAccess = nullptr;
  renewGeneration();
  if (n == 0) return true;

  if (deviceGlobals.hardwareVertexProcessing) {
    frontBuffer = createDeviceBuffer(static_cast<UINT>(bytes), D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT);
    // Without a front buffer there is nothing to exchange with.
    if (frontBuffer) secondBuffer = createDeviceBuffer(static_cast<UINT>(bytes), D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT);
  } else {
    frontBuffer =
        createDeviceBuffer(static_cast<UINT>(bytes), D3DUSAGE_DYNAMIC | D3DUSAGE_SOFTWAREPROCESSING, D3DPOOL_SYSTEMMEM);
  }
  return true;
}

void kwCD3D8VertexBuffer::release() {
  if (locked) unlock();
  if (frontBuffer) {
    releaseInterface(frontBuffer);
    vertexAccess = nullptr;
    vertexCount = 0;
  }
  if (secondBuffer) {
    // A buffer is never released while locked.
    if (secondAccess) secondBuffer->Unlock();
    releaseInterface(secondBuffer);
  }
  secondAccess = nullptr;
  committedCount = 0;
  freeSystemVertices();
  writtenExtent = 0;
  renewGeneration();
}

void kwCD3D8VertexBuffer::releaseDeviceBuffers() {
  // The release below clears the count: a repeated release must not
  // remember that.
  if (!awaitingRestore) rememberedCount = vertexCount;
  awaitingRestore = true;
  release();
}

void kwCD3D8VertexBuffer::restoreDeviceBuffers() {
  if (awaitingRestore) create(rememberedCount);
}

void kwCD3D8VertexBuffer::freeSystemVertices() {
  if (vertexAccess == systemVertices) vertexAccess = nullptr;
  delete[] systemVertices;
  systemVertices = nullptr;
}

void kwCD3D8VertexBuffer::renewGeneration() { contentsGeneration = nextContentsGeneration++; }

// ---- lock and unlock ----------------------------------------------------------------------

bool kwCD3D8VertexBuffer::lock(uint32_t) {
  if (locked) return true;
  vertexAccess = frontBuffer ? lockWhole(frontBuffer, 0) : nullptr;
  int32_t carriedExtent = 0;
  if (vertexAccess && systemVertices) carriedExtent = carryArrayIntoFront();
  // A front buffer that is missing or will not lock leaves the vertices in
  // system memory, so that no write goes through a null pointer.
  if (!vertexAccess) {
    if (!systemVertices && vertexCount > 0) systemVertices = new (std::nothrow) Vertex3d[vertexCount];
    vertexAccess = systemVertices;
  }
  highWaterMark = carriedExtent;
  writtenExtent = 0;
  locked = 1;
  renewGeneration();
  return true;
}

// The array took the writes since a lock of the front buffer failed; they go
// into the front buffer, just locked, which is the store again. Answers the
// extent the array's writes reached, which the new lock starts from.
int32_t kwCD3D8VertexBuffer::carryArrayIntoFront() {
  std::memcpy(static_cast<void*>(vertexAccess), systemVertices, static_cast<size_t>(vertexCount) * sizeof(Vertex3d));
  freeSystemVertices();
  return writtenExtent;
}

bool kwCD3D8VertexBuffer::unlock() {
  if (!locked) return false;
  if (highWaterMark > writtenExtent) writtenExtent = highWaterMark;
  if (frontBuffer && vertexAccess && vertexAccess != systemVertices) frontBuffer->Unlock();
  vertexAccess = nullptr;
  highWaterMark = 0;
  locked = 0;
  return true;
}

IDirect3DVertexBuffer8* kwCD3D8VertexBuffer::getD3DBuffer() {
  if (locked) unlock();
  // While the array holds the engine's writes the front buffer holds older
  // vertices: nothing is drawn from it.
  return systemVertices ? nullptr : frontBuffer;
}

// ---- the two-buffer cycle -----------------------------------------------------------------

bool kwCD3D8VertexBuffer::flip() {
  if (!secondBuffer) return true;
  // System-memory vertices belong to no buffer and cannot change places.
  if (vertexAccess && vertexAccess == systemVertices) unlock();
  IDirect3DVertexBuffer8* buffer = frontBuffer;
  frontBuffer = secondBuffer;
  secondBuffer = buffer;
  Vertex3d* access = vertexAccess;
  vertexAccess = secondAccess;
  secondAccess = access;
  frontFlag = frontFlag ? 0 : 1;
  // The second buffer stays locked after a commit, so it arrives at the
  // front ready to be written; the engine writes it from now on, so writes
  // an array kept are older than it and go.
  locked = vertexAccess ? 1 : 0;
  if (vertexAccess) freeSystemVertices();
  renewGeneration();
  return true;
}

bool kwCD3D8VertexBuffer::commit(int32_t n) {
  if (n < 0) n = 0;
  int32_t m = static_cast<int32_t>((static_cast<int64_t>(n) + kCommitBlock) & ~static_cast<int64_t>(kCommitBlock - 1));
  if (m > vertexCount) m = vertexCount;

  if (secondAccess && committedCount < m) {
    secondBuffer->Unlock();
    secondAccess = nullptr;
  }
  if (secondBuffer && frontFlag) {
    // Locked whole: after flip the engine writes every vertex of it, not
    // only the committed ones.
    if (!secondAccess) secondAccess = lockWhole(secondBuffer, D3DLOCK_DISCARD);
    if (secondAccess && vertexAccess && m > 0) {
      std::memcpy(secondAccess, vertexAccess, static_cast<size_t>(m) * sizeof(Vertex3d));
      committedCount = m;
    }
  }
  return true;
}

int kwCD3D8VertexBuffer::getVertexCount() { return vertexCount; }

bool kwCD3D8VertexBuffer::reservedA() { return true; }

// ---- vertex access ------------------------------------------------------------------------

Vertex3d* kwCD3D8VertexBuffer::writable(int32_t i, bool counts) {
  if (!locked) lock();
  if (i < 0 || i >= vertexCount || !vertexAccess) return nullptr;
  if (counts && i > highWaterMark) highWaterMark = i;
  return vertexAccess + i;
}

Vertex3d* kwCD3D8VertexBuffer::scratch() {
  scratchVertex = Vertex3d();
  return &scratchVertex;
}

Vertex3d* kwCD3D8VertexBuffer::getVertices() {
  lock();
  return vertexAccess;
}

void kwCD3D8VertexBuffer::setPosition(int32_t i, const kwCVector3d& position) {
  if (Vertex3d* vertex = writable(i, true)) {
    vertex->x = position.x;
    vertex->y = position.y;
    vertex->z = position.z;
  }
}

void kwCD3D8VertexBuffer::setX(int32_t i, float x) {
  if (Vertex3d* vertex = writable(i, false)) vertex->x = x;
}

void kwCD3D8VertexBuffer::setY(int32_t i, float y) {
  if (Vertex3d* vertex = writable(i, true)) vertex->y = y;
}

void kwCD3D8VertexBuffer::setZ(int32_t i, float z) {
  if (Vertex3d* vertex = writable(i, false)) vertex->z = z;
}

void kwCD3D8VertexBuffer::setTexCoord(int32_t i, const kwCVector2d& uv) {
  if (Vertex3d* vertex = writable(i, true)) {
    vertex->u = uv.x;
    vertex->v = uv.y;
  }
}

void kwCD3D8VertexBuffer::setNormal(int32_t i, const kwCVector3d& normal) {
  if (Vertex3d* vertex = writable(i, false)) {
    vertex->nx = normal.x;
    vertex->ny = normal.y;
    vertex->nz = normal.z;
  }
}

void kwCD3D8VertexBuffer::setColour(int32_t i, const kwCColour& colour) {
  if (Vertex3d* vertex = writable(i, false)) vertex->colour = colour.getValue();
}

void kwCD3D8VertexBuffer::setChannel(int32_t i, int shift, float value) {
  if (Vertex3d* vertex = writable(i, false))
    vertex->colour = withChannel(vertex->colour, shift, truncatedChannel(value));
}

void kwCD3D8VertexBuffer::setRed(int32_t i, float red) { setChannel(i, kRedShift, red); }

void kwCD3D8VertexBuffer::setGreen(int32_t i, float green) { setChannel(i, kGreenShift, green); }

void kwCD3D8VertexBuffer::setBlue(int32_t i, float blue) { setChannel(i, kBlueShift, blue); }

void kwCD3D8VertexBuffer::setAlpha(int32_t i, float alpha) { setChannel(i, kAlphaShift, alpha); }

void kwCD3D8VertexBuffer::setVertex(int32_t i, float x, float y, float z, float red, float green, float blue,
                                    float alpha, float u, float v) {
  Vertex3d* vertex = writable(i, true);
  if (!vertex) return;
  vertex->x = x;
  vertex->y = y;
  vertex->z = z;
  vertex->nx = 0.0f;
  vertex->ny = 1.0f;
  vertex->nz = 0.0f;
  vertex->colour = (static_cast<uint32_t>(roundedChannel(alpha)) << kAlphaShift) |
                   (static_cast<uint32_t>(roundedChannel(red)) << kRedShift) |
                   (static_cast<uint32_t>(roundedChannel(green)) << kGreenShift) |
                   (static_cast<uint32_t>(roundedChannel(blue)) << kBlueShift);
  vertex->u = u;
  vertex->v = v;
}

void kwCD3D8VertexBuffer::setGridVertex(int32_t i, int column, float y, int row, const void* cell, float uvScale) {
  Vertex3d* vertex = writable(i, true);
  if (!vertex) return;
  // Converted directly rather than through integerFloatTable: the same
  // values for 0..1023, and no read outside the table for other columns.
  vertex->x = static_cast<float>(column);
  vertex->y = y;
  vertex->z = static_cast<float>(row);
  vertex->u = vertex->x * uvScale;
  vertex->v = vertex->z * uvScale;
  vertex->nx = 0.0f;
  vertex->ny = 1.0f;
  vertex->nz = 0.0f;
  if (!cell) return;
  const auto* bytes = static_cast<const uint8_t*>(cell);
  uint32_t colour = 0;
  std::memcpy(&colour, bytes + kCellColourOffset, sizeof colour);
  vertex->colour = withChannel(colour, kAlphaShift, bytes[kCellAlphaOffset]);
}

Vertex3d* kwCD3D8VertexBuffer::getVertex(int32_t i) {
  Vertex3d* vertex = writable(i, true);
  return vertex ? vertex : scratch();
}

float kwCD3D8VertexBuffer::getX(int32_t i) {
  const Vertex3d* vertex = writable(i, false);
  return vertex ? vertex->x : 0.0f;
}

float kwCD3D8VertexBuffer::getY(int32_t i) {
  const Vertex3d* vertex = writable(i, false);
  return vertex ? vertex->y : 0.0f;
}

float kwCD3D8VertexBuffer::getZ(int32_t i) {
  const Vertex3d* vertex = writable(i, false);
  return vertex ? vertex->z : 0.0f;
}

float* kwCD3D8VertexBuffer::getTexCoord(int32_t i) {
  Vertex3d* vertex = writable(i, false);
  return &(vertex ? vertex : scratch())->u;
}

float* kwCD3D8VertexBuffer::getNormal(int32_t i) {
  Vertex3d* vertex = writable(i, false);
  return &(vertex ? vertex : scratch())->nx;
}

uint32_t* kwCD3D8VertexBuffer::getColour(int32_t i) {
  Vertex3d* vertex = writable(i, false);
  return &(vertex ? vertex : scratch())->colour;
}

float kwCD3D8VertexBuffer::getChannel(int32_t i, int shift) {
  const Vertex3d* vertex = writable(i, false);
  if (!vertex) return 0.0f;
  return integerFloatTable[(vertex->colour >> shift) & 0xFFu];
}

float kwCD3D8VertexBuffer::getRed(int32_t i) { return getChannel(i, kRedShift); }

float kwCD3D8VertexBuffer::getGreen(int32_t i) { return getChannel(i, kGreenShift); }

float kwCD3D8VertexBuffer::getBlue(int32_t i) { return getChannel(i, kBlueShift); }

float kwCD3D8VertexBuffer::getAlpha(int32_t i) { return getChannel(i, kAlphaShift); }
