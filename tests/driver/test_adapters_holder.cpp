// The device holder: device creation with its present parameters and
// fallbacks, the texture-format table, presentation and clearing, and the
// release of what it owns.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

#include "d3d8_testing.h"
#include "kwD3D8Device.h"
#include "kwDeviceGlobals.h"
#include "win32_testing.h"

namespace {

// Tests the device holder on its own, without the driver entry point or a context. SetUp builds a
// holder, whose constructor stores the Direct3D object in the shared deviceGlobals. A test then
// makes a window and passes it to createDevice, which records the device, its present parameters,
// the viewport and the texture formats in the same globals. Checks read those globals, the call
// log and the recorded presentations. Windows are kept in a list and destroyed after the holder,
// so a device does not outlive the window it was made on.
class DeviceHolder : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d8test::reset();
    d3d8test::setCallLogEnabled(true);
    w32test::reset();
    // The globals persist from test to test, so they are put back to defaults. This must come
    // before the holder is constructed, because doing it afterwards would wipe the Direct3D
    // pointer the constructor stores.
    deviceGlobals = DeviceGlobals();
    holder = std::make_unique<kwCD3D8Device>();
    ASSERT_NE(deviceGlobals.direct3D, nullptr);
  }
  void TearDown() override {
    // Does nothing if the test has already released the holder itself.
    holder.reset();
    for (HWND window : windows) DestroyWindow(window);
  }

  // A window with an owner is made as a popup, one without as an ordinary overlapped window. The
  // client area is set separately because the size given to CreateWindowExA includes the frame.
  HWND makeWindow(int width, int height, HWND owner = nullptr) {
    HWND window = CreateWindowExA(0, "STATIC", "test", owner ? WS_POPUP : WS_OVERLAPPEDWINDOW, 0, 0, width, height,
                                  owner, nullptr, nullptr, nullptr);
    EXPECT_NE(window, nullptr);
    w32test::setClientSize(window, width, height);
    windows.push_back(window);
    return window;
  }

  std::unique_ptr<kwCD3D8Device> holder;
  std::vector<HWND> windows;
};

TEST_F(DeviceHolder, FullScreenDeviceUses640x480InTheSixteenBitFormat) {
  // The window is larger than 640 x 480 on purpose: a full-screen back buffer must not take its
  // size from the window.
  HWND window = makeWindow(800, 600);
  ASSERT_TRUE(holder->createDevice(window, 0));
  const D3DPRESENT_PARAMETERS& parameters = deviceGlobals.presentParameters;
  EXPECT_EQ(parameters.Windowed, FALSE);
  // Full screen flips, while a windowed device uses the discard effect, as the next test checks.
  EXPECT_EQ(parameters.SwapEffect, D3DSWAPEFFECT_FLIP);
  EXPECT_EQ(parameters.BackBufferWidth, 640u);
  EXPECT_EQ(parameters.BackBufferHeight, 480u);
  EXPECT_EQ(parameters.BackBufferFormat, D3DFMT_R5G6B5);
  EXPECT_EQ(parameters.BackBufferCount, 1u);
  EXPECT_EQ(parameters.Flags, static_cast<DWORD>(D3DPRESENTFLAG_LOCKABLE_BACKBUFFER));
  EXPECT_EQ(parameters.EnableAutoDepthStencil, TRUE);
  EXPECT_EQ(parameters.AutoDepthStencilFormat, D3DFMT_D16);
  EXPECT_EQ(parameters.FullScreen_PresentationInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_ONE));
  EXPECT_FALSE(deviceGlobals.windowed);
  EXPECT_TRUE(deviceGlobals.hardwareVertexProcessing);
  EXPECT_EQ(deviceGlobals.viewport.Width, 640u);
  EXPECT_EQ(deviceGlobals.viewport.Height, 480u);
  EXPECT_EQ(deviceGlobals.viewport.MaxZ, 1.0f);
}

TEST_F(DeviceHolder, WindowedDeviceTakesTheClientAreaAndTheDesktopFormat) {
  HWND window = makeWindow(320, 200);
  ASSERT_TRUE(holder->createDevice(window, 1));
  EXPECT_TRUE(deviceGlobals.windowed);
  EXPECT_EQ(deviceGlobals.presentParameters.Windowed, TRUE);
  EXPECT_EQ(deviceGlobals.presentParameters.SwapEffect, D3DSWAPEFFECT_DISCARD);
  // A windowed back buffer shares the screen with the desktop, so it uses the desktop's format and
  // not the 16-bit one chosen for full screen.
  EXPECT_EQ(deviceGlobals.presentParameters.BackBufferFormat, deviceGlobals.desktopMode.Format);
  EXPECT_EQ(deviceGlobals.viewport.Width, 320u);
  EXPECT_EQ(deviceGlobals.viewport.Height, 200u);
  EXPECT_EQ(holder->desktopWidth, static_cast<int32_t>(d3d8test::defaultAdapter().desktopMode.Width));
}

TEST_F(DeviceHolder, OnlyOneMeansWindowed) {
  // Any nonzero value might be taken for true; 2 shows that the argument is compared with 1 and
  // that other values give full screen.
  ASSERT_TRUE(holder->createDevice(makeWindow(320, 200), 2));
  EXPECT_FALSE(deviceGlobals.windowed) << "the field must agree with the full-screen device made";
  EXPECT_EQ(deviceGlobals.presentParameters.Windowed, FALSE);
}

// createDevice follows the owners upwards from inner through middle to top. The device still draws
// into the window it was given, and only the focus window is the one at the end of the chain.
TEST_F(DeviceHolder, FocusWindowIsTheTopmostOwner) {
  HWND top = makeWindow(320, 200);
  HWND middle = makeWindow(100, 100, top);
  HWND inner = makeWindow(50, 50, middle);
  ASSERT_TRUE(holder->createDevice(inner, 1));
  EXPECT_EQ(deviceGlobals.deviceWindow, inner);
  EXPECT_EQ(deviceGlobals.focusWindow, top);
}

TEST_F(DeviceHolder, SoftwareVertexProcessingIsTheLastFallback) {
  d3d8test::setAcceptedVertexProcessing(D3DCREATE_SOFTWARE_VERTEXPROCESSING);
  ASSERT_TRUE(holder->createDevice(makeWindow(320, 200), 1));
  EXPECT_FALSE(deviceGlobals.hardwareVertexProcessing);
  // Each pass tries three forms, with software processing last. Two are refused and the third
  // succeeds, so exactly three calls mean that no second pass was needed.
  EXPECT_EQ(d3d8test::callCount("CreateDevice"), 3) << "found in the first pass";
}

TEST_F(DeviceHolder, CreationFailingInEveryPassLeavesNoDevice) {
  // The failure covers 100 calls, well above the 12 that are made, so no later attempt succeeds
  // because the failures ran out.
  d3d8test::injectFailure({"CreateDevice", D3DERR_NOTAVAILABLE, 0, 100});
  EXPECT_FALSE(holder->createDevice(makeWindow(320, 200), 1));
  EXPECT_EQ(deviceGlobals.device, nullptr);
  EXPECT_EQ(d3d8test::callCount("CreateDevice"), 12) << "four passes of three forms";
}

TEST_F(DeviceHolder, TextureFormatTableListsAcceptedFormatsInCheckOrder) {
  // Refusing one format shows that accepted entries are packed together: the table has five
  // entries without a gap where X1R5G5B5 would have been.
  d3d8test::setTextureFormatSupported(D3DFMT_X1R5G5B5, false);
  ASSERT_TRUE(holder->createDevice(makeWindow(320, 200), 1));
  const int32_t expectedPixelFormats[] = {11, 15, 6, 7, 9};
  const D3DFORMAT expectedFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5,
                                       D3DFMT_A4R4G4B4};
  ASSERT_EQ(deviceGlobals.textureFormatCount, 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(deviceGlobals.textureFormats[i].pixelFormat, expectedPixelFormats[i]) << i;
    EXPECT_EQ(deviceGlobals.textureFormats[i].d3dFormat, static_cast<uint32_t>(expectedFormats[i])) << i;
    EXPECT_EQ(deviceGlobals.textureFormats[i].supported, 1) << i;
  }
  // The entry after the last accepted format stays zero.
  EXPECT_EQ(deviceGlobals.textureFormats[5].pixelFormat, 0);
}

TEST_F(DeviceHolder, SkippingPresentationsFollowsTheParity) {
  HWND window = makeWindow(320, 200);
  ASSERT_TRUE(holder->createDevice(window, 1));
  IDirect3DDevice8* device = deviceGlobals.device;

  // The second argument asks for skipping. This first call presents nothing, the next does not ask
  // and is presented, and the third asks again but is presented because the parity is set by then.
  // That makes two presentations, with the parity clear at the end.
  EXPECT_TRUE(holder->present(0, true));
  EXPECT_EQ(d3d8test::presents(device).size(), 0u) << "parity clear: nothing presented";
  EXPECT_TRUE(holder->present(0, false));
  EXPECT_TRUE(holder->present(0, true));
  EXPECT_EQ(d3d8test::presents(device).size(), 2u);
  EXPECT_FALSE(deviceGlobals.presentParity);

  const d3d8test::PresentRecord last = d3d8test::presents(device).back();
  EXPECT_EQ(last.window, window);
  ASSERT_TRUE(last.hasSourceRect) << "windowed: the client rectangle is the source";
  EXPECT_EQ(last.sourceRect.right, 320);
  EXPECT_EQ(last.sourceRect.bottom, 200);
}

TEST_F(DeviceHolder, FullScreenPresentationConfinesTheCursor) {
  ASSERT_TRUE(holder->createDevice(makeWindow(320, 200), 0));
  holder->present(0, false);
  RECT clip = {};
  ASSERT_TRUE(w32test::cursorClipRect(&clip));
  // The cursor is kept one pixel inside the 640 x 480 screen on each side, giving 1, 1, 639, 479.
  // The 320 x 200 client area plays no part.
  EXPECT_EQ(clip.left, 1);
  EXPECT_EQ(clip.top, 1);
  EXPECT_EQ(clip.right, 639);
  EXPECT_EQ(clip.bottom, 479);
  EXPECT_FALSE(d3d8test::presents(deviceGlobals.device).back().hasSourceRect);
}

TEST_F(DeviceHolder, ClearSendsTheFlagsOfTheMode) {
  ASSERT_TRUE(holder->createDevice(makeWindow(320, 200), 1));
  EXPECT_EQ(holder->clear(0xFF112233, 7, 9, false), D3D_OK);
  EXPECT_EQ(holder->clear(0xFF112233, 7, 9, true), D3D_OK);
  const auto clears = d3d8test::calls("Clear");
  ASSERT_EQ(clears.size(), 2u);
  // Arguments are logged in the order of the Direct3D 8 Clear method, so index 2 holds the flags
  // and index 3 the colour. Passing true as the last argument leaves out the target flag, so the
  // depth buffer is cleared and the picture stays.
  EXPECT_EQ(clears[0].args[2], static_cast<uint64_t>(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
  EXPECT_EQ(clears[0].args[3], 0xFF112233u);
  EXPECT_EQ(clears[1].args[2], static_cast<uint64_t>(D3DCLEAR_ZBUFFER));
}

TEST_F(DeviceHolder, WithoutADevicePresentAndClearDoNothing) {
  // A missing device is not an error for present, which returns true and leaves the parity as it
  // was, while clear reports an invalid call.
  EXPECT_TRUE(holder->present(0, false));
  EXPECT_FALSE(deviceGlobals.presentParity);
  EXPECT_EQ(holder->clear(0, 0, 0, false), D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d8test::callCount("Present") + d3d8test::callCount("Clear"), 0);
}

TEST_F(DeviceHolder, ReleasesOnlyTheReferencesItOwns) {
  ASSERT_TRUE(holder->createDevice(makeWindow(320, 200), 1));
  // Kept in a local because the holder sets the global pointer to null when it is destroyed, and
  // the device is still needed after that.
  IDirect3DDevice8* device = deviceGlobals.device;
  device->AddRef();  // another owner
  // Empties the output so that the text found below must come from destroying the holder.
  w32test::clearDebugOutput();

  holder.reset();
  EXPECT_EQ(deviceGlobals.device, nullptr);
  EXPECT_EQ(deviceGlobals.direct3D, nullptr);
  EXPECT_NE(w32test::debugOutput().find("device"), std::string::npos) << "the survivor is reported";
  // Release returns the remaining count. Zero means that the reference added above was the last
  // one, so the holder gave back its own and no more.
  EXPECT_EQ(device->Release(), 0u) << "the other owner's reference was left alone";

  const auto alive = d3d8test::liveObjects();
  EXPECT_TRUE(std::none_of(alive.begin(), alive.end(), [](const d3d8test::LiveObject& object) {
    return object.type == "IDirect3D8" || object.type == "IDirect3DDevice8";
  }));
}

}  // namespace
