#include "kwD3D8Camera.h"

#include <d3d8.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "kwD3D8Context.h"
#include "kwD3D8Window.h"
#include "kwEngineCodes.h"
#include "kwLight.h"
#include "kwPlane.h"

namespace {

constexpr float kDefaultFieldOfView = 90.0f;  // degrees
// The view volume a new camera starts with: x and y from -1 to 1, depth
// from 1 to 100.
const kwCVector3d kDefaultVolumeMin(-1.0f, -1.0f, 1.0f);
const kwCVector3d kDefaultVolumeMax(1.0f, 1.0f, 100.0f);

// One staging matrix for every transform sent, as Direct3D takes it.
D3DMATRIX transformStaging;

float focalFactorOf(float degrees) { return 1.0f / std::tan(degrees * 0.5f * kPi / 180.0f); }

// Slots of the frustum planes; plane k answers to the outcode bit 1 << k,
// which is also its bit in the plane mask.
enum FrustumPlane { kPlaneLeft, kPlaneRight, kPlaneNear, kPlaneFar, kPlaneTop, kPlaneBottom };
uint32_t planeBit(int plane) { return 1u << plane; }

// A point this close in front of the near plane still counts as behind it.
constexpr float kNearPlaneMargin = 0.0001f;

// The camera keeps no more lights switched on than the fixed-function
// hardware of its day could light at once.
constexpr int32_t kMaxEnabledLights = 8;
// D3DLIGHT_RANGE_MAX: the square root of the largest float, the range of a
// light that is not limited.
const float kUnlimitedLightRange = std::sqrt(std::numeric_limits<float>::max());

bool isClipPlaneIndex(int32_t index) { return index == 0 || index == 1; }

// The Direct3D light type of an engine light type; false for types that
// Direct3D does not know.
bool d3dLightTypeOf(int32_t engineType, D3DLIGHTTYPE& type) {
  switch (engineType) {
    case kwLightPoint:
      type = D3DLIGHT_POINT;
      return true;
    case kwLightDirectional:
      type = D3DLIGHT_DIRECTIONAL;
      return true;
    case kwLightSpot:
    case kwLightSpot2:
      type = D3DLIGHT_SPOT;
      return true;
    default:
      return false;
  }
}

D3DLIGHT8 lightRecordOf(const kwCLight& light, D3DLIGHTTYPE type, const kwCVector3d& position,
                        const kwCVector3d& direction) {
  D3DLIGHT8 record = {};
  record.Type = type;
  const kwCColour& colour = light.getColour(0);
  const float scale = light.getMultiplier() * kChannelScale;
  const D3DCOLORVALUE shade = {static_cast<float>(colour.getRed()) * scale,
                               static_cast<float>(colour.getGreen()) * scale,
                               static_cast<float>(colour.getBlue()) * scale, 1.0f};
  record.Diffuse = shade;
  record.Specular = shade;
  record.Direction = {direction.x, direction.y, direction.z};

  const bool directional = type == D3DLIGHT_DIRECTIONAL;
  const bool spot = type == D3DLIGHT_SPOT;
  if (!directional) {
    record.Position = {position.x, position.y, position.z};
    if (light.flags & kwLightHasRange) {
      record.Range = light.getRange();
      record.Attenuation1 = light.getAttenuation();
    } else {
      record.Range = kUnlimitedLightRange;
      record.Attenuation0 = 1.0f;
    }
  }
  if (spot) {
    record.Falloff = 1.0f;
    // No inner cone: Theta stays 0.
    record.Phi = light.getConeAngle() * kPi * kDegree;
  }
  return record;
}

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
  setViewVolume(volume);
  setFieldOfView(kDefaultFieldOfView);
  setWindow(context ? context->findWindow(kwCName("_DEFAULTWINDOW")) : nullptr);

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
      n / extentX, 0.0f,        0.0f,       0.0f,  //
      0.0f,        n / extentY, 0.0f,       0.0f,  //
      0.0f,        0.0f,        depthScale, -n * depthScale,  //
      0.0f,        0.0f,        1.0f,       0.0f,  //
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

uint32_t kwCD3D8Camera::testPoint(const kwCVector3d& point) {
  const kwCVector4d q = worldMatrix.transform4(point);
  // The first failing plane decides, in this order.
  static const int kOrder[6] = {kPlaneBottom, kPlaneTop, kPlaneLeft, kPlaneRight, kPlaneNear, kPlaneFar};
  for (int plane : kOrder) {
    const uint32_t bit = planeBit(plane);
    if ((planeMask & bit) && isOutside(plane, q)) return bit;
  }
  return kwOutcodeInside;
}

uint32_t kwCD3D8Camera::testQuad(const kwCVector3d& a, const kwCVector3d& b, const kwCVector3d& c,
                                 const kwCVector3d& d) {
  const uint32_t ca = testPoint(a);
  const uint32_t cb = testPoint(b);
  const uint32_t cc = testPoint(c);
  const uint32_t cd = testPoint(d);
  const uint32_t any = ca | cb | cc | cd;
  if (any == kwOutcodeInside) return kwOutcodeInside;
  // testPoint reports only each corner's first failing plane, so the quad is
  // wholly outside only when all four fail the same one.
  if ((ca & 0xFFu) & cb & cc & cd) return kwOutcodeOutside;
  return any;
}

uint32_t kwCD3D8Camera::testBox(const kwCVector3d& min, const kwCVector3d& max) {
  kwCVector4d corners[8];
  worldMatrix.transformBox34(min, max, corners);
  uint32_t all = ~0u;
  uint32_t any = 0;
  for (const kwCVector4d& corner : corners) {
    const uint32_t code = fullOutcode(corner);
    all &= code;
    any |= code;
  }
  // Every corner outside one common plane: nothing of the box can be seen.
  if (all) return kwOutcodeOutside;
  return any;
}

uint32_t kwCD3D8Camera::testBounds(const kwCVector3d minMax[2]) { return testBox(minMax[0], minMax[1]); }

int32_t kwCD3D8Camera::testSpheres(const kwCArray<kwCVector3d>& centres, const kwCArray<float>& radii,
                                   kwCArray<int32_t>& results) {
  applyWorldMatrix();
  // Never read past the shorter of the input arrays.
  const int32_t n = std::min({centres.getCount(), radii.getCount(), results.getCount()});
  static const int kOrder[6] = {kPlaneTop, kPlaneBottom, kPlaneLeft, kPlaneRight, kPlaneNear, kPlaneFar};
  for (int32_t i = 0; i < n; ++i) {
    const kwCVector4d q = worldMatrix.transform4(centres[i]);
    const float radius = radii[i];
    float distances[6];
    for (int plane = 0; plane < 6; ++plane) distances[plane] = distanceTo(plane, q);

    int32_t code = kwOutcodeInside;
    for (int plane : kOrder) {
      if (distances[plane] <= -radius) {
        code = kwOutcodeOutside;
        break;
      }
      if (distances[plane] < radius) code |= static_cast<int32_t>(planeBit(plane));
    }
    results[i] = code;
  }
  return n;
}

void kwCD3D8Camera::getFrustumCorners(kwCVector3d corners[8]) {
  const kwCMatrix4d toWorld = viewMatrix.inverse();
  if (!hasFrustum()) {
    // No area or no depth: the frustum collapses to the eye.
    const kwCVector3d eye = toWorld.transform(kwCVector3d());
    for (int k = 0; k < 8; ++k) corners[k] = eye;
    return;
  }
  float width = 0.0f;
  float height = 0.0f;
  frustumSize(width, height);
  const float r = height / width;
  const float e = farDistance / nearDistance;
  const float n = nearDistance;
  const float f = farDistance;
  const kwCVector3d cameraSpace[8] = {
      {-1.0f, -r, n},  {1.0f, -r, n},  {-1.0f, r, n},  {1.0f, r, n},
      {-e, -e * r, f}, {e, -e * r, f}, {-e, e * r, f}, {e, e * r, f},
  };
  for (int k = 0; k < 8; ++k) corners[k] = toWorld.transform(cameraSpace[k]);
}

void kwCD3D8Camera::buildFrustumPlanes() {
  // Planes of NaN would count every point inside: a frustum without area or
  // depth leaves the last planes in place.
  if (!hasFrustum()) return;
  kwCVector3d c[8];
  getFrustumCorners(c);
  kwCVector4d planes[6];
  planes[kPlaneNear] = planeFrom3Points(c[1], c[0], c[2]);
  planes[kPlaneFar] = planeFrom3Points(c[4], c[5], c[7]);
  planes[kPlaneLeft] = planeFrom3Points(c[0], c[4], c[6]);
  planes[kPlaneRight] = planeFrom3Points(c[5], c[1], c[3]);
  planes[kPlaneTop] = planeFrom3Points(c[3], c[2], c[6]);
  planes[kPlaneBottom] = planeFrom3Points(c[0], c[1], c[5]);
  for (const kwCVector4d& plane : planes)
    if (!std::isfinite(plane.x) || !std::isfinite(plane.y) || !std::isfinite(plane.z) || !std::isfinite(plane.w))
      return;
  for (int k = 0; k < 6; ++k) frustumPlanes[k] = planes[k];
}

bool kwCD3D8Camera::project(const Vertex3d& vertex, float& x, float& y, float& reciprocalW) {
  // The window's size places the result; without one there is nowhere to put it.
  if (!window) return false;
  const kwCVector3d position(vertex.x, vertex.y, vertex.z);
  if (testPoint(position) != kwOutcodeInside) return false;

  const kwCVector4d clip = (projectionMatrix * (viewMatrix * worldMatrix)).transform4(position);
  // At or behind the eye there is no projection: with the near plane masked
  // out testPoint lets such points through.
  if (!(clip.w > 0.0f)) return false;
  const float inverseW = 1.0f / clip.w;

  auto* context = static_cast<kwCD3D8Context*>(deviceObject.getContext());
  if (context && context->fixedResolution) {
    const float hw = static_cast<float>(context->virtualWidth / 2);
    const float hh = static_cast<float>(context->virtualHeight / 2);
    x = (hw - 1.0f) * inverseW * clip.x + hw;
    y = hh - (hh - 1.0f) * clip.y * inverseW;
  } else {
    const float width = static_cast<float>(window->getWidth());
    const float height = static_cast<float>(window->getHeight());
    x = width * 0.5f * clip.x * inverseW + halfWidth;
    y = halfHeight - height * 0.5f * clip.y * inverseW;
  }
  reciprocalW = inverseW;
  return true;
}

bool kwCD3D8Camera::projectPoint(const kwCVector3d& point, float& x, float& y) {
  Vertex3d vertex;
  vertex.x = point.x;
  vertex.y = point.y;
  vertex.z = point.z;
  vertex.nx = 0.0f;
  vertex.ny = 1.0f;
  vertex.nz = 0.0f;
  vertex.colour = kOpaqueWhite;
  vertex.u = 0.0f;
  vertex.v = 0.0f;
  float reciprocalW = 0.0f;
  return project(vertex, x, y, reciprocalW);
}

kwCVector3d kwCD3D8Camera::unprojectPoint(float x, float y) const {
  auto* context = static_cast<kwCD3D8Context*>(deviceObject.getContext());
  int32_t hw = 0;
  int32_t hh = 0;
  if (context && context->fixedResolution) {
    hw = context->virtualWidth / 2;
    hh = context->virtualHeight / 2;
  } else if (context) {
    hw = context->screenWidth / 2;
    hh = context->screenHeight / 2;
  }
  // Both offsets are divided by the half width so that pixels are square; a
  // screen of fewer than four pixels across would divide by zero or mirror.
  const float divisor = static_cast<float>(std::max(hw - 1, 1));
  // A field of view of 0 makes the depth infinite, and infinity times the
  // view's zeros would be NaN: the farthest finite depth stands in.
  const float depth = std::isfinite(focalFactor) ? focalFactor : std::numeric_limits<float>::max();
  const kwCVector3d cameraSpace((x - static_cast<float>(hw)) / divisor, (static_cast<float>(hh) - y) / divisor, depth);
  return viewMatrix.inverse().transform(cameraSpace);
}

void kwCD3D8Camera::unproject(float x, float y, kwCVector3d& out) { out = unprojectPoint(x, y); }

void kwCD3D8Camera::unprojectRect(float x0, float y0, float x1, float y1, kwCVector3d& out0, kwCVector3d& out1,
                                  kwCVector3d& out2, kwCVector3d& out3) {
  out0 = unprojectPoint(x0, y0);
  out1 = unprojectPoint(x1, y0);
  out2 = unprojectPoint(x0, y1);
  out3 = unprojectPoint(x1, y1);
}

bool kwCD3D8Camera::frustumSize(float& width, float& height) const {
  if (window) {
    width = static_cast<float>(window->getWidth());
    height = static_cast<float>(window->getHeight());
  } else if (auto* context = static_cast<kwCD3D8Context*>(deviceObject.getContext())) {
    // Without a window the surface gives the aspect ratio.
    width = static_cast<float>(context->getWidth());
    height = static_cast<float>(context->getHeight());
  } else {
    width = height = 0.0f;
  }
  return width > 0.0f && height > 0.0f;
}

bool kwCD3D8Camera::hasFrustum() const {
  float width = 0.0f;
  float height = 0.0f;
  if (!frustumSize(width, height)) return false;
  if (nearDistance == 0.0f || farDistance == nearDistance) return false;
  return std::isfinite(height / width) && std::isfinite(farDistance / nearDistance);
}

float kwCD3D8Camera::distanceTo(int plane, const kwCVector4d& q) const {
  const kwCVector4d& p = frustumPlanes[plane];
  return p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
}

bool kwCD3D8Camera::isOutside(int plane, const kwCVector4d& q) const {
  // Written so that a NaN distance never counts as outside.
  const float margin = plane == kPlaneNear ? kNearPlaneMargin : 0.0f;
  return distanceTo(plane, q) <= margin;
}

uint32_t kwCD3D8Camera::fullOutcode(const kwCVector4d& q) const {
  uint32_t code = 0;
  for (int plane = 0; plane < 6; ++plane) {
    const uint32_t bit = planeBit(plane);
    if ((planeMask & bit) && isOutside(plane, q)) code |= bit;
  }
  return code;
}

// ---- lights, clip planes and ambient colour ---------------------------------------------------

int32_t kwCD3D8Camera::disableLights() {
  const int32_t switchedOff = enabledIndices.getCount();
  if (IDirect3DDevice8* d3dDevice = device())
    for (int32_t index : enabledIndices) d3dDevice->LightEnable(static_cast<DWORD>(index), FALSE);
  enabledIndices.clear();
  return switchedOff;
}

void kwCD3D8Camera::enableLight(kwCLight* light, const kwCVector3d& position, const kwCVector3d& direction) {
  if (!light || light->getState() == 0) return;
  // Direct3D refuses a light of any other type; switching its index on
  // would light the scene with whatever that index last held.
  D3DLIGHTTYPE type;
  if (!d3dLightTypeOf(light->getType(), type)) return;
  if (enabledIndices.getCount() >= kMaxEnabledLights) return;
  IDirect3DDevice8* d3dDevice = device();
  // Without a device the light stays marked changed and goes out later.
  if (!d3dDevice) return;

  const int32_t registeredAt = registeredLights.indexOf(light);
  const bool changed = (light->flags & kwLightChanged) != 0;
  if (registeredAt >= 0 && !changed) {
    if (enabledIndices.contains(registeredAt)) return;
    d3dDevice->LightEnable(static_cast<DWORD>(registeredAt), TRUE);
    enabledIndices.append(registeredAt);
    return;
  }

  const int32_t index = registeredAt >= 0 ? registeredAt : registeredLights.getCount();
  const D3DLIGHT8 record = lightRecordOf(*light, type, position, direction);
  d3dDevice->SetLight(static_cast<DWORD>(index), &record);
  light->flags &= ~static_cast<uint32_t>(kwLightChanged);
  d3dDevice->LightEnable(static_cast<DWORD>(index), TRUE);
  if (!enabledIndices.contains(index)) enabledIndices.append(index);
  if (registeredAt < 0) registeredLights.append(light);
}

void kwCD3D8Camera::setClipPlane(int32_t index, const kwCVector3d& point, const kwCVector3d& normal) {
  if (!isClipPlaneIndex(index)) return;
  kwCVector4d& plane = clipPlanes[index];
  plane = kwCVector4d(normal.x, normal.y, normal.z, -point.dot(normal));
  clipPlaneEnabled[index] = true;
  if (IDirect3DDevice8* d3dDevice = device()) {
    const float coefficients[4] = {plane.x, plane.y, plane.z, plane.w};
    d3dDevice->SetClipPlane(static_cast<DWORD>(index), coefficients);
  }
  sendClipPlaneEnable();
}

void kwCD3D8Camera::disableClipPlane(int32_t index) {
  if (!isClipPlaneIndex(index)) return;
  clipPlaneEnabled[index] = false;
  sendClipPlaneEnable();
}

bool kwCD3D8Camera::isClipPlaneEnabled(int32_t index) { return isClipPlaneIndex(index) && clipPlaneEnabled[index]; }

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
