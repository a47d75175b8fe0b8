// The camera's outcode tests against its world-space frustum, the
// projection of points onto its window and the unprojection of screen
// points into the world, including windows and volumes without extent.
#include <gtest/gtest.h>

#include <d3d8.h>

#include <cmath>
#include <cstdint>

#include "kwArray.h"
#include "kwD3D8Camera.h"
#include "kwD3D8Window.h"
#include "test_display_fixture.h"

namespace {

bool finite(const kwCVector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A camera on a 640 x 480 window with the default view volume (near 1, far
// 100) and identity world and view: the frustum is x and y within ±z and
// ±0.75 z. The surface the driver draws on is 200 x 150.
class CameraCulling : public DriverDeviceTest {
 protected:
  void SetUp() override {
    DriverDeviceTest::SetUp();
    initialiseWindowed();
    view = static_cast<kwCD3D8Window*>(context->createWindow(kwCName("view")));
    ASSERT_NE(view, nullptr);
    view->setSize(640, 480, false);
    camera = static_cast<kwCD3D8Camera*>(context->createCamera(kwCName("camera")));
    ASSERT_NE(camera, nullptr);
    camera->setWindow(view);
    camera->setPlaneMask(255);
    // The surface size that the first frame on the 200 x 150 game window
    // gives; unproject works in it.
    context->screenWidth = kWindowWidth;
    context->screenHeight = kWindowHeight;
  }

  void TearDown() override {
    EXPECT_TRUE(violations().empty()) << violations().front();
    DriverDeviceTest::TearDown();
  }

  // The view matrix of an eye at `eye` looking down the world's +x axis:
  // camera x = -world z, camera y = world y, camera z = world x.
  static kwCMatrix4d lookingDownX(const kwCVector3d& eye) {
    const float rows[16] = {0, 0, -1, eye.z, 0, 1, 0, -eye.y, 1, 0, 0, -eye.x, 0, 0, 0, 1};
    return kwCMatrix4d(rows);
  }

  kwCD3D8Window* view = nullptr;
  kwCD3D8Camera* camera = nullptr;
};

// ---- outcodes -------------------------------------------------------------------------------------

TEST_F(CameraCulling, PointOutcodeNamesTheFirstPlaneItFails) {
  struct Case {
    kwCVector3d point;
    uint32_t outcode;
  };
  const Case cases[] = {
      {{0, 0, 50}, 0},
      {{0, 0, 1.001f}, 0},
      {{0, 0, 0.5f}, kwOutcodeNear},
      {{0, 0, 1.00005f}, kwOutcodeNear},  // within the near plane's margin
      {{0, 0, 200}, kwOutcodeFar},
      {{-100, 0, 50}, kwOutcodeLeft},
      {{100, 0, 50}, kwOutcodeRight},
      {{0, 100, 50}, kwOutcodeTop},
      {{0, -100, 50}, kwOutcodeBottom},
      {{-100, -100, 50}, kwOutcodeBottom},  // bottom is tested before left
      {{300, 200, 200}, kwOutcodeTop},  // top before right and far
      {{49, 37, 50}, 0},
      {{51, 0, 50}, kwOutcodeRight},
      {{0, 38, 50}, kwOutcodeTop},
  };
  for (const Case& c : cases)
    EXPECT_EQ(camera->testPoint(c.point), c.outcode) << c.point.x << ", " << c.point.y << ", " << c.point.z;
}

// The planes lie in world space and the tested points go through the world
// matrix first.
TEST_F(CameraCulling, PlanesFollowTheViewAndPointsTheWorldMatrix) {
  camera->setViewMatrix(lookingDownX(kwCVector3d(0, 0, 0)));
  EXPECT_EQ(camera->testPoint(kwCVector3d(50, 0, 0)), 0u);
  EXPECT_EQ(camera->testPoint(kwCVector3d(50, 0, -100)), kwOutcodeRight);
  EXPECT_EQ(camera->testPoint(kwCVector3d(50, 0, 100)), kwOutcodeLeft);
  EXPECT_EQ(camera->testPoint(kwCVector3d(200, 0, 0)), kwOutcodeFar);

  camera->setViewMatrix(kwCMatrix4d::translation(kwCVector3d(0, 0, 10)));  // eye at z = -10
  EXPECT_EQ(camera->testPoint(kwCVector3d(0, 0, -9.5f)), kwOutcodeNear);
  EXPECT_EQ(camera->testPoint(kwCVector3d(0, 0, 85)), 0u);
  camera->setWorldMatrix(kwCMatrix4d::translation(kwCVector3d(0, 0, 80)));
  EXPECT_EQ(camera->testPoint(kwCVector3d(0, 0, 5)), 0u);
  EXPECT_EQ(camera->testPoint(kwCVector3d(0, 0, 20)), kwOutcodeFar);
}

TEST_F(CameraCulling, BoxOutcodeCombinesItsCorners) {
  struct Case {
    const char* what;
    kwCVector3d min, max;
    uint32_t outcode;
  };
  const Case cases[] = {
      {"inside", {-1, -1, 10}, {1, 1, 20}, 0},
      {"outside bottom and left", {-100, -100, 50}, {0, 0, 50}, kwOutcodeLeft | kwOutcodeBottom},
      {"straddling near", {-0.1f, -0.1f, 0.5f}, {0.1f, 0.1f, 2}, kwOutcodeNear},
      {"beyond far", {-1, -1, 150}, {1, 1, 200}, kwOutcodeOutside},
      {"wholly left", {-300, -1, 10}, {-200, 1, 20}, kwOutcodeOutside},
      {"around the frustum", {-1000, -1000, -1000}, {1000, 1000, 1000}, 0x3Fu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(camera->testBox(c.min, c.max), c.outcode) << c.what;
    const kwCVector3d bounds[2] = {c.min, c.max};
    EXPECT_EQ(camera->testBounds(bounds), c.outcode) << c.what;
  }
}

TEST_F(CameraCulling, QuadIsOutsideOnlyWhenAllCornersFailTheSameFirstPlane) {
  const kwCVector3d inside(0, 0, 50);
  EXPECT_EQ(camera->testQuad(inside, inside, inside, inside), 0u);
  EXPECT_EQ(camera->testQuad(inside, inside, kwCVector3d(0, 0, 200), inside), kwOutcodeFar);
  const kwCVector3d below(-100, -100, 50);
  EXPECT_EQ(camera->testQuad(below, below, below, below), kwOutcodeOutside);
  // All four lie left of the frustum, but two fail bottom first: crossing.
  const kwCVector3d left(-100, 0, 50);
  EXPECT_EQ(camera->testQuad(below, left, below, left), kwOutcodeLeft | kwOutcodeBottom);
}

TEST_F(CameraCulling, PlaneMaskChoosesThePlanesOfPointQuadAndBox) {
  const kwCVector3d below(-100, -100, 50);
  camera->setPlaneMask(kwOutcodeLeft);
  EXPECT_EQ(camera->getPlaneMask(), uint32_t(kwOutcodeLeft));
  EXPECT_EQ(camera->testPoint(below), kwOutcodeLeft);
  EXPECT_EQ(camera->testBox(below, kwCVector3d(0, 0, 50)), kwOutcodeLeft);

  camera->setPlaneMask(0);
  EXPECT_EQ(camera->testPoint(kwCVector3d(0, 0, -500)), 0u);
  EXPECT_EQ(camera->testQuad(below, below, below, below), 0u);
  EXPECT_EQ(camera->testBox(kwCVector3d(-1, -1, 150), kwCVector3d(1, 1, 200)), 0u);
}

TEST_F(CameraCulling, SpheresAreTestedAgainstAllPlanesWhateverTheMask) {
  camera->setPlaneMask(0);
  // The left plane x = -z has the unit normal (1, 0, 1) / sqrt 2; the near
  // plane z = 1 is exact, so touching it from outside is tested there.
  const float justOverOneOutsideLeft = -50.0f - 1.01f * std::sqrt(2.0f);
  struct Case {
    kwCVector3d centre;
    float radius;
    int32_t outcode;
  };
  const Case cases[] = {
      {{justOverOneOutsideLeft, 0, 50}, 1.0f, kwOutcodeOutside},
      {{justOverOneOutsideLeft, 0, 50}, 1.5f, kwOutcodeLeft},
      {{0, 0, 0}, 1.0f, kwOutcodeOutside},  // distance -1: touching counts as outside
      {{0, 0, 0}, 1.5f, 0x37},  // at the eye: across all planes but the far one
      {{0, 0, 50}, 1.0f, 0},
      {{0, 0, 1}, 0.5f, kwOutcodeNear},
      {{0, 0, 100}, 200.0f, 0x3F},
      {{0, 0, 300}, 10.0f, kwOutcodeOutside},
  };
  kwCArray<kwCVector3d> centres;
  kwCArray<float> radii;
  kwCArray<int32_t> results;
  for (const Case& c : cases) {
    centres.append(c.centre);
    radii.append(c.radius);
    results.append(-7);
  }
  const int32_t count = static_cast<int32_t>(sizeof cases / sizeof cases[0]);
  ASSERT_EQ(camera->testSpheres(centres, radii, results), count);
  for (int i = 0; i < count; ++i) EXPECT_EQ(results[i], cases[i].outcode) << i;
}

TEST_F(CameraCulling, SphereTestSendsTheWorldMatrixAndStopsAtTheShortestArray) {
  camera->setWorldMatrix(kwCMatrix4d::translation(kwCVector3d(0, 0, 500)));
  d3d8test::clearCalls();
  kwCArray<kwCVector3d> centres;
  kwCArray<float> radii;
  kwCArray<int32_t> results;
  centres.append(kwCVector3d(0, 0, -450));
  centres.append(kwCVector3d(0, 0, 0));
  radii.append(1.0f);
  radii.append(1.0f);
  for (int i = 0; i < 4; ++i) results.append(-7);
  radii.removeAt(1);

  EXPECT_EQ(camera->testSpheres(centres, radii, results), 1);
  EXPECT_EQ(results[0], 0) << "the centre goes through the world matrix";
  EXPECT_EQ(results[1], -7);
  EXPECT_EQ(results[3], -7);
  EXPECT_EQ(d3d8test::callCount("SetTransform"), 1);
}

// ---- frustum corners ----------------------------------------------------------------------------

TEST_F(CameraCulling, FrustumCornersAreWorldPointsInTheOrderOfTheTable) {
  camera->setViewMatrix(kwCMatrix4d::translation(kwCVector3d(0, 0, 10)));
  kwCVector3d corners[8];
  camera->getFrustumCorners(corners);
  const kwCVector3d expected[8] = {{-1, -0.75f, -9}, {1, -0.75f, -9}, {-1, 0.75f, -9}, {1, 0.75f, -9},
                                   {-100, -75, 90},  {100, -75, 90},  {-100, 75, 90},  {100, 75, 90}};
  for (int k = 0; k < 8; ++k) {
    EXPECT_FLOAT_EQ(corners[k].x, expected[k].x) << k;
    EXPECT_FLOAT_EQ(corners[k].y, expected[k].y) << k;
    EXPECT_FLOAT_EQ(corners[k].z, expected[k].z) << k;
  }

  // Without a window the driver's 200 x 150 surface gives the aspect ratio.
  view->setSize(300, 300, false);
  camera->setWindow(view);
  camera->getFrustumCorners(corners);
  EXPECT_FLOAT_EQ(corners[3].y, 1.0f);
  camera->setWindow(nullptr);
  camera->setViewMatrix(kwCMatrix4d::identity());
  camera->getFrustumCorners(corners);
  EXPECT_FLOAT_EQ(corners[3].y, 0.75f);
  EXPECT_EQ(camera->testPoint(kwCVector3d(0, 0.8f, 1.05f)), kwOutcodeTop);
}

// Without area or depth there is no frustum to speak of: the planes keep
// their last values (NaN planes would pass every point), and the corners
// collapse to the eye rather than becoming infinite.
TEST_F(CameraCulling, DegenerateWindowOrVolumeKeepsTheLastPlanes) {
  struct Case {
    const char* what;
    int width, height;
    kwCBox3d volume;
  };
  const kwCBox3d usual(kwCVector3d(-1, -1, 1), kwCVector3d(1, 1, 100));
  const Case cases[] = {
      {"width 0", 0, 480, usual},
      {"height 0", 640, 0, usual},
      {"near 0", 640, 480, kwCBox3d(kwCVector3d(-1, -1, 0), kwCVector3d(1, 1, 100))},
      {"near equal to far", 640, 480, kwCBox3d(kwCVector3d(-1, -1, 5), kwCVector3d(1, 1, 5))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view->setSize(c.width, c.height, false);
    camera->setViewVolume(c.volume);
    camera->setViewMatrix(kwCMatrix4d::translation(kwCVector3d(0, 0, 1)));

    EXPECT_EQ(camera->testPoint(kwCVector3d(0, 0, 50)), 0u);
    EXPECT_EQ(camera->testPoint(kwCVector3d(0, 0, 200)), kwOutcodeFar);
    EXPECT_EQ(camera->testBox(kwCVector3d(-1, -1, 150), kwCVector3d(1, 1, 200)), kwOutcodeOutside);
    kwCVector3d corners[8];
    camera->getFrustumCorners(corners);
    for (const kwCVector3d& corner : corners) EXPECT_TRUE(finite(corner));
    EXPECT_EQ(corners[7], kwCVector3d(0, 0, -1)) << "the eye";
    float x = -1, y = -1;
    if (c.width > 0 && c.height > 0) {
      EXPECT_TRUE(camera->projectPoint(kwCVector3d(0, 0, 50), x, y));
    }
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));

    view->setSize(640, 480, false);
    camera->setViewVolume(usual);
  }
}

// ---- projection -----------------------------------------------------------------------------------

TEST_F(CameraCulling, ProjectPlacesPointsOnTheWindow) {
  struct Case {
    kwCVector3d point;
    float x, y, reciprocalW;
  };
  const Case cases[] = {
      {{0, 0, 50}, 320, 240, 0.02f},
      {{10, 0, 50}, 384, 240, 0.02f},
      {{0, 10, 50}, 320, 176, 0.02f},
      {{-5, -5, 10}, 160, 400, 0.1f},
  };
  for (const Case& c : cases) {
    Vertex3d vertex;
    vertex.x = c.point.x, vertex.y = c.point.y, vertex.z = c.point.z;
    float x = 0, y = 0, reciprocalW = 0;
    ASSERT_TRUE(camera->project(vertex, x, y, reciprocalW)) << c.point.x << ", " << c.point.y;
    EXPECT_NEAR(x, c.x, 1e-3f);
    EXPECT_NEAR(y, c.y, 1e-3f);
    EXPECT_FLOAT_EQ(reciprocalW, c.reciprocalW);
    float px = 0, py = 0;
    ASSERT_TRUE(camera->projectPoint(c.point, px, py));
    EXPECT_EQ(px, x);
    EXPECT_EQ(py, y);
  }

  // In a fixed virtual resolution the result is in virtual-screen units.
  context->fixedResolution = true;
  context->virtualWidth = 640;
  context->virtualHeight = 480;
  view->setSize(200, 150, false);
  camera->setWindow(view);
  float x = 0, y = 0;
  ASSERT_TRUE(camera->projectPoint(kwCVector3d(0, 0, 50), x, y));
  EXPECT_EQ(x, 320.0f);
  EXPECT_EQ(y, 240.0f);
  ASSERT_TRUE(camera->projectPoint(kwCVector3d(10, 0, 50), x, y));
  EXPECT_FLOAT_EQ(x, 320.0f + 319.0f * 10.0f / 50.0f);
  context->fixedResolution = false;
}

// Nothing is written when the point cannot be projected.
TEST_F(CameraCulling, PointsThatCannotBeProjectedLeaveTheOutputs) {
  struct Case {
    const char* what;
    uint32_t mask;
    kwCVector3d point;
  };
  const Case cases[] = {
      {"outside the far plane", 255, {0, 0, 200}},
      {"behind the eye", 255, {0, 0, -5}},
      {"behind the eye, planes masked out", 0, {0, 0, -5}},
      {"at the eye, planes masked out", 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    camera->setPlaneMask(c.mask);
    float x = -1, y = -1;
    EXPECT_FALSE(camera->projectPoint(c.point, x, y)) << c.what;
    EXPECT_EQ(x, -1.0f) << c.what;
    EXPECT_EQ(y, -1.0f) << c.what;
  }

  camera->setPlaneMask(255);
  camera->setWindow(nullptr);
  Vertex3d vertex;
  vertex.z = 50;
  float x = -1, y = -1, reciprocalW = -1;
  EXPECT_FALSE(camera->project(vertex, x, y, reciprocalW)) << "no window";
  EXPECT_EQ(reciprocalW, -1.0f);
}

// ---- unprojection ---------------------------------------------------------------------------------

TEST_F(CameraCulling, UnprojectGoesFromTheEyeThroughTheScreenPoint) {
  camera->setFieldOfView(60.0f);  // resets the view: set it afterwards
  camera->setViewMatrix(lookingDownX(kwCVector3d(5, 1, 2)));
  // The surface is 200 x 150: its centre is (100, 75).
  kwCVector3d out;
  camera->unproject(100, 75, out);
  EXPECT_NEAR(out.x, 5.0f + std::sqrt(3.0f), 1e-4f);
  EXPECT_NEAR(out.y, 1.0f, 1e-5f);
  EXPECT_NEAR(out.z, 2.0f, 1e-5f);

  // Pixels are square: both offsets are divided by the half width less one.
  camera->setViewMatrix(kwCMatrix4d::identity());
  camera->unproject(100 + 99, 75 - 99, out);
  EXPECT_NEAR(out.x, 1.0f, 1e-5f);
  EXPECT_NEAR(out.y, 1.0f, 1e-5f);

  kwCVector3d corners[4];
  camera->unprojectRect(1, 2, 3, 4, corners[0], corners[1], corners[2], corners[3]);
  const float screen[4][2] = {{1, 2}, {3, 2}, {1, 4}, {3, 4}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(corners[k], camera->unprojectPoint(screen[k][0], screen[k][1])) << k;
  }
  EXPECT_NE(corners[0], corners[3]);

  context->fixedResolution = true;
  context->virtualWidth = 640;
  context->virtualHeight = 480;
  camera->unproject(320 + 319, 240, out);
  EXPECT_NEAR(out.x, 1.0f, 1e-5f);
  context->fixedResolution = false;
}

// On a window the size of the surface, projecting an unprojected point
// comes back to the same pixel, up to the half-width-less-one scale.
// Unprojected points lie at the near distance, so they are moved further
// along their ray before being projected.
TEST_F(CameraCulling, ProjectAndUnprojectRoundTrip) {
  view->setSize(200, 150, false);
  camera->setWindow(view);
  camera->setViewMatrix(lookingDownX(kwCVector3d(3, -2, 7)));
  const kwCVector3d eye = camera->getViewMatrix().inverse().transform(kwCVector3d());
  const float points[][2] = {{100, 75}, {10, 20}, {190, 140}, {57, 101}};
  for (const auto& p : points) {
    kwCVector3d onScreen;
    camera->unproject(p[0], p[1], onScreen);
    const kwCVector3d world = eye + (onScreen - eye) * 10.0f;
    float x = 0, y = 0;
    ASSERT_TRUE(camera->projectPoint(world, x, y)) << p[0] << ", " << p[1];
    EXPECT_NEAR(x, p[0], 1.0f);
    EXPECT_NEAR(y, p[1], 1.0f);
  }
}

TEST_F(CameraCulling, UnprojectOnTinyScreensAndNarrowViewsStaysFinite) {
  struct Case {
    int width, height;
    float fieldOfView;
  };
  const Case cases[] = {{0, 0, 90}, {1, 1, 90}, {2, 2, 90}, {3, 3, 90}, {200, 150, 0}};
  for (const Case& c : cases) {
    context->screenWidth = c.width;
    context->screenHeight = c.height;
    camera->setFieldOfView(c.fieldOfView);
    camera->setViewMatrix(lookingDownX(kwCVector3d(1, 2, 3)));
    kwCVector3d out;
    camera->unproject(5, 7, out);
    EXPECT_TRUE(finite(out)) << c.width << " x " << c.height << ", " << c.fieldOfView << " degrees";
  }
  // Half width 1: no division by zero, one pixel is one unit.
  context->screenWidth = 2;
  context->screenHeight = 2;
  camera->setFieldOfView(90);
  camera->setViewMatrix(kwCMatrix4d::identity());
  EXPECT_EQ(camera->unprojectPoint(2, 1), kwCVector3d(1, 0, 1));
}

}  // namespace
