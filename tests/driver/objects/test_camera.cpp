// The camera hands its projection, view and world matrices to the device
// transposed, fits the projection to its window's aspect ratio, sends the
// world matrix only when a draw applies it, and never sends a projection of
// infinities or NaN.
#include <gtest/gtest.h>

#include <d3d8.h>

#include <cmath>
#include <cstdint>

#include "kwD3D8Camera.h"
#include "kwD3D8Window.h"
#include "test_display_fixture.h"

namespace {

class Camera : public DriverDeviceTest {
 protected:
  void SetUp() override {
    DriverDeviceTest::SetUp();
    initialiseFullScreen();
    view = static_cast<kwCD3D8Window*>(context->createWindow("view"));
    ASSERT_NE(view, nullptr);
  }

  void TearDown() override {
    DriverDeviceTest::TearDown();
    kwDriverTesting::reset();
    EXPECT_TRUE(d3d8test::violations().empty()) << d3d8test::violations().front();
  }

  kwCD3D8Camera* newCamera(const char* name = "camera") {
    return static_cast<kwCD3D8Camera*>(context->createCamera(name));
  }

  // Reads back what the device holds, not what a camera remembers. The device pointer is used
  // unchecked, so call this only once the driver is initialised.
  static D3DMATRIX deviceTransform(D3DTRANSFORMSTATETYPE state) {
    D3DMATRIX matrix = {};
    deviceGlobals.device->GetTransform(state, &matrix);
    return matrix;
  }

  // Counts over the whole call log, so a test that wants the calls of one step clears the log just
  // before it.
  static int transformsSent(D3DTRANSFORMSTATETYPE state) {
    int sent = 0;
    for (const auto& call : d3d8test::calls("SetTransform"))
      if (call.args[0] == static_cast<uint64_t>(state)) ++sent;
    return sent;
  }

  // The device holds the transpose of the engine's row-by-row matrix.
  static void expectTransposeOf(const float engineRows[16], const D3DMATRIX& device) {
    // The indices are swapped on the device side: a translation along x, at engineRows[3], is
    // looked for in m[3][0], which is _41.
    for (int row = 0; row < 4; ++row)
      for (int column = 0; column < 4; ++column)
        EXPECT_FLOAT_EQ(device.m[column][row], engineRows[row * 4 + column]) << row << "," << column;
  }

  static bool allFinite(const D3DMATRIX& matrix) {
    for (const auto& row : matrix.m)
      for (float value : row)
        if (!std::isfinite(value)) return false;
    return true;
  }

  // Made by the context and given back through its destroyWindow; the fixture only borrows it.
  kwCD3D8Window* view = nullptr;
};

TEST_F(Camera, NewCameraSendsTheProjectionOfTheDefaultWindowTransposed) {
  context->defaultWindow->setSize(640, 480, false);
  d3d8test::clearCalls();
  kwCD3D8Camera* camera = newCamera();
  ASSERT_NE(camera, nullptr);

  EXPECT_EQ(camera->getWindow(), context->defaultWindow);
  // Default volume: x and y -1..1, depth 1..100; B = 1, C = 0.75.
  const float rows[16] = {1, 0, 0, 0, 0, 4.0f / 3.0f, 0, 0, 0, 0, 100.0f / 99.0f, -100.0f / 99.0f, 0, 0, 1, 0};
  // The depth terms are far / (far - near) = 100 / 99 and -near * far / (far - near) = -100 / 99.
  // After the division by w = z, depth 1 lands on 0 and depth 100 on 1.
  expectTransposeOf(rows, deviceTransform(D3DTS_PROJECTION));
  EXPECT_EQ(transformsSent(D3DTS_PROJECTION), 1);
  EXPECT_EQ(camera->testing().halfWidth, 320.0f);
  EXPECT_EQ(camera->testing().halfHeight, 240.0f);
  EXPECT_EQ(d3d8test::renderStateSets(D3DRS_CLIPPLANEENABLE), (std::vector<DWORD>{0, 0}));

  const kwCBox3d volume = camera->getViewVolume();
  EXPECT_EQ(volume.getMin(), kwCVector3d(-1, -1, 1));
  EXPECT_EQ(volume.getMax(), kwCVector3d(1, 1, 100));
  EXPECT_EQ(volume.empty, 0);
  EXPECT_EQ(camera->getFieldOfView(), 90.0f);
  EXPECT_EQ(camera->getPlaneMask(), 255u);
}

// The shorter side of the window spans the volume's extent.
TEST_F(Camera, ProjectionFollowsTheWindowsAspectRatio) {
  struct Case {
    int width, height;
    float xScale, yScale;
  };
  // At 640 x 480 the x scale stays 1 and the y scale is 640 / 480 = 4 / 3. At the near distance of
  // 1 the longer side therefore covers the whole of -1..1 and the shorter one only -0.75..0.75.
  // The square window scales neither axis.
  const Case cases[] = {
      {640, 480, 1.0f, 4.0f / 3.0f},
      {480, 640, 4.0f / 3.0f, 1.0f},
      {300, 300, 1.0f, 1.0f},
  };
  kwCD3D8Camera* camera = newCamera();
  for (const Case& c : cases) {
    view->setSize(c.width, c.height, false);
    // The same window is handed over again after each resize, and the projection is read only
    // after that call.
    camera->setWindow(view);
    const D3DMATRIX projection = deviceTransform(D3DTS_PROJECTION);
    EXPECT_FLOAT_EQ(projection._11, c.xScale) << c.width << " x " << c.height;
    EXPECT_FLOAT_EQ(projection._22, c.yScale) << c.width << " x " << c.height;
  }

  // A view volume of half the extent and depth 2..10 doubles the scales.
  view->setSize(640, 480, false);
  camera->setViewVolume(kwCBox3d(kwCVector3d(-0.5f, -0.5f, 2), kwCVector3d(0.5f, 0.5f, 10)));
  // The x scale is 2 * near / width = 2 * 2 / 1 = 4, and y gets 4 * 4 / 3 = 16 / 3. Half the
  // extent and twice the near distance each contribute a factor of two. The depth terms are 10 /
  // (10 - 2) and -2 * 10 / (10 - 2).
  const float rows[16] = {4, 0, 0, 0, 0, 16.0f / 3.0f, 0, 0, 0, 0, 10.0f / 8.0f, -20.0f / 8.0f, 0, 0, 1, 0};
  expectTransposeOf(rows, deviceTransform(D3DTS_PROJECTION));
}

TEST_F(Camera, FieldOfViewLeavesTheProjectionAsItWas) {
  kwCD3D8Camera* camera = newCamera();
  view->setSize(640, 480, false);
  camera->setWindow(view);
  const D3DMATRIX before = deviceTransform(D3DTS_PROJECTION);
  d3d8test::clearCalls();

  camera->setFieldOfView(60.0f);
  EXPECT_EQ(camera->getFieldOfView(), 60.0f);
  // The angle is kept as the cotangent of its half: 60 degrees gives 1 / tan(30 degrees), about
  // 1.732. It does not enter the projection, whose scales come from the view volume and the
  // window.
  EXPECT_FLOAT_EQ(camera->testing().focalFactor, 1.0f / std::tan(3.14159265f / 6.0f));
  EXPECT_EQ(transformsSent(D3DTS_PROJECTION), 1) << "sent again, unchanged";
  const D3DMATRIX after = deviceTransform(D3DTS_PROJECTION);
  // Compared exactly, without a tolerance, because the same inputs must give the same bits again.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(after.m[i][j], before.m[i][j]);
}

TEST_F(Camera, ViewMatrixReachesTheDeviceAtOnceTransposed) {
  kwCD3D8Camera* camera = newCamera();
  // This local matrix hides the fixture's window of the same name for the rest of the test.
  kwCMatrix4d view = kwCMatrix4d::translation(kwCVector3d(1, 2, 3));
  // A plain translation has the identity as its 3 x 3 part, which looks the same transposed. One
  // element off the diagonal makes a missing transpose visible there too.
  view.at(0, 1) = 0.5f;
  camera->setViewMatrix(view);

  expectTransposeOf(&view.m[0][0], deviceTransform(D3DTS_VIEW));
  // Direct3D keeps the translation in its fourth row.
  const D3DMATRIX device = deviceTransform(D3DTS_VIEW);
  EXPECT_EQ(device._41, 1.0f);
  EXPECT_EQ(device._42, 2.0f);
  EXPECT_EQ(device._43, 3.0f);
  EXPECT_EQ(camera->getViewMatrix(), view);
}

TEST_F(Camera, WorldMatrixWaitsForApplyAndIsSentOnce) {
  kwCD3D8Camera* camera = newCamera();
  camera->applyWorldMatrix();  // sends what construction left pending
  // Cleared after the first apply, so the counts below begin with nothing pending.
  d3d8test::clearCalls();

  const kwCMatrix4d world = kwCMatrix4d::translation(kwCVector3d(5, 6, 7));
  camera->setWorldMatrix(world);
  EXPECT_TRUE(kwCD3D8Camera::worldChanged);
  EXPECT_EQ(transformsSent(D3DTS_WORLD), 0) << "the world matrix goes out only when applied";

  camera->applyWorldMatrix();
  EXPECT_EQ(transformsSent(D3DTS_WORLD), 1);
  EXPECT_FALSE(kwCD3D8Camera::worldChanged);
  expectTransposeOf(&world.m[0][0], deviceTransform(D3DTS_WORLD));

  // The flag was cleared by the apply above, so this call has nothing to send.
  camera->applyWorldMatrix();
  EXPECT_EQ(transformsSent(D3DTS_WORLD), 1) << "unchanged: not sent again";
}

// One flag for all cameras: whichever applies next sends its own matrix.
TEST_F(Camera, WorldChangedFlagIsSharedByAllCameras) {
  kwCD3D8Camera* first = newCamera("first");
  kwCD3D8Camera* second = newCamera("second");
  // Both matrices are set before either camera applies, so a single raised flag stands for two
  // changes.
  second->setWorldMatrix(kwCMatrix4d::translation(kwCVector3d(0, 0, 9)));
  first->setWorldMatrix(kwCMatrix4d::translation(kwCVector3d(1, 0, 0)));
  d3d8test::clearCalls();

  second->applyWorldMatrix();
  EXPECT_EQ(deviceTransform(D3DTS_WORLD)._43, 9.0f);
  first->applyWorldMatrix();
  EXPECT_EQ(transformsSent(D3DTS_WORLD), 1) << "the flag was cleared by the second camera";
  // The device still holds the second camera's matrix, so _41 is 0 and not the 1 of the first. To
  // get its own matrix out after another camera has applied, a camera must set it again, which
  // raises the flag.
  EXPECT_EQ(deviceTransform(D3DTS_WORLD)._41, 0.0f);
}

TEST_F(Camera, MultiplyAppliesTheGivenMatrixToPointsFirst) {
  kwCD3D8Camera* camera = newCamera();
  camera->setWorldMatrix(kwCMatrix4d::translation(kwCVector3d(1, 0, 0)));
  camera->applyWorldMatrix();
  camera->multiplyWorldMatrix(kwCMatrix4d::scale(kwCVector3d(2, 2, 2)));
  EXPECT_TRUE(kwCD3D8Camera::worldChanged);
  // The point (1, 0, 0) is scaled to (2, 0, 0) and then moved to (3, 0, 0). In the other order it
  // would end at (4, 0, 0).
  EXPECT_EQ(camera->getWorldMatrix().transform(kwCVector3d(1, 0, 0)), kwCVector3d(3, 0, 0));

  // Applied first to lower the flag; otherwise the check below could pass on the flag left by the
  // multiplication.
  camera->applyWorldMatrix();
  camera->identityWorldMatrix();
  EXPECT_TRUE(kwCD3D8Camera::worldChanged);
  EXPECT_EQ(camera->getWorldMatrix(), kwCMatrix4d::identity());
}

TEST_F(Camera, NewWindowResetsWorldAndViewMatrices) {
  kwCD3D8Camera* camera = newCamera();
  camera->setWorldMatrix(kwCMatrix4d::translation(kwCVector3d(1, 2, 3)));
  camera->setViewMatrix(kwCMatrix4d::translation(kwCVector3d(4, 5, 6)));
  view->setSize(320, 200, false);
  camera->setWindow(view);

  EXPECT_EQ(camera->getWindow(), view);
  EXPECT_EQ(camera->getWorldMatrix(), kwCMatrix4d::identity());
  EXPECT_TRUE(kwCD3D8Camera::worldChanged);
  // The reset view is on the device at once, its x translation gone from 4 to 0, while the reset
  // world matrix is only marked as pending.
  EXPECT_EQ(deviceTransform(D3DTS_VIEW)._41, 0.0f);
  EXPECT_EQ(camera->testing().halfWidth, 160.0f);
  EXPECT_EQ(camera->testing().halfHeight, 100.0f);
}

// A window without area or a volume without depth would divide by zero:
// the device keeps the projection it had, and nothing of it is NaN.
TEST_F(Camera, DegenerateWindowOrVolumeKeepsTheLastProjection) {
  struct Case {
    const char* what;
    int width, height;
    kwCBox3d volume;
  };
  const kwCBox3d usual(kwCVector3d(-1, -1, 1), kwCVector3d(1, 1, 100));
  const Case cases[] = {
      {"width 0", 0, 480, usual},
      {"height 0", 640, 0, usual},
      {"near equal to far", 640, 480, kwCBox3d(kwCVector3d(-1, -1, 5), kwCVector3d(1, 1, 5))},
      {"near 0", 640, 480, kwCBox3d(kwCVector3d(-1, -1, 0), kwCVector3d(1, 1, 100))},
      {"no x extent", 640, 480, kwCBox3d(kwCVector3d(0, -1, 1), kwCVector3d(0, 1, 100))},
  };
  kwCD3D8Camera* camera = newCamera();
  view->setSize(640, 480, false);
  camera->setWindow(view);
  const D3DMATRIX good = deviceTransform(D3DTS_PROJECTION);

  for (const Case& c : cases) {
    // Gives the view an x translation of 1, so that the reset by setWindow shows up as _41 going
    // back to 0 in each case.
    camera->setViewMatrix(kwCMatrix4d::translation(kwCVector3d(1, 1, 1)));
    view->setSize(c.width, c.height, false);
    camera->setViewVolume(c.volume);
    camera->setWindow(view);

    const D3DMATRIX projection = deviceTransform(D3DTS_PROJECTION);
    EXPECT_TRUE(allFinite(projection)) << c.what;
    // Exact equality, since the earlier matrix must still be there untouched; one scale and one
    // depth term stand for the rest.
    EXPECT_EQ(projection._11, good._11) << c.what;
    EXPECT_EQ(projection._33, good._33) << c.what;
    EXPECT_EQ(deviceTransform(D3DTS_VIEW)._41, 0.0f) << c.what << ": the view is reset all the same";

    // The next case must start from a usable volume, so that it fails by its own fault alone. The
    // window needs no such care, as each case sets its size.
    camera->setViewVolume(usual);
  }
  // The fields keep what was given.
  camera->setViewVolume(kwCBox3d(kwCVector3d(-1, -1, 5), kwCVector3d(1, 1, 5)));
  // Only the projection is held back: the camera's own distances take the unusable values, so they
  // may disagree with what the device holds.
  EXPECT_EQ(camera->testing().nearDistance, 5.0f);
  EXPECT_EQ(camera->testing().farDistance, 5.0f);
}

TEST_F(Camera, CameraWithoutWindowLeavesTheDeviceAlone) {
  kwCD3D8Camera* camera = newCamera();
  camera->setWindow(nullptr);
  // Cleared after the window is taken away, so that only the two setters below are counted.
  d3d8test::clearCalls();

  camera->setFieldOfView(45.0f);
  camera->setViewVolume(kwCBox3d(kwCVector3d(-2, -2, 1), kwCVector3d(2, 2, 50)));
  EXPECT_EQ(camera->getWindow(), nullptr);
  EXPECT_EQ(d3d8test::callCount("SetTransform"), 0);

  // The destroyed window's cameras forget it.
  camera->setWindow(view);
  // The fixture's pointer is stale from here on; the camera's own pointer is read instead.
  context->destroyWindow(view);
  EXPECT_EQ(camera->getWindow(), nullptr);
  // This passes the null that the camera now answers, and must not add a second projection to the
  // log.
  camera->setWindow(camera->getWindow());
  EXPECT_EQ(transformsSent(D3DTS_PROJECTION), 1) << "only the one for the live window";
}

// Before initialise there is no device: nothing is sent, and the first
// change after initialise reaches the device.
TEST_F(Camera, CameraMadeBeforeTheDeviceSendsNothingUntilOneExists) {
  // Ends the context that the fixture initialised. The pointer is then replaced by that of a new
  // context, which has no device yet.
  kwDriverEntry(false);
  d3d8test::reset();
  // The log has to be on for the count of zero below to mean anything.
  d3d8test::setCallLogEnabled(true);
  context = static_cast<kwCD3D8Context*>(kwDriverEntry(true));
  ASSERT_NE(context, nullptr);
  kwCD3D8Camera* camera = newCamera();
  ASSERT_NE(camera, nullptr);
  camera->setViewMatrix(kwCMatrix4d::translation(kwCVector3d(1, 2, 3)));
  camera->applyWorldMatrix();
  EXPECT_EQ(d3d8test::callCount("SetTransform"), 0);

  ASSERT_TRUE(context->initialise(window, 0, 0, 0, false, 0, 0, false));
  // The apply before initialise did not use up the pending matrix: it still goes out here, once.
  camera->applyWorldMatrix();
  EXPECT_EQ(transformsSent(D3DTS_WORLD), 1);
  context->defaultWindow->setSize(640, 480, false);
  camera->setWindow(context->defaultWindow);
  EXPECT_FLOAT_EQ(deviceTransform(D3DTS_PROJECTION)._22, 4.0f / 3.0f);
}

TEST_F(Camera, ScaleAnswersWhetherItIsNotUnity) {
  kwCD3D8Camera* camera = newCamera();
  EXPECT_EQ(camera->testing().scale, kwCVector3d(0, 0, 0));
  EXPECT_FALSE(camera->setScale(kwCVector3d(1, 1, 1)));
  // One component away from 1 is enough for the answer to be true.
  EXPECT_TRUE(camera->setScale(kwCVector3d(1, 1, 2)));
  EXPECT_EQ(camera->testing().scale, kwCVector3d(1, 1, 2));
  // Both marker calls answer true, whichever way they set it, so the state must be read from the
  // static member, which belongs to no single camera.
  EXPECT_TRUE(camera->setMarker());
  EXPECT_TRUE(kwCD3D8Camera::marker);
  EXPECT_TRUE(camera->clearMarker());
  EXPECT_FALSE(kwCD3D8Camera::marker);
  EXPECT_TRUE(camera->reservedA());
  EXPECT_FALSE(camera->reservedB());
}

}  // namespace
