#include "kwD3D8Camera.h"

#include <d3d8.h>

#include "kwDeviceGlobals.h"

#include "kwD3D8Context.h"
#include "kwD3D8Window.h"

kwCD3D8Camera::kwCD3D8Camera(kwCD3D8Context* context, const kwCName& name)
    : deviceObject(context, name),
      window(context ? context->defaultWindow : nullptr) {}

void kwCD3D8Camera::setWindow(kwCDeviceWindow* window) { this->window = static_cast<kwCD3D8Window*>(window); }

void kwCD3D8Camera::setViewVolume(const kwCBox3d&) {}

void kwCD3D8Camera::setFieldOfView(float) {}

bool kwCD3D8Camera::worldChanged = false;

void kwCD3D8Camera::setWorldMatrix(const kwCMatrix4d& matrix) {
  worldMatrix = matrix;
  worldChanged = true;
}

void kwCD3D8Camera::applyWorldMatrix() {
  IDirect3DDevice8* device = deviceGlobals.device;
  if (!worldChanged || !device) return;
  // The engine's matrices transform column vectors; Direct3D takes the
  // transpose.
  D3DMATRIX transposed;
  worldMatrix.copyTransposed(&transposed.m[0][0]);
  device->SetTransform(D3DTS_WORLD, &transposed);
  worldChanged = false;
}

void kwCD3D8Camera::multiplyWorldMatrix(const kwCMatrix4d&) {}

void kwCD3D8Camera::identityWorldMatrix() {}

void kwCD3D8Camera::setViewMatrix(const kwCMatrix4d&) {}

kwCDeviceWindow* kwCD3D8Camera::getWindow() { return window; }

kwCBox3d kwCD3D8Camera::getViewVolume() { return kwCBox3d(); }

float kwCD3D8Camera::getFieldOfView() { return 0; }

kwCMatrix4d& kwCD3D8Camera::getWorldMatrix() { return worldMatrix; }

void kwCD3D8Camera::setPlaneMask(uint32_t mask) { planeMask = mask; }

uint32_t kwCD3D8Camera::testPoint(const kwCVector3d&) { return 0; }

uint32_t kwCD3D8Camera::testQuad(const kwCVector3d&, const kwCVector3d&, const kwCVector3d&, const kwCVector3d&) { return 0; }

uint32_t kwCD3D8Camera::testBox(const kwCVector3d&, const kwCVector3d&) { return 0; }

uint32_t kwCD3D8Camera::testBounds(const kwCVector3d*) { return 0; }

void kwCD3D8Camera::unproject(float, float, kwCVector3d&) {}

bool kwCD3D8Camera::projectPoint(const kwCVector3d&, float&, float&) { return false; }

void kwCD3D8Camera::unprojectRect(float, float, float, float, kwCVector3d&, kwCVector3d&, kwCVector3d&, kwCVector3d&) {}

void kwCD3D8Camera::setClipPlane(int32_t, const kwCVector3d&, const kwCVector3d&) {}

void kwCD3D8Camera::disableClipPlane(int32_t) {}

bool kwCD3D8Camera::isClipPlaneEnabled(int32_t) { return false; }

bool kwCD3D8Camera::reservedA() { return false; }

int32_t kwCD3D8Camera::disableLights() { return 0; }

void kwCD3D8Camera::enableLight(kwCLight*, const kwCVector3d&, const kwCVector3d&) {}

bool kwCD3D8Camera::reservedB() { return false; }

void kwCD3D8Camera::setAmbientColour(const kwCColour& colour) { ambientColour = colour.getValue(); }

bool kwCD3D8Camera::setScale(const kwCVector3d&) { return false; }

bool kwCD3D8Camera::project(const Vertex3d&, float&, float&, float&) { return false; }

int32_t kwCD3D8Camera::testSpheres(const kwCArray<kwCVector3d>&, const kwCArray<float>&, kwCArray<int32_t>&) { return 0; }

void kwCD3D8Camera::getFrustumCorners(kwCVector3d*) {}

bool kwCD3D8Camera::setMarker() { return false; }

bool kwCD3D8Camera::clearMarker() { return false; }
