/*
 * Keeps one mesh's vertices and triangle indices, first in memory and later in Direct3D 8 buffers,
 * and computes its normals, bounds and weld matches. Vertex operations reach the data through
 * vertexAt and lock, which point vertexAccess at the array while it exists and otherwise at the
 * locked vertex buffer, making that buffer if necessary. Face operations touch only indexList and
 * set indexListChanged, which rebuildIndexBuffer acts on when createBuffers next runs.
 * createBuffers brings the indices up to date, computes normals and moves the array into the
 * buffer, after which addVertex refuses. A locked buffer stays locked between calls until unlock,
 * which getD3DBuffer calls before drawing.
 */
#include "kwD3D8Mesh.h"

#include <d3d8.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "kwD3D8Context.h"
#include "kwDriverTypes.h"
#include "kwEngineCodes.h"
#include "kwReleaseInterface.h"

namespace {

// The stride behind every vertex buffer size and copy here, so Vertex3d and kVertex3dFvf must
// describe the same layout.
constexpr UINT kVertexBytes = sizeof(Vertex3d);
constexpr float kWeldDistance = 0.0001f;

// The fast inverse square root estimate, refined by two Newton steps.
float inverseSqrt(float x) {
  // The bits are copied with memcpy because reading a float through an integer pointer would be
  // undefined behaviour. The argument must be positive.
  int32_t bits;
  std::memcpy(&bits, &x, sizeof(bits));
  bits = 0x5f3759df - (bits >> 1);
  float y;
  std::memcpy(&y, &bits, sizeof(y));
  y = 1.5f * y - 0.5f * x * y * y * y;
  y = 1.5f * y - 0.5f * x * y * y * y;
  return y;
}

kwCVector3d normalNotZero(const kwCVector3d& n) {
  const float squared = n.dot(n);
  // A vector so short that its squared length underflows to 0 also ends here and gives the default
  // vector.
  if (squared == 0.0f) return kwCVector3d();
  return n * inverseSqrt(squared);
}

kwCVector3d positionOf(const Vertex3d& v) { return {v.x, v.y, v.z}; }

// The rule every face normal follows: (p2 - p1) x (p1 - p0), normalised.
kwCVector3d triangleNormal(const Vertex3d& v0, const Vertex3d& v1, const Vertex3d& v2) {
  const kwCVector3d p0 = positionOf(v0), p1 = positionOf(v1), p2 = positionOf(v2);
  // With p0 (0,0,0), p1 (1,0,0) and p2 (0,1,0) this is (-1,1,0) x (1,0,0), so the normal is
  // (0,0,-1). Swapping two corners turns it round.
  return normalNotZero((p2 - p1).cross(p1 - p0));
}

uint8_t alphaByteOf(float alpha) {
  // The range is settled before the cast, since converting an out-of-range float to uint8_t is
  // undefined. In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  if (!(alpha > 0.0f)) return 0;  // NaN as well
  if (alpha > 255.0f) return 255;
  return static_cast<uint8_t>(std::nearbyint(alpha));  // halves to even
}

}  // namespace

kwCD3D8Mesh::kwCD3D8Mesh(kwCD3D8Context* context, const kwCName& name) : deviceObject(context, name) {}

kwCD3D8Mesh::~kwCD3D8Mesh() {
  releaseVertexBuffer();
  releaseIndexBuffer();
  freeArray();
}

// Null without a context or an active device. The buffer-making methods then make nothing and
// leave the vertices where they are.
IDirect3DDevice8* kwCD3D8Mesh::device() const {
  auto* context = static_cast<kwCD3D8Context*>(deviceObject.getContext());
  return context ? context->activeDevice() : nullptr;
}

// ---- building -------------------------------------------------------------------------------

bool kwCD3D8Mesh::create(uint16_t newVertexCount, uint16_t newFaceCount, int32_t newUsage) {
  // clearFaces comes first and also marks the index list as changed. releaseBuffers unlocks the
  // old vertex buffer before letting it go and makes the cached bounds stale.
  clearFaces();
  releaseBuffers();
  // Nothing of the earlier mesh survives: no array, no stale index buffer.
  freeArray();
  releaseIndexBuffer();

  usage = newUsage;
  if (newVertexCount > 0) systemVertices = newVertexArray(newVertexCount);
  // The earlier vertices are gone with their array and buffer.
  capacity = systemVertices ? newVertexCount : 0;
  vertexCount = systemVertices ? newVertexCount : 0;

  indexList.reserve(3 * newFaceCount);
  for (int32_t corner = 0; corner < 3 * newFaceCount; ++corner) {
    if (!indexList.append(kUnsetIndex)) break;
  }
  // If an append failed part way, only whole faces are kept: 7 indices stored give 2 faces and a
  // list cut back to 6, so the list stays at three entries per face.
  faceCount = static_cast<uint16_t>(indexList.getCount() / 3);
  indexList.count = 3 * faceCount;
  indexListChanged = true;
  return true;
}

// Welding looks for a match before the size limit is tested, so a full mesh can still answer an
// existing vertex. A new vertex is counted first and then written through setVertex, because
// vertexAt rejects an index that is not yet below vertexCount.
int32_t kwCD3D8Mesh::addVertex(const Vertex3d& vertex, bool weld) {
  // Once the vertices went into a vertex buffer the mesh keeps that size.
  if (vertexBuffer || (!systemVertices && vertexCount > 0)) return -1;

  if (weld) {
    int found = -1;
    if (findVertex(vertex, found)) {
      usage = 2;
      return found;
    }
  }
  if (vertexCount >= kMaxVertices) return -1;
  // A mesh created with 100 vertices has capacity 100, so its next vertex grows the array to 164.
  if (!systemVertices || static_cast<uint32_t>(vertexCount) + 1 >= capacity) {
    if (!growArray()) return -1;
  }

  usage = 2;  // a mesh built vertex by vertex is static
  ++vertexCount;
  indexListChanged = true;  // faces that pointed past the vertices may now reach one
  setVertex(vertexCount - 1, vertex);
  return vertexCount - 1;
}

// The array always keeps one spare element: the 64th vertex grows it to 128.
bool kwCD3D8Mesh::growArray() {
  const uint32_t grown = systemVertices ? capacity + kArrayGrowth : kArrayGrowth;
  Vertex3d* array = newVertexArray(grown);
  if (!array) return false;
  // The whole old capacity is copied, not just the vertices in use. The old array is freed only
  // after the new one exists, so a failed growth loses nothing.
  if (systemVertices) std::memcpy(static_cast<void*>(array), systemVertices, capacity * kVertexBytes);
  delete[] systemVertices;
  systemVertices = array;
  capacity = grown;
  // The old pointer led into the freed array; the next vertexAt fetches the new one through lock.
  vertexAccess = nullptr;
  return true;
}

// Answers null instead of throwing when memory runs out, which create and growArray test for.
Vertex3d* kwCD3D8Mesh::newVertexArray(uint32_t n) { return new (std::nothrow) Vertex3d[n]; }

void kwCD3D8Mesh::freeArray() {
  // Only a pointer into the array is dropped. One into a locked vertex buffer must stay, since it
  // is the record that the buffer is locked.
  if (vertexAccess == systemVertices) vertexAccess = nullptr;
  delete[] systemVertices;
  systemVertices = nullptr;
  capacity = 0;
}

// Corners are not checked against the vertices, so faces may be added before the vertices they
// name. Each index is cut to 16 bits, so -1 is stored as 0xFFFF, the unset index.
int32_t kwCD3D8Mesh::addFace(int32_t a, int32_t b, int32_t c) {
  if (faceCount >= kMaxFaces) return -1;
  const int32_t before = indexList.getCount();
  if (!indexList.append(static_cast<uint16_t>(a)) || !indexList.append(static_cast<uint16_t>(b)) ||
      !indexList.append(static_cast<uint16_t>(c))) {
    // Drops the one or two corners already appended, so that face f still starts at entry 3 * f.
    indexList.count = before;
    return -1;
  }
  indexListChanged = true;
  return faceCount++;
}

int32_t kwCD3D8Mesh::addFaceVertices(const Vertex3d& a, const Vertex3d& b, const Vertex3d& c, int& indexA, int& indexB,
                                     int& indexC) {
  indexA = indexB = indexC = -1;
  // Both limits are tested before anything is added, which leaves a failed allocation as the
  // reason for undoing work below.
  if (!canAddVertices(3) || faceCount >= kMaxFaces) return -1;
  const uint16_t countBefore = vertexCount;
  const int32_t usageBefore = usage;
  indexA = addVertex(a, false);
  indexB = addVertex(b, false);
  indexC = addVertex(c, false);
  const int32_t face = (indexA < 0 || indexB < 0 || indexC < 0) ? -1 : addFace(indexA, indexB, indexC);
  if (face < 0) {
    // A growth of the array failed part way: the vertices added go again.
    vertexCount = countBefore;
    usage = usageBefore;
    indexA = indexB = indexC = -1;
  }
  return face;
}

// Applies the same refusals as addVertex. With 65532 vertices three more fit exactly; with 65533
// they do not.
bool kwCD3D8Mesh::canAddVertices(int32_t n) const {
  if (vertexBuffer || (!systemVertices && vertexCount > 0)) return false;
  return vertexCount + n <= kMaxVertices;
}

bool kwCD3D8Mesh::setUsage(int32_t newUsage) {
  usage = newUsage;
  return true;
}

bool kwCD3D8Mesh::commit() { return createBuffers(); }

// ---- vertices -------------------------------------------------------------------------------

Vertex3d* kwCD3D8Mesh::vertexAt(int32_t i) {
  if (i < 0 || i >= vertexCount) return nullptr;
  // The lock is taken on first use and kept, so a run of setters locks the buffer once.
  if (!vertexAccess && !lock()) return nullptr;
  return vertexAccess + i;
}

void kwCD3D8Mesh::setVertex(int32_t i, const Vertex3d& vertex) {
  if (Vertex3d* v = vertexAt(i)) {
    *v = vertex;
    // The position may have changed, so the box is computed again on the next getBounds. Setters
    // that leave the position alone keep the box.
    boundsValid = 0;
  }
}

void kwCD3D8Mesh::getVertex(int32_t i, Vertex3d& out) {
  const Vertex3d* v = vertexAt(i);
  out = v ? *v : Vertex3d();
}

void kwCD3D8Mesh::setPosition(int32_t i, const kwCVector3d& position) {
  if (Vertex3d* v = vertexAt(i)) {
    v->x = position.x;
    v->y = position.y;
    v->z = position.z;
    boundsValid = 0;
  }
}

void kwCD3D8Mesh::setTexCoord(int32_t i, const kwCVector2d& uv) {
  if (Vertex3d* v = vertexAt(i)) {
    v->u = uv.x;
    v->v = uv.y;
  }
}

// A normal set before the vertex buffer is made does not last: createBuffers recomputes all
// normals when it makes the buffer.
void kwCD3D8Mesh::setNormal(int32_t i, const kwCVector3d& normal) {
  if (Vertex3d* v = vertexAt(i)) {
    v->nx = normal.x;
    v->ny = normal.y;
    v->nz = normal.z;
    flags |= 2;
  }
}

void kwCD3D8Mesh::setColour(int32_t i, const kwCColour& colour) {
  if (Vertex3d* v = vertexAt(i)) {
    // The top byte is the alpha: a vertex colour of 0x80112233 given 0xFF445566 becomes
    // 0x80445566.
    v->colour = (v->colour & 0xFF000000u) | (colour.getValue() & 0x00FFFFFFu);
    flags |= 4;
  }
}

void kwCD3D8Mesh::setAlpha(int32_t i, float alpha) {
  if (Vertex3d* v = vertexAt(i)) {
    // An alpha of 127.5 rounds to 128 and is stored as 0x80 in the top byte, with the colour bits
    // untouched.
    v->colour = (v->colour & 0x00FFFFFFu) | (static_cast<uint32_t>(alphaByteOf(alpha)) << 24);
    flags |= 8;
  }
}

void kwCD3D8Mesh::flipNormal(int32_t i) {
  if (Vertex3d* v = vertexAt(i)) {
    v->nx = -v->nx;
    v->ny = -v->ny;
    v->nz = -v->nz;
    flags |= 2;
  }
}

Vertex3d* kwCD3D8Mesh::getVertices() {
  // The pointer holds only until the buffer is unlocked or the array grows or is freed, so callers
  // must not keep it across such calls.
  if (!vertexAccess && !lock()) return nullptr;
  return vertexAccess;
}

kwCVector3d kwCD3D8Mesh::getPosition(int32_t i) {
  const Vertex3d* v = vertexAt(i);
  return v ? positionOf(*v) : kwCVector3d();
}

kwCVector2d kwCD3D8Mesh::getTexCoord(int32_t i) {
  const Vertex3d* v = vertexAt(i);
  return v ? kwCVector2d(v->u, v->v) : kwCVector2d();
}

kwCVector3d kwCD3D8Mesh::getNormal(int32_t i) {
  const Vertex3d* v = vertexAt(i);
  return v ? kwCVector3d(v->nx, v->ny, v->nz) : kwCVector3d();
}

kwCColour kwCD3D8Mesh::getColour(int32_t i) {
  const Vertex3d* v = vertexAt(i);
  return v ? kwCColour::fromValue(v->colour) : opaqueWhite();
}

float kwCD3D8Mesh::getAlpha(int32_t i) {
  const Vertex3d* v = vertexAt(i);
  // On the same 0 to 255 scale that setAlpha takes, so a top byte of 0x80 answers 128.
  return v ? static_cast<float>(v->colour >> 24) : 0.0f;
}

int kwCD3D8Mesh::getVertexCount() { return vertexCount; }

// ---- faces ----------------------------------------------------------------------------------

void kwCD3D8Mesh::setFace(int32_t f, int32_t a, int32_t b, int32_t c) {
  if (!faceInRange(f)) return;
  uint16_t* corners = &indexList[3 * f];
  corners[0] = static_cast<uint16_t>(a);
  corners[1] = static_cast<uint16_t>(b);
  corners[2] = static_cast<uint16_t>(c);
  indexListChanged = true;
}

void kwCD3D8Mesh::getFace(int32_t f, int& a, int& b, int& c) {
  if (!faceInRange(f)) {
    a = b = c = 0;
    return;
  }
  const uint16_t* corners = &indexList[3 * f];
  a = corners[0];
  b = corners[1];
  c = corners[2];
}

void kwCD3D8Mesh::removeFace(int32_t f) {
  if (!faceInRange(f)) return;
  // All three removals use the same position, which relies on removeAt closing the gap. Later
  // faces move down by one, so face numbers held elsewhere go stale.
  for (int corner = 0; corner < 3; ++corner) indexList.removeAt(3 * f);
  --faceCount;
  indexListChanged = true;
}

bool kwCD3D8Mesh::clearFaces() {
  // The same as removing face 0 until none is left, in one step.
  indexList.clear();
  faceCount = 0;
  indexListChanged = true;
  return true;
}

// Turns the winding round, (5, 6, 7) becoming (6, 5, 7), and with it the face normal. The stored
// vertex normals stay as they were until they are computed again.
void kwCD3D8Mesh::flipFace(int32_t f) {
  if (!faceInRange(f)) return;
  uint16_t* corners = &indexList[3 * f];
  const uint16_t first = corners[0];
  corners[0] = corners[1];
  corners[1] = first;
  indexListChanged = true;
}

int kwCD3D8Mesh::getPrimitiveCount() { return faceCount; }

bool kwCD3D8Mesh::cornersInRange(const uint16_t* corners) const {
  return corners[0] < vertexCount && corners[1] < vertexCount && corners[2] < vertexCount;
}

// ---- normals and bounds ---------------------------------------------------------------------

bool kwCD3D8Mesh::computeNormals() {
  // Vertices that cannot be reached keep their normals, and the answer is still true.
  if (!vertexAccess && !lock()) return true;
  computeNormalsOver(vertexAccess);
  // Ends any lock, so a pointer taken earlier from getVertices is no longer valid.
  unlock();
  return true;
}

void kwCD3D8Mesh::computeNormalsOver(Vertex3d* vertices) {
  const int32_t faces = faceCount;
  std::vector<kwCVector3d> faceNormals(static_cast<size_t>(faces));
  // Each vertex's faces, in face order and corner order; a face whose
  // normal equals one already listed for that vertex counts once, so
  // coplanar neighbours do not outweigh the others.
  std::vector<std::vector<int32_t>> facesOfVertex(vertexCount);
  for (int32_t f = 0; f < faces; ++f) {
    const uint16_t* corners = &indexList[3 * f];
    // Unset faces (0xFFFF) and any other corner past the vertices are
    // left out rather than read outside the vertices.
    if (!cornersInRange(corners)) continue;
    faceNormals[f] = triangleNormal(vertices[corners[0]], vertices[corners[1]], vertices[corners[2]]);
    for (int corner = 0; corner < 3; ++corner) {
      std::vector<int32_t>& list = facesOfVertex[corners[corner]];
      bool repeated = false;
      for (int32_t listed : list) repeated = repeated || faceNormals[listed] == faceNormals[f];
      // A face that names the same vertex twice finds its own normal already listed and is not
      // counted again.
      if (!repeated) list.push_back(f);
    }
  }

  for (int32_t i = 0; i < vertexCount; ++i) {
    const std::vector<int32_t>& list = facesOfVertex[i];
    kwCVector3d normal;
    if (!list.empty()) {
      kwCVector3d sum;
      for (int32_t f : list) sum = sum + faceNormals[f];
      // Normals (1,0,0) and (0,1,0) average to (0.5,0.5,0), which becomes about (0.707,0.707,0). A
      // vertex that no face uses gets the default vector.
      normal = normalNotZero(sum * (1.0f / static_cast<float>(list.size())));
    }
    vertices[i].nx = normal.x;
    vertices[i].ny = normal.y;
    vertices[i].nz = normal.z;
  }
}

// The three pointers can be used together because the first vertexAt takes the lock and the later
// ones reuse it.
kwCVector3d kwCD3D8Mesh::faceNormal(int32_t i0, int32_t i1, int32_t i2) {
  const Vertex3d* v0 = vertexAt(i0);
  const Vertex3d* v1 = vertexAt(i1);
  const Vertex3d* v2 = vertexAt(i2);
  if (!v0 || !v1 || !v2) return kwCVector3d();
  return triangleNormal(*v0, *v1, *v2);
}

// The answer points at the mesh's own box, which a later recomputation overwrites.
kwCBox3d* kwCD3D8Mesh::getBounds() {
  if (boundsValid) return &bounds;
  if (vertexCount == 0) {
    bounds = kwCBox3d();  // empty, at the origin
    boundsValid = 1;
    return &bounds;
  }
  if (!vertexAccess && !lock()) return &bounds;  // stays stale: tried again next time

  // Starting from the first vertex rather than from zero keeps the origin out of a box that does
  // not contain it.
  kwCVector3d min = positionOf(vertexAccess[0]);
  kwCVector3d max = min;
  for (int32_t i = 1; i < vertexCount; ++i) {
    const Vertex3d& v = vertexAccess[i];
    if (v.x < min.x) min.x = v.x;
    if (v.y < min.y) min.y = v.y;
    if (v.z < min.z) min.z = v.z;
    if (v.x > max.x) max.x = v.x;
    if (v.y > max.y) max.y = v.y;
    if (v.z > max.z) max.z = v.z;
  }
  bounds = kwCBox3d(min, max);
  bounds.sort_limits();
  boundsValid = 1;
  return &bounds;
}

// Searches linearly, so building a mesh with welding costs time in the square of its vertices.
// Normals are not compared: vertices that differ only there are merged.
bool kwCD3D8Mesh::findVertex(const Vertex3d& vertex, int& index) {
  if (vertexCount == 0) return false;
  if (!vertexAccess && !lock()) return false;
  for (int32_t i = 0; i < vertexCount; ++i) {
    const Vertex3d& candidate = vertexAccess[i];
    const float dx = candidate.x - vertex.x;
    const float dy = candidate.y - vertex.y;
    const float dz = candidate.z - vertex.z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) < kWeldDistance && candidate.u == vertex.u && candidate.v == vertex.v &&
        candidate.colour == vertex.colour) {
      index = i;
      return true;
    }
  }
  return false;
}

// ---- flags ----------------------------------------------------------------------------------

void kwCD3D8Mesh::setFlags(uint32_t mask) { flags |= mask; }

void kwCD3D8Mesh::clearFlags(uint32_t mask) { flags &= ~mask; }

// One shared bit is enough: with flags 3, a mask of 6 answers 1 because both contain bit 2.
int kwCD3D8Mesh::testFlags(uint32_t mask) { return (flags & mask) != 0 ? 1 : 0; }

bool kwCD3D8Mesh::reservedA(uint32_t) { return true; }

bool kwCD3D8Mesh::reservedB() { return true; }

// ---- Direct3D buffers -----------------------------------------------------------------------

bool kwCD3D8Mesh::createBuffers() {
  rebuildIndexBuffer();
  // The vertices are already in the buffer, so their normals are left alone and only a pending
  // lock is ended.
  if (vertexBuffer && !systemVertices) {
    unlock();
    return true;
  }
  if (!vertexBuffer) {
    createVertexBuffer();
    if (systemVertices)
      computeNormalsOver(systemVertices);
    else if (vertexBuffer)
      computeNormals();
    if (!vertexBuffer) return true;  // the array stays the vertex store
  }
  // Also reached when an earlier call made the buffer but could not lock it. The copy is then
  // tried again without recomputing the normals.
  if (systemVertices) moveArrayIntoBuffer();
  return true;
}

void kwCD3D8Mesh::rebuildIndexBuffer() {
  if (indexBuffer && !indexListChanged) return;
  releaseIndexBuffer();
  IDirect3DDevice8* d3dDevice = device();
  const int32_t indices = indexList.getCount();
  // Without faces or a device the mesh is left with no index buffer, the old one having been
  // released above.
  if (!d3dDevice || indices == 0) return;

  const UINT bytes = static_cast<UINT>(indices) * sizeof(uint16_t);
  if (FAILED(d3dDevice->CreateIndexBuffer(bytes, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indexBuffer))) {
    indexBuffer = nullptr;
    return;
  }
  BYTE* data = nullptr;
  if (FAILED(indexBuffer->Lock(0, bytes, &data, 0)) || !data) {
    releaseIndexBuffer();  // no faces of undefined contents: tried again next time
    return;
  }
  auto* out = reinterpret_cast<uint16_t*>(data);
  for (int32_t f = 0; f < faceCount; ++f) {
    const uint16_t* corners = &indexList[3 * f];
    // A face with a corner past the vertices (an unset one among them) is
    // drawn as nothing instead of reading outside the vertex buffer.
    const bool inRange = cornersInRange(corners);
    // The skipped face keeps its place as (0, 0, 0), a triangle without area, so the buffer still
    // holds faceCount triangles.
    for (int corner = 0; corner < 3; ++corner) out[3 * f + corner] = inRange ? corners[corner] : 0;
  }
  indexBuffer->Unlock();
  // Cleared only after the copy is complete, so a failure on the way leads to another attempt.
  indexListChanged = false;
}

bool kwCD3D8Mesh::createVertexBuffer() {
  IDirect3DDevice8* d3dDevice = device();
  // Direct3D refuses a buffer of no bytes.
  if (!d3dDevice || vertexCount == 0) return false;
  const bool dynamic = (usage == kDynamicUsage);
  const DWORD bufferUsage = dynamic ? (D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY) : D3DUSAGE_WRITEONLY;
  // Direct3D 8 does not allow dynamic usage in the managed pool, so a dynamic buffer has to go
  // into the default pool.
  const D3DPOOL pool = dynamic ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
  if (FAILED(
          d3dDevice->CreateVertexBuffer(vertexCount * kVertexBytes, bufferUsage, kVertex3dFvf, pool, &vertexBuffer))) {
    vertexBuffer = nullptr;
    return false;
  }
  vertexBufferInDefaultPool = dynamic;
  return true;
}

void kwCD3D8Mesh::moveArrayIntoBuffer() {
  vertexAccess = nullptr;
  BYTE* data = nullptr;
  const DWORD lockFlags = vertexBufferInDefaultPool ? D3DLOCK_DISCARD : 0;
  if (FAILED(vertexBuffer->Lock(0, vertexCount * kVertexBytes, &data, lockFlags)) || !data) return;
  std::memcpy(data, systemVertices, vertexCount * kVertexBytes);
  // The array goes only after the copy, since until then it holds the only vertices.
  freeArray();
  vertexAccess = reinterpret_cast<Vertex3d*>(data);
  // Stores the box while the vertices are still at hand; vertexAccess is already set, so this
  // takes no second lock.
  getBounds();
  // Left locked: the drawing code unlocks it (getD3DBuffer) before drawing.
}

bool kwCD3D8Mesh::lock() {
  if (systemVertices) {
    vertexAccess = systemVertices;
    return true;
  }
  if (!vertexBuffer) {
    // The computeNormals call inside createBuffers comes back to lock, but by then a vertex buffer
    // exists, so the recursion ends there.
    createBuffers();
    if (systemVertices) {
      vertexAccess = systemVertices;
      return true;
    }
    if (!vertexBuffer) return false;
  }
  if (vertexAccess) return true;  // already locked

  BYTE* data = nullptr;
  // A dynamic mesh's contents go with every lock: the engine writes every
  // vertex it draws after each one.
  const DWORD lockFlags = vertexBufferInDefaultPool ? D3DLOCK_DISCARD : 0;
  if (FAILED(vertexBuffer->Lock(0, vertexCount * kVertexBytes, &data, lockFlags)) || !data) return false;
  vertexAccess = reinterpret_cast<Vertex3d*>(data);
  return true;
}

bool kwCD3D8Mesh::unlock() {
  // A non-null vertexAccess outside the array is the only sign of a held lock. Clearing it
  // elsewhere without Unlock would leave the buffer locked.
  if (vertexBufferLocked()) vertexBuffer->Unlock();
  vertexAccess = nullptr;
  return true;
}

IDirect3DVertexBuffer8* kwCD3D8Mesh::getD3DBuffer() {
  unlock();
  // While the array holds the vertices (their move into the buffer failed),
  // the buffer holds none of them: nothing is drawn from it.
  return systemVertices ? nullptr : vertexBuffer;
}

void kwCD3D8Mesh::releaseVertexBuffer() {
  // Never free a buffer that is still locked, nor keep a pointer into it.
  unlock();
  releaseInterface(vertexBuffer);
  vertexBufferInDefaultPool = false;
}

void kwCD3D8Mesh::releaseIndexBuffer() { releaseInterface(indexBuffer); }

// vertexCount stays, so if no array is left addVertex refuses and the next lock makes a new buffer
// of the same size.
bool kwCD3D8Mesh::releaseBuffers() {
  bool lastReference = true;
  unlock();
  // Release answers the references that remain, so 0 means nobody else still holds the buffer.
  if (vertexBuffer) lastReference = (vertexBuffer->Release() == 0);
  vertexBuffer = nullptr;
  vertexBufferInDefaultPool = false;
  boundsValid = 0;
  return lastReference;
}

void kwCD3D8Mesh::releaseDynamicBuffer() {
  // Managed buffers survive a Reset, so they stay, and the index buffer is always one of them.
  if (!vertexBuffer || !vertexBufferInDefaultPool) return;
  releaseVertexBuffer();
}
