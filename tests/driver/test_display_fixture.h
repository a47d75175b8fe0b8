// Shared set-up of the driver tests that need a device: fresh stand-in
// state, a virtual clock, a 200 x 150 window and the driver object. The
// teardown destroys the driver object and checks that no Direct3D object is
// left alive.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "d3d8.h"
#include "d3d8_testing.h"
#include "kwCoreTesting.h"
#include "kwD3D8Context.h"
#include "kwDeviceGlobals.h"
#include "kwDriverEntry.h"
#include "kwDriverTesting.h"
#include "win32_testing.h"

class DriverDeviceTest : public ::testing::Test {
 protected:
  static constexpr int kWindowWidth = 200;
  static constexpr int kWindowHeight = 150;

  void SetUp() override {
    w32test::reset();
    d3d8test::reset();
    d3d8test::setCallLogEnabled(true);  // the tests read the calls that reached the device
    kwCoreTesting::reset();
    kwDriverTesting::reset();
    w32test::enableVirtualClock();
    kwCoreTesting::setFrameCount(1);
    configureAdapters();
    window = CreateWindowExA(0, "STATIC", "game", WS_POPUP | WS_VISIBLE, 0, 0, kWindowWidth, kWindowHeight, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    context = static_cast<kwCD3D8Context*>(kwDriverEntry(true));
    ASSERT_NE(context, nullptr);
  }

  void TearDown() override {
    kwDriverEntry(false);
    context = nullptr;
    EXPECT_TRUE(d3d8test::liveObjects().empty()) << describeLiveObjects();
    DestroyWindow(window);
  }

  // Tests that need other adapters or capabilities override this; it runs
  // before the driver object enumerates the adapters.
  virtual void configureAdapters() {}

  void initialiseWindowed() {
    ASSERT_TRUE(context->initialise(window, 0, 0, 0, false, 0, 0, true));
    ASSERT_NE(device(), nullptr);
  }

  void initialiseFullScreen() {
    ASSERT_TRUE(context->initialise(window, 0, 0, 0, false, 0, 0, false));
    ASSERT_NE(device(), nullptr);
  }

  IDirect3DDevice8* device() const { return deviceGlobals.device; }

  DWORD renderState(D3DRENDERSTATETYPE state) const {
    DWORD value = 0xDEADBEEF;
    device()->GetRenderState(state, &value);
    return value;
  }

  DWORD stageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const {
    DWORD value = 0xDEADBEEF;
    device()->GetTextureStageState(stage, type, &value);
    return value;
  }

  // Render and texture-stage state calls that reached the device.
  static int stateCalls() {
    return d3d8test::callCount("SetRenderState") + d3d8test::callCount("SetTextureStageState");
  }

  // Violations the stand-in recorded, apart from the note it makes for every
  // windowed presentation of the client rectangle under a discarding swap.
  static std::vector<std::string> violations() {
    std::vector<std::string> found;
    for (const std::string& text : d3d8test::violations())
      if (text.find("Present with a source rectangle") == std::string::npos) found.push_back(text);
    return found;
  }

  static std::string describeLiveObjects() {
    std::string text;
    for (const auto& object : d3d8test::liveObjects())
      text += object.type + " (" + object.tag + ", pool " + std::to_string(object.pool) + ")\n";
    return text;
  }

  HWND window = nullptr;
  kwCD3D8Context* context = nullptr;
};

// A driver object initialised windowed, its calls to the device forgotten so
// that a test sees only what it causes itself.
class WindowedDriverTest : public DriverDeviceTest {
 protected:
  void SetUp() override {
    DriverDeviceTest::SetUp();
    initialiseWindowed();
    d3d8test::clearCalls();
  }
};
