// Reference counts across bindings and releases, live-object tracking, Reset and device loss.
#include "d3d8_fixture.h"

namespace {

// IUnknown has no call that reads the count, so it is taken from what Release returns after a
// matching AddRef. The pair leaves the count as it was: a texture at 1 goes to 2, back to 1, and 1
// is returned. The pointer must be to a live object, since it is called through.
ULONG countOf(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// Every test starts with a fresh windowed device on which the application holds one reference. The
// absolute counts below build on that: 1 for the device itself, plus one for each resource the
// application still references.
class D3D8Lifetime : public D3D8Test {
 protected:
  void SetUp() override {
    D3D8Test::SetUp();
    createWindowedDevice();
  }
};

// Setting a binding leaves the public count alone, while the matching Get call adds a reference
// that the caller has to release. The second half releases the objects while they are bound, to
// show that a binding alone keeps them alive.
TEST_F(D3D8Lifetime, BindingsKeepObjectsAliveWithoutChangingTheirCount) {
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  IDirect3DVertexBuffer8* vb = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
  IDirect3DIndexBuffer8* ib = nullptr;
  ASSERT_EQ(device->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);

  EXPECT_EQ(countOf(texture), 1u);
  EXPECT_EQ(countOf(device), 4u);  // the application's reference and one per live resource
  device->SetTexture(0, texture);
  // The second stage gives the texture two bindings, so it can be fetched from stage 1 later and
  // must be cleared from both stages before it can go.
  device->SetTexture(1, texture);
  device->SetStreamSource(0, vb, 20);
  device->SetIndices(ib, 0);
  EXPECT_EQ(countOf(texture), 1u);
  EXPECT_EQ(countOf(vb), 1u);
  EXPECT_EQ(countOf(ib), 1u);

  IDirect3DBaseTexture8* got = nullptr;
  ASSERT_EQ(device->GetTexture(0, &got), D3D_OK);
  // GetTexture hands out a counted reference, 1 to 2. Without the release below, the texture's
  // later Release would return 1 instead of 0.
  EXPECT_EQ(countOf(texture), 2u);
  got->Release();
  IDirect3DSurface8* level = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
  EXPECT_EQ(countOf(texture), 2u);  // the level shares its texture's count
  EXPECT_EQ(countOf(level), 2u);
  level->Release();
  IDirect3DVertexBuffer8* stream = nullptr;
  UINT stride = 0;
  ASSERT_EQ(device->GetStreamSource(0, &stream, &stride), D3D_OK);
  EXPECT_EQ(stride, 20u);
  EXPECT_EQ(countOf(vb), 2u);
  stream->Release();

  // Released while bound: the count reaches 0, the object stays in use until unbound.
  EXPECT_EQ(texture->Release(), 0u);
  EXPECT_EQ(vb->Release(), 0u);
  EXPECT_EQ(ib->Release(), 0u);
  EXPECT_EQ(d3d8test::liveObjects().size(), 5u);  // Direct3D, device, the three bound resources
  // Fetching a texture whose count is 0 raises it to 1 again, and releasing it returns to 0
  // without destroying it, because both stages still hold it.
  ASSERT_EQ(device->GetTexture(1, &got), D3D_OK);
  EXPECT_EQ(got, static_cast<IDirect3DBaseTexture8*>(texture));
  EXPECT_EQ(got->Release(), 0u);
  // With the counts already at 0, removing the last binding is what destroys an object. The live
  // list falls from 5 to 2, the Direct3D object and the device, and the device's own count is back
  // to 1.
  device->SetTexture(0, nullptr);
  device->SetTexture(1, nullptr);
  device->SetStreamSource(0, nullptr, 0);
  device->SetIndices(nullptr, 0);
  EXPECT_EQ(d3d8test::liveObjects().size(), 2u);
  EXPECT_EQ(countOf(device), 1u);
}

// Bound resources the application has released hold no reference on the device, so releasing
// the device to 0 frees them and then the Direct3D object's reference: no cycle.
TEST_F(D3D8Lifetime, ReleasedBoundResourcesGoWithTheDevice) {
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  IDirect3DVertexBuffer8* vb = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
  IDirect3DIndexBuffer8* ib = nullptr;
  ASSERT_EQ(device->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
  IDirect3DSurface8* target = nullptr;
  ASSERT_EQ(device->CreateRenderTarget(64, 48, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, TRUE, &target), D3D_OK);
  device->SetTexture(0, texture);
  device->SetStreamSource(0, vb, 20);
  device->SetIndices(ib, 0);
  device->SetRenderTarget(target, nullptr);
  // One reference for the application and one for each of the four resources. Binding them added
  // nothing.
  EXPECT_EQ(countOf(device), 5u);

  EXPECT_EQ(texture->Release(), 0u);
  // A resource gives up its reference on the device when its own count reaches 0, even though it
  // stays bound. The count goes from 5 to 4 here and to 1 once the other three are released.
  EXPECT_EQ(countOf(device), 4u);
  EXPECT_EQ(vb->Release(), 0u);
  EXPECT_EQ(ib->Release(), 0u);
  EXPECT_EQ(target->Release(), 0u);
  EXPECT_EQ(countOf(device), 1u);

  // Taken back through GetTexture, the texture holds the device again until released.
  IDirect3DBaseTexture8* got = nullptr;
  ASSERT_EQ(device->GetTexture(0, &got), D3D_OK);
  EXPECT_EQ(countOf(device), 2u);
  EXPECT_EQ(got->Release(), 0u);
  EXPECT_EQ(countOf(device), 1u);

  // The application's reference is the last one, so this Release destroys the device together with
  // the four resources that only their bindings kept alive.
  EXPECT_EQ(device->Release(), 0u);
  device = nullptr;
  // Going from 2 to 1 shows that the device gave back its reference on the Direct3D object.
  EXPECT_EQ(countOf(d3d), 1u);
  ASSERT_EQ(d3d8test::liveObjects().size(), 1u);  // only the Direct3D object
  // The violation is meant for resources the application still references when the device reaches
  // 0. Here all four were released first, so it must not be recorded.
  EXPECT_FALSE(hasViolation("resources still hold it"));
}

// The back buffer surface is made with the device and not by a Create call, yet it counts like a
// resource: while the application references it, it holds one reference on the device, and at 0 it
// gives that back.
TEST_F(D3D8Lifetime, ImplicitSurfacesAndTheDirect3DObjectCountTheirHolders) {
  IDirect3DSurface8* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  EXPECT_EQ(countOf(back), 1u);
  EXPECT_EQ(countOf(device), 2u);
  EXPECT_EQ(back->Release(), 0u);
  EXPECT_EQ(countOf(device), 1u);

  IDirect3D8* fromDevice = nullptr;
  ASSERT_EQ(device->GetDirect3D(&fromDevice), D3D_OK);
  EXPECT_EQ(countOf(d3d), 3u);  // ours, the device's and GetDirect3D's
  fromDevice->Release();
}

// The device starts at 2, the application's reference and the texture's, so the loop below calls
// Release twice: the first returns 1, the second 0.
TEST_F(D3D8Lifetime, ReleasingTheDeviceFirstLeavesResourcesUsableAndIsReported) {
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  // "Release until 0" drops the reference the texture holds as well.
  while (device->Release() != 0) {
  }
  device = nullptr;
  // The texture's count is still 1 when the device reaches 0, which is the case this violation
  // reports.
  EXPECT_TRUE(hasViolation("resources still hold it"));
  D3DLOCKED_RECT locked{};
  // The texture must still work after its device has been released to 0, so its lock has to
  // succeed and its own count has to end normally.
  EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  texture->UnlockRect(0);
  EXPECT_EQ(texture->Release(), 0u);  // the device's memory goes last, after its resources
}

TEST_F(D3D8Lifetime, OverReleaseIsRecordedNotCrashing) {
  IDirect3DSurface8* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  EXPECT_EQ(back->Release(), 0u);
  // The count is already 0. ULONG is unsigned, so a plain decrement would wrap to 0xFFFFFFFF; the
  // call has to return 0 again and leave a violation behind.
  EXPECT_EQ(back->Release(), 0u);
  EXPECT_TRUE(hasViolation("below zero"));
}

TEST_F(D3D8Lifetime, LiveObjectsListTypePoolAndTag) {
  IDirect3DVertexBuffer8* vb = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(128, D3DUSAGE_DYNAMIC, 0x1C4, D3DPOOL_DEFAULT, &vb), D3D_OK);
  // The tag follows the object through the tracking: it is expected in the live list and again in
  // the detail of the Destroy record.
  d3d8test::setTag(vb, "ring buffer");
  auto defaults = d3d8test::liveDefaultPoolResources();
  // An assertion, not an expectation, because the next lines index element 0 and must not run on
  // an empty list.
  ASSERT_EQ(defaults.size(), 1u);
  EXPECT_EQ(defaults[0].type, "IDirect3DVertexBuffer8");
  EXPECT_EQ(defaults[0].tag, "ring buffer");
  EXPECT_EQ(defaults[0].bytes, 128u);
  EXPECT_EQ(defaults[0].references, 1u);
  // Nothing binds this buffer, so dropping the last reference destroys it at once and the Destroy
  // record exists when it is looked up below.
  vb->Release();
  EXPECT_TRUE(d3d8test::liveDefaultPoolResources().empty());
  auto destroyed = d3d8test::calls("Destroy");
  ASSERT_EQ(destroyed.size(), 1u);
  EXPECT_EQ(destroyed[0].detail, "IDirect3DVertexBuffer8 ring buffer");
}

// ---- Reset --------------------------------------------------------------------------------------
TEST_F(D3D8Lifetime, ResetIsRefusedWhileADefaultPoolResourceLives) {
  // Each entry makes one object that must hold Reset up. The factories are lambdas without
  // captures, as a plain function pointer requires, so the device is passed in as an argument.
  struct Blocker {
    const char* what;
    IUnknown* (*make)(IDirect3DDevice8*);
  } blockers[] = {
      {"default texture",
       [](IDirect3DDevice8* d) -> IUnknown* {
         IDirect3DTexture8* t = nullptr;
         d->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t);
         return t;
       }},
      {"default vertex buffer",
       [](IDirect3DDevice8* d) -> IUnknown* {
         IDirect3DVertexBuffer8* vb = nullptr;
         d->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, &vb);
         return vb;
       }},
      {"render target",
       [](IDirect3DDevice8* d) -> IUnknown* {
         IDirect3DSurface8* s = nullptr;
         d->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, FALSE, &s);
         return s;
       }},
      {"back buffer reference",
       [](IDirect3DDevice8* d) -> IUnknown* {
         IDirect3DSurface8* s = nullptr;
         // Nothing is created here: a reference on the implicit back buffer is enough to block
         // Reset, since Reset replaces that surface.
         d->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &s);
         return s;
       }},
  };
  // Each round ends with a successful Reset, so the next blocker starts on a working device. A
  // refused Reset leaves the device in the not-reset state until a later one succeeds.
  for (const Blocker& blocker : blockers) {
    IUnknown* object = blocker.make(device);
    ASSERT_NE(object, nullptr) << blocker.what;
    D3DPRESENT_PARAMETERS p = windowedParameters(80, 60);
    EXPECT_EQ(device->Reset(&p), D3DERR_DEVICELOST) << blocker.what;
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET) << blocker.what;
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // In the not-reset state Clear still reports success, while Present reports the loss.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    // The blocker has to go before the second attempt. The same parameters then succeed, which
    // shows that the object was the cause of the refusal.
    object->Release();
    EXPECT_EQ(device->Reset(&p), D3D_OK) << blocker.what;
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  }
  EXPECT_TRUE(hasViolation("Reset refused"));
}

// Default-pool resources the application has released do not hold Reset up, though still bound:
// Reset unbinds and frees them, and binds the implicit surfaces in place of a released render
// target (a texture level here) and depth surface. One it still references does.
TEST_F(D3D8Lifetime, ResetAfterReleasingBoundDefaultPoolResources) {
  IDirect3DVertexBuffer8* vertices = nullptr;
  IDirect3DIndexBuffer8* indices = nullptr;
  IDirect3DTexture8* texture = nullptr;
  IDirect3DTexture8* targetTexture = nullptr;
  IDirect3DSurface8* target = nullptr;
  IDirect3DSurface8* depth = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(16, 0, D3DFVF_XYZ, D3DPOOL_DEFAULT, &vertices), D3D_OK);
  ASSERT_EQ(device->CreateIndexBuffer(16, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indices), D3D_OK);
  // Zero levels asks for the full mip chain, here 16, 8, 4, 2 and 1.
  ASSERT_EQ(device->CreateTexture(16, 16, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture), D3D_OK);
  ASSERT_EQ(device->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &targetTexture),
            D3D_OK);
  ASSERT_EQ(targetTexture->GetSurfaceLevel(0, &target), D3D_OK);
  ASSERT_EQ(device->CreateDepthStencilSurface(32, 32, D3DFMT_D16, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
  ASSERT_EQ(device->SetStreamSource(0, vertices, 16), D3D_OK);
  ASSERT_EQ(device->SetIndices(indices, 0), D3D_OK);
  ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
  ASSERT_EQ(device->SetRenderTarget(target, depth), D3D_OK);
  // These releases bring everything but the plain texture to 0 while it is still bound. The
  // texture keeps its reference on purpose, so that the first Reset has exactly one reason to
  // fail.
  EXPECT_EQ(vertices->Release(), 0u);
  EXPECT_EQ(indices->Release(), 0u);
  EXPECT_EQ(targetTexture->Release(), 1u);  // the level's reference
  // The level shares the count of its texture, so this second release takes that common count from
  // 1 to 0.
  EXPECT_EQ(target->Release(), 0u);
  EXPECT_EQ(depth->Release(), 0u);

  D3DPRESENT_PARAMETERS p = windowedParameters(80, 60);
  EXPECT_EQ(device->Reset(&p), D3DERR_DEVICELOST);  // the texture is still referenced
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(texture->Release(), 0u);
  ASSERT_EQ(device->Reset(&p), D3D_OK);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  // The successful Reset has dropped the bindings, and with them the last hold on these resources.
  EXPECT_TRUE(d3d8test::liveDefaultPoolResources().empty());
  IDirect3DSurface8* back = nullptr;
  IDirect3DSurface8* now = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  ASSERT_EQ(device->GetRenderTarget(&now), D3D_OK);
  // The released texture level was the render target before. Both getters return the same surface
  // with a reference of its own, so it is released twice.
  EXPECT_EQ(now, back);
  now->Release();
  back->Release();
}

// Managed and system memory resources may stay referenced, and even bound, across a Reset. One
// known texel written before it is read back afterwards to show that the contents survive.
TEST_F(D3D8Lifetime, ResetIgnoresManagedAndSystemMemoryResourcesAndKeepsTheirContents) {
  IDirect3DTexture8* managed = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed), D3D_OK);
  D3DLOCKED_RECT locked{};
  managed->LockRect(0, &locked, nullptr, 0);
  static_cast<uint32_t*>(locked.pBits)[0] = 0x12345678u;
  managed->UnlockRect(0);
  IDirect3DVertexBuffer8* system = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_SYSTEMMEM, &system), D3D_OK);
  IDirect3DSurface8* image = nullptr;
  ASSERT_EQ(device->CreateImageSurface(4, 4, D3DFMT_X8R8G8B8, &image), D3D_OK);
  device->SetTexture(0, managed);  // a binding of a managed texture does not block either

  D3DPRESENT_PARAMETERS p = windowedParameters(80, 60);
  ASSERT_EQ(device->Reset(&p), D3D_OK);
  // The marker is a pointer that is never followed. Starting from a non-null value proves that
  // GetTexture itself wrote the null.
  IDirect3DBaseTexture8* bound = reinterpret_cast<IDirect3DBaseTexture8*>(1);
  ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
  EXPECT_EQ(bound, nullptr);  // Reset unbinds
  IDirect3DSurface8* level = nullptr;
  managed->GetSurfaceLevel(0, &level);
  EXPECT_EQ(d3d8test::readSurface(level).at(0, 0), 0x12345678u);
  level->Release();
  managed->Release();
  system->Release();
  image->Release();
}

// Each state is first set to something other than its default, so that a value left over from
// before the Reset would be noticed. The view and texture transforms are not touched and must read
// as identity as well.
TEST_F(D3D8Lifetime, ResetBringsEveryStateBackToItsDefault) {
  D3DMATRIX scaled{};
  scaled._11 = scaled._22 = scaled._33 = 2.0f;
  scaled._44 = 1.0f;
  device->SetTransform(D3DTS_WORLD, &scaled);
  device->SetTransform(D3DTS_PROJECTION, &scaled);
  D3DMATERIAL8 material{};
  material.Diffuse.r = 0.5f;
  material.Power = 7.0f;
  device->SetMaterial(&material);
  D3DVIEWPORT8 viewport{1, 2, 10, 11, 0.25f, 0.75f};
  ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_POINT;
  light.Range = 10.0f;
  device->SetLight(0, &light);
  device->LightEnable(0, TRUE);
  device->SetRenderState(D3DRS_FOGCOLOR, 0xFFFFFFFFu);
  // This state carries the bits of a float in a DWORD: 0x42C80000 is 100.0f, and the default
  // expected after the Reset, 0x3F800000, is 1.0f.
  device->SetRenderState(D3DRS_FOGEND, 0x42C80000u);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
  device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  const float plane[4] = {1, 0, 0, 0};
  device->SetClipPlane(0, plane);

  D3DPRESENT_PARAMETERS p = windowedParameters(80, 60);
  ASSERT_EQ(device->Reset(&p), D3D_OK);

  D3DMATRIX m{};
  for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_PROJECTION, D3DTS_VIEW, D3DTS_TEXTURE0}) {
    ASSERT_EQ(device->GetTransform(t, &m), D3D_OK);
    EXPECT_EQ(m._11, 1.0f);
    EXPECT_EQ(m._44, 1.0f);
    EXPECT_EQ(m._12, 0.0f);
  }
  // The variable still holds 0.5 and 7.0 from the setup, so reading zeros means that the getter
  // filled it with the defaults.
  ASSERT_EQ(device->GetMaterial(&material), D3D_OK);
  EXPECT_EQ(material.Diffuse.r, 0.0f);
  EXPECT_EQ(material.Power, 0.0f);
  ASSERT_EQ(device->GetViewport(&viewport), D3D_OK);
  EXPECT_EQ(viewport.X, 0u);
  // The default viewport covers the whole back buffer, so it takes the new 80x60 size given to
  // Reset.
  EXPECT_EQ(viewport.Width, 80u);
  EXPECT_EQ(viewport.Height, 60u);
  EXPECT_EQ(viewport.MinZ, 0.0f);
  EXPECT_EQ(viewport.MaxZ, 1.0f);
  // The marker 77 is neither TRUE nor FALSE. Light 0 no longer exists after the Reset, so the call
  // is refused and must leave the output as it was.
  BOOL enabled = 77;
  EXPECT_EQ(device->GetLight(0, &light), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->GetLightEnable(0, &enabled), D3DERR_INVALIDCALL);
  EXPECT_EQ(enabled, 77);
  DWORD value = 0;
  device->GetRenderState(D3DRS_FOGCOLOR, &value);
  EXPECT_EQ(value, 0u);
  device->GetRenderState(D3DRS_FOGEND, &value);
  EXPECT_EQ(value, 0x3F800000u);
  device->GetRenderState(D3DRS_CULLMODE, &value);
  EXPECT_EQ(value, DWORD{D3DCULL_CCW});
  device->GetTextureStageState(1, D3DTSS_COLOROP, &value);
  EXPECT_EQ(value, DWORD{D3DTOP_DISABLE});
  device->GetTextureStageState(0, D3DTSS_ADDRESSU, &value);
  EXPECT_EQ(value, DWORD{D3DTADDRESS_WRAP});
  // The nines are markers. The plane set before had 1 in its first element, so 0 there shows both
  // that the getter wrote and that the old plane is gone.
  float readPlane[4] = {9, 9, 9, 9};
  device->GetClipPlane(0, readPlane);
  EXPECT_EQ(readPlane[0], 0.0f);
  IDirect3DSurface8* back = nullptr;
  device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
  D3DSURFACE_DESC desc{};
  back->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 80u);
  back->Release();
}

// ---- Scripted loss ------------------------------------------------------------------------------
TEST_F(D3D8Lifetime, ScriptedLossIsSeenByTestCooperativeLevelAndEndsWithReset) {
  // The script covers two calls: TestCooperativeLevel uses up the first and Reset the second.
  // After that the device is no longer lost but still needs a successful Reset.
  d3d8test::loseDevice(device, 2);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  D3DPRESENT_PARAMETERS p = windowedParameters();
  EXPECT_EQ(device->Reset(&p), D3DERR_DEVICELOST);  // still lost: the second call of the script
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // Present gives the same answer when the device is lost and when it only waits for Reset;
  // TestCooperativeLevel is what tells the two apart.
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  ASSERT_EQ(device->Reset(&p), D3D_OK);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(D3D8Lifetime, TimedLossFollowsTheVirtualClock) {
  // The clock is put under the test's control before the loss starts, so the two seconds pass by
  // the advances below and not by real waiting.
  w32test::enableVirtualClock(1000);
  d3d8test::loseDeviceFor(device, 2000);
  D3DPRESENT_PARAMETERS p = windowedParameters();
  int failedResets = 0;
  // The usual recovery loop of an application. The limit of 100 ends the test with a failed
  // expectation, not an endless loop, if the loss never ends.
  while (device->TestCooperativeLevel() != D3D_OK && failedResets < 100) {
    if (device->Reset(&p) != D3D_OK) {
      ++failedResets;
      w32test::advanceClockMilliseconds(500);
    }
  }
  // The attempts at 0, 500, 1000 and 1500 ms fail. After the fourth advance 2000 ms have passed,
  // and the fifth Reset succeeds.
  EXPECT_EQ(failedResets, 4);  // lost for 2 s, 500 ms between attempts
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
}

TEST_F(D3D8Lifetime, InjectedResetFailuresLeaveTheDeviceNotReset) {
  // No resource blocks Reset here, so the two refusals come from the injection alone. The third
  // call succeeds, and the call count of 3 includes the refused ones.
  d3d8test::failResets(2);
  D3DPRESENT_PARAMETERS p = windowedParameters();
  EXPECT_EQ(device->Reset(&p), D3DERR_DEVICELOST);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device->Reset(&p), D3DERR_DEVICELOST);
  EXPECT_EQ(device->Reset(&p), D3D_OK);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(d3d8test::callCount("Reset"), 3);
}

TEST_F(D3D8Lifetime, LostDeviceAcceptsDrawingAndLocksOfManagedResources) {
  IDirect3DVertexBuffer8* vb = nullptr;
  // Three vertices of 20 bytes: four floats for the position and a 4-byte colour.
  ASSERT_EQ(device->CreateVertexBuffer(3 * 20, 0, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &vb), D3D_OK);
  // Nothing below asks for the cooperative level or calls Reset, so the device stays lost
  // throughout. The vertices are never filled in, as the test is about the return codes and not
  // the picture.
  d3d8test::loseDevice(device, 5);
  BYTE* data = nullptr;
  EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
  vb->Unlock();
  device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  device->SetStreamSource(0, vb, 20);
  EXPECT_EQ(device->BeginScene(), D3D_OK);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
  EXPECT_EQ(device->EndScene(), D3D_OK);
  // Unbinding first means that the Release below really destroys the buffer and does not leave it
  // held by the stream.
  device->SetStreamSource(0, nullptr, 0);
  vb->Release();
}

}  // namespace
