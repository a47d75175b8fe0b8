/*
 * Declares how engine code builds and edits an indexed triangle mesh without knowing the class
 * behind it. The path runs from create, through adding or setting vertices and the faces that
 * refer to them by index, to commit. The counts given to create are uint16_t, so a larger number
 * is cut down silently in the conversion: 70000 arrives as 70000 - 65536 = 4464. Callers must
 * check their counts before that call.
 */
#ifndef KW_DEVICE_MESH_H
#define KW_DEVICE_MESH_H

#include <cstdint>

#include "kwBox.h"
#include "kwColour.h"
#include "kwVector.h"
#include "kwVertex3d.h"

// The engine's mesh interface: vertices and an indexed triangle list of at
// most 65535 vertices and faces. i is a vertex index, f a face index.
// usage 1 marks a dynamic mesh. No virtual destructor.
class kwCDeviceMesh {
 public:
  // The slots, aligned by hand.
  // clang-format off
  virtual bool create(uint16_t vertexCount, uint16_t faceCount, int32_t usage) = 0;  // 0
  virtual int32_t addVertex(const Vertex3d& vertex, bool weld) = 0;                 // 1
  virtual void setVertex(int32_t i, const Vertex3d& vertex) = 0;                    // 2
  virtual void getVertex(int32_t i, Vertex3d& out) = 0;                             // 3
  virtual void setPosition(int32_t i, const kwCVector3d& position) = 0;             // 4
  virtual void setTexCoord(int32_t i, const kwCVector2d& uv) = 0;                   // 5
  virtual void setNormal(int32_t i, const kwCVector3d& normal) = 0;                 // 6
  virtual void setColour(int32_t i, const kwCColour& colour) = 0;                   // 7
  virtual void setAlpha(int32_t i, float alpha) = 0;                                // 8
  // Gives direct access to the vertex array, so writes through the pointer bypass setVertex and
  // the single-field setters. The pointer carries no length; getVertexCount has to be asked
  // separately.
  virtual Vertex3d* getVertices() = 0;                                              // 9
  // This and the next three getters return copies. Changing the result leaves the mesh as it was
  // until the value is written back with the matching setter.
  virtual kwCVector3d getPosition(int32_t i) = 0;                                   // 10
  virtual kwCVector2d getTexCoord(int32_t i) = 0;                                   // 11
  virtual kwCVector3d getNormal(int32_t i) = 0;                                     // 12
  virtual kwCColour getColour(int32_t i) = 0;                                       // 13
  virtual float getAlpha(int32_t i) = 0;                                            // 14
  virtual int32_t addFace(int32_t a, int32_t b, int32_t c) = 0;                     // 15
  // Takes three whole vertices instead of indices and reports the index of each through the last
  // three references; the return value is separate from them.
  virtual int32_t addFaceVertices(const Vertex3d& a, const Vertex3d& b, const Vertex3d& c, int& indexA,
                                  int& indexB, int& indexC) = 0;                    // 16
  virtual void setFace(int32_t f, int32_t a, int32_t b, int32_t c) = 0;             // 17
  // The outputs are int references, so a uint16_t index variable will not bind to them; read into
  // int first and narrow afterwards.
  virtual void getFace(int32_t f, int& a, int& b, int& c) = 0;                      // 18
  virtual bool reservedA(uint32_t value) = 0;                                       // 19
  virtual void removeFace(int32_t f) = 0;                                           // 20
  virtual bool releaseBuffers() = 0;                                                // 21
  virtual bool clearFaces() = 0;                                                    // 22
  virtual void setFlags(uint32_t mask) = 0;                                         // 23
  virtual void clearFlags(uint32_t mask) = 0;                                       // 24
  // The answer is int, not bool, so check it for non-zero instead of comparing it with true, which
  // would match 1 alone.
  virtual int testFlags(uint32_t mask) = 0;                                         // 25
  virtual bool reservedB() = 0;                                                     // 26
  virtual bool computeNormals() = 0;                                                // 27
  virtual void flipNormal(int32_t i) = 0;                                           // 28
  virtual void flipFace(int32_t f) = 0;                                             // 29
  virtual bool commit() = 0;                                                        // 30
  virtual int getVertexCount() = 0;                                                 // 31
  virtual int getPrimitiveCount() = 0;                                              // 32
  virtual bool setUsage(int32_t usage) = 0;                                         // 33
  virtual kwCBox3d* getBounds() = 0;                                                // 34
  // clang-format on

 protected:
  kwCDeviceMesh() = default;
  // Keeps outside code from deleting a mesh through this type, which would skip the derived
  // destructor since this one is not virtual.
  ~kwCDeviceMesh() = default;
};

#endif
