// Batched 3D drawing: the triangle batch and the fan batcher.
#include "kwD3D8Context.h"

// NOT BUILT YET:
void kwCD3D8Context::reservedC(uint32_t) {}

// NOT BUILT YET:
void kwCD3D8Context::addFan(int32_t, const uint16_t*, uint32_t) {}

// NOT BUILT YET:
void kwCD3D8Context::addTriangle(Vertex3d*) {}

// NOT BUILT YET:
void kwCD3D8Context::addTriangleVertices(Vertex3d*, Vertex3d*, Vertex3d*) {}

// NOT BUILT YET:
void kwCD3D8Context::beginTriangles() {}

// NOT BUILT YET:
void kwCD3D8Context::endTriangles() {}

// NOT BUILT YET:
void kwCD3D8Context::unlockTriangles() {}

// NOT BUILT YET:
int kwCD3D8Context::beginIndexedFans(kwCDeviceVertexBuffer*) { return 0; }

// NOT BUILT YET:
void kwCD3D8Context::flushFans() {}

// NOT BUILT YET:
void kwCD3D8Context::addMaskedFan(int32_t, const uint16_t*, uint32_t) {}

// NOT BUILT YET:
void kwCD3D8Context::renderMaskedFans(kwCDeviceVertexBuffer*, bool, uint32_t) {}

// NOT BUILT YET:
void kwCD3D8Context::resetMaskedFans() {}
