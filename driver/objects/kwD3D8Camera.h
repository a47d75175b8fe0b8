#ifndef KW_D3D8_CAMERA_H
#define KW_D3D8_CAMERA_H

#include "kwDeviceObject.h"
#include "kwDeviceCamera.h"

class kwCD3D8Window;

class kwCD3D8Context;

// The driver's camera: view, projection and lights, drawn into a window.
// NOT BUILT YET: the operations answer neutral values until the class is
// filled in; only construction, naming and destruction work.
class kwCD3D8Camera final : public kwCDeviceCamera {
 public:
  kwCD3D8Camera(kwCD3D8Context* context, const kwCName& name);
  ~kwCD3D8Camera() = default;
  kwCD3D8Camera(const kwCD3D8Camera&) = delete;
  kwCD3D8Camera& operator=(const kwCD3D8Camera&) = delete;

  const kwCName& getName() const { return deviceObject.getName(); }
  // Forgets the bound window without touching the device: used when that
  // window is destroyed.
  void unbindWindow() { window = nullptr; }


  void setWindow(kwCDeviceWindow* window) override;
  void setViewVolume(const kwCBox3d& volume) override;
  void setFieldOfView(float degrees) override;
  void setWorldMatrix(const kwCMatrix4d& matrix) override;
  void multiplyWorldMatrix(const kwCMatrix4d& matrix) override;
  void identityWorldMatrix() override;
  void setViewMatrix(const kwCMatrix4d& matrix) override;
  kwCDeviceWindow* getWindow() override;
  kwCBox3d getViewVolume() override;
  float getFieldOfView() override;
  kwCMatrix4d& getWorldMatrix() override;
  void setPlaneMask(uint32_t mask) override;
  uint32_t testPoint(const kwCVector3d& point) override;
  uint32_t testQuad(const kwCVector3d& a, const kwCVector3d& b, const kwCVector3d& c, const kwCVector3d& d) override;
  uint32_t testBox(const kwCVector3d& min, const kwCVector3d& max) override;
  uint32_t testBounds(const kwCVector3d minMax[2]) override;
  void unproject(float x, float y, kwCVector3d& out) override;
  bool projectPoint(const kwCVector3d& point, float& x, float& y) override;
  void unprojectRect(float x0, float y0, float x1, float y1, kwCVector3d& out0, kwCVector3d& out1, kwCVector3d& out2, kwCVector3d& out3) override;
  void setClipPlane(int32_t index, const kwCVector3d& point, const kwCVector3d& normal) override;
  void disableClipPlane(int32_t index) override;
  bool isClipPlaneEnabled(int32_t index) override;
  bool reservedA() override;
  int32_t disableLights() override;
  void enableLight(kwCLight* light, const kwCVector3d& position, const kwCVector3d& direction) override;
  bool reservedB() override;
  void setAmbientColour(const kwCColour& colour) override;
  bool setScale(const kwCVector3d& scale) override;
  bool project(const Vertex3d& vertex, float& x, float& y, float& reciprocalW) override;
  int32_t testSpheres(const kwCArray<kwCVector3d>& centres, const kwCArray<float>& radii, kwCArray<int32_t>& results) override;
  void getFrustumCorners(kwCVector3d corners[8]) override;
  bool setMarker() override;
  bool clearMarker() override;

  // Sends the world matrix as D3DTS_WORLD when any camera's world matrix
  // changed since a camera last sent one.
  void applyWorldMatrix();

  // One flag for all cameras: set by every world-matrix change, cleared
  // when a camera sends its world matrix.
  static bool worldChanged;

  kwCDeviceObject deviceObject;
  kwCD3D8Window* window = nullptr;  // the bound window, or none
  kwCMatrix4d worldMatrix;
  uint32_t planeMask = 0;
  uint32_t ambientColour = 0;  // a kwCColour value; material application sends it
};

#endif
