// A Direct3D 8 device of the stand-in, with helpers to make surfaces and textures and to set and
// read their texels directly through LockRect.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d3d8_testing.h"
#include "d3dx8.h"

// Gives each test a freshly reset Direct3D 8 device with a 64 x 64 windowed back buffer and cleans
// up afterwards. The surface, texture and level helpers put what they obtain on one owned list
// that TearDown releases, so a test must not release those pointers itself. Texels are written
// straight into locked memory but read back through the device's decoding, with compressed formats
// converted to A8R8G8B8 first. A derived fixture that overrides SetUp or TearDown has to call
// these versions too.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d8test::reset();
    d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window();
    pp.Windowed = TRUE;
    ASSERT_EQ(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window(), D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                 &device_),
              D3D_OK);
  }

  // Surfaces and textures go before the device, and the device before d3d_. The null checks matter
  // because gtest still runs TearDown after a failed assertion in SetUp, when either pointer may
  // be unset.
  void TearDown() override {
    for (IUnknown* object : owned_) object->Release();
    if (device_) device_->Release();
    if (d3d_) d3d_->Release();
  }

  static HWND window() { return reinterpret_cast<HWND>(uintptr_t(0x1000)); }

  IDirect3DSurface8* surface(D3DFORMAT format, UINT width, UINT height) {
    IDirect3DSurface8* s = nullptr;
    EXPECT_EQ(device_->CreateImageSurface(width, height, format, &s), D3D_OK);
    if (s) owned_.push_back(s);
    return s;
  }

  IDirect3DTexture8* texture(UINT width, UINT height, UINT levels, D3DFORMAT format, D3DPOOL pool) {
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(device_->CreateTexture(width, height, levels, 0, format, pool, &t), D3D_OK);
    if (t) owned_.push_back(t);
    return t;
  }

  // GetSurfaceLevel returns the surface with an added reference, so asking twice for the same
  // level puts two entries on owned_, and both must be released.
  IDirect3DSurface8* level(IDirect3DTexture8* t, UINT index) {
    IDirect3DSurface8* s = nullptr;
    EXPECT_EQ(t->GetSurfaceLevel(index, &s), D3D_OK);
    if (s) owned_.push_back(s);
    return s;
  }

  // Writes 32-bit texels (A8R8G8B8 / X8R8G8B8) row by row, honouring the pitch.
  void setTexels(IDirect3DSurface8* s, const std::vector<D3DCOLOR>& texels) {
    // The vector is packed by Width while the surface advances by Pitch, so it needs at least
    // Width * Height entries.
    D3DSURFACE_DESC desc{};
    s->GetDesc(&desc);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(s->LockRect(&locked, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < desc.Height; ++y)
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[y * desc.Width], desc.Width * 4);
    s->UnlockRect();
  }

  // Writes 16-bit texels row by row.
  void setWords(IDirect3DSurface8* s, const std::vector<uint16_t>& words) {
    D3DSURFACE_DESC desc{};
    s->GetDesc(&desc);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(s->LockRect(&locked, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < desc.Height; ++y)
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &words[y * desc.Width], desc.Width * 2);
    s->UnlockRect();
  }

  // The texels as the device decodes them.
  static std::vector<D3DCOLOR> texels(IDirect3DSurface8* s) { return d3d8test::readSurface(s).pixels; }

  // Compressed surfaces are read back by converting them to A8R8G8B8.
  std::vector<D3DCOLOR> decodedTexels(IDirect3DSurface8* s) {
    D3DSURFACE_DESC desc{};
    s->GetDesc(&desc);
    // The same size with D3DX_FILTER_NONE means the load only decodes and blends no neighbouring
    // texels.
    IDirect3DSurface8* plain = surface(D3DFMT_A8R8G8B8, desc.Width, desc.Height);
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(plain, nullptr, nullptr, s, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
    return texels(plain);
  }

  IDirect3D8* d3d_ = nullptr;
  IDirect3DDevice8* device_ = nullptr;
  std::vector<IUnknown*> owned_;
};
