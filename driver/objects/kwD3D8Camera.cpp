#include "kwD3D8Camera.h"

#include <d3d8.h>

#include <cmath>

#include "kwD3D8Context.h"
#include "kwD3D8Window.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDefaultFieldOfView = 90.0f;  // degrees
// The view volume a new camera starts with: x and y from -1 to 1, depth
// from 1 to 100.
const kwCVector3d kDefaultVolumeMin(-1.0f, -1.0f, 1.0f);
const kwCVector3d kDefaultVolumeMax(1.0f, 1.0f, 100.0f);

// One staging matrix for every transform sent, as Direct3D takes it.
D3DMATRIX transformStaging;

float focalFactorOf(float degrees) { return 1.0f / std::tan(degrees * 0.5f * kPi / 180.0f); }

bool allFinite(const kwCMatrix4d& matrix) {
  for (const auto& row : matrix.m)
    for (float value : row)
      if (!std::isfinite(value)) return false;
  return true;
}

}  // namespace

bool kwCD3D8Camera::worldChanged = false;
bool kwCD3D8Camera::marker = false;

// ---- construction ---------------------------------------------------------------------------

kwCD3D8Camera::kwCD3D8Camera(kwCD3D8Context* context, const kwCName& name) : deviceObject(context, name) {
  kwCBox3d volume(kDefaultVolumeMin, kDefaultVolumeMax);
  volume.sort_limits();
  xmin = volume.minX;
  ymin = volume.minY;
  nearDistance = volume.minZ;
  xmax = volume.maxX;
  ymax = volume.maxY;
  farDistance = volume.maxZ;
  updateProjection();

  fieldOfView = kDefaultFieldOfView;
  focalFactor = focalFactorOf(kDefaultFieldOfView);
  updateProjection();

  if (context) window = static_cast<kwCD3D8Window*>(context->findWindow(kwCName("_DEFAULTWINDOW")));

  disableLights();
  clearLightLists();
  updateProjection();

  clipPlaneEnabled[0] = false;
  clipPlaneEnabled[1] = false;
  // Clip planes are device state any earlier camera may have left on.
  if (IDirect3DDevice8* d3dDevice = device()) d3dDevice->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
  sendClipPlaneEnable();

  ambientColour = 0;
}

IDirect3DDevice8* kwCD3D8Camera::device() const {
  auto* context = static_cast<kwCD3D8Context*>(deviceObject.getContext());
  return context ? context->activeDevice() : nullptr;
}

void kwCD3D8Camera::sendTransform(D3DTRANSFORMSTATETYPE state, const kwCMatrix4d& matrix) const {
  IDirect3DDevice8* d3dDevice = device();
  if (!d3dDevice) return;
  matrix.copyTransposed(&transformStaging.m[0][0]);
  d3dDevice->SetTransform(state, &transformStaging);
}

void kwCD3D8Camera::sendClipPlaneEnable() const {
  if (IDirect3DDevice8* d3dDevice = device())
    d3dDevice->SetRenderState(D3DRS_CLIPPLANEENABLE, clipPlaneEnabled[0] ? 1u : 0u);
}

void kwCD3D8Camera::clearLightLists() {
  enabledIndices.clear();
  registeredLights.clear();
}

// ---- window, view volume and projection -------------------------------------------------------

void kwCD3D8Camera::setWindow(kwCDeviceWindow* newWindow) {
  window = static_cast<kwCD3D8Window*>(newWindow);
  disableLights();
  clearLightLists();
  updateProjection();
}

void kwCD3D8Camera::setViewVolume(const kwCBox3d& volume) {
  // Stored as given, unordered: a volume without depth only keeps the
  // projection from changing (updateProjection).
  xmin = volume.minX;
  ymin = volume.minY;
  nearDistance = volume.minZ;
  xmax = volume.maxX;
  ymax = volume.maxY;
  farDistance = volume.maxZ;
  updateProjection();
}

void kwCD3D8Camera::setFieldOfView(float degrees) {
  fieldOfView = degrees;
  focalFactor = focalFactorOf(degrees);
  updateProjection();
}

kwCDeviceWindow* kwCD3D8Camera::getWindow() { return window; }

kwCBox3d kwCD3D8Camera::getViewVolume() {
  kwCBox3d volume(kwCVector3d(xmin, ymin, nearDistance), kwCVector3d(xmax, ymax, farDistance));
  volume.sort_limits();
  return volume;
}

float kwCD3D8Camera::getFieldOfView() { return fieldOfView; }

void kwCD3D8Camera::updateProjection() {
  if (!window) return;
  disableLights();
  clearLightLists();

  halfWidth = static_cast<float>(window->getWidth()) * 0.5f;
  halfHeight = static_cast<float>(window->getHeight()) * 0.5f;
  setWorldMatrix(kwCMatrix4d::identity());
  setViewMatrix(kwCMatrix4d::identity());

  // A window without area or a volume without depth keeps the projection
  // the device already has rather than sending infinities or NaN.
  kwCMatrix4d projection;
  if (!computeProjection(projection)) return;
  projectionMatrix = projection;
  sendTransform(D3DTS_PROJECTION, projectionMatrix);
}

bool kwCD3D8Camera::computeProjection(kwCMatrix4d& out) const {
  const float w = static_cast<float>(window->getWidth());
  const float h = static_cast<float>(window->getHeight());
  const float n = nearDistance;
  const float f = farDistance;
  if (!(w > 0.0f) || !(h > 0.0f) || n == 0.0f || f == n) return false;

  // The shorter side of the window spans the view volume's extent; the
  // longer one sees correspondingly more.
  float extentX = xmax;
  float extentY = ymax;
  if (h > w)
    extentX = xmax * w / h;
  else
    extentY = ymax * h / w;

  const float depthScale = f / (f - n);
  const float rows[16] = {
      n / extentX, 0.0f,        0.0f,       0.0f,              //
      0.0f,        n / extentY, 0.0f,       0.0f,              //
      0.0f,        0.0f,        depthScale, -n * depthScale,   //
      0.0f,        0.0f,        1.0f,       0.0f,              //
  };
  out = kwCMatrix4d(rows);
  return allFinite(out);
}

// ---- matrices ---------------------------------------------------------------------------------

void kwCD3D8Camera::setWorldMatrix(const kwCMatrix4d& matrix) {
  worldMatrix = matrix;
  worldChanged = true;
}

void kwCD3D8Camera::multiplyWorldMatrix(const kwCMatrix4d& matrix) {
  worldMatrix = worldMatrix * matrix;
  worldChanged = true;
}

void kwCD3D8Camera::identityWorldMatrix() {
  worldMatrix = kwCMatrix4d::identity();
  worldChanged = true;
}

kwCMatrix4d& kwCD3D8Camera::getWorldMatrix() { return worldMatrix; }

void kwCD3D8Camera::applyWorldMatrix() {
  // Without a device the flag stays set, so the matrix goes out once there
  // is one.
  if (!worldChanged || !device()) return;
  sendTransform(D3DTS_WORLD, worldMatrix);
  worldChanged = false;
}

void kwCD3D8Camera::setViewMatrix(const kwCMatrix4d& matrix) {
  viewMatrix = matrix;
  buildFrustumPlanes();
  sendTransform(D3DTS_VIEW, viewMatrix);
}

// ---- visibility tests and screen projection ---------------------------------------------------

void kwCD3D8Camera::setPlaneMask(uint32_t mask) { planeMask = mask; }

// NOT BUILT YET: outcode of one point against the masked frustum planes.
uint32_t kwCD3D8Camera::testPoint(const kwCVector3d&) { return 0; }

// NOT BUILT YET: outcode of a quad from the outcodes of its corners.
uint32_t kwCD3D8Camera::testQuad(const kwCVector3d&, const kwCVector3d&, const kwCVector3d&, const kwCVector3d&) {
  return 0;
}

// NOT BUILT YET: outcode of an axis-aligned box.
uint32_t kwCD3D8Camera::testBox(const kwCVector3d&, const kwCVector3d&) { return 0; }

// NOT BUILT YET: testBox of a (min, max) pair.
uint32_t kwCD3D8Camera::testBounds(const kwCVector3d*) { return 0; }

// NOT BUILT YET: outcodes of spheres against all six planes.
int32_t kwCD3D8Camera::testSpheres(const kwCArray<kwCVector3d>&, const kwCArray<float>&, kwCArray<int32_t>&) {
  return 0;
}

// NOT BUILT YET: the eight world-space corners of the view frustum; without
// a window the aspect ratio comes from the driver object's surface size.
void kwCD3D8Camera::getFrustumCorners(kwCVector3d*) {}

// NOT BUILT YET: the six frustum planes from the frustum corners; a window
// without area or a volume without depth (near 0 or equal to far) keeps the
// last planes rather than planes of NaN.
void kwCD3D8Camera::buildFrustumPlanes() {}

// NOT BUILT YET: window or virtual-screen coordinates of a vertex; false
// without a window.
bool kwCD3D8Camera::project(const Vertex3d&, float&, float&, float&) { return false; }

// NOT BUILT YET: project of a bare point.
bool kwCD3D8Camera::projectPoint(const kwCVector3d&, float&, float&) { return false; }

// NOT BUILT YET: the world point on the ray through a screen point.
void kwCD3D8Camera::unproject(float, float, kwCVector3d&) {}

// NOT BUILT YET: unproject of the four corners of a screen rectangle.
void kwCD3D8Camera::unprojectRect(float, float, float, float, kwCVector3d&, kwCVector3d&, kwCVector3d&,
                                  kwCVector3d&) {}

// ---- lights, clip planes and ambient colour ---------------------------------------------------

// NOT BUILT YET: switches off every enabled light index and answers their number.
int32_t kwCD3D8Camera::disableLights() { return 0; }

// NOT BUILT YET: sends an engine light and switches its index on.
void kwCD3D8Camera::enableLight(kwCLight*, const kwCVector3d&, const kwCVector3d&) {}

// NOT BUILT YET: stores and sends a user clip plane through a point.
void kwCD3D8Camera::setClipPlane(int32_t, const kwCVector3d&, const kwCVector3d&) {}

// NOT BUILT YET: switches a user clip plane off.
void kwCD3D8Camera::disableClipPlane(int32_t) {}

// NOT BUILT YET: whether a user clip plane is enabled.
bool kwCD3D8Camera::isClipPlaneEnabled(int32_t) { return false; }

void kwCD3D8Camera::setAmbientColour(const kwCColour& colour) { ambientColour = colour.getValue(); }

// ---- the rest of the engine's interface -------------------------------------------------------

bool kwCD3D8Camera::setScale(const kwCVector3d& newScale) {
  scale = newScale;
  scaled = !(newScale.x == 1.0f && newScale.y == 1.0f && newScale.z == 1.0f);
  return scaled;
}

bool kwCD3D8Camera::reservedA() { return true; }

bool kwCD3D8Camera::reservedB() { return false; }

bool kwCD3D8Camera::setMarker() {
  marker = true;
  return true;
}

bool kwCD3D8Camera::clearMarker() {
  marker = false;
  return true;
}
