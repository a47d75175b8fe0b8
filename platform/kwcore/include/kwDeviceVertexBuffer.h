/*
 * Declares an array of vertices that engine code fills one vertex, or one channel, at a time and
 * then commits with a count. Each element can be reached in two ways: through setters and getters
 * that take the index i, or through raw pointers into the vertex data. The index is signed and the
 * signatures set no bound on it, so callers must keep it within the size they created.
 */
#ifndef KW_DEVICE_VERTEX_BUFFER_H
#define KW_DEVICE_VERTEX_BUFFER_H

#include <cstdint>

#include "kwColour.h"
#include "kwVector.h"
#include "kwVertex3d.h"

// The engine's vertex-buffer interface: an array of Vertex3d the engine
// writes vertex by vertex. Channels are given as floats 0-255. Pointers it
// hands out stay valid until the buffer is next unlocked. No virtual
// destructor.
class kwCDeviceVertexBuffer {
 public:
  // The slots, aligned by hand.
  // clang-format off
  virtual Vertex3d* getVertices() = 0;                                               // 0
  virtual bool create(int32_t vertexCount) = 0;                                      // 1
  virtual void setPosition(int32_t i, const kwCVector3d& position) = 0;              // 2
  virtual void setX(int32_t i, float x) = 0;                                         // 3
  virtual void setY(int32_t i, float y) = 0;                                         // 4
  virtual void setZ(int32_t i, float z) = 0;                                         // 5
  virtual void setTexCoord(int32_t i, const kwCVector2d& uv) = 0;                    // 6
  virtual void setNormal(int32_t i, const kwCVector3d& normal) = 0;                  // 7
  virtual void setColour(int32_t i, const kwCColour& colour) = 0;                    // 8
  // The scale is 0-255 and not 0-1: passing 1.0f for full red asks for 1/255 of it, which is
  // nearly black.
  virtual void setRed(int32_t i, float red) = 0;                                     // 9
  virtual void setGreen(int32_t i, float green) = 0;                                 // 10
  virtual void setBlue(int32_t i, float blue) = 0;                                   // 11
  virtual void setAlpha(int32_t i, float alpha) = 0;                                 // 12
  // Nine floats follow the index, so swapped arguments still compile; the order is position, red,
  // green, blue, alpha, then u and v. The normal is not among them and needs setNormal.
  virtual void setVertex(int32_t i, float x, float y, float z, float red, float green, float blue,
                         float alpha, float u, float v) = 0;                         // 13
  // cell: an engine grid record of at least 40 bytes whose 32-bit colour
  // lies at byte 36.
  virtual void setGridVertex(int32_t i, int column, float y, int row, const void* cell,
                             float uvScale) = 0;                                     // 14
  virtual Vertex3d* getVertex(int32_t i) = 0;                                        // 15
  virtual float getX(int32_t i) = 0;                                                 // 16
  virtual float getY(int32_t i) = 0;                                                 // 17
  virtual float getZ(int32_t i) = 0;                                                 // 18
  // A bare float pointer has no length: the matching setter takes a two-component vector, so two
  // floats belong to it, and three to the normal below.
  virtual float* getTexCoord(int32_t i) = 0;                                         // 19
  virtual float* getNormal(int32_t i) = 0;                                           // 20
  // Points at the whole 32-bit colour, so a write replaces all four channels together, unlike
  // setRed and its siblings.
  virtual uint32_t* getColour(int32_t i) = 0;                                        // 21
  virtual float getRed(int32_t i) = 0;                                               // 22
  virtual float getGreen(int32_t i) = 0;                                             // 23
  virtual float getBlue(int32_t i) = 0;                                              // 24
  virtual float getAlpha(int32_t i) = 0;                                             // 25
  virtual bool reservedA() = 0;                                                      // 26
  virtual bool flip() = 0;                                                           // 27
  // The count is given with each commit, apart from the size passed to create.
  virtual bool commit(int32_t count) = 0;                                            // 28
  virtual int getVertexCount() = 0;                                                  // 29
  // clang-format on

 protected:
  kwCDeviceVertexBuffer() = default;
  ~kwCDeviceVertexBuffer() = default;
};

#endif
