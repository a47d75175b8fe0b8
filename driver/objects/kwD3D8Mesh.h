#ifndef KW_D3D8_MESH_H
#define KW_D3D8_MESH_H

#include <cstdint>

#include "kwArray.h"
#include "kwDeviceMesh.h"
#include "kwDeviceObject.h"

class kwCD3D8Context;
struct IDirect3DDevice8;
struct IDirect3DIndexBuffer8;
struct IDirect3DVertexBuffer8;

// The driver's mesh: the device-side form of one engine mesh, vertices and
// an indexed triangle list of at most 65535 of each.
//
// While it is built, the vertices live in a system-memory array and the
// faces in an index list. The first commit or draw makes a managed index
// buffer and a vertex buffer, recomputes every normal from the faces and
// moves the vertices into the buffer; from then on every vertex operation
// locks the buffer and the drawing code unlocks it. A dynamic mesh (usage 1)
// keeps its vertex buffer in the default pool, locks it with discard and
// loses it around a Reset of the device.
class kwCD3D8Mesh final : public kwCDeviceMesh {
 public:
  static constexpr int32_t kMaxVertices = 65535;  // 16-bit indices
  static constexpr int32_t kMaxFaces = 65535;
  static constexpr uint32_t kArrayGrowth = 64;  // vertices per growth of the array
  static constexpr uint16_t kUnsetIndex = 0xFFFF;  // the corners of a face create made
  static constexpr int32_t kDynamicUsage = 1;

  kwCD3D8Mesh(kwCD3D8Context* context, const kwCName& name);
  // Releases both buffers and frees the array.
  ~kwCD3D8Mesh();
  kwCD3D8Mesh(const kwCD3D8Mesh&) = delete;
  kwCD3D8Mesh& operator=(const kwCD3D8Mesh&) = delete;

  const kwCName& getName() const { return deviceObject.getName(); }

  // --- building
  // Starts over with n default vertices and m unset faces (every index
  // 0xFFFF); the earlier buffers and array go.
  bool create(uint16_t vertexCount, uint16_t faceCount, int32_t usage) override;
  // Appends a vertex, or with weld answers an equal vertex already there.
  // Answers -1 and changes nothing at 65535 vertices and once the vertices
  // have gone into a vertex buffer (its size is fixed).
  int32_t addVertex(const Vertex3d& vertex, bool weld) override;
  // Answers -1 and changes nothing at 65535 faces.
  int32_t addFace(int32_t a, int32_t b, int32_t c) override;
  int32_t addFaceVertices(const Vertex3d& a, const Vertex3d& b, const Vertex3d& c, int& indexA, int& indexB,
                          int& indexC) override;
  bool setUsage(int32_t usage) override;  // takes effect when the vertex buffer is next made
  bool commit() override;  // createBuffers

  // --- vertices: an index outside the vertices, or vertices that cannot be
  // reached, make setters do nothing and getters answer defaults
  void setVertex(int32_t i, const Vertex3d& vertex) override;
  void getVertex(int32_t i, Vertex3d& out) override;
  void setPosition(int32_t i, const kwCVector3d& position) override;
  void setTexCoord(int32_t i, const kwCVector2d& uv) override;
  void setNormal(int32_t i, const kwCVector3d& normal) override;
  // Red, green and blue; the vertex keeps its alpha.
  void setColour(int32_t i, const kwCColour& colour) override;
  // 0 to 255, rounded halves to even; NaN counts as 0.
  void setAlpha(int32_t i, float alpha) override;
  void flipNormal(int32_t i) override;
  Vertex3d* getVertices() override;
  kwCVector3d getPosition(int32_t i) override;
  kwCVector2d getTexCoord(int32_t i) override;
  kwCVector3d getNormal(int32_t i) override;
  kwCColour getColour(int32_t i) override;
  float getAlpha(int32_t i) override;
  int getVertexCount() override;

  // --- faces: the index list alone; the next createBuffers brings a changed
  // list into the index buffer. A face index outside the faces changes
  // nothing (getFace answers 0, 0, 0).
  void setFace(int32_t f, int32_t a, int32_t b, int32_t c) override;
  void getFace(int32_t f, int& a, int& b, int& c) override;
  void removeFace(int32_t f) override;
  bool clearFaces() override;
  void flipFace(int32_t f) override;  // swaps the first two corners
  int getPrimitiveCount() override;

  // --- normals and bounds
  // Every vertex normal becomes the normalised average of the distinct
  // normals of the faces that use it; a face with a corner outside the
  // vertices is skipped.
  bool computeNormals() override;
  // The box of the positions, kept until a position changes.
  kwCBox3d* getBounds() override;
  // Unit normal of the triangle (i0, i1, i2): (p2 - p1) x (p1 - p0).
  kwCVector3d faceNormal(int32_t i0, int32_t i1, int32_t i2);

  // --- flags kept for the engine (the driver never reads them)
  void setFlags(uint32_t mask) override;
  void clearFlags(uint32_t mask) override;
  int testFlags(uint32_t mask) override;
  bool reservedA(uint32_t value) override;  // true
  bool reservedB() override;  // true

  // --- Direct3D buffers
  // Makes (or brings up to date) the index buffer, makes the vertex buffer
  // and moves the array into it, leaving it locked. Always true: a failure
  // leaves the vertices in the array and is tried again next time.
  bool createBuffers();
  // Whether addVertex could take n more vertices without welding.
  bool canAddVertices(int32_t n) const;
  // Makes the vertices reachable through vertexAccess: the array, or the
  // locked vertex buffer.
  bool lock();
  // Unlocks a locked vertex buffer; always true.
  bool unlock();
  // The vertex buffer, unlocked, ready to draw from (null when none, and
  // while the array is still the vertex store).
  IDirect3DVertexBuffer8* getD3DBuffer();
  IDirect3DIndexBuffer8* getIndexBuffer() const { return indexBuffer; }
  // Releases the vertex buffer (the index buffer stays); true when there
  // was none or no reference to it remains.
  bool releaseBuffers() override;
  // Around a Reset of the device: releases the vertex buffer when it was
  // made in the default pool. The pool recorded at creation decides, not
  // the usage now, so no default-pool buffer outlives the Reset.
  void releaseDynamicBuffer();
  // The weld search: the first vertex within 0.0001 of the position with
  // equal u, v and colour.
  bool findVertex(const Vertex3d& vertex, int& index);

  // --- the fields the draw code reads
  kwCArray<uint16_t> indexList;  // three per face
  uint16_t vertexCount = 0;
  uint16_t faceCount = 0;

  // The usage, the array and the Direct3D buffers, for tests and benchmarks
  // that read them; nothing in the driver goes through it.
  struct TestingView {
    const int32_t& usage;
    IDirect3DVertexBuffer8* const& vertexBuffer;
    IDirect3DIndexBuffer8* const& indexBuffer;
    Vertex3d* const& vertexAccess;
    Vertex3d* const& systemVertices;
    const uint32_t& capacity;
  };
  TestingView testing() const { return {usage, vertexBuffer, indexBuffer, vertexAccess, systemVertices, capacity}; }

 private:
  // --- the other fields, in the engine's order
  kwCDeviceObject deviceObject;
  uint32_t flags = 1;
  kwCBox3d bounds;
  uint8_t boundsValid = 0;
  int32_t usage = 0;
  IDirect3DVertexBuffer8* vertexBuffer = nullptr;
  IDirect3DIndexBuffer8* indexBuffer = nullptr;
  Vertex3d* vertexAccess = nullptr;  // the array, the locked buffer, or null
  Vertex3d* systemVertices = nullptr;  // the array (heap), until it goes into the buffer
  // Elements of the array; 32 bits, since growth past 65535 must not wrap.
  uint32_t capacity = 0;

  // --- kept beside the engine's fields
  bool vertexBufferInDefaultPool = false;  // recorded when the buffer was made
  bool indexListChanged = false;  // the index buffer no longer matches the list

  IDirect3DDevice8* device() const;
  // Vertex i through vertexAccess, or null when i is outside the vertices
  // or they cannot be reached.
  Vertex3d* vertexAt(int32_t i);
  bool vertexBufferLocked() const { return vertexAccess && vertexAccess != systemVertices; }
  // A new array of n default vertices (null when none can be had).
  static Vertex3d* newVertexArray(uint32_t n);
  bool growArray();
  void freeArray();
  void releaseVertexBuffer();
  void releaseIndexBuffer();
  bool createVertexBuffer();
  void rebuildIndexBuffer();
  // Copies the array into the new vertex buffer and frees it; a lock that
  // fails keeps the array as the vertex store.
  void moveArrayIntoBuffer();
  void computeNormalsOver(Vertex3d* vertices);
  bool faceInRange(int32_t f) const { return f >= 0 && f < faceCount; }
  bool cornersInRange(const uint16_t* corners) const;
};

#endif
