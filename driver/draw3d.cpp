// 3D drawing: lines, quads, meshes, particles and sprites.
#include "kwD3D8Context.h"

// NOT BUILT YET:
void kwCD3D8Context::renderPoint(const void*) {}

// NOT BUILT YET:
void kwCD3D8Context::renderLine(Vertex3d*, Vertex3d*) {}

// NOT BUILT YET:
void kwCD3D8Context::reservedB(uint32_t) {}

// NOT BUILT YET:
void kwCD3D8Context::renderQuad(Vertex3d*) {}

// NOT BUILT YET:
void kwCD3D8Context::renderQuadVertices(Vertex3d*, Vertex3d*, Vertex3d*, Vertex3d*) {}

// NOT BUILT YET:
void kwCD3D8Context::renderMesh(kwCMesh*) {}

// NOT BUILT YET:
void kwCD3D8Context::renderParticles(ParticleBatch) {}

// NOT BUILT YET:
void kwCD3D8Context::renderSprite(float, float, float, float, kwCVector2d*, kwCVector2d*, kwCVector2d*, kwCVector2d*, kwCColour*) {}

// NOT BUILT YET:
void kwCD3D8Context::flushQueuedMeshes(uint32_t) {}
