// Shared set-up of the Direct3D 8 tests: fresh stand-in state, the Direct3D object and a
// windowed device on a made-up window handle.
#pragma once

#include <gtest/gtest.h>

#include "d3d8.h"
#include "d3d8_testing.h"
#include "win32_testing.h"

namespace d3d8test {

// A windowed device's parameters: a lockable back buffer and a 16-bit depth buffer.
inline D3DPRESENT_PARAMETERS windowedParameters(UINT width = 64, UINT height = 48, D3DFORMAT format = D3DFMT_X8R8G8B8) {
  // Zeroed first, so whatever is not set below keeps its zero default, such as no multisampling
  // and the default presentation interval that windowed mode requires.
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferWidth = width;
  p.BackBufferHeight = height;
  p.BackBufferFormat = format;
  p.BackBufferCount = 1;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.Windowed = TRUE;
  p.EnableAutoDepthStencil = TRUE;
  p.AutoDepthStencilFormat = D3DFMT_D16;
  p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  return p;
}

}  // namespace d3d8test

// Gives each test a Direct3D object made after the state resets; the device is created only when a
// test asks for it. TearDown expects both reference counts to reach zero and no object to be left,
// so tests must release what they create or get.
class D3D8Test : public ::testing::Test {
 protected:
  void SetUp() override {
    w32test::reset();
    d3d8test::reset();
    d3d8test::setCallLogEnabled(true);  // the tests read the calls that reached the device
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
  }

  void TearDown() override {
    // The device goes first because it holds a reference to the Direct3D object, whose count could
    // not reach zero before.
    if (device) {
      EXPECT_EQ(device->Release(), 0u);
    }
    if (d3d) {
      EXPECT_EQ(d3d->Release(), 0u);
    }
    EXPECT_TRUE(d3d8test::liveObjects().empty()) << "objects left alive: " << d3d8test::liveObjects().size();
  }

  static D3DPRESENT_PARAMETERS windowedParameters(UINT width = 64, UINT height = 48,
                                                  D3DFORMAT format = D3DFMT_X8R8G8B8) {
    // Without the qualifier this would call itself, since the member hides the free function.
    return d3d8test::windowedParameters(width, height, format);
  }

  static D3DPRESENT_PARAMETERS fullScreenParameters(UINT width = 640, UINT height = 480,
                                                    D3DFORMAT format = D3DFMT_R5G6B5) {
    D3DPRESENT_PARAMETERS p = windowedParameters(width, height, format);
    p.Windowed = FALSE;
    p.SwapEffect = D3DSWAPEFFECT_FLIP;
    p.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    return p;
  }

  // Takes the parameters by value because CreateDevice may write to them. The result is returned
  // unchecked, so a test can also expect a failure.
  HRESULT createDevice(D3DPRESENT_PARAMETERS p,
                       DWORD behaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE) {
    return d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, behaviour, &p, &device);
  }

  void createWindowedDevice(UINT width = 64, UINT height = 48, D3DFORMAT format = D3DFMT_X8R8G8B8) {
    ASSERT_EQ(createDevice(windowedParameters(width, height, format)), D3D_OK);
    ASSERT_NE(device, nullptr);
  }

  // Only a value to pass on; no window stands behind it.
  HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
  IDirect3D8* d3d = nullptr;
  IDirect3DDevice8* device = nullptr;
};

// Matches any part of a recorded text, with case respected. It searches the Direct3D list, not
// Bink's.
inline bool hasViolation(const std::string& fragment) {
  for (const auto& text : d3d8test::violations())
    if (text.find(fragment) != std::string::npos) return true;
  return false;
}
