#include "kwD3D8VertexBuffer.h"

#include "kwD3D8Context.h"

kwCD3D8VertexBuffer::kwCD3D8VertexBuffer(kwCD3D8Context* context, const kwCName& name)
    : deviceObject(context, name) {}

Vertex3d* kwCD3D8VertexBuffer::getVertices() { return nullptr; }

bool kwCD3D8VertexBuffer::create(int32_t) { return false; }

void kwCD3D8VertexBuffer::setPosition(int32_t, const kwCVector3d&) {}

void kwCD3D8VertexBuffer::setX(int32_t, float) {}

void kwCD3D8VertexBuffer::setY(int32_t, float) {}

void kwCD3D8VertexBuffer::setZ(int32_t, float) {}

void kwCD3D8VertexBuffer::setTexCoord(int32_t, const kwCVector2d&) {}

void kwCD3D8VertexBuffer::setNormal(int32_t, const kwCVector3d&) {}

void kwCD3D8VertexBuffer::setColour(int32_t, const kwCColour&) {}

void kwCD3D8VertexBuffer::setRed(int32_t, float) {}

void kwCD3D8VertexBuffer::setGreen(int32_t, float) {}

void kwCD3D8VertexBuffer::setBlue(int32_t, float) {}

void kwCD3D8VertexBuffer::setAlpha(int32_t, float) {}

void kwCD3D8VertexBuffer::setVertex(int32_t, float, float, float, float, float, float, float, float, float) {}

void kwCD3D8VertexBuffer::setGridVertex(int32_t, int, float, int, const void*, float) {}

Vertex3d* kwCD3D8VertexBuffer::getVertex(int32_t) { return nullptr; }

float kwCD3D8VertexBuffer::getX(int32_t) { return 0; }

float kwCD3D8VertexBuffer::getY(int32_t) { return 0; }

float kwCD3D8VertexBuffer::getZ(int32_t) { return 0; }

float* kwCD3D8VertexBuffer::getTexCoord(int32_t) { return nullptr; }

float* kwCD3D8VertexBuffer::getNormal(int32_t) { return nullptr; }

uint32_t* kwCD3D8VertexBuffer::getColour(int32_t) { return nullptr; }

float kwCD3D8VertexBuffer::getRed(int32_t) { return 0; }

float kwCD3D8VertexBuffer::getGreen(int32_t) { return 0; }

float kwCD3D8VertexBuffer::getBlue(int32_t) { return 0; }

float kwCD3D8VertexBuffer::getAlpha(int32_t) { return 0; }

bool kwCD3D8VertexBuffer::reservedA() { return false; }

bool kwCD3D8VertexBuffer::flip() { return false; }

bool kwCD3D8VertexBuffer::commit(int32_t) { return false; }

int kwCD3D8VertexBuffer::getVertexCount() { return 0; }
