#ifndef KW_D3D8_MESH_H
#define KW_D3D8_MESH_H

#include "kwDeviceObject.h"
#include "kwDeviceMesh.h"

class kwCD3D8Context;

// The driver's mesh: vertices and indexed triangles in Direct3D buffers.
// NOT BUILT YET: the operations answer neutral values until the class is
// filled in; only construction, naming and destruction work.
class kwCD3D8Mesh final : public kwCDeviceMesh {
 public:
  kwCD3D8Mesh(kwCD3D8Context* context, const kwCName& name);
  ~kwCD3D8Mesh() = default;
  kwCD3D8Mesh(const kwCD3D8Mesh&) = delete;
  kwCD3D8Mesh& operator=(const kwCD3D8Mesh&) = delete;

  const kwCName& getName() const { return deviceObject.getName(); }

  bool create(uint16_t vertexCount, uint16_t faceCount, int32_t usage) override;
  int32_t addVertex(const Vertex3d& vertex, bool weld) override;
  void setVertex(int32_t i, const Vertex3d& vertex) override;
  void getVertex(int32_t i, Vertex3d& out) override;
  void setPosition(int32_t i, const kwCVector3d& position) override;
  void setTexCoord(int32_t i, const kwCVector2d& uv) override;
  void setNormal(int32_t i, const kwCVector3d& normal) override;
  void setColour(int32_t i, const kwCColour& colour) override;
  void setAlpha(int32_t i, float alpha) override;
  Vertex3d* getVertices() override;
  kwCVector3d getPosition(int32_t i) override;
  kwCVector2d getTexCoord(int32_t i) override;
  kwCVector3d getNormal(int32_t i) override;
  kwCColour getColour(int32_t i) override;
  float getAlpha(int32_t i) override;
  int32_t addFace(int32_t a, int32_t b, int32_t c) override;
  int32_t addFaceVertices(const Vertex3d& a, const Vertex3d& b, const Vertex3d& c, int& indexA, int& indexB, int& indexC) override;
  void setFace(int32_t f, int32_t a, int32_t b, int32_t c) override;
  void getFace(int32_t f, int& a, int& b, int& c) override;
  bool reservedA(uint32_t value) override;
  void removeFace(int32_t f) override;
  bool releaseBuffers() override;
  bool clearFaces() override;
  void setFlags(uint32_t mask) override;
  void clearFlags(uint32_t mask) override;
  int testFlags(uint32_t mask) override;
  bool reservedB() override;
  bool computeNormals() override;
  void flipNormal(int32_t i) override;
  void flipFace(int32_t f) override;
  bool commit() override;
  int getVertexCount() override;
  int getPrimitiveCount() override;
  bool setUsage(int32_t usage) override;
  kwCBox3d* getBounds() override;
  // Around a Reset of the device: releases the vertex buffer when it was made
  // in the default pool (by the pool recorded when it was made).
  // NOT BUILT YET: does nothing until the class is filled in.
  void releaseDynamicBuffer() {}

  kwCDeviceObject deviceObject;
};

#endif
