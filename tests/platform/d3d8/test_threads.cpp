// Threads sharing the stand-in: one device created with D3DCREATE_MULTITHREADED drawn from four
// threads, and four devices, one a thread, making and releasing objects at once. Each is bounded
// by counts and checked by the pixels and the counts the threads got back; run under
// ThreadSanitizer as well, where any unguarded access shows.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>
#include <vector>

#include "d3d8.h"
#include "d3d8_fixture.h"
#include "d3d8_testing.h"
#include "win32_testing.h"

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 300;  // per thread
constexpr UINT kWidth = 64, kHeight = 64;
constexpr UINT kStrip = kWidth / kThreads;  // each thread draws its own column strip
constexpr D3DCOLOR kBlack = 0xFF000000u;

struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

D3DCOLOR colourOf(int thread) {
  const D3DCOLOR colours[kThreads] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
  return colours[thread];
}

// The strip of columns [x0, x1) over the whole height, as two triangles.
std::array<ScreenVertex, 4> strip(float x0, float x1, D3DCOLOR colour) {
  return {{{x0, 0, 0.5f, 1, colour},
           {x1, 0, 0.5f, 1, colour},
           {x0, static_cast<float>(kHeight), 0.5f, 1, colour},
           {x1, static_cast<float>(kHeight), 0.5f, 1, colour}}};
}

// No depth buffer: the threads draw without one.
D3DPRESENT_PARAMETERS windowedParameters() {
  D3DPRESENT_PARAMETERS p = d3d8test::windowedParameters(kWidth, kHeight);
  p.EnableAutoDepthStencil = FALSE;
  return p;
}

// Each thread counts the calls that did not answer as they should, for the test's thread to check.
struct ThreadTally {
  int failedCalls = 0;
  void expect(bool ok) { failedCalls += ok ? 0 : 1; }
};

class D3D8Threads : public ::testing::Test {
 protected:
  void SetUp() override {
    w32test::reset();
    d3d8test::reset();
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
  }
  void TearDown() override {
    if (d3d) {
      EXPECT_EQ(d3d->Release(), 0u);
    }
    EXPECT_TRUE(d3d8test::liveObjects().empty()) << d3d8test::liveObjects().size() << " objects left alive";
  }

  IDirect3DDevice8* createDevice(DWORD behaviour) {
    D3DPRESENT_PARAMETERS p = windowedParameters();
    IDirect3DDevice8* device = nullptr;
    HRESULT result = d3d->CreateDevice(0, D3DDEVTYPE_HAL, kWindow, behaviour, &p, &device);
    return result == D3D_OK ? device : nullptr;
  }

  // A texture of one colour, made, filled and released by the thread that uses it.
  static IDirect3DTexture8* solidTexture(IDirect3DDevice8* device, D3DPOOL pool, D3DCOLOR colour, ThreadTally& tally) {
    IDirect3DTexture8* texture = nullptr;
    DWORD usage = pool == D3DPOOL_DEFAULT ? D3DUSAGE_DYNAMIC : 0;
    tally.expect(device->CreateTexture(8, 8, 1, usage, D3DFMT_A8R8G8B8, pool, &texture) == D3D_OK);
    if (!texture) return nullptr;
    D3DLOCKED_RECT locked{};
    tally.expect(texture->LockRect(0, &locked, nullptr, 0) == D3D_OK);
    if (locked.pBits) {
      auto* bytes = static_cast<uint8_t*>(locked.pBits);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) std::memcpy(bytes + y * locked.Pitch + x * 4, &colour, 4);
      texture->UnlockRect(0);
    }
    return texture;
  }

  // Whether every pixel of strip `thread` has the thread's colour.
  static bool stripIs(const d3d8test::Image& image, int thread, D3DCOLOR colour) {
    for (int y = 0; y < static_cast<int>(kHeight); ++y)
      for (int x = thread * kStrip; x < static_cast<int>((thread + 1) * kStrip); ++x)
        if (image.at(x, y) != colour) return false;
    return true;
  }

  const HWND kWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
  IDirect3D8* d3d = nullptr;
};

// A device made with D3DCREATE_MULTITHREADED may be called from any thread at any time: four
// threads set states, make and bind textures, clear and draw their own strips at once. The calls
// are serialised, so each strip ends in its thread's colour and every call answers as alone.
TEST_F(D3D8Threads, OneMultithreadedDeviceDrawnFromFourThreads) {
  IDirect3DDevice8* device =
      createDevice(D3DCREATE_MULTITHREADED | D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE);
  ASSERT_NE(device, nullptr);
  // States every thread sets alike: the texture stage passes the diffuse colour, so a texture
  // bound by any thread changes no pixel.
  device->SetVertexShader(kScreenFvf);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  ASSERT_EQ(device->BeginScene(), D3D_OK);

  std::vector<ThreadTally> tallies(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ThreadTally& tally = tallies[t];
      const D3DCOLOR colour = colourOf(t);
      const float x0 = static_cast<float>(t * kStrip), x1 = static_cast<float>((t + 1) * kStrip);
      const D3DRECT area = {static_cast<LONG>(x0), 0, static_cast<LONG>(x1), static_cast<LONG>(kHeight)};
      for (int round = 0; round < kRounds; ++round) {
        tally.expect(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2) == D3D_OK);
        tally.expect(device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE) == D3D_OK);
        tally.expect(device->SetRenderState(D3DRS_TEXTUREFACTOR, colour ^ static_cast<DWORD>(round)) == D3D_OK);
        IDirect3DTexture8* texture = solidTexture(device, round % 2 ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT, colour, tally);
        tally.expect(device->SetTexture(0, texture) == D3D_OK);
        tally.expect(device->Clear(1, &area, D3DCLEAR_TARGET, kBlack, 1.0f, 0) == D3D_OK);
        std::array<ScreenVertex, 4> quad = strip(x0, x1, colour);
        tally.expect(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(ScreenVertex)) == D3D_OK);
        const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
        tally.expect(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, order, D3DFMT_INDEX16, quad.data(),
                                                    sizeof(ScreenVertex)) == D3D_OK);
        tally.expect(device->SetTexture(0, nullptr) == D3D_OK);
        if (texture) texture->Release();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(device->EndScene(), D3D_OK);
  const d3d8test::Image image = d3d8test::readBackBuffer(device);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(tallies[t].failedCalls, 0) << "thread " << t;
    EXPECT_TRUE(stripIs(image, t, colourOf(t))) << "strip of thread " << t;
  }
  EXPECT_EQ(device->Release(), 0u);
}

// Devices without the flag, each used by one thread: their calls share only the stand-in's
// process-wide tables (the live objects, the display modes, the violation log), which must hold
// when four threads make and release textures, surfaces and buffers at once.
TEST_F(D3D8Threads, FourDevicesOnFourThreadsMakeAndReleaseObjects) {
  std::vector<ThreadTally> tallies(kThreads);
  std::vector<d3d8test::Image> images(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ThreadTally& tally = tallies[t];
      IDirect3DDevice8* device = createDevice(D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE);
      tally.expect(device != nullptr);
      if (!device) return;
      const D3DCOLOR colour = colourOf(t);
      device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1);
      device->SetRenderState(D3DRS_LIGHTING, FALSE);
      device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
      device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
      device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      struct TexturedVertex {
        float x, y, z, rhw, u, v;
      } quad[4] = {{0, 0, 0.5f, 1, 0, 0},
                   {kWidth, 0, 0.5f, 1, 1, 0},
                   {0, kHeight, 0.5f, 1, 0, 1},
                   {kWidth, kHeight, 0.5f, 1, 1, 1}};
      tally.expect(device->BeginScene() == D3D_OK);
      for (int round = 0; round < kRounds; ++round) {
        IDirect3DTexture8* texture = solidTexture(device, round % 2 ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT, colour, tally);
        IDirect3DSurface8* image = nullptr;
        tally.expect(device->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &image) == D3D_OK);
        IDirect3DVertexBuffer8* buffer = nullptr;
        tally.expect(device->CreateVertexBuffer(sizeof quad, 0, D3DFVF_XYZRHW | D3DFVF_TEX1, D3DPOOL_MANAGED,
                                                &buffer) == D3D_OK);
        tally.expect(device->SetTexture(0, texture) == D3D_OK);
        tally.expect(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]) == D3D_OK);
        tally.expect(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2) == D3DERR_INVALIDCALL);  // logs a violation
        D3DDISPLAYMODE mode{};
        tally.expect(device->GetDisplayMode(&mode) == D3D_OK && mode.Width == 1024);
        tally.expect(device->SetTexture(0, nullptr) == D3D_OK);
        if (texture) texture->Release();
        if (image) image->Release();
        if (buffer) buffer->Release();
      }
      tally.expect(device->EndScene() == D3D_OK);
      images[t] = d3d8test::readBackBuffer(device);
      tally.expect(device->Release() == 0);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(tallies[t].failedCalls, 0) << "thread " << t;
    ASSERT_EQ(images[t].width, static_cast<int>(kWidth)) << "thread " << t;
    EXPECT_EQ(images[t].at(kWidth / 2, kHeight / 2), colourOf(t)) << "thread " << t;
  }
}

}  // namespace
