#ifndef KW_D3D8_VERTEXBUFFER_H
#define KW_D3D8_VERTEXBUFFER_H

#include <cstdint>

#include "kwDeviceObject.h"
#include "kwDeviceVertexBuffer.h"

class kwCD3D8Context;
struct IDirect3DVertexBuffer8;

// The driver's vertex buffer: a fixed number of Vertex3d records that the
// engine edits vertex by vertex and the fan batcher draws with index fans.
//
// With hardware vertex processing it keeps two dynamic default-pool
// buffers: the front buffer, which the engine writes and the batcher draws,
// and a second one into which commit copies the front vertices and which
// flip exchanges with the front. With software vertex processing there is
// one dynamic system-memory buffer, which the batcher transforms with
// ProcessVertices.
//
// Every vertex operation locks the front buffer on first use. The highest
// vertex index written during a lock becomes, at unlock, the written extent:
// the batcher draws that extent plus one vertices.
//
// Without a front buffer (before create, or when its creation or lock
// failed) the vertices live in a system-memory array owned by the buffer;
// the writes then survive unlocks, and nothing is drawn until a lock of the
// front buffer succeeds and carries them into it.
class kwCD3D8VertexBuffer final : public kwCDeviceVertexBuffer {
 public:
  static constexpr int kIntegerFloatEntries = 1024;
  static constexpr int32_t kCommitBlock = 64;  // commit copies whole blocks of this many vertices

  kwCD3D8VertexBuffer(kwCD3D8Context* context, const kwCName& name);
  // Releases the Direct3D buffers and the system-memory array.
  ~kwCD3D8VertexBuffer();
  kwCD3D8VertexBuffer(const kwCD3D8VertexBuffer&) = delete;
  kwCD3D8VertexBuffer& operator=(const kwCD3D8VertexBuffer&) = delete;

  const kwCName& getName() const { return deviceObject.getName(); }

  // --- creation and the two-buffer cycle
  // Makes the Direct3D buffers for n vertices; the same non-zero n again
  // keeps them and their vertices. n < 0 counts as 0; a size beyond 32 bits
  // is refused (false, nothing changes).
  bool create(int32_t vertexCount) override;
  // Exchanges the front and the second buffer (hardware vertex processing
  // only).
  bool flip() override;
  // Copies the first vertices, rounded up to whole 64-vertex blocks, into
  // the second buffer while the front flag is set.
  bool commit(int32_t count) override;
  int getVertexCount() override;
  bool reservedA() override;

  // --- vertex access: an index outside 0..count-1 makes setters do nothing
  // and getters answer a default vertex (or 0)
  Vertex3d* getVertices() override;
  void setPosition(int32_t i, const kwCVector3d& position) override;
  void setX(int32_t i, float x) override;
  void setY(int32_t i, float y) override;
  void setZ(int32_t i, float z) override;
  void setTexCoord(int32_t i, const kwCVector2d& uv) override;
  void setNormal(int32_t i, const kwCVector3d& normal) override;
  // The whole colour, alpha included.
  void setColour(int32_t i, const kwCColour& colour) override;
  // Channels 0 to 255, truncated toward zero; NaN counts as 0.
  void setRed(int32_t i, float red) override;
  void setGreen(int32_t i, float green) override;
  void setBlue(int32_t i, float blue) override;
  void setAlpha(int32_t i, float alpha) override;
  // Channels rounded to the nearest integer, halves to even; normal (0, 1, 0).
  void setVertex(int32_t i, float x, float y, float z, float red, float green, float blue, float alpha, float u,
                 float v) override;
  // A vertex on the grid: x = column, z = row, texture coordinates scaled
  // from them; the colour comes from the engine's grid cell (left alone when
  // there is none).
  void setGridVertex(int32_t i, int column, float y, int row, const void* cell, float uvScale) override;
  Vertex3d* getVertex(int32_t i) override;
  float getX(int32_t i) override;
  float getY(int32_t i) override;
  float getZ(int32_t i) override;
  float* getTexCoord(int32_t i) override;
  float* getNormal(int32_t i) override;
  uint32_t* getColour(int32_t i) override;
  float getRed(int32_t i) override;
  float getGreen(int32_t i) override;
  float getBlue(int32_t i) override;
  float getAlpha(int32_t i) override;

  // --- the driver's side
  // Locks the front buffer whole (or hands out the system-memory array);
  // the argument is ignored.
  bool lock(uint32_t unused = 0);
  // Fixes the written extent and unlocks; false when not locked.
  bool unlock();
  // The front buffer, unlocked, for binding as a stream; null without one
  // and while the system-memory array holds the vertices.
  IDirect3DVertexBuffer8* getD3DBuffer();
  void release();
  // Around a Reset of the device: releases the Direct3D buffers, keeping the
  // vertex count, and makes new (empty) ones afterwards. A recovery may
  // release several times before one Reset succeeds; the count of the first
  // release is the one restored.
  void releaseDeviceBuffers();
  void restoreDeviceBuffers();

  bool isLocked() const { return locked != 0; }
  int32_t getHighWaterMark() const { return highWaterMark; }
  int32_t getWrittenExtent() const { return writtenExtent; }
  // Changes whenever the vertices may have changed (every lock, creation and
  // release), and is unique across all vertex buffers: the fan batcher
  // compares it to know whether a transform it made still holds.
  uint64_t getContentsGeneration() const { return contentsGeneration; }

 private:
  kwCDeviceObject deviceObject;

  // The vertex i of the vertex access after locking; null when i is outside
  // the vertices or there is no memory. Operations that count raise the
  // high-water mark to i.
  Vertex3d* writable(int32_t i, bool counts);
  // A default vertex for getters that have no vertex to answer with.
  Vertex3d* scratch();
  void setChannel(int32_t i, int shift, float value);
  float getChannel(int32_t i, int shift);
  void freeSystemVertices();
  int32_t carryArrayIntoFront();
  void renewGeneration();

  int32_t vertexCount = 0;
  int32_t rememberedCount = 0;
  int32_t committedCount = 0;
  Vertex3d* vertexAccess = nullptr;
  Vertex3d* secondAccess = nullptr;
  IDirect3DVertexBuffer8* frontBuffer = nullptr;
  IDirect3DVertexBuffer8* secondBuffer = nullptr;
  uint8_t frontFlag = 1;
  uint8_t locked = 0;
  int32_t highWaterMark = -1;
  int32_t writtenExtent = 0;
  // The vertices while there is no usable front buffer; owned across
  // unlocks so that writes are not lost, freed by release and once the
  // front buffer holds them.
  Vertex3d* systemVertices = nullptr;
  Vertex3d scratchVertex;
  uint64_t contentsGeneration = 0;
  // Set by releaseDeviceBuffers until restoreDeviceBuffers or the engine's
  // next create: a second release in the same recovery keeps the count.
  bool awaitingRestore = false;
};

// Entry k holds k (0.0 to 1023.0); filled again by every vertex buffer made.
extern float integerFloatTable[kwCD3D8VertexBuffer::kIntegerFloatEntries];

#endif
