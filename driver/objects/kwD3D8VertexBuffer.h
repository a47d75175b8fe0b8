#ifndef KW_D3D8_VERTEXBUFFER_H
#define KW_D3D8_VERTEXBUFFER_H

#include "kwDeviceObject.h"
#include "kwDeviceVertexBuffer.h"

class kwCD3D8Context;

// The driver's vertex buffer: Vertex3d records the engine edits in place.
// NOT BUILT YET: the operations answer neutral values until the class is
// filled in; only construction, naming and destruction work.
class kwCD3D8VertexBuffer final : public kwCDeviceVertexBuffer {
 public:
  kwCD3D8VertexBuffer(kwCD3D8Context* context, const kwCName& name);
  ~kwCD3D8VertexBuffer() = default;
  kwCD3D8VertexBuffer(const kwCD3D8VertexBuffer&) = delete;
  kwCD3D8VertexBuffer& operator=(const kwCD3D8VertexBuffer&) = delete;

  const kwCName& getName() const { return deviceObject.getName(); }

  Vertex3d* getVertices() override;
  bool create(int32_t vertexCount) override;
  void setPosition(int32_t i, const kwCVector3d& position) override;
  void setX(int32_t i, float x) override;
  void setY(int32_t i, float y) override;
  void setZ(int32_t i, float z) override;
  void setTexCoord(int32_t i, const kwCVector2d& uv) override;
  void setNormal(int32_t i, const kwCVector3d& normal) override;
  void setColour(int32_t i, const kwCColour& colour) override;
  void setRed(int32_t i, float red) override;
  void setGreen(int32_t i, float green) override;
  void setBlue(int32_t i, float blue) override;
  void setAlpha(int32_t i, float alpha) override;
  void setVertex(int32_t i, float x, float y, float z, float red, float green, float blue, float alpha, float u, float v) override;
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
  bool reservedA() override;
  bool flip() override;
  bool commit(int32_t count) override;
  int getVertexCount() override;
  // Around a Reset of the device: releases the Direct3D buffers, keeping the
  // vertex count, and makes them again afterwards.
  // NOT BUILT YET: both do nothing until the class is filled in.
  void releaseDeviceBuffers() {}
  void restoreDeviceBuffers() {}

  kwCDeviceObject deviceObject;
};

#endif
