// 3D drawing: lines, quads, meshes and sprites in world coordinates, and the
// flush of queued mesh draws. Everything but meshes goes through the shared
// quad buffer, one slot of four vertices per primitive, drawn at once.
#include <d3d8.h>
#include <d3dx8.h>

#include <cstring>

#include "kwD3D8Camera.h"
#include "kwD3D8Context.h"
#include "kwD3D8Material.h"
#include "kwD3D8Mesh.h"
#include "kwDraw3d.h"
#include "kwEngineCodes.h"
#include "kwMesh.h"

namespace kwDraw3d {

void enter3dMode(kwCD3D8Context& context) {
  context.setDrawMode(kDrawMode3d);
  if (!context.stateDirty) return;
  context.stateDirty = false;
  context.applyMaterialStates();
}

void bindQuadStream(kwCD3D8Context& context, IDirect3DDevice8& device) {
  device.SetVertexShader(kVertex3dFvf);
  device.SetStreamSource(0, context.quadVertexBuffer, D3DXGetFVFVertexSize(kVertex3dFvf));
}

void setNormal(Vertex3d& vertex, const kwCVector3d& normal) {
  vertex.nx = normal.x;
  vertex.ny = normal.y;
  vertex.nz = normal.z;
}

void setPosition(Vertex3d& vertex, const kwCVector3d& position) {
  vertex.x = position.x;
  vertex.y = position.y;
  vertex.z = position.z;
}

}  // namespace kwDraw3d

using namespace kwDraw3d;

namespace {

constexpr DWORD kSlotLockFlags = D3DLOCK_NOSYSLOCK;

// Writes the vertices into the next slot of the quad buffer and draws them
// as `primitives` primitives of `type`. A buffer that is missing or will not
// lock draws nothing.
void drawSlot(kwCD3D8Context& context, const Vertex3d* vertices, int32_t vertexCount, D3DPRIMITIVETYPE type,
              UINT primitives) {
  IDirect3DDevice8* device = context.activeDevice();
  if (!device) return;
  int32_t slot = 0;
  Vertex3d* memory = context.lockQuadVertices(1, kSlotLockFlags, &slot);
  if (!memory) return;
  std::memcpy(static_cast<void*>(memory), vertices, static_cast<size_t>(vertexCount) * sizeof(Vertex3d));
  context.quadVertexBuffer->Unlock();
  bindQuadStream(context, *device);
  device->DrawPrimitive(type, static_cast<UINT>(slot * kVerticesPerSlot), primitives);
  quadCount = static_cast<uint16_t>(slot + 1);
}

// The mesh's draw for the geometry mode, once its buffers are bound. The
// draw stays within what the buffers hold: no vertices, no faces or an index
// list shorter than the faces draws nothing.
void drawMeshPrimitives(IDirect3DDevice8& device, kwCD3D8Mesh& mesh, kwGeometryMode geometryMode) {
  const UINT vertices = mesh.vertexCount;
  if (vertices == 0) return;
  if (geometryMode == kwGeometryPoints) {
    device.DrawPrimitive(D3DPT_POINTLIST, 0, vertices);
    return;
  }
  const UINT faces = mesh.faceCount;
  if (faces == 0 || !mesh.getIndexBuffer() || static_cast<UINT>(mesh.indexList.getCount()) < faces * 3) return;
  device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertices, 0, faces);
}

// Binds the mesh's buffers and draws it; a mesh whose vertex buffer could
// not be made is not drawn (the indexed draw also needs the index buffer).
void bindAndDrawMesh(IDirect3DDevice8& device, kwCD3D8Mesh& mesh, kwGeometryMode geometryMode) {
  IDirect3DVertexBuffer8* vertices = mesh.getD3DBuffer();
  if (!vertices) return;
  device.SetVertexShader(kVertex3dFvf);
  device.SetStreamSource(0, vertices, sizeof(Vertex3d));
  device.SetIndices(mesh.getIndexBuffer(), 0);
  drawMeshPrimitives(device, mesh, geometryMode);
}

Vertex3d spriteCorner(const kwCMatrix4d& toWorld, float x, float y, const kwCVector2d& uv, uint32_t colour) {
  Vertex3d vertex;
  setPosition(vertex, toWorld.transform(kwCVector3d(x, y, 0.0f)));
  setNormal(vertex, kDefaultNormal);
  vertex.colour = colour;
  vertex.u = uv.x;
  vertex.v = uv.y;
  return vertex;
}

kwCMatrix4d withoutTranslation(kwCMatrix4d matrix) {
  matrix.setTranslation(kwCVector3d(0.0f, 0.0f, 0.0f));
  return matrix;
}

// What a state-stack record brings back before a queued draw.
void restoreQueuedState(kwCD3D8Context& context, const StateStackEntry& state) {
  if (state.flags & StateStackEntry::kSavedClipping) context.setClipping(state.clipping, state.planeMask);
  if ((state.flags & StateStackEntry::kSavedWorld) && context.currentCamera)
    context.currentCamera->setWorldMatrix(state.world);
}

void flushMaterial(kwCD3D8Context& context, kwCD3D8Material& material) {
  kwCD3D8Camera* camera = context.currentCamera;
  IDirect3DDevice8* device = context.activeDevice();
  const bool drawing = camera && device;
  if (drawing) {
    context.selectMaterial(&material);
    enter3dMode(context);
  }
  for (QueuedDraw* draw : material.queuedDraws) {
    if (drawing && draw->mesh) {
      restoreQueuedState(context, draw->state);
      camera->applyWorldMatrix();
      if (draw->mesh->createBuffers()) bindAndDrawMesh(*device, *draw->mesh, material.geometryMode);
    }
    delete draw;
  }
  material.queuedDraws.clear();
}

}  // namespace

void kwCD3D8Context::renderPoint(const void*) { enter3dMode(*this); }

void kwCD3D8Context::renderLine(Vertex3d* a, Vertex3d* b) {
  // Outside kLineModeMaterial the line takes the states as they are, normally
  // the additive line preset.
  if (lineMode == kLineModeMaterial) enter3dMode(*this);
  if (!a || !b) return;
  const Vertex3d ends[2] = {*a, *b};
  drawSlot(*this, ends, 2, D3DPT_LINELIST, 1);
}

void kwCD3D8Context::reservedB(uint32_t) {}

void kwCD3D8Context::renderQuad(Vertex3d* fourVertices) {
  enter3dMode(*this);
  if (!fourVertices) return;
  drawSlot(*this, fourVertices, kVerticesPerSlot, D3DPT_TRIANGLEFAN, 2);
}

void kwCD3D8Context::renderQuadVertices(Vertex3d* a, Vertex3d* b, Vertex3d* c, Vertex3d* d) {
  enter3dMode(*this);
  if (!a || !b || !c || !d) return;
  const Vertex3d corners[kVerticesPerSlot] = {*a, *b, *c, *d};
  drawSlot(*this, corners, kVerticesPerSlot, D3DPT_TRIANGLEFAN, 2);
}

void kwCD3D8Context::renderMesh(kwCMesh* mesh) {
  if (!mesh || !currentMaterial) return;
  auto* deviceMesh = static_cast<kwCD3D8Mesh*>(mesh->getDeviceMesh());
  if (!deviceMesh) return;
  enter3dMode(*this);
  if (!deviceMesh->createBuffers() || !deviceMesh->unlock()) return;
  if (IDirect3DDevice8* device = activeDevice()) bindAndDrawMesh(*device, *deviceMesh, currentMaterial->geometryMode);
  ++frameStats.counters[FrameStats::kMeshesDrawn];
}

void kwCD3D8Context::renderSprite(float x0, float y0, float x1, float y1, kwCVector2d* t0, kwCVector2d* t1,
                                  kwCVector2d* t2, kwCVector2d* t3, kwCColour* colour) {
  if (!currentCamera || !t0 || !t1 || !t2 || !t3 || !colour) return;
  enter3dMode(*this);
  // Undoes the rotation of the world and view transforms, so that the
  // rectangle, given in the view plane, comes out facing the camera around
  // the origin of the current world matrix.
  const kwCMatrix4d toWorld = withoutTranslation(currentCamera->getWorldMatrix()).inverse() *
                              withoutTranslation(currentCamera->getViewMatrix()).inverse();
  const uint32_t argb = colour->getValue();
  const Vertex3d corners[kVerticesPerSlot] = {
      spriteCorner(toWorld, x0, y0, *t3, argb), spriteCorner(toWorld, x1, y0, *t2, argb),
      spriteCorner(toWorld, x1, y1, *t1, argb), spriteCorner(toWorld, x0, y1, *t0, argb)};
  drawSlot(*this, corners, kVerticesPerSlot, D3DPT_TRIANGLEFAN, 2);
  frameStats.counters[FrameStats::kParticleTriangles] += 2;
}

void kwCD3D8Context::flushQueuedMeshes(uint32_t) {
  for (kwCD3D8Material* material : queuedMaterials) {
    // Blended materials keep their draws: only opaque ones are flushed.
    if (!material || material->opacity != 1.0f || material->alphaMode != kwAlpha0) continue;
    flushMaterial(*this, *material);
  }
  queuedMaterials.clear();
}
