// Windows: positions and sizes in pixels or in units of a 640 x 480 frame,
// and the viewport a window sets, clamped to the back buffer.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <memory>

#include "d3d8_testing.h"
#include "kwCoreTesting.h"
#include "kwD3D8Context.h"
#include "kwD3D8Device.h"
#include "kwD3D8Window.h"
#include "kwDeviceGlobals.h"
#include "kwDriverEntry.h"
#include "win32_testing.h"

namespace {

// Checks how a window's position and size turn into pixels and then into a device viewport. The
// first test calls the static conversion functions directly with a table of screen sizes, values
// and expected results. The others run through a fixture in which makeContext must come first,
// because makeDevice and newWindow both use the context it stores. A window keeps its position and
// size as fields until apply sends them to the device in the shared deviceGlobals.
struct FrameCase {
  int32_t screen;
  int32_t value;
  bool horizontal;
  int32_t pixels;
};

TEST(WindowFrameUnits, ScaleToTheScreenRoundingHalvesToEven) {
  const FrameCase cases[] = {
      {1024, 320, true, 512},
      {768, 240, false, 384},
      {1024, 640, true, 1024},
      {768, 480, false, 768},
      {800, 1, true, 1},  // 1.25 stays 1.25 in single precision and rounds down
      {600, 1, false, 1},  // 1.25 vertically as well
      {1600, 1, true, 2},  // 2.5: half to even
      {1200, 3, false, 8},  // just above 7.5 in single precision
      {1024, -10, true, -16},  // negative values scale too
      {1024, INT32_MAX, true, INT32_MAX},  // saturates instead of overflowing
      {1024, INT32_MIN, true, INT32_MIN},
  };
  for (const FrameCase& c : cases) {
    // The result is screen * value / 640 across or / 480 down: 320 on a 1024 screen gives 512, and
    // 240 on a 768 screen gives 384.
    const int32_t pixels = c.horizontal ? kwCD3D8Window::horizontalPixels(c.screen, c.value)
                                        : kwCD3D8Window::verticalPixels(c.screen, c.value);
    EXPECT_EQ(pixels, c.pixels) << c.value << " on " << c.screen << (c.horizontal ? " wide" : " high");
  }
}

class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d8test::reset();
    d3d8test::setCallLogEnabled(true);
    w32test::reset();
    kwCoreTesting::reset();
  }
  void TearDown() override {
    // The driver object goes first, while the window its device was created on still exists.
    kwDriverEntry(false);
    if (deviceWindow) DestroyWindow(deviceWindow);
  }

  kwCD3D8Context* makeContext(int screenWidth, int screenHeight) {
    // The screen size has to be in place before the driver object is made, because its default
    // window is expected to have that size already.
    w32test::setScreenSize(screenWidth, screenHeight);
    context = static_cast<kwCD3D8Context*>(kwDriverEntry(true));
    // EXPECT is used because ASSERT returns without a value, which does not compile in a function
    // returning a pointer.
    EXPECT_NE(context, nullptr);
    return context;
  }

  // A windowed device whose back buffer is the given client area.
  void makeDevice(int width, int height) {
    deviceWindow = CreateWindowExA(0, "STATIC", "view", WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr, nullptr,
                                   nullptr, nullptr);
    ASSERT_NE(deviceWindow, nullptr);
    // The size given to CreateWindowExA includes the frame, so the client area, which becomes the
    // back buffer, is set separately.
    w32test::setClientSize(deviceWindow, width, height);
    ASSERT_TRUE(context->deviceHolder->createDevice(deviceWindow, 1));
    ASSERT_EQ(deviceGlobals.viewport.Width, static_cast<DWORD>(width));
    // Drops the calls made during device creation, so later counts cover what the windows do.
    d3d8test::clearCalls();
  }

  kwCDeviceWindow* newWindow() { return context->createWindow(kwCName("view")); }

  kwCD3D8Context* context = nullptr;
  HWND deviceWindow = nullptr;
};

TEST_F(Windows, NewWindowCoversTheScreen) {
  makeContext(800, 600);
  kwCDeviceWindow* window = newWindow();
  EXPECT_EQ(window->getX(), 0);
  EXPECT_EQ(window->getY(), 0);
  EXPECT_EQ(window->getWidth(), 800);
  EXPECT_EQ(window->getHeight(), 600);
  EXPECT_EQ(context->defaultWindow->getWidth(), 800);
  EXPECT_EQ(context->defaultWindow->getHeight(), 600);
}

TEST_F(Windows, RelativeUnitsFollowTheScreenSize) {
  makeContext(1024, 768);
  kwCDeviceWindow* window = newWindow();
  window->setPosition(320, 240, true);
  window->setSize(640, 480, true);
  EXPECT_EQ(window->getX(), 512);
  EXPECT_EQ(window->getY(), 384);
  EXPECT_EQ(window->getWidth(), 1024);
  EXPECT_EQ(window->getHeight(), 768);

  window->setPosition(-30, 5000, false);
  EXPECT_EQ(window->getX(), -30) << "positions are stored as given";
  EXPECT_EQ(window->getY(), 5000);
  // Unlike positions, a negative size is not stored as given: the width -5 becomes 0, while the
  // height 10 is kept.
  window->setSize(-5, 10, false);
  EXPECT_EQ(window->getWidth(), 0);
  EXPECT_EQ(window->getHeight(), 10);
}

struct ViewportCase {
  int32_t x, y, width, height;
  DWORD expectX, expectY, expectWidth, expectHeight;
};

// The edges are clipped, not just the origin. At x = -10 with width 100 the right edge is 90, so
// the viewport runs from 0 to 90. At x = 1000 the right edge 1100 is cut to 1024, which leaves 24,
// and y = 700 leaves 768 - 700 = 68.
TEST_F(Windows, ApplyClampsTheViewportToTheBackBuffer) {
  makeContext(1024, 768);
  makeDevice(1024, 768);
  kwCDeviceWindow* window = newWindow();
  const ViewportCase cases[] = {
      {-10, -10, 100, 100, 0, 0, 90, 90},
      {1000, 700, 100, 100, 1000, 700, 24, 68},
      {10, 20, 300, 200, 10, 20, 300, 200},
      {INT32_MAX - 5, 0, INT32_MAX, 10, 1024, 0, 0, 10},  // x + width passes 32 bits
  };
  for (const ViewportCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
    // One device serves all cases, so without this the zero-width case would count the SetViewport
    // calls of the cases before it.
    d3d8test::clearCalls();
    window->setPosition(c.x, c.y, false);
    window->setSize(c.width, c.height, false);
    window->apply();
    // With no SetViewport call the device still holds the previous case's viewport, so the
    // comparisons below must be skipped.
    if (c.expectWidth == 0) {
      EXPECT_EQ(d3d8test::callCount("SetViewport"), 0) << "nothing of the window is on the back buffer";
      continue;
    }
    D3DVIEWPORT8 viewport = {};
    deviceGlobals.device->GetViewport(&viewport);
    EXPECT_EQ(viewport.X, c.expectX);
    EXPECT_EQ(viewport.Y, c.expectY);
    EXPECT_EQ(viewport.Width, c.expectWidth);
    EXPECT_EQ(viewport.Height, c.expectHeight);
    EXPECT_EQ(viewport.MinZ, 0.0001f);
    EXPECT_EQ(viewport.MaxZ, 1.0f);
    EXPECT_EQ(window->getX(), c.x) << "the fields are not clamped";
  }
}

TEST_F(Windows, ApplyWithoutAreaOrDeviceSetsNothing) {
  makeContext(1024, 768);
  kwCDeviceWindow* window = newWindow();
  // Must return normally with no device present. makeDevice then clears the log, so the final
  // count belongs to the window whose width became 0.
  window->apply();  // no device yet
  makeDevice(640, 480);
  window->setSize(-5, 10, false);
  window->apply();
  EXPECT_EQ(d3d8test::callCount("SetViewport"), 0);
}

}  // namespace
