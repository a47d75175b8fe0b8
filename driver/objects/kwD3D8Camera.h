#ifndef KW_D3D8_CAMERA_H
#define KW_D3D8_CAMERA_H

#include <windows.h>
#include <d3d8.h>

#include <cstdint>

#include "kwArray.h"
#include "kwDeviceCamera.h"
#include "kwDeviceObject.h"
#include "kwEngineCodes.h"

class kwCD3D8Context;
class kwCD3D8Window;
class kwCLight;
struct IDirect3DDevice8;

// The driver's camera: a view volume bound to a window, with the world,
// view and projection matrices it hands to the Direct3D device, its lights
// and user clip planes, and visibility tests against its frustum.
//
// A camera writes to the device whether or not it is the current one: a
// change of its projection or view goes to the device at once, its world
// matrix when a draw applies it. Engine matrices transform column vectors,
// so every matrix reaches Direct3D transposed.
class kwCD3D8Camera final : public kwCDeviceCamera {
 public:
  // Binds the window "_DEFAULTWINDOW" and, when it exists, sends the
  // projection and identity view at once.
  kwCD3D8Camera(kwCD3D8Context* context, const kwCName& name);
  // Frees the light lists; the device's lights and clip planes stay as
  // they are.
  ~kwCD3D8Camera() = default;
  kwCD3D8Camera(const kwCD3D8Camera&) = delete;
  kwCD3D8Camera& operator=(const kwCD3D8Camera&) = delete;

  const kwCName& getName() const { return deviceObject.getName(); }
  // Forgets the bound window without touching the device: used when that
  // window is destroyed.
  void unbindWindow() { window = nullptr; }

  // --- window, view volume and projection
  // Each of these switches the lights off, empties the light lists, resets
  // the world and view matrices and sends the projection again.
  void setWindow(kwCDeviceWindow* window) override;
  void setViewVolume(const kwCBox3d& volume) override;
  void setFieldOfView(float degrees) override;
  kwCDeviceWindow* getWindow() override;
  kwCBox3d getViewVolume() override;
  float getFieldOfView() override;
  // Recomputes the projection from the window's aspect ratio, xmax, ymax,
  // near and far, and sends it. Without a window nothing happens.
  void updateProjection();

  // --- matrices
  void setWorldMatrix(const kwCMatrix4d& matrix) override;
  // world := world x matrix: the matrix acts on points first.
  void multiplyWorldMatrix(const kwCMatrix4d& matrix) override;
  void identityWorldMatrix() override;
  kwCMatrix4d& getWorldMatrix() override;
  // Sends the world matrix as D3DTS_WORLD when any camera's world matrix
  // changed since a camera last sent one.
  void applyWorldMatrix();
  // Rebuilds the frustum planes and sends the view at once.
  void setViewMatrix(const kwCMatrix4d& matrix) override;
  kwCMatrix4d& getViewMatrix() { return viewMatrix; }

  // --- visibility tests and screen projection
  // Outcodes (kwOutcode): one bit per frustum plane a point lies outside
  // of, 256 for wholly outside, 0 for wholly inside. Points and boxes are
  // in object space and go through the world matrix first.
  // The mask chooses the planes of the point, quad and box tests.
  void setPlaneMask(uint32_t mask) override;
  uint32_t getPlaneMask() const { return planeMask; }
  // The first failing plane only, tested bottom, top, left, right, near, far.
  uint32_t testPoint(const kwCVector3d& point) override;
  // 256 only when all four corners fail the same first plane.
  uint32_t testQuad(const kwCVector3d& a, const kwCVector3d& b, const kwCVector3d& c, const kwCVector3d& d) override;
  // 256 when all eight corners lie outside one common plane, else the OR
  // of the corners' planes.
  uint32_t testBox(const kwCVector3d& min, const kwCVector3d& max) override;
  uint32_t testBounds(const kwCVector3d minMax[2]) override;
  // Sends the world matrix, then writes one outcode per sphere against all
  // six planes whatever the mask; answers how many were tested (no more
  // than the shortest of the three arrays holds).
  int32_t testSpheres(const kwCArray<kwCVector3d>& centres, const kwCArray<float>& radii,
                      kwCArray<int32_t>& results) override;
  // The world-space corners, near then far, each left-bottom, right-bottom,
  // left-top, right-top; all at the eye when the frustum has no area or depth.
  void getFrustumCorners(kwCVector3d corners[8]) override;
  // Rebuilds the six world-space planes from the frustum corners.
  void buildFrustumPlanes();
  // Window coordinates (virtual-screen ones in a fixed resolution) of a
  // vertex; false, with nothing written, for a point outside the masked
  // planes, at or behind the eye, or without a window.
  bool project(const Vertex3d& vertex, float& x, float& y, float& reciprocalW) override;
  bool projectPoint(const kwCVector3d& point, float& x, float& y) override;
  // The world point on the ray from the eye through a screen point, at
  // camera depth cot(field of view / 2).
  kwCVector3d unprojectPoint(float x, float y) const;
  void unproject(float x, float y, kwCVector3d& out) override;
  void unprojectRect(float x0, float y0, float x1, float y1, kwCVector3d& out0, kwCVector3d& out1, kwCVector3d& out2,
                     kwCVector3d& out3) override;

  // --- lights, clip planes and ambient colour
  // Switches off every light index this camera switched on; answers how
  // many. The lights stay registered at their indices.
  int32_t disableLights() override;
  // Sends an engine light (world-space position and direction) when it is
  // new to this camera or changed, and switches its index on; at most
  // eight at a time. Lights that are off or of an unknown type are ignored.
  void enableLight(kwCLight* light, const kwCVector3d& position, const kwCVector3d& direction) override;
  // The world-space plane through the point with that normal, for clip
  // plane 0 or 1; other indices are ignored.
  void setClipPlane(int32_t index, const kwCVector3d& point, const kwCVector3d& normal) override;
  void disableClipPlane(int32_t index) override;
  bool isClipPlaneEnabled(int32_t index) override;
  // Only stored: material application sends it as D3DRS_AMBIENT.
  void setAmbientColour(const kwCColour& colour) override;

  // --- the rest of the engine's interface
  // Stores the scale; answers whether it differs from (1, 1, 1). Nothing in
  // the driver reads it.
  bool setScale(const kwCVector3d& scale) override;
  bool reservedA() override;  // true
  bool reservedB() override;  // false
  bool setMarker() override;  // sets the process-wide marker; true
  bool clearMarker() override;  // clears it; true

  // --- process-wide state shared by all cameras
  // Set by every world-matrix change of any camera, cleared when a camera
  // sends its world matrix.
  static bool worldChanged;
  // Set by setMarker, cleared by clearMarker; nothing reads it.
  static bool marker;

  // The ambient colour as a kwCColour value, which material application sends.
  uint32_t ambientValue() const { return ambientColour; }

  // The lights, window measures, volume, matrices and scale, for tests that
  // read them; nothing in the driver goes through it.
  struct TestingView {
    const kwCArray<kwCLight*>& registeredLights;
    const kwCArray<int32_t>& enabledIndices;
    const float& halfWidth;
    const float& halfHeight;
    const float& focalFactor;
    const float& nearDistance;
    const float& farDistance;
    const kwCMatrix4d& worldMatrix;
    const kwCMatrix4d& viewMatrix;
    const kwCMatrix4d& projectionMatrix;
    const kwCVector3d& scale;
  };
  TestingView testing() const {
    return {registeredLights, enabledIndices, halfWidth,  halfHeight,       focalFactor, nearDistance,
            farDistance,      worldMatrix,    viewMatrix, projectionMatrix, scale};
  }

 private:
  // --- fields, in the engine's order
  kwCDeviceObject deviceObject;
  kwCArray<kwCLight*> registeredLights;  // position = Direct3D light index
  kwCArray<int32_t> enabledIndices;  // Direct3D light indices switched on, at most 8
  kwCD3D8Window* window = nullptr;  // the bound window, or none
  float halfWidth = 0.0f;  // of the window at the last projection update
  float halfHeight = 0.0f;
  float xmin = 0.0f;  // xmin and ymin are only stored and returned
  float ymin = 0.0f;
  float xmax = 0.0f;
  float ymax = 0.0f;
  float focalFactor = 1.0f;  // cot(field of view / 2)
  float fieldOfView = 90.0f;  // degrees
  float nearDistance = 0.0f;
  float farDistance = 0.0f;
  kwCMatrix4d worldMatrix;
  kwCMatrix4d viewMatrix;
  kwCMatrix4d projectionMatrix;
  // All six frustum planes take part in the outcode tests until the
  // camera is selected, which sets the mask again.
  uint32_t planeMask = kAllPlanes;
  kwCVector3d scale;  // (0, 0, 0) until setScale
  bool scaled = false;
  kwCVector4d clipPlanes[2];  // (a, b, c, d) for Direct3D clip planes 0 and 1
  bool clipPlaneEnabled[2] = {false, false};
  kwCVector4d frustumPlanes[6];  // world space
  uint32_t ambientColour = 0;  // a kwCColour value; material application sends it

  // The device when the driver object holds one, else null: a camera made
  // before the device exists keeps its fields and sends them at the next
  // change.
  IDirect3DDevice8* device() const;
  // Writes the matrix transposed into the process-wide staging matrix and
  // hands it to SetTransform.
  void sendTransform(D3DTRANSFORMSTATETYPE state, const kwCMatrix4d& matrix) const;
  // Sets D3DRS_CLIPPLANEENABLE directly: 1 when clip plane 0 is enabled,
  // else 0. Only clip plane 0 ever clips.
  void sendClipPlaneEnable() const;
  // The projection of the current window and view volume; false when the
  // window has no area or the view volume no depth, where the matrix would
  // hold infinities or NaN.
  bool computeProjection(kwCMatrix4d& out) const;
  void clearLightLists();
  // The size that gives the frustum its aspect ratio: the window's, or the
  // driver object's surface without one. False when it has no area.
  bool frustumSize(float& width, float& height) const;
  // False when the window has no area or the view volume no depth (near 0
  // or equal to far): corners and planes would be infinite or NaN.
  bool hasFrustum() const;
  // Signed distance of a homogeneous world point from a frustum plane,
  // positive inside.
  float distanceTo(int plane, const kwCVector4d& point) const;
  bool isOutside(int plane, const kwCVector4d& point) const;
  // The bits of every masked plane the point lies outside of.
  uint32_t fullOutcode(const kwCVector4d& point) const;
};

#endif
