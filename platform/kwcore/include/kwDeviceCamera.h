/*
 * Declares the calls through which engine code drives a camera it knows by pointer alone. State
 * goes in through the setters for window, view volume, field of view and matrices, and the tests
 * and projections answer for points, boxes and spheres. Visibility answers travel as kwOutcode
 * values in a plain uint32_t. Every operation is pure virtual and the class declares no fields, so
 * the state these calls share lives in the implementing class.
 */
#ifndef KW_DEVICE_CAMERA_H
#define KW_DEVICE_CAMERA_H

#include <cstdint>

#include "kwArray.h"
#include "kwBox.h"
#include "kwColour.h"
#include "kwMatrix4d.h"
#include "kwVector.h"
#include "kwVertex3d.h"

class kwCDeviceWindow;
class kwCLight;

// Outcode bits of the camera's visibility tests.
enum kwOutcode : uint32_t {
  // The six side values are separate powers of two, so they combine with OR: left and top give 0x1
  // | 0x10 = 0x11, and all six give 0x3F.
  kwOutcodeLeft = 0x1,
  kwOutcodeRight = 0x2,
  kwOutcodeNear = 0x4,
  kwOutcodeFar = 0x8,
  kwOutcodeTop = 0x10,
  kwOutcodeBottom = 0x20,
  // 256 is 0x100, above the 0x3F the six side bits can reach, so it stays distinct from every mix
  // of them.
  kwOutcodeOutside = 256,  // wholly outside
  // Being zero, it cannot be found by masking, since x & 0 is 0 for every x; compare with ==
  // instead.
  kwOutcodeInside = 0,  // wholly inside
};

// The engine's camera interface: view, projection, window binding,
// visibility tests, lights and clip planes. No virtual destructor.
class kwCDeviceCamera {
 public:
  // The slots, aligned by hand.
  // clang-format off
  virtual void setWindow(kwCDeviceWindow* window) = 0;                              // 0
  virtual void setViewVolume(const kwCBox3d& volume) = 0;                           // 1
  virtual void setFieldOfView(float degrees) = 0;                                   // 2
  virtual void setWorldMatrix(const kwCMatrix4d& matrix) = 0;                       // 3
  virtual void multiplyWorldMatrix(const kwCMatrix4d& matrix) = 0;                  // 4
  virtual void identityWorldMatrix() = 0;                                           // 5
  virtual void setViewMatrix(const kwCMatrix4d& matrix) = 0;                        // 6
  virtual kwCDeviceWindow* getWindow() = 0;                                         // 7
  virtual kwCBox3d getViewVolume() = 0;                                             // 8
  virtual float getFieldOfView() = 0;                                               // 9
  // Hands out a reference where getViewVolume returns a copy, so a caller can alter the matrix
  // without going through setWorldMatrix.
  virtual kwCMatrix4d& getWorldMatrix() = 0;                                        // 10
  virtual void setPlaneMask(uint32_t mask) = 0;                                     // 11
  virtual uint32_t testPoint(const kwCVector3d& point) = 0;                         // 12
  virtual uint32_t testQuad(const kwCVector3d& a, const kwCVector3d& b, const kwCVector3d& c,
                            const kwCVector3d& d) = 0;                              // 13
  virtual uint32_t testBox(const kwCVector3d& min, const kwCVector3d& max) = 0;     // 14
  virtual uint32_t testBounds(const kwCVector3d minMax[2]) = 0;                     // 15
  virtual void unproject(float x, float y, kwCVector3d& out) = 0;                   // 16
  virtual bool projectPoint(const kwCVector3d& point, float& x, float& y) = 0;      // 17
  virtual void unprojectRect(float x0, float y0, float x1, float y1, kwCVector3d& out0,
                             kwCVector3d& out1, kwCVector3d& out2, kwCVector3d& out3) = 0;  // 18
  virtual void setClipPlane(int32_t index, const kwCVector3d& point, const kwCVector3d& normal) = 0;  // 19
  virtual void disableClipPlane(int32_t index) = 0;                                 // 20
  virtual bool isClipPlaneEnabled(int32_t index) = 0;                               // 21
  virtual bool reservedA() = 0;                                                     // 22
  virtual int32_t disableLights() = 0;                                              // 23
  // Position and direction are passed here because kwCLight stores neither. The light is not
  // const: its kwLightChanged flag is cleared by the camera.
  virtual void enableLight(kwCLight* light, const kwCVector3d& position,
                           const kwCVector3d& direction) = 0;                       // 24
  virtual bool reservedB() = 0;                                                     // 25
  virtual void setAmbientColour(const kwCColour& colour) = 0;                       // 26
  virtual bool setScale(const kwCVector3d& scale) = 0;                              // 27
  virtual bool project(const Vertex3d& vertex, float& x, float& y, float& reciprocalW) = 0;  // 28
  virtual int32_t testSpheres(const kwCArray<kwCVector3d>& centres, const kwCArray<float>& radii,
                              kwCArray<int32_t>& results) = 0;                      // 29
  // The 8 is not enforced, as an array parameter is really a pointer; the caller must supply room
  // for eight vectors.
  virtual void getFrustumCorners(kwCVector3d corners[8]) = 0;                       // 30
  virtual bool setMarker() = 0;                                                     // 31
  virtual bool clearMarker() = 0;                                                   // 32
  // clang-format on

 protected:
  kwCDeviceCamera() = default;
  // Protected and not virtual, so outside code cannot delete a camera through this interface; it
  // has to be destroyed as its concrete class.
  ~kwCDeviceCamera() = default;
};

#endif
