// Pixels drawn through the Direct3D 8 API on a software device, read back from the back buffer.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../../d3d8_fixture.h"

namespace {

struct TLVertex {
  float x, y, z, rhw;
  D3DCOLOR diffuse;
  float u, v;
};
constexpr DWORD kTLFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

class DevicePixels : public D3D8Test {
 protected:
  void SetUp() override {
    D3D8Test::SetUp();
    createWindowedDevice(64, 48);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetVertexShader(kTLFvf);
  }
  void TearDown() override {
    if (texture) texture->Release();
    D3D8Test::TearDown();
  }
  void drawQuad(float x0, float y0, float x1, float y1, D3DCOLOR c, float z = 0.5f, float uv = 1.0f) {
    TLVertex v[4] = {
        {x0, y0, z, 1, c, 0, 0}, {x1, y0, z, 1, c, uv, 0}, {x1, y1, z, 1, c, uv, uv}, {x0, y1, z, 1, c, 0, uv}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(TLVertex)), D3D_OK);
  }
  void frame(D3DCOLOR clearColor = 0xFF000000) {
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clearColor, 1.0f, 0), D3D_OK);
  }
  d3d8test::Image image() { return d3d8test::readBackBuffer(device); }
  int count(const d3d8test::Image& img, D3DCOLOR c) {
    int n = 0;
    for (D3DCOLOR p : img.pixels) n += (p & 0xFFFFFF) == (c & 0xFFFFFF);
    return n;
  }
  // A 2x2 texture: red, green / blue, white.
  void bindCheckerTexture() {
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    for (int y = 0; y < 2; ++y) std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, texels + 2 * y, 8);
    texture->UnlockRect(0);
    device->SetTexture(0, texture);
  }
  IDirect3DTexture8* texture = nullptr;
};

TEST_F(DevicePixels, PretransformedQuadCoversExactlyItsPixels) {
  frame();
  device->BeginScene();
  drawQuad(0, 0, 4, 4, 0xFFFFFFFF);
  device->EndScene();
  d3d8test::Image img = image();
  EXPECT_EQ(count(img, 0xFFFFFF), 16);
  EXPECT_EQ(img.at(3, 3) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(img.at(4, 4) & 0xFFFFFF, 0u);
}

TEST_F(DevicePixels, GouraudCornersAndCentre) {
  frame();
  TLVertex v[3] = {
      {0, 0, 0.5f, 1, 0xFFFF0000, 0, 0}, {60, 0, 0.5f, 1, 0xFF00FF00, 0, 0}, {0, 60, 0.5f, 1, 0xFF0000FF, 0, 0}};
  device->BeginScene();
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(TLVertex)), D3D_OK);
  device->EndScene();
  d3d8test::Image img = image();
  EXPECT_EQ(img.at(0, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(img.at(20, 20) & 0xFFFFFF, 0x555555u);
}

TEST_F(DevicePixels, TextureModulatesDiffuseAndClampDiffersFromWrap) {
  bindCheckerTexture();
  frame();
  device->BeginScene();
  drawQuad(0, 0, 16, 16, 0xFF808080, 0.5f, 2.0f);  // WRAP by default: the checker repeats
  device->EndScene();
  d3d8test::Image img = image();
  EXPECT_EQ(img.at(2, 2) & 0xFFFFFF, 0x800000u);  // red modulated by grey
  EXPECT_EQ(img.at(10, 2) & 0xFFFFFF, 0x800000u);
  device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  frame();
  device->BeginScene();
  drawQuad(0, 0, 16, 16, 0xFF808080, 0.5f, 2.0f);
  device->EndScene();
  img = image();
  EXPECT_EQ(img.at(10, 2) & 0xFFFFFF, 0x008000u);  // clamped to the green edge texel
  // Without a texture, MODULATE(TEXTURE, DIFFUSE) gives the diffuse colour.
  device->SetTexture(0, nullptr);
  frame();
  device->BeginScene();
  drawQuad(0, 0, 16, 16, 0xFF80C040);
  device->EndScene();
  EXPECT_EQ(image().at(8, 8) & 0xFFFFFF, 0x80C040u);
}

// Texels rewritten through a lock between two draws of one scene: the first quad keeps the old
// texels, the second shows the new ones.
TEST_F(DevicePixels, TexelsLockedBetweenTwoDrawsReachOnlyTheSecond) {
  bindCheckerTexture();
  frame();
  device->BeginScene();
  drawQuad(0, 0, 8, 8, 0xFFFFFFFF);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  const uint32_t yellow = 0xFFFFFF00;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + 4 * x, &yellow, 4);
  texture->UnlockRect(0);
  drawQuad(8, 0, 16, 8, 0xFFFFFFFF);
  device->EndScene();
  d3d8test::Image img = image();
  EXPECT_EQ(img.at(1, 1) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(img.at(9, 1) & 0xFFFFFF, 0xFFFF00u);
}

// One state set between two draws of a scene reaches the second draw and not the first: the
// left quad is drawn before the change, the right one after it.
TEST_F(DevicePixels, StateSetBetweenTwoDrawsReachesOnlyTheSecond) {
  struct Vertex {
    float x, y, z;
    D3DCOLOR c;
  };
  // An untransformed quad over half of clip space: x from x0 to x0 + 1.
  auto drawUntransformed = [&](float x0) {
    D3DCOLOR c = 0xFF0000FF;
    Vertex v[4] = {{x0, 1, 0.5f, c}, {x0 + 1, 1, 0.5f, c}, {x0 + 1, -1, 0.5f, c}, {x0, -1, 0.5f, c}};
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(Vertex)), D3D_OK);
  };
  D3DMATRIX identity{};
  identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
  D3DMATRIX moveRight = identity;
  moveRight._41 = 1.0f;
  auto emissive = [](float r, float g) {
    D3DMATERIAL8 m{};
    m.Emissive = {r, g, 0, 1};
    return m;
  };
  struct Case {
    const char* name;
    std::function<void()> before, change;
    bool untransformed;
    float secondX;  // where the second untransformed quad starts (before any transform)
    D3DCOLOR left, right;
  };
  const Case cases[] = {
      {"texture factor",
       [&] {
         device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
         device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFF0000);
       },
       [&] { device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00FF00); }, false, 0, 0xFF0000, 0x00FF00},
      {"stage state",
       [&] {
         device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
         device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00FF00);
       },
       [&] { device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR); }, false, 0, 0x0000FF, 0x00FF00},
      {"colour write mask", [&] {}, [&] { device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED); },
       false, 0, 0x0000FF, 0x000000},
      {"world transform", [&] {}, [&] { device->SetTransform(D3DTS_WORLD, &moveRight); }, true, -1, 0x0000FF, 0x0000FF},
      {"material",
       [&] {
         device->SetRenderState(D3DRS_LIGHTING, TRUE);
         D3DMATERIAL8 red = emissive(1, 0);
         device->SetMaterial(&red);
       },
       [&] {
         D3DMATERIAL8 green = emissive(0, 1);
         device->SetMaterial(&green);
       },
       true, 0, 0xFF0000, 0x00FF00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    frame();
    device->BeginScene();
    c.before();
    if (c.untransformed)
      drawUntransformed(-1);
    else
      drawQuad(0, 0, 32, 48, 0xFF0000FF);
    c.change();
    if (c.untransformed)
      drawUntransformed(c.secondX);
    else
      drawQuad(32, 0, 64, 48, 0xFF0000FF);
    device->EndScene();
    device->SetVertexShader(kTLFvf);
    d3d8test::Image img = image();
    EXPECT_EQ(img.at(16, 24) & 0xFFFFFF, c.left);
    EXPECT_EQ(img.at(48, 24) & 0xFFFFFF, c.right);
  }
}

TEST_F(DevicePixels, DepthBufferKeepsTheNearerQuad) {
  frame();
  device->BeginScene();
  drawQuad(0, 0, 32, 32, 0xFFFF0000, 0.25f);
  drawQuad(8, 8, 40, 40, 0xFF00FF00, 0.75f);
  device->EndScene();
  d3d8test::Image img = image();
  EXPECT_EQ(img.at(16, 16) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(img.at(36, 36) & 0xFFFFFF, 0x00FF00u);
}

// The caps say the device clips pretransformed vertices, and it does: with the depth test on,
// depths outside 0..1 are clipped away (as on the reference device); without it, depth is ignored.
TEST_F(DevicePixels, PretransformedVerticesAreClippedInDepthAsTheCapsSay) {
  D3DCAPS8 caps;
  ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
  EXPECT_TRUE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_CLIPTLVERTS);
  for (DWORD zEnable : {D3DZB_TRUE, D3DZB_FALSE}) {
    device->SetRenderState(D3DRS_ZENABLE, zEnable);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    frame();
    device->BeginScene();
    drawQuad(0, 0, 16, 16, 0xFFFF0000, 1.5f);
    drawQuad(16, 0, 32, 16, 0xFF00FF00, -0.5f);
    drawQuad(32, 0, 48, 16, 0xFF0000FF, 1.0f);
    device->EndScene();
    d3d8test::Image img = image();
    EXPECT_EQ(img.at(8, 8) & 0xFFFFFF, zEnable ? 0u : 0xFF0000u) << "z 1.5, depth test " << zEnable;
    EXPECT_EQ(img.at(24, 8) & 0xFFFFFF, zEnable ? 0u : 0x00FF00u) << "z -0.5, depth test " << zEnable;
    EXPECT_EQ(img.at(40, 8) & 0xFFFFFF, 0x0000FFu) << "z 1.0, depth test " << zEnable;
  }
}

// With CLIPPING off, untransformed geometry outside the depth range is not drawn either: it is
// not clamped to the range and drawn, whatever the viewport's MaxZ (7.5 here) and the depth test.
TEST_F(DevicePixels, UntransformedGeometryOutsideTheDepthRangeIsClippedWithClippingOff) {
  struct Vertex {
    float x, y, z;
    D3DCOLOR colour;
  };
  auto quad = [](float top, float bottom, float z, D3DCOLOR c) {
    std::vector<Vertex> v = {{-1, top, z, c}, {1, top, z, c}, {-1, bottom, z, c}, {1, bottom, z, c}};
    return v;
  };
  const std::vector<Vertex> far = quad(1, 0.5f, 10, 0xFF14F914), near = quad(0.5f, 0, -3, 0xFFF91414),
                            inside = quad(0, -0.5f, 0.5f, 0xFF0000FF);
  device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  device->SetRenderState(D3DRS_CLIPPING, FALSE);
  const D3DVIEWPORT8 viewport{0, 0, 64, 48, 0.0f, 7.5f};
  for (DWORD zEnable : {D3DZB_TRUE, D3DZB_FALSE}) {
    ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
    device->SetRenderState(D3DRS_ZENABLE, zEnable);
    frame(0xFFFFFFFF);
    device->BeginScene();
    for (const auto* v : {&far, &near, &inside})
      ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v->data(), sizeof(Vertex)), D3D_OK);
    device->EndScene();
    d3d8test::Image img = image();
    EXPECT_EQ(img.at(32, 6) & 0xFFFFFF, 0xFFFFFFu) << "z 10, depth test " << zEnable;
    EXPECT_EQ(img.at(32, 18) & 0xFFFFFF, 0xFFFFFFu) << "z -3, depth test " << zEnable;
    EXPECT_EQ(img.at(32, 30) & 0xFFFFFF, 0x0000FFu) << "z 0.5, depth test " << zEnable;
  }
}

// A managed texture written with D3DLOCK_NO_DIRTY_UPDATE keeps drawing the texels it had until
// it is marked dirty, and then only the dirty area is brought in.
TEST_F(DevicePixels, ManagedTexelsWrittenWithoutDirtyUpdateWaitUntilMarkedDirty) {
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  device->SetTexture(0, texture);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  auto fill = [&](uint32_t colour, DWORD flags, const RECT* rect) {
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, rect, flags), D3D_OK);
    int width = rect ? rect->right - rect->left : 4, height = rect ? rect->bottom - rect->top : 4;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + 4 * x, &colour, 4);
    texture->UnlockRect(0);
  };
  auto draw = [&] {
    frame();
    device->BeginScene();
    drawQuad(0, 0, 64, 48, 0xFFFFFFFF);
    device->EndScene();
    return image();
  };
  const RECT left{0, 0, 2, 4}, corner{3, 3, 4, 4};
  fill(0xFFFF0000, 0, nullptr);
  EXPECT_EQ(draw().at(32, 24) & 0xFFFFFF, 0xFF0000u);
  fill(0xFF00FF00, D3DLOCK_NO_DIRTY_UPDATE, nullptr);
  EXPECT_EQ(draw().at(32, 24) & 0xFFFFFF, 0xFF0000u) << "written without marking";
  ASSERT_EQ(texture->AddDirtyRect(&left), D3D_OK);
  d3d8test::Image img = draw();
  EXPECT_EQ(img.at(8, 24) & 0xFFFFFF, 0x00FF00u) << "the dirty left half";
  EXPECT_EQ(img.at(56, 24) & 0xFFFFFF, 0xFF0000u) << "the right half, not marked";
  fill(0xFF0000FF, D3DLOCK_NO_DIRTY_UPDATE, nullptr);
  fill(0xFFFFFFFF, 0, &corner);  // a lock that marks its rectangle
  img = draw();
  EXPECT_EQ(img.at(60, 44) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(img.at(4, 4) & 0xFFFFFF, 0x00FF00u);
  ASSERT_EQ(texture->AddDirtyRect(nullptr), D3D_OK);
  EXPECT_EQ(draw().at(4, 4) & 0xFFFFFF, 0x0000FFu);
}

// A scratch texture in a format the device cannot sample (YUY2) draws as no texture.
TEST_F(DevicePixels, AScratchTextureTheDeviceCannotSampleDrawsAsNoTexture) {
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_YUY2, D3DPOOL_SCRATCH, &texture), D3D_OK);
  ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
  frame();
  device->BeginScene();
  drawQuad(0, 0, 16, 16, 0xFF80C040);
  device->EndScene();
  EXPECT_EQ(image().at(8, 8) & 0xFFFFFF, 0x80C040u);
}

// MULTISAMPLEMASK on a two-sample target: a mask writing one of the samples (0x5: samples 0
// and 2 of which the target has 0 and 1) leaves the resolved pixel half the new colour and half
// the old one; a mask writing none draws nothing; a full mask draws as usual.
TEST_F(DevicePixels, MultisampleMaskWritesItsShareOfTheSamples) {
  IDirect3DSurface8* target = nullptr;
  IDirect3DSurface8* resolved = nullptr;
  ASSERT_EQ(device->CreateRenderTarget(64, 48, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_2_SAMPLES, FALSE, &target), D3D_OK);
  ASSERT_EQ(device->CreateImageSurface(64, 48, D3DFMT_A8R8G8B8, &resolved), D3D_OK);
  ASSERT_EQ(device->SetRenderTarget(target, nullptr), D3D_OK);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  struct Case {
    DWORD mask;
    D3DCOLOR expected;
  } cases[] = {{0x5, 0x7F7FFF}, {0x2, 0x7F7FFF}, {0x4, 0xFFFFFF}, {0xFFFFFFFF, 0x0000FF}, {0x3, 0x0000FF}};
  for (const Case& c : cases) {
    device->SetRenderState(D3DRS_MULTISAMPLEMASK, c.mask);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    device->BeginScene();
    drawQuad(0, 0, 64, 48, 0xFF0000FF);
    device->EndScene();
    ASSERT_EQ(device->CopyRects(target, nullptr, 0, resolved, nullptr), D3D_OK);  // resolves the samples
    EXPECT_EQ(d3d8test::readSurface(resolved).at(32, 24) & 0xFFFFFF, c.expected) << std::hex << c.mask;
  }
  IDirect3DSurface8* back = nullptr;
  device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
  device->SetRenderTarget(back, nullptr);
  back->Release();
  resolved->Release();
  target->Release();
}

// A world matrix whose last column is not (0, 0, 0, 1) transforms normals by the inverse of the
// whole 4x4 matrix: with this one the quad still covers the centre, but its normal reaches no
// light and it is black; affine and singular world matrices light it blue.
TEST_F(DevicePixels, LightingThroughAProjectiveWorldMatrixUsesItsFullInverse) {
  struct Vertex {
    float x, y, z, nx, ny, nz;
    D3DCOLOR colour;
  };
  const Vertex facing[4] = {{-1, -1, 0, 0, 0, -1, 0xFF0000FF},
                            {-1, 1, 0, 0, 0, -1, 0xFF0000FF},
                            {1, -1, 0, 0, 0, -1, 0xFF0000FF},
                            {1, 1, 0, 0, 0, -1, 0xFF0000FF}};
  const Vertex translated[4] = {{-11, -11, -10, 0, 0, -1, 0xFF0000FF},
                                {-11, -9, -10, 0, 0, -1, 0xFF0000FF},
                                {-9, -11, -10, 0, 0, -1, 0xFF0000FF},
                                {-9, -9, -10, 0, 0, -1, 0xFF0000FF}};
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  device->SetRenderState(D3DRS_CLIPPING, FALSE);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
  ASSERT_EQ(device->LightEnable(0, TRUE), D3D_OK);  // white, directional along +z
  D3DMATRIX identity{}, singular{}, projective{};
  identity._11 = identity._22 = identity._33 = identity._44 = 1;
  singular = identity;
  singular._13 = singular._31 = 1;
  singular._43 = 0.5f;
  projective = identity;
  projective._34 = -1;
  projective._41 = projective._42 = projective._43 = 10;
  projective._44 = 0;
  struct Case {
    const char* what;
    const D3DMATRIX* world;
    const Vertex* quad;
    D3DCOLOR expected;
  } cases[] = {{"identity", &identity, facing, 0x0000FF},
               {"singular", &singular, facing, 0x0000FF},
               {"projective", &projective, translated, 0x000000}};
  for (const Case& c : cases) {
    device->SetTransform(D3DTS_WORLD, c.world);
    frame(0xFFFFFFFF);
    device->BeginScene();
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, c.quad, sizeof(Vertex)), D3D_OK);
    device->EndScene();
    EXPECT_EQ(image().at(32, 24) & 0xFFFFFF, c.expected) << c.what;
  }
}

TEST_F(DevicePixels, LitTriangleThroughLightsAndMaterial) {
  struct V {
    float x, y, z, nx, ny, nz;
  };
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
  D3DMATERIAL8 material{};
  material.Diffuse = {1, 0.5f, 0.25f, 1};
  device->SetMaterial(&material);
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1, 1, 1, 1};
  light.Direction = {0, 0, 1};
  device->SetLight(0, &light);
  device->LightEnable(0, TRUE);
  // Normals tilted 60 degrees from the light: N.L = 0.5.
  float s = std::sqrt(3.0f) / 2.0f;
  V v[3] = {{-1, -1, 0.5f, s, 0, -0.5f}, {1, -1, 0.5f, s, 0, -0.5f}, {-1, 1, 0.5f, s, 0, -0.5f}};
  frame();
  device->BeginScene();
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(V)), D3D_OK);
  device->EndScene();
  EXPECT_EQ(image().at(16, 30) & 0xFFFFFF, 0x804020u);
}

TEST_F(DevicePixels, IndexedUserPointerDrawAndLinearFog) {
  TLVertex v[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                   {32, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                   {32, 32, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                   {0, 32, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
  const WORD indices[6] = {0, 1, 2, 0, 2, 3};
  device->SetRenderState(D3DRS_FOGENABLE, TRUE);
  device->SetRenderState(D3DRS_FOGCOLOR, 0x000000FF);
  device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
  float start = 0.0f, end = 1.0f;
  DWORD bits;
  std::memcpy(&bits, &start, 4);
  device->SetRenderState(D3DRS_FOGSTART, bits);
  std::memcpy(&bits, &end, 4);
  device->SetRenderState(D3DRS_FOGEND, bits);
  frame();
  device->BeginScene();
  ASSERT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, v, sizeof(TLVertex)),
            D3D_OK);
  device->EndScene();
  // Pretransformed table fog by z: f = (1 - 0.5) / 1.
  EXPECT_EQ(image().at(16, 16) & 0xFFFFFF, 0x8080FFu);
}

// ---- Textures changing between draws --------------------------------------------------------
// Draws recorded one after the other in a scene: the device's reuse of what it decoded for the
// bound texture is under test.

uint16_t to565(D3DCOLOR c) {
  return static_cast<uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
}

// Fills every level-0 texel of `texture` with `color` (a colour 565 holds exactly).
void fillSolid(IDirect3DTexture8* texture, D3DCOLOR color) {
  D3DSURFACE_DESC desc;
  ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  bool compressed = desc.Format == D3DFMT_DXT1;
  UINT rows = compressed ? desc.Height / 4 : desc.Height;
  for (UINT y = 0; y < rows; ++y) {
    auto* row = static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch;
    for (UINT x = 0; x < desc.Width; ++x) {
      if (desc.Format == D3DFMT_A8R8G8B8) {
        std::memcpy(row + 4 * x, &color, 4);
      } else if (desc.Format == D3DFMT_R5G6B5) {
        uint16_t texel = to565(color);
        std::memcpy(row + 2 * x, &texel, 2);
      } else if (compressed && x % 4 == 0) {
        uint16_t ends[2] = {to565(color), to565(color)};  // every index picks the first end
        std::memcpy(row + 2 * x, ends, 4);
        std::memset(row + 2 * x + 4, 0, 4);
      }
    }
  }
  ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
}

class TextureChanges : public DevicePixels {
 protected:
  void SetUp() override {
    DevicePixels::SetUp();
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    frame();
  }
  IDirect3DTexture8* solidTexture(UINT width, UINT height, D3DFORMAT format, D3DCOLOR color) {
    IDirect3DTexture8* created = nullptr;
    EXPECT_EQ(device->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &created), D3D_OK);
    if (created) fillSolid(created, color);
    return created;
  }
};

TEST_F(TextureChanges, TexelsRewrittenBetweenTwoDrawsReachOnlyTheSecond) {
  for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_DXT1}) {
    frame();
    texture = solidTexture(4, 4, format, 0xFFFF0000);
    ASSERT_NE(texture, nullptr);
    device->SetTexture(0, texture);
    device->BeginScene();
    drawQuad(0, 0, 8, 8, 0xFFFFFFFF);
    fillSolid(texture, 0xFF00FF00);  // no state call in between
    drawQuad(8, 0, 16, 8, 0xFFFFFFFF);
    device->EndScene();
    d3d8test::Image img = image();
    EXPECT_EQ(img.at(4, 4) & 0xFFFFFF, 0xFF0000u) << format;
    EXPECT_EQ(img.at(12, 4) & 0xFFFFFF, 0x00FF00u) << format;
    device->SetTexture(0, nullptr);
    texture->Release();
    texture = nullptr;
  }
}

// The memory of a released texture is mostly where the next one of its size goes: a texture of
// another shape and format there still shows its own texels.
TEST_F(TextureChanges, TextureCreatedWhereAReleasedOneLayShowsItsOwnTexels) {
  IDirect3DTexture8* first = solidTexture(4, 4, D3DFMT_A8R8G8B8, 0xFFFF0000);
  ASSERT_NE(first, nullptr);
  device->SetTexture(0, first);
  device->BeginScene();
  drawQuad(0, 0, 8, 8, 0xFFFFFFFF);
  device->SetTexture(0, nullptr);
  first->Release();
  texture = solidTexture(8, 4, D3DFMT_R5G6B5, 0xFF0000FF);  // as many bytes
  ASSERT_NE(texture, nullptr);
  device->SetTexture(0, texture);
  drawQuad(8, 0, 16, 8, 0xFFFFFFFF);
  device->EndScene();
  d3d8test::Image img = image();
  EXPECT_EQ(img.at(4, 4) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(img.at(12, 4) & 0xFFFFFF, 0x0000FFu);
}

// SetTexture takes live textures of its own device only; a refused call leaves the binding.
TEST_F(TextureChanges, SetTextureRefusesWhatIsNotALiveTexture) {
  texture = solidTexture(4, 4, D3DFMT_A8R8G8B8, 0xFF00FF00);
  ASSERT_NE(texture, nullptr);
  IDirect3DTexture8* released = solidTexture(4, 4, D3DFMT_A8R8G8B8, 0xFFFF0000);
  ASSERT_NE(released, nullptr);
  ASSERT_EQ(device->SetTexture(0, released), D3D_OK);  // known to the device before it goes
  ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
  released->Release();
  IDirect3DVertexBuffer8* buffer = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(64, 0, kTLFvf, D3DPOOL_MANAGED, &buffer), D3D_OK);

  EXPECT_EQ(device->SetTexture(0, released), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetTexture(0, reinterpret_cast<IDirect3DBaseTexture8*>(buffer)), D3DERR_INVALIDCALL);
  IDirect3DBaseTexture8* bound = nullptr;
  ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
  EXPECT_EQ(bound, texture);
  if (bound) bound->Release();
  device->BeginScene();
  drawQuad(0, 0, 8, 8, 0xFFFFFFFF);
  device->EndScene();
  EXPECT_EQ(image().at(4, 4) & 0xFFFFFF, 0x00FF00u);
  buffer->Release();
}

}  // namespace

// Small draws may be set up by the pool after the call has returned, from copies of what they
// read: rewriting the vertex buffer, or the application's array, at once for the next draw must
// leave every draw with its own vertices. Each draw is a column of 20 triangles in a colour of its
// own; a draw that read the rewritten vertices would land in a later column.
class GatheredDevicePixels : public DevicePixels {
 protected:
  void SetUp() override {
    const char* old = std::getenv("KW_SWR_THREADS");
    std::string saved = old ? old : "";
    setenv("KW_SWR_THREADS", "4", 1);  // a pool, whatever the machine
    DevicePixels::SetUp();
    if (old)
      setenv("KW_SWR_THREADS", saved.c_str(), 1);
    else
      unsetenv("KW_SWR_THREADS");
  }
  static constexpr int kColumns = 60, kQuads = 10;
  static D3DCOLOR columnColor(int i, bool second) {
    return 0xFF000000u | static_cast<D3DCOLOR>(i * 4) << 16 | static_cast<D3DCOLOR>(255 - i * 4) << 8 |
           (second ? 0x40 : 0xC0);
  }
  // Column i from row `top` down: quads of 1x2 pixels, two vertices per row of the column.
  static void column(TLVertex* v, int i, float top, D3DCOLOR c) {
    for (int k = 0; k <= kQuads; ++k) {
      float y = top + 2.0f * static_cast<float>(k);
      v[2 * k] = {static_cast<float>(i), y, 0.5f, 1, c, 0, 0};
      v[2 * k + 1] = {static_cast<float>(i + 1), y, 0.5f, 1, c, 0, 0};
    }
  }
};

TEST_F(GatheredDevicePixels, VerticesRewrittenRightAfterTheDrawStillDrawTheOldOnes) {
  constexpr UINT kVertices = 2 * (kQuads + 1);
  IDirect3DVertexBuffer8* vb = nullptr;
  IDirect3DIndexBuffer8* ib = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(kVertices * sizeof(TLVertex), D3DUSAGE_WRITEONLY, kTLFvf, D3DPOOL_MANAGED, &vb),
            D3D_OK);
  ASSERT_EQ(device->CreateIndexBuffer(kQuads * 6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib),
            D3D_OK);
  BYTE* p = nullptr;
  ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
  uint16_t* index = reinterpret_cast<uint16_t*>(p);
  for (int k = 0; k < kQuads; ++k) {
    const uint16_t quad[6] = {0, 1, 3, 0, 3, 2};
    for (int j = 0; j < 6; ++j) index[6 * k + j] = static_cast<uint16_t>(2 * k + quad[j]);
  }
  ib->Unlock();
  frame();
  device->BeginScene();
  device->SetStreamSource(0, vb, sizeof(TLVertex));
  device->SetIndices(ib, 0);
  for (int i = 0; i < kColumns; ++i) {
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    column(reinterpret_cast<TLVertex*>(p), i, 0, columnColor(i, false));
    vb->Unlock();
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, kVertices, 0, 2 * kQuads), D3D_OK);
  }
  TLVertex user[kVertices];
  for (int i = 0; i < kColumns; ++i) {
    column(user, i, 24, columnColor(i, true));
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2 * kQuads, user, sizeof(TLVertex)), D3D_OK);
  }
  device->EndScene();
  d3d8test::Image img = image();
  for (int i = 0; i < kColumns; ++i) {
    EXPECT_EQ(img.at(i, 0) & 0xFFFFFF, columnColor(i, false) & 0xFFFFFF) << "buffer column " << i;
    EXPECT_EQ(img.at(i, 19) & 0xFFFFFF, columnColor(i, false) & 0xFFFFFF) << "buffer column " << i;
    EXPECT_EQ(img.at(i, 24) & 0xFFFFFF, columnColor(i, true) & 0xFFFFFF) << "user array column " << i;
    EXPECT_EQ(img.at(i, 43) & 0xFFFFFF, columnColor(i, true) & 0xFFFFFF) << "user array column " << i;
  }
  EXPECT_EQ(img.at(kColumns, 0) & 0xFFFFFF, 0u);
  vb->Release();
  ib->Release();
}
