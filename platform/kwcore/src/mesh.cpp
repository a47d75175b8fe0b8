/*
 * Ties a device mesh to the mesh object's lifetime, creating and destroying it through the active
 * context if there is one.
 */
#include "kwMesh.h"

#include "kwRenderContext.h"
#include "kwRenderDevice.h"

kwCMesh::kwCMesh(const kwCName& name) {
  if (kwCRenderContext* context = kwCRenderDevice::getActiveContext()) deviceMesh = context->createMesh(name);
}

kwCMesh::~kwCMesh() {
  if (!deviceMesh) return;
  if (kwCRenderContext* context = kwCRenderDevice::getActiveContext()) context->destroyMesh(deviceMesh);
}
