#include "kwD3D8Mesh.h"

#include "kwD3D8Context.h"

kwCD3D8Mesh::kwCD3D8Mesh(kwCD3D8Context* context, const kwCName& name)
    : deviceObject(context, name) {}

bool kwCD3D8Mesh::create(uint16_t, uint16_t, int32_t) { return false; }

int32_t kwCD3D8Mesh::addVertex(const Vertex3d&, bool) { return 0; }

void kwCD3D8Mesh::setVertex(int32_t, const Vertex3d&) {}

void kwCD3D8Mesh::getVertex(int32_t, Vertex3d&) {}

void kwCD3D8Mesh::setPosition(int32_t, const kwCVector3d&) {}

void kwCD3D8Mesh::setTexCoord(int32_t, const kwCVector2d&) {}

void kwCD3D8Mesh::setNormal(int32_t, const kwCVector3d&) {}

void kwCD3D8Mesh::setColour(int32_t, const kwCColour&) {}

void kwCD3D8Mesh::setAlpha(int32_t, float) {}

Vertex3d* kwCD3D8Mesh::getVertices() { return nullptr; }

kwCVector3d kwCD3D8Mesh::getPosition(int32_t) { return kwCVector3d(); }

kwCVector2d kwCD3D8Mesh::getTexCoord(int32_t) { return kwCVector2d(); }

kwCVector3d kwCD3D8Mesh::getNormal(int32_t) { return kwCVector3d(); }

kwCColour kwCD3D8Mesh::getColour(int32_t) { return kwCColour(); }

float kwCD3D8Mesh::getAlpha(int32_t) { return 0; }

int32_t kwCD3D8Mesh::addFace(int32_t, int32_t, int32_t) { return 0; }

int32_t kwCD3D8Mesh::addFaceVertices(const Vertex3d&, const Vertex3d&, const Vertex3d&, int&, int&, int&) { return 0; }

void kwCD3D8Mesh::setFace(int32_t, int32_t, int32_t, int32_t) {}

void kwCD3D8Mesh::getFace(int32_t, int&, int&, int&) {}

bool kwCD3D8Mesh::reservedA(uint32_t) { return false; }

void kwCD3D8Mesh::removeFace(int32_t) {}

bool kwCD3D8Mesh::releaseBuffers() { return false; }

bool kwCD3D8Mesh::clearFaces() { return false; }

void kwCD3D8Mesh::setFlags(uint32_t) {}

void kwCD3D8Mesh::clearFlags(uint32_t) {}

int kwCD3D8Mesh::testFlags(uint32_t) { return 0; }

bool kwCD3D8Mesh::reservedB() { return false; }

bool kwCD3D8Mesh::computeNormals() { return false; }

void kwCD3D8Mesh::flipNormal(int32_t) {}

void kwCD3D8Mesh::flipFace(int32_t) {}

bool kwCD3D8Mesh::commit() { return false; }

int kwCD3D8Mesh::getVertexCount() { return 0; }

int kwCD3D8Mesh::getPrimitiveCount() { return 0; }

bool kwCD3D8Mesh::setUsage(int32_t) { return false; }

kwCBox3d* kwCD3D8Mesh::getBounds() { return nullptr; }
