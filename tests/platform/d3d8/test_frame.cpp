// One frame as a Direct3D 8 program runs it: default states, viewport, lights, scenes, Clear,
// validated draws, Present and the call log.
#include <cmath>
#include <cstring>
#include <vector>

#include "d3d8_fixture.h"

namespace {

// Checks how a Direct3D 8 device answers the calls of one frame, by comparing return codes, values
// read back and pixels. The fixture gives each of its tests a windowed device with a 64 x 48 back
// buffer; the drawing fixture derived from it adds bound buffers and an open scene, and the last
// tests use the base fixture and create devices of their own. The d3d8test functions look in from
// the side: they read the call log, violations, surfaces, depth and front image, and inject
// failures. Steps within a test share the device's state, so their order matters. A test that
// needs another device releases the current one and nulls the member first.
class D3D8Frame : public D3D8Test {
 protected:
  void SetUp() override {
    D3D8Test::SetUp();
    createWindowedDevice();
  }

  DWORD renderState(D3DRENDERSTATETYPE state) {
    // The start value matches no expected default, so a call that answers D3D_OK without writing
    // the value still fails the comparison.
    DWORD value = 0xDEADBEEF;
    EXPECT_EQ(device->GetRenderState(state, &value), D3D_OK) << state;
    return value;
  }

  DWORD stageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
    DWORD value = 0xDEADBEEF;
    EXPECT_EQ(device->GetTextureStageState(stage, type, &value), D3D_OK) << stage << " " << type;
    return value;
  }
};

// States that hold a float are compared as the bits of that float: 0x3F800000 is 1.0f.
// D3DRS_ZENABLE depends on the device and is D3DZB_TRUE here; a device made without an automatic
// depth buffer starts with D3DZB_FALSE, as the render target test at the end expects.
TEST_F(D3D8Frame, RenderStatesStartAtTheirDocumentedDefaults) {
  struct Case {
    D3DRENDERSTATETYPE state;
    DWORD value;
  } cases[] = {
      {D3DRS_ZENABLE, D3DZB_TRUE},
      {D3DRS_FILLMODE, D3DFILL_SOLID},
      {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
      {D3DRS_ZWRITEENABLE, TRUE},
      {D3DRS_ALPHATESTENABLE, FALSE},
      {D3DRS_LASTPIXEL, TRUE},
      {D3DRS_SRCBLEND, D3DBLEND_ONE},
      {D3DRS_DESTBLEND, D3DBLEND_ZERO},
      {D3DRS_CULLMODE, D3DCULL_CCW},
      {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
      {D3DRS_ALPHAREF, 0},
      {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
      {D3DRS_DITHERENABLE, FALSE},
      {D3DRS_ALPHABLENDENABLE, FALSE},
      {D3DRS_FOGENABLE, FALSE},
      {D3DRS_SPECULARENABLE, FALSE},
      {D3DRS_FOGCOLOR, 0},
      {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
      {D3DRS_FOGSTART, 0x00000000},
      {D3DRS_FOGEND, 0x3F800000},
      {D3DRS_FOGDENSITY, 0x3F800000},
      {D3DRS_ZBIAS, 0},
      {D3DRS_RANGEFOGENABLE, FALSE},
      {D3DRS_STENCILENABLE, FALSE},
      {D3DRS_STENCILMASK, 0xFFFFFFFF},
      {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
      {D3DRS_CLIPPING, TRUE},
      {D3DRS_LIGHTING, TRUE},
      {D3DRS_AMBIENT, 0},
      {D3DRS_FOGVERTEXMODE, D3DFOG_NONE},
      {D3DRS_COLORVERTEX, TRUE},
      {D3DRS_LOCALVIEWER, TRUE},
      {D3DRS_NORMALIZENORMALS, FALSE},
      {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
      {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
      {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
      {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
      {D3DRS_CLIPPLANEENABLE, 0},
      {D3DRS_POINTSIZE, 0x3F800000},
      {D3DRS_POINTSIZE_MAX, 0x437F0000},
      {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
      {D3DRS_DEBUGMONITORTOKEN, 0xBAADCAFE},
      {D3DRS_COLORWRITEENABLE, 0xF},
      {D3DRS_BLENDOP, D3DBLENDOP_ADD},
      {D3DRS_POSITIONORDER, D3DORDER_CUBIC},
      {D3DRS_NORMALORDER, D3DORDER_LINEAR},
  };
  for (const Case& c : cases) EXPECT_EQ(renderState(c.state), c.value) << "state " << c.state;
}

// Two defaults depend on the stage: stage 0 alone has its colour and alpha operations enabled, and
// each stage takes the texture coordinate set of its own number.
TEST_F(D3D8Frame, StageStatesStartAtTheirDocumentedDefaults) {
  for (DWORD stage = 0; stage < 8; ++stage) {
    EXPECT_EQ(stageState(stage, D3DTSS_COLOROP), DWORD(stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE));
    EXPECT_EQ(stageState(stage, D3DTSS_ALPHAOP), DWORD(stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE));
    EXPECT_EQ(stageState(stage, D3DTSS_COLORARG1), DWORD{D3DTA_TEXTURE});
    EXPECT_EQ(stageState(stage, D3DTSS_COLORARG2), DWORD{D3DTA_CURRENT});
    EXPECT_EQ(stageState(stage, D3DTSS_ALPHAARG1), DWORD{D3DTA_TEXTURE});
    EXPECT_EQ(stageState(stage, D3DTSS_ALPHAARG2), DWORD{D3DTA_CURRENT});
    EXPECT_EQ(stageState(stage, D3DTSS_TEXCOORDINDEX), stage);
    EXPECT_EQ(stageState(stage, D3DTSS_ADDRESSU), DWORD{D3DTADDRESS_WRAP});
    EXPECT_EQ(stageState(stage, D3DTSS_ADDRESSV), DWORD{D3DTADDRESS_WRAP});
    EXPECT_EQ(stageState(stage, D3DTSS_MAGFILTER), DWORD{D3DTEXF_POINT});
    EXPECT_EQ(stageState(stage, D3DTSS_MINFILTER), DWORD{D3DTEXF_POINT});
    EXPECT_EQ(stageState(stage, D3DTSS_MIPFILTER), DWORD{D3DTEXF_NONE});
    EXPECT_EQ(stageState(stage, D3DTSS_MAXANISOTROPY), 1u);
    EXPECT_EQ(stageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS), DWORD{D3DTTFF_DISABLE});
  }
}

TEST_F(D3D8Frame, UnknownStatesAndStagesAreRefusedNotWrapped) {
  // The render state numbers tried here lie below, just above and far above the defined range, so
  // both ends of the check are covered.
  EXPECT_EQ(device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(1), 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(174), 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(300), 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_ADD), D3DERR_INVALIDCALL);
  // Type 12 is a gap inside the enumeration, between D3DTSS_TEXCOORDINDEX and D3DTSS_ADDRESSU, so
  // a check of the highest value alone would let it through.
  EXPECT_EQ(device->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(12), 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(stageState(0, D3DTSS_COLOROP), DWORD{D3DTOP_MODULATE});  // stage 8 did not wrap to 0
  EXPECT_EQ(device->SetTexture(8, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(D3D8Frame, CallLogCountsTheStatesThatReachTheDevice) {
  // Creating the device may already have set states, so the log is emptied before the calls that
  // are counted.
  d3d8test::clearCalls();
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_ZENABLE, FALSE);
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(2), 5);  // refused: not counted
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  // The values are listed per state and in call order; the D3DRS_ZENABLE call between the two
  // D3DRS_LIGHTING calls does not appear in this list.
  EXPECT_EQ(d3d8test::renderStateSets(D3DRS_LIGHTING), (std::vector<DWORD>{FALSE, TRUE}));
  EXPECT_EQ(d3d8test::stageStateSets(1, D3DTSS_COLOROP), std::vector<DWORD>{D3DTOP_MODULATE});
  // callCount counts calls, whatever they answered: three accepted ones and the refused one make
  // 4. It has to be read before the calls below, which add to the same count.
  EXPECT_EQ(d3d8test::callCount("SetRenderState"), 4);

  // The last field narrows the failure to D3DRS_FOGENABLE, which is why the D3DRS_ZENABLE call
  // that comes first still succeeds and does not use the failure up.
  d3d8test::injectFailure({"SetRenderState", D3DERR_INVALIDCALL, 0, 1, 0, D3DRS_FOGENABLE});
  EXPECT_EQ(device->SetRenderState(D3DRS_ZENABLE, TRUE), D3D_OK);
  EXPECT_EQ(device->SetRenderState(D3DRS_FOGENABLE, TRUE), D3DERR_INVALIDCALL);
  // A failed set must leave the old value in place, here the default.
  EXPECT_EQ(renderState(D3DRS_FOGENABLE), DWORD{FALSE});
}

// A program that runs for hours must not grow: the call log is off until a test switches it
// on, and a rule broken every frame is listed once.
TEST_F(D3D8Frame, CallLogIsOffUntilSwitchedOnAndARepeatedViolationIsListedOnce) {
  // The reset happens with the device alive, and the same device is used for the rest of the test.
  d3d8test::reset();  // back to the defaults the fixture changed
  device->SetRenderState(D3DRS_LIGHTING, FALSE);  // not recorded
  d3d8test::setCallLogEnabled(true);
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  // One value and not two: the FALSE set before the log was switched on is missing, so switching
  // on does not bring back earlier calls.
  EXPECT_EQ(d3d8test::renderStateSets(D3DRS_LIGHTING), std::vector<DWORD>{TRUE});

  RECT client{0, 0, 32, 16};  // a source rectangle under DISCARD, as a windowed game presents
  // The result of Present is ignored on purpose; what counts is that 100 equal violations leave
  // one entry.
  for (int frame = 0; frame < 100; ++frame) device->Present(&client, nullptr, window, nullptr);
  const std::vector<std::string> violations = d3d8test::violations();
  // The size is asserted, not just expected, because the next line reads element 0. It also shows
  // that no other rule was broken since the reset.
  ASSERT_EQ(violations.size(), 1u);
  EXPECT_NE(violations[0].find("source rectangle"), std::string::npos);
}

// A test that forgot to switch the log on would read an empty log and pass every "nothing was
// sent" check: reading it while it is off fails the test instead.
TEST_F(D3D8Frame, ReadingTheCallLogWhileItIsOffFailsTheTest) {
  // In this style the child process starts the test program afresh and runs this test again up to
  // the statement that should die, so SetUp and the switching off below are repeated in each
  // child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the renderer runs threads
  d3d8test::setCallLogEnabled(false);
  // The statement runs in the child process and the text is matched against what the child writes
  // to stderr. The parent goes on, so all five readers are tried.
  EXPECT_DEATH(d3d8test::calls(), "the call log is off");
  EXPECT_DEATH(d3d8test::calls("Clear"), "the call log is off");
  EXPECT_DEATH(d3d8test::callCount("Clear"), "the call log is off");
  EXPECT_DEATH(d3d8test::renderStateSets(D3DRS_LIGHTING), "the call log is off");
  EXPECT_DEATH(d3d8test::stageStateSets(0, D3DTSS_COLOROP), "the call log is off");
  d3d8test::clearCalls();  // clearing is harmless
}

TEST_F(D3D8Frame, ViewportMustLieInsideTheRenderTarget) {
  // Ends at 24, well inside 64 x 48. Its position and the unusual MinZ are what the last checks
  // look for, so neither may equal the default viewport.
  D3DVIEWPORT8 inside{8, 8, 16, 16, 0.0001f, 1.0f};
  EXPECT_EQ(device->SetViewport(&inside), D3D_OK);
  const float nan = std::nanf("");
  // Each case breaks one rule against the 64 x 48 target: 60 + 8 = 68 is past the right edge, a
  // width of 0 is empty, 40 + 9 = 49 is one row too many, and the last has a MinZ that is not a
  // number. NaN compares false with everything, so a check written as "refuse if below or above"
  // would miss it.
  D3DVIEWPORT8 cases[] = {{60, 0, 8, 8, 0, 1}, {0, 0, 0, 10, 0, 1}, {0, 40, 10, 9, 0, 1}, {0, 0, 10, 10, nan, 1}};
  for (const D3DVIEWPORT8& v : cases) EXPECT_EQ(device->SetViewport(&v), D3DERR_INVALIDCALL) << v.X << "," << v.Y;
  D3DVIEWPORT8 current{};
  device->GetViewport(&current);
  EXPECT_EQ(current.X, 8u);  // the previous viewport is kept
  EXPECT_EQ(current.MinZ, 0.0001f);
}

// Direct3D 8 takes any depth range, outside 0..1 and inverted too; depth stays clamped to 0..1.
TEST_F(D3D8Frame, ViewportDepthRangesOutsideZeroToOneAreAccepted) {
  // In turn: an end above 1, a start below 0, an inverted range, and a range wholly beyond 1. The
  // first one is used again for the draw below.
  const D3DVIEWPORT8 cases[] = {
      {0, 0, 64, 48, 0.0f, 7.5f}, {0, 0, 64, 48, -1.0f, 1.0f}, {0, 0, 64, 48, 0.8f, 0.2f}, {0, 0, 64, 48, 2.0f, 3.0f}};
  for (const D3DVIEWPORT8& v : cases) {
    ASSERT_EQ(device->SetViewport(&v), D3D_OK) << v.MinZ << ".." << v.MaxZ;
    D3DVIEWPORT8 current{};
    device->GetViewport(&current);
    // The values come back exactly as set; the clamping concerns the depth that is written, not
    // the stored viewport.
    EXPECT_EQ(current.MinZ, v.MinZ);
    EXPECT_EQ(current.MaxZ, v.MaxZ);
  }
  // With MaxZ 7.5 a quad at z 0.5 (identity transforms) lands at depth 3.75, written as 1.
  ASSERT_EQ(device->SetViewport(&cases[0]), D3D_OK);
  struct Vertex {
    float x, y, z;
    D3DCOLOR colour;
  } quad[4] = {
      {-1, 1, 0.5f, 0xFFFF0000u}, {1, 1, 0.5f, 0xFFFF0000u}, {-1, -1, 0.5f, 0xFFFF0000u}, {1, -1, 0.5f, 0xFFFF0000u}};
  // Depth is cleared to 0.5 so that the 1.0 read at the end can only come from the quad.
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 0.5f, 0);
  // With the default D3DCMP_LESSEQUAL the quad would fail against the cleared 0.5, as 3.75 and the
  // clamped 1 are both larger, and nothing would be written.
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->BeginScene();
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
  device->EndScene();
  // The colour shows that the quad was neither clipped nor rejected for its depth beyond 1.
  EXPECT_EQ(d3d8test::readBackBuffer(device).at(10, 10), 0xFFFF0000u);
  // The depth values are stored row by row, 64 to a row, so this is the pixel at (10, 10), the
  // same one as above.
  EXPECT_EQ(d3d8test::readDepth(device)[10 * 64 + 10], 1.0f);
}

TEST_F(D3D8Frame, LightsFollowTheDocumentedRules) {
  D3DLIGHT8 light{};
  EXPECT_EQ(device->SetLight(0, &light), D3DERR_INVALIDCALL);  // type 0
  light.Type = D3DLIGHT_POINT;
  light.Range = 100.0f;  // all attenuations 0 is accepted
  EXPECT_EQ(device->SetLight(0, &light), D3D_OK);
  ASSERT_EQ(device->LightEnable(0, TRUE), D3D_OK);
  BOOL enabled = FALSE;
  ASSERT_EQ(device->GetLightEnable(0, &enabled), D3D_OK);
  // Compared with FALSE rather than TRUE, because an enabled light is reported as 128, as the
  // check for light 19 shows.
  EXPECT_NE(enabled, FALSE);

  ASSERT_EQ(device->LightEnable(5, TRUE), D3D_OK);  // never set: the default light
  // Zeroed first, so the values below must have been filled in by GetLight: a type of 0 would be
  // no valid light, and 1.0f is not what the structure held.
  D3DLIGHT8 standard{};
  ASSERT_EQ(device->GetLight(5, &standard), D3D_OK);
  EXPECT_EQ(standard.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(standard.Diffuse.r, 1.0f);
  EXPECT_EQ(standard.Direction.z, 1.0f);

  // More than MaxActiveLights may be enabled; drawing uses the first of them.
  for (DWORD i = 10; i < 20; ++i) EXPECT_EQ(device->LightEnable(i, TRUE), D3D_OK) << i;
  // Light 19 is the last of the ten just enabled; with lights 0 and 5 that makes twelve enabled at
  // once, and the flag is still kept for it.
  ASSERT_EQ(device->GetLightEnable(19, &enabled), D3D_OK);
  EXPECT_EQ(enabled, 128);
  // The plane keeps points with y of at least 2, since 0x + 1y + 0z - 2 must not be negative. The
  // test looks at which plane indices are accepted and draws nothing with it.
  const float plane[4] = {0, 1, 0, -2};
  EXPECT_EQ(device->SetClipPlane(1, plane), D3D_OK);
  EXPECT_EQ(device->SetClipPlane(6, plane), D3DERR_INVALIDCALL);  // beyond MaxUserClipPlanes
}

// Smaller results, each as Direct3D 8 answers it.
TEST_F(D3D8Frame, BackBufferTypesInfoIdsAndTheSoftwareCursor) {
  IDirect3DSurface8* mono = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &mono), D3D_OK);
  for (D3DBACKBUFFER_TYPE type : {D3DBACKBUFFER_TYPE_LEFT, D3DBACKBUFFER_TYPE_RIGHT}) {
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, type, &back), D3D_OK) << type;
    // The same pointer, not merely an equal surface: left and right are further names for the one
    // back buffer. Each GetBackBuffer adds a reference, hence one Release per call.
    EXPECT_EQ(back, mono);
    back->Release();
  }
  mono->Release();

  // S_FALSE counts as success for the SUCCEEDED macro while E_FAIL does not, so a program can tell
  // the two groups apart and the exact code is compared. Unknown ids, up to 0xFFFFFFFF, answer
  // S_FALSE; id 0 does not.
  struct Info {
    DWORD id;
    HRESULT expected;
  } infos[] = {{0, E_FAIL},
               {D3DDEVINFOID_TEXTUREMANAGER, E_FAIL},
               {D3DDEVINFOID_TEXTURING, E_FAIL},
               {D3DDEVINFOID_VCACHE, S_FALSE},
               {D3DDEVINFOID_RESOURCEMANAGER, S_FALSE},
               {D3DDEVINFOID_VERTEXSTATS, S_FALSE},
               {100, S_FALSE},
               {0xFFFFFFFFu, S_FALSE}};
  BYTE info[256];
  for (const Info& i : infos) EXPECT_EQ(device->GetInfo(i.id, info, sizeof info), i.expected) << i.id;

  // The sides must be powers of two but need not be equal (64 x 32 passes, 33 x 32 and 48 x 48 do
  // not), and the format must be D3DFMT_A8R8G8B8: X8 and A1R5G5B5 are refused at a size that is
  // accepted otherwise.
  struct Cursor {
    UINT width, height;
    D3DFORMAT format;
    HRESULT expected;
  } cursors[] = {{32, 32, D3DFMT_A8R8G8B8, D3D_OK},
                 {16, 16, D3DFMT_A8R8G8B8, D3D_OK},
                 {64, 32, D3DFMT_A8R8G8B8, D3D_OK},
                 {1, 1, D3DFMT_A8R8G8B8, D3D_OK},
                 {33, 32, D3DFMT_A8R8G8B8, D3DERR_INVALIDCALL},
                 {48, 48, D3DFMT_A8R8G8B8, D3DERR_INVALIDCALL},
                 {32, 32, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL},
                 {32, 32, D3DFMT_A1R5G5B5, D3DERR_INVALIDCALL}};
  for (const Cursor& c : cursors) {
    IDirect3DSurface8* image = nullptr;
    ASSERT_EQ(device->CreateImageSurface(c.width, c.height, c.format, &image), D3D_OK);
    EXPECT_EQ(device->SetCursorProperties(0, 0, image), c.expected) << c.width << "x" << c.height << " " << c.format;
    image->Release();
  }
  EXPECT_EQ(device->SetCursorProperties(0, 0, nullptr), D3DERR_INVALIDCALL);
}

// The cursor image may be as large as the display mode (the 1024 x 768 desktop here, the mode
// itself in full screen), no larger. ShowCursor answers whether the cursor was visible, and it is
// not before it has an image: the first ShowCursor(TRUE) after SetCursorProperties still
// answers FALSE.
TEST_F(D3D8Frame, TheCursorIsNoLargerThanTheDisplayModeAndShownOnlyWithAnImage) {
  // Asked twice: if the first call had made the cursor visible without an image, the second would
  // answer TRUE.
  EXPECT_FALSE(device->ShowCursor(TRUE));
  EXPECT_FALSE(device->ShowCursor(TRUE));
  auto setCursor = [&](UINT width, UINT height) {
    IDirect3DSurface8* image = nullptr;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a lambda
    // that returns one. The null checks below take over its part.
    EXPECT_EQ(device->CreateImageSurface(width, height, D3DFMT_A8R8G8B8, &image), D3D_OK);
    HRESULT result = image ? device->SetCursorProperties(0, 0, image) : E_FAIL;
    if (image) image->Release();
    return result;
  };
  EXPECT_EQ(setCursor(2048, 512), D3DERR_INVALIDCALL);
  EXPECT_EQ(setCursor(1024, 1024), D3DERR_INVALIDCALL);
  EXPECT_FALSE(device->ShowCursor(TRUE));  // no image yet
  EXPECT_EQ(setCursor(1024, 512), D3D_OK);
  EXPECT_FALSE(device->ShowCursor(TRUE));
  // Each call answers the state left by the one before: the first TRUE after the image answers
  // FALSE, this one TRUE, the FALSE after it still TRUE, and the last FALSE.
  EXPECT_TRUE(device->ShowCursor(TRUE));
  EXPECT_TRUE(device->ShowCursor(FALSE));
  EXPECT_FALSE(device->ShowCursor(FALSE));

  // The full-screen device takes the place of the windowed one in the same member, so the old one
  // is released first.
  device->Release();
  device = nullptr;
  ASSERT_EQ(createDevice(fullScreenParameters(640, 480)), D3D_OK);
  // The limit has moved with the mode: 512 x 512 would fit the 1024 x 768 desktop but is taller
  // than 480. 512 x 256 fits both.
  EXPECT_EQ(setCursor(512, 512), D3DERR_INVALIDCALL);
  EXPECT_EQ(setCursor(512, 256), D3D_OK);
}

// Without D3DPTEXTURECAPS_ALPHAPALETTE a palette entry's flags must be 0xFF (no alpha).
TEST_F(D3D8Frame, PaletteAlphaNeedsTheAlphaPaletteCap) {
  PALETTEENTRY entries[256];
  for (int i = 0; i < 256; ++i) entries[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0xFF};
  EXPECT_EQ(device->SetPaletteEntries(0, entries), D3D_OK);
  // One entry of 256 is enough to refuse the whole palette.
  entries[200].peFlags = 0x80;
  EXPECT_EQ(device->SetPaletteEntries(1, entries), D3DERR_INVALIDCALL);
  PALETTEENTRY read[256];
  // Palette 1 has no entries because the call above was refused; a partly stored palette would
  // answer here.
  EXPECT_EQ(device->GetPaletteEntries(1, read), D3DERR_INVALIDCALL);  // nothing was set

  device->Release();
  device = nullptr;
  // The capability belongs to the adapter, so it is changed on a copy of the default adapter,
  // which is then installed before the next device is created. Changing it has no place while a
  // device is in use.
  d3d8test::AdapterConfig alpha = d3d8test::defaultAdapter();
  alpha.caps.TextureCaps |= D3DPTEXTURECAPS_ALPHAPALETTE;
  d3d8test::setAdapters({alpha});
  createWindowedDevice();
  // The very entries refused before, with 0x80 in entry 200, are accepted now and come back with
  // that value unchanged.
  EXPECT_EQ(device->SetPaletteEntries(1, entries), D3D_OK);
  ASSERT_EQ(device->GetPaletteEntries(1, read), D3D_OK);
  EXPECT_EQ(read[200].peFlags, 0x80);
}

// A world matrix whose last column is not (0, 0, 0, 1) lights camera-space positions divided by
// their w: _44 = 2 lights as a world scaled by one half does, and draws the same quad.
TEST_F(D3D8Frame, LightingWithANonAffineWorldMatrixDividesByW) {
  struct Vertex {
    float x, y, z, nx, ny, nz;
  } quad[4] = {{-0.5f, 0.5f, 0.5f, 0, 0, -1},
               {0.5f, 0.5f, 0.5f, 0, 0, -1},
               {-0.5f, -0.5f, 0.5f, 0, 0, -1},
               {0.5f, -0.5f, 0.5f, 0, 0, -1}};
  device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // The two renders clear colour but not depth; without the depth test the second cannot depend on
  // what the first left behind.
  device->SetRenderState(D3DRS_ZENABLE, FALSE);
  // The upper 3 x 3 parts of the two matrices differ by a factor of 2 and so would the lengths of
  // the normals. Normalising leaves the position as the one thing that can change the lighting.
  device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
  D3DMATERIAL8 material{};
  material.Diffuse = {1, 1, 1, 1};
  device->SetMaterial(&material);
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_POINT;
  light.Diffuse = {1, 1, 1, 1};
  light.Position = {0.3f, 0.2f, -0.2f};
  light.Range = 100;
  // With this factor the light fades with distance, so positions lit without the division by w
  // would give other colours than the halved world.
  light.Attenuation1 = 2;
  device->SetLight(0, &light);
  device->LightEnable(0, TRUE);
  auto render = [&](const D3DMATRIX& world) {
    device->SetTransform(D3DTS_WORLDMATRIX(0), &world);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    device->BeginScene();
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    device->EndScene();
    return d3d8test::readBackBuffer(device);
  };
  // A corner (0.5, 0.5, 0.5) becomes (0.5, 0.5, 0.5, 2), which is (0.25, 0.25, 0.25) after the
  // division. The halved matrix below reaches the same point with a w of 1.
  D3DMATRIX projective{};
  projective._11 = projective._22 = projective._33 = 1;
  projective._44 = 2;
  D3DMATRIX halved{};
  halved._11 = halved._22 = halved._33 = 0.5f;
  halved._44 = 1;
  d3d8test::Image a = render(projective);
  d3d8test::Image b = render(halved);
  // The quad spans -0.25 to 0.25, which is x from 24 to 40 and y from 18 to 30 on the 64 x 48
  // target, so all three samples in row 24 lie inside it.
  for (int x : {26, 32, 37}) {
    // An unlit quad would be as black as the background, and two black images would agree; this
    // check rules that out.
    EXPECT_NE(a.at(x, 24), 0xFF000000u) << x;
    EXPECT_EQ(a.at(x, 24), b.at(x, 24)) << x;
  }
}

TEST_F(D3D8Frame, NestedOrUnmatchedScenesAreRefused) {
  EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
  // The refused BeginScene neither closes the open scene nor nests: one EndScene is enough
  // afterwards.
  EXPECT_TRUE(d3d8test::inScene(device));
  ASSERT_EQ(device->EndScene(), D3D_OK);
  EXPECT_TRUE(hasViolation("BeginScene inside a scene"));
}

// ---- Clear and read-back ------------------------------------------------------------------------
TEST_F(D3D8Frame, ClearFillsTheViewportOfA32BitBackBuffer) {
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u, 1.0f, 0), D3D_OK);
  d3d8test::Image image = d3d8test::readBackBuffer(device);
  ASSERT_EQ(image.width, 64);
  EXPECT_EQ(image.at(0, 0), 0xFF102030u);
  EXPECT_EQ(image.at(63, 47), 0xFF102030u);
  std::vector<float> depth = d3d8test::readDepth(device);
  ASSERT_EQ(depth.size(), 64u * 48u);
  EXPECT_EQ(depth[100], 1.0f);

  // Covers pixels 8 to 23 in both directions; the checks at 7, 8, 23 and 24 sit on both sides of
  // its edges.
  D3DVIEWPORT8 viewport{8, 8, 16, 16, 0, 1};
  ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
  // In target coordinates, not relative to the viewport: 0 to 12 cut to the viewport leaves pixels
  // 8 to 11.
  D3DRECT rect{0, 0, 12, 12};
  ASSERT_EQ(device->Clear(1, &rect, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
  image = d3d8test::readBackBuffer(device);
  EXPECT_EQ(image.at(7, 7), 0xFF102030u);  // outside the viewport
  EXPECT_EQ(image.at(8, 8), 0xFF0000FFu);  // rectangle within the viewport
  EXPECT_EQ(image.at(11, 11), 0xFF0000FFu);
  EXPECT_EQ(image.at(12, 12), 0xFFFFFFFFu);  // right and bottom edges are exclusive
  EXPECT_EQ(image.at(23, 23), 0xFFFFFFFFu);
  EXPECT_EQ(image.at(24, 24), 0xFF102030u);

  // The pointer makes the difference: a count of 0 with a rectangle clears nothing, while a count
  // of 0 with a null pointer clears the whole viewport, as the calls above rely on.
  EXPECT_EQ(device->Clear(0, &rect, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);  // no rectangles: nothing
  EXPECT_EQ(d3d8test::readBackBuffer(device).at(8, 8), 0xFF0000FFu);
  // A count without rectangles clears the whole viewport.
  EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
  image = d3d8test::readBackBuffer(device);
  EXPECT_EQ(image.at(8, 8), 0xFF00FF00u);
  EXPECT_EQ(image.at(23, 23), 0xFF00FF00u);
  // The pixel outside still has the colour of the very first clear, so the viewport limits this
  // form of the call too.
  EXPECT_EQ(image.at(7, 7), 0xFF102030u);
}

// Each channel is rounded to the nearest step, not cut off. For 0x0d, 13 * 31 / 255 = 1.58 gives 2
// in five bits and 13 * 63 / 255 = 3.21 gives 3 in six, so the pixel is 2 << 11 | 3 << 5 | 2 =
// 0x1062. Dropping the low bits would give 1 for red and blue. For 0x04 red and blue round to 0
// while green rounds to 1, which leaves 0x0020.
TEST_F(D3D8Frame, ClearRoundsColoursIntoA16BitBackBuffer) {
  device->Release();
  device = nullptr;
  // The back buffer format is chosen when the device is created, so the test needs a new device
  // for it.
  createWindowedDevice(8, 8, D3DFMT_R5G6B5);
  IDirect3DSurface8* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  struct Case {
    D3DCOLOR colour;
    uint16_t raw;
  } cases[] = {{0x00808080, 0x8410}, {0x007f7f7f, 0x7bef}, {0x000d0d0d, 0x1062}, {0x00050505, 0x0821},
               {0x00040404, 0x0020}, {0x00fbfbfb, 0xffdf}, {0x00ff0000, 0xf800}, {0x0000ff00, 0x07e0}};
  for (const Case& c : cases) {
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, c.colour, 1.0f, 0), D3D_OK);
    std::vector<uint8_t> bytes = d3d8test::surfaceBytes(back);
    // The low byte of the pixel comes first in memory.
    uint16_t raw = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    EXPECT_EQ(raw, c.raw) << std::hex << c.colour;
  }
  // Reads what the last case of the loop left on the surface, pure green, so a case added at the
  // end changes this result. The alpha of 0xFF does not come from the clear colour, whose alpha is
  // 0: the format stores none.
  EXPECT_EQ(d3d8test::readSurface(back).at(3, 3), 0xFF00FF00u);  // widened by bit replication
  back->Release();
}

// ---- Draw validation ----------------------------------------------------------------------------
struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// Gives every test a green quad over the whole back buffer, bound as stream 0 with matching
// indices, on a black target and inside an open scene. Test bodies can draw at once; a BeginScene
// of their own would be refused as nested.
class D3D8Drawing : public D3D8Frame {
 protected:
  void SetUp() override {
    D3D8Frame::SetUp();
    const ScreenVertex quad[4] = {{0, 0, 0.5f, 1, 0xFF00FF00u},
                                  {64, 0, 0.5f, 1, 0xFF00FF00u},
                                  {0, 48, 0.5f, 1, 0xFF00FF00u},
                                  {64, 48, 0.5f, 1, 0xFF00FF00u}};
    ASSERT_EQ(device->CreateVertexBuffer(sizeof quad, D3DUSAGE_WRITEONLY, kScreenFvf, D3DPOOL_MANAGED, &vb), D3D_OK);
    BYTE* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, quad, sizeof quad);
    vb->Unlock();
    // The first six indices form the two triangles of the quad. The seventh is bait: it points far
    // outside the four vertices, so a draw that reaches position 6 has to be refused.
    const uint16_t indices[7] = {0, 1, 2, 2, 1, 3, 0xFFFF};
    ASSERT_EQ(device->CreateIndexBuffer(sizeof indices, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, indices, sizeof indices);
    ib->Unlock();
    device->SetVertexShader(kScreenFvf);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetStreamSource(0, vb, sizeof(ScreenVertex));
    device->SetIndices(ib, 0);
    // Depth starts at 1.0 and the quads of these tests lie at 0.5. A later quad at the same depth
    // still passes the default D3DCMP_LESSEQUAL, so tests can draw several over each other.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    device->BeginScene();
  }

  // The buffers are unbound before they are released, as a bound buffer is still referenced by the
  // device. The base TearDown comes last because everything above it needs the device. Tests that
  // bind buffers of their own must unbind or replace them before releasing them.
  void TearDown() override {
    device->EndScene();
    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);
    vb->Release();
    ib->Release();
    D3D8Frame::TearDown();
  }

  IDirect3DVertexBuffer8* vb = nullptr;
  IDirect3DIndexBuffer8* ib = nullptr;
};

TEST_F(D3D8Drawing, DrawsWithinTheBoundBuffersReachThePixels) {
  // Two triangles read indices 0 to 5 and so stop just short of the bait at position 6.
  ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
  d3d8test::Image image = d3d8test::readBackBuffer(device);
  EXPECT_EQ(image.at(0, 0), 0xFF00FF00u);
  // Opposite corners are read, so both triangles of the quad must have been drawn.
  EXPECT_EQ(image.at(63, 47), 0xFF00FF00u);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  EXPECT_FALSE(hasViolation("refused"));
}

TEST_F(D3D8Drawing, DrawsOutsideTheBoundBuffersAreRefused) {
  // Two separate triangles need 6 vertices. As a strip the same two need 4, which is the draw the
  // test above has accepted.
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3DERR_INVALIDCALL);  // 6 of 4 vertices
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 0), D3DERR_INVALIDCALL);
  // A fan needs two vertices more than triangles, and 0xFFFFFFFF + 2 wraps to 1 in 32 bits, which
  // would seem to fit into the four vertices.
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 0xFFFFFFFFu), D3DERR_INVALIDCALL);  // n - 2 of n < 2
  // Starting at 4, the triangle reads the values 1, 3 and 0xFFFF.
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 4, 1), D3DERR_INVALIDCALL);  // 0xFFFF index
  // Six indices from position 3 on end at position 8, while the buffer ends at position 6.
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 3, 2), D3DERR_INVALIDCALL);  // past the indices
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 2, 0, 1), D3DERR_INVALIDCALL);  // index 2 >= 0+2
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 5, 0, 1), D3DERR_INVALIDCALL);  // range > stream
  // The vertex format takes 20 bytes, so vertices 16 bytes apart would overlap.
  device->SetStreamSource(0, vb, 16);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);  // stride below the FVF size
  device->SetStreamSource(0, nullptr, 0);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);  // no stream
  EXPECT_TRUE(hasViolation("DrawIndexedPrimitive refused: an index outside the vertex range"));
  // The target is still black from SetUp, so none of the refused draws touched it.
  EXPECT_EQ(d3d8test::readBackBuffer(device).at(5, 5), 0xFF000000u);  // nothing drawn
}

// The range check reads every index of a draw, in blocks and a remainder: an index just outside
// the range is refused wherever it lies, for both index sizes, also for indices with the top bit
// set (the range straddles 0x8000).
TEST_F(D3D8Drawing, AnIndexOutsideTheRangeIsRefusedWhereverItLies) {
  // The allowed indices are 0x7FF0 to 0x800F, on both sides of the top bit of a 16-bit value. The
  // buffer holds 0x8100 vertices, so a value just above the range is still inside the buffer and
  // must be refused for the range itself. 45 indices make 15 triangles and are no multiple of a
  // power of two above 1: blocks of 8, for example, leave 5 over.
  constexpr UINT kVertices = 0x8100, kMinIndex = 0x7FF0, kRange = 0x20, kIndices = 45;
  IDirect3DVertexBuffer8* big = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(kVertices * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY, kScreenFvf,
                                       D3DPOOL_MANAGED, &big),
            D3D_OK);
  device->SetStreamSource(0, big, sizeof(ScreenVertex));
  struct Bad {
    UINT position;
    uint32_t value;
  };
  // The values are one below the range (0x7FEF), one above it (0x8010), and the two extremes
  // 0xFFFF and 0. The positions include the first index, the last one and places on both sides of
  // position 8.
  const Bad bads[] = {{0, kMinIndex - 1},  {7, kMinIndex + kRange}, {8, 0xFFFF}, {21, 0},
                      {40, kMinIndex - 1}, {44, kMinIndex + kRange}};
  for (D3DFORMAT format : {D3DFMT_INDEX16, D3DFMT_INDEX32}) {
    UINT size = format == D3DFMT_INDEX32 ? 4 : 2;
    IDirect3DIndexBuffer8* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(kIndices * size, 0, format, D3DPOOL_MANAGED, &indices), D3D_OK);
    device->SetIndices(indices, 0);
    auto fill = [&](const Bad* bad) {
      BYTE* data = nullptr;
      ASSERT_EQ(indices->Lock(0, 0, &data, 0), D3D_OK);
      for (UINT i = 0; i < kIndices; ++i) {
        // 7 and 32 share no factor, so the good values run through the whole range, both ends
        // included: i = 0 gives 0x7FF0 and i = 9 gives 0x7FF0 + 63 % 32 = 0x800F.
        uint32_t value = bad && bad->position == i ? bad->value : kMinIndex + (i * 7) % kRange;
        std::memcpy(data + i * size, &value, size);  // little-endian: the low half for 16 bits
      }
      indices->Unlock();
    };
    // A buffer without a bad value must be accepted first; otherwise the refusals below could have
    // another cause. The contents of the vertex buffer do not matter, as no pixel is read.
    fill(nullptr);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kMinIndex, kRange, 0, kIndices / 3), D3D_OK) << size;
    for (const Bad& bad : bads) {
      // The whole buffer is written again each time, so the bad value of the previous round is
      // gone and each draw has a single one.
      fill(&bad);
      EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kMinIndex, kRange, 0, kIndices / 3),
                D3DERR_INVALIDCALL)
          << size << "-byte index " << bad.value << " at " << bad.position;
    }
    // The fixture's buffer replaces the local one before that is released; stream 0 gets the same
    // treatment after the loop.
    device->SetIndices(ib, 0);
    indices->Release();
  }
  device->SetStreamSource(0, vb, sizeof(ScreenVertex));
  big->Release();
}

// After a draw from application memory stream 0 answers no buffer and a stride of 0, and the
// indexed one leaves no index source either.
TEST_F(D3D8Drawing, UserPointerDrawsCheckTheirIndicesAndUnbindStreamZero) {
  const ScreenVertex point = {5, 5, 0.5f, 1, 0xFFFF0000u};
  // The draws below declare one vertex starting at 0, so 0 is the one index allowed and 1 is the
  // first outside.
  const uint16_t good = 0, bad = 1;
  EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_POINTLIST, 0, 1, 1, &bad, D3DFMT_INDEX16, &point, sizeof point),
            D3DERR_INVALIDCALL);
  for (bool indexed : {false, true}) {
    device->SetStreamSource(0, vb, sizeof(ScreenVertex));
    // A base of 3 differs from 0 and from the start value used below, so the check can tell a base
    // that was kept from one that was cleared.
    device->SetIndices(ib, 3);
    if (indexed)
      ASSERT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_POINTLIST, 0, 1, 1, &good, D3DFMT_INDEX16, &point, sizeof point),
                D3D_OK);
    else
      ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof point), D3D_OK);
    // A pointer that is neither null nor valid: the null expected below must have been written by
    // the call. The stride starts at 1 for the same reason.
    IDirect3DVertexBuffer8* stream = reinterpret_cast<IDirect3DVertexBuffer8*>(1);
    UINT stride = 1;
    ASSERT_EQ(device->GetStreamSource(0, &stream, &stride), D3D_OK);
    EXPECT_EQ(stream, nullptr) << indexed;
    EXPECT_EQ(stride, 0u) << indexed;
    IDirect3DIndexBuffer8* indices = nullptr;
    UINT base = 1;
    ASSERT_EQ(device->GetIndices(&indices, &base), D3D_OK);
    // The draw without indices leaves the fixture's index buffer and its base of 3 alone; the
    // indexed one clears both.
    EXPECT_EQ(indices != nullptr, !indexed);
    EXPECT_EQ(base, indexed ? 0u : 3u);
    // GetIndices adds a reference, which has to be given back or the fixture's Release would not
    // free the buffer.
    if (indices) indices->Release();
  }
  device->SetIndices(ib, 0);
}

// A stride larger than the vertex format steps through the vertices; the bytes between are skipped.
TEST_F(D3D8Drawing, StrideLargerThanTheVertexFormatStepsThroughTheStream) {
  // 24 bytes, of which the vertex format describes 20. Stepping by 20 would read the padding as
  // the x of the second vertex and spoil the quad.
  struct Padded {
    ScreenVertex vertex;
    DWORD padding;
  };
  auto quad = [](D3DCOLOR colour) {
    std::vector<Padded> v = {{{0, 0, 0.5f, 1, colour}, 0xDEADBEEF},
                             {{64, 0, 0.5f, 1, colour}, 0xDEADBEEF},
                             {{0, 48, 0.5f, 1, colour}, 0xDEADBEEF},
                             {{64, 48, 0.5f, 1, colour}, 0xDEADBEEF}};
    return v;
  };
  // Each draw has its own colour, so every read-back shows the latest draw and not one before it.
  std::vector<Padded> red = quad(0xFFFF0000u);
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, red.data(), sizeof(Padded)), D3D_OK);
  EXPECT_EQ(d3d8test::readBackBuffer(device).at(32, 24), 0xFFFF0000u);

  std::vector<Padded> blue = quad(0xFF0000FFu);
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  ASSERT_EQ(
      device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, blue.data(), sizeof(Padded)),
      D3D_OK);
  EXPECT_EQ(d3d8test::readBackBuffer(device).at(32, 24), 0xFF0000FFu);

  IDirect3DVertexBuffer8* padded = nullptr;
  // Created without a vertex format, so the buffer says nothing about its layout: the step comes
  // from the stride given to SetStreamSource.
  ASSERT_EQ(device->CreateVertexBuffer(4 * sizeof(Padded), 0, 0, D3DPOOL_MANAGED, &padded), D3D_OK);
  std::vector<Padded> white = quad(0xFFFFFFFFu);
  BYTE* data = nullptr;
  ASSERT_EQ(padded->Lock(0, 0, &data, 0), D3D_OK);
  std::memcpy(data, white.data(), 4 * sizeof(Padded));
  padded->Unlock();
  device->SetStreamSource(0, padded, sizeof(Padded));
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  EXPECT_EQ(d3d8test::readBackBuffer(device).at(32, 24), 0xFFFFFFFFu);
  // Four vertices from vertex 1 on need vertex 4, and the buffer holds 0 to 3.
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL);  // past the buffer
  // The target is white from the draw above; without this clear the white read after the indexed
  // draw would prove nothing.
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  device->SetIndices(ib, 0);
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
  EXPECT_EQ(d3d8test::readBackBuffer(device).at(32, 24), 0xFFFFFFFFu);
  device->SetStreamSource(0, nullptr, 0);
  padded->Release();
  // Looks for the stride message and not for "refused" alone, since the draw past the buffer was
  // refused on purpose.
  EXPECT_FALSE(hasViolation("refused: stride"));
}

// Textures of every pool can be bound and are sampled: system memory and scratch ones too.
TEST_F(D3D8Drawing, TexturesOfEveryPoolAreSampled) {
  struct Vertex {
    float x, y, z, rhw, u, v;
  } quad[4] = {{0, 0, 0.5f, 1, 0, 0}, {64, 0, 0.5f, 1, 1, 0}, {0, 48, 0.5f, 1, 0, 1}, {64, 48, 0.5f, 1, 1, 1}};
  device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1);
  // The texture colour is taken as it is, without the default modulation, so the pixel must equal
  // the texel.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  for (D3DPOOL pool : {D3DPOOL_SYSTEMMEM, D3DPOOL_SCRATCH, D3DPOOL_MANAGED}) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, pool, &texture), D3D_OK);
    // The pool's value is added to give each round its own colour; a texture left over from the
    // round before would show.
    const uint32_t colour = 0xFF406080u + pool;
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Rows are addressed through Pitch, which may be larger than the 16 bytes of four texels. All
    // texels are equal, so neither filtering nor the exact sampling point affects the result.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = colour;
    texture->UnlockRect(0);
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK) << pool;
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    EXPECT_EQ(d3d8test::readBackBuffer(device).at(32, 24), colour) << pool;
    // Unbound before Release, so that the device does not keep the texture into the next round.
    device->SetTexture(0, nullptr);
    texture->Release();
  }
}

// Unbinding a stream keeps its stride, as GetStreamSource then shows.
TEST_F(D3D8Drawing, UnbindingAStreamKeepsItsStride) {
  // The stride passed while unbinding is ignored, be it 0 or another valid-looking number: 24 from
  // the call before must remain.
  struct Case {
    UINT unbindStride;
  } cases[] = {{0}, {36}};
  for (const Case& c : cases) {
    device->SetStreamSource(0, vb, 24);
    ASSERT_EQ(device->SetStreamSource(0, nullptr, c.unbindStride), D3D_OK);
    // Starts as a real buffer so that the null checked below must have come from the call.
    IDirect3DVertexBuffer8* stream = vb;
    UINT stride = 0;
    ASSERT_EQ(device->GetStreamSource(0, &stream, &stride), D3D_OK);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(stride, 24u) << c.unbindStride;
  }
}

TEST_F(D3D8Drawing, ProcessVerticesChecksBothRanges) {
  IDirect3DVertexBuffer8* out = nullptr;
  // Source and destination hold exactly four vertices each, so a start of 1 on either side is
  // enough to go past the end.
  ASSERT_EQ(device->CreateVertexBuffer(4 * 48, D3DUSAGE_SOFTWAREPROCESSING, 0x3C4, D3DPOOL_DEFAULT, &out), D3D_OK);
  // Position and normal take 12 bytes each, colour 4 and one pair of texture coordinates 8: the 36
  // used for buffer size and stride.
  const DWORD lit = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
  IDirect3DVertexBuffer8* in = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(4 * 36, 0, lit, D3DPOOL_SYSTEMMEM, &in), D3D_OK);
  device->SetVertexShader(lit);
  device->SetStreamSource(0, in, 36);
  EXPECT_EQ(device->ProcessVertices(0, 0, 4, out, 0), D3D_OK);
  // Reads source vertices 1 to 4 of 0 to 3; the next call starts at 0 but would write to 1 to 4 of
  // the destination.
  EXPECT_EQ(device->ProcessVertices(1, 0, 4, out, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->ProcessVertices(0, 1, 4, out, 0), D3DERR_INVALIDCALL);
  // Binding the fixture's buffer again lets go of the local source before its Release.
  device->SetStreamSource(0, vb, sizeof(ScreenVertex));
  device->SetVertexShader(kScreenFvf);
  in->Release();
  out->Release();
}

// ---- Present --------------------------------------------------------------------------------
TEST_F(D3D8Frame, PresentKeepsTheFrameAndChecksTheSourceRectangle) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF445566u, 1.0f, 0);
  RECT client{0, 0, 32, 16};
  ASSERT_EQ(device->Present(&client, nullptr, window, nullptr), D3D_OK);
  d3d8test::Image front = d3d8test::frontImage(device);
  // The front image has the size of the source rectangle, not of the back buffer; a Present
  // without a rectangle gives the full width of 64 again at the end.
  EXPECT_EQ(front.width, 32);
  EXPECT_EQ(front.height, 16);
  EXPECT_EQ(front.at(31, 15), 0xFF445566u);
  RECT grown{0, 0, 80, 60};  // a window that grew past the back buffer
  EXPECT_EQ(device->Present(&grown, nullptr, window, nullptr), D3DERR_INVALIDCALL);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  auto presents = d3d8test::presents(device);
  // The refused Present is recorded as well, with its result, so it holds place 1 and the last one
  // place 2.
  ASSERT_EQ(presents.size(), 3u);
  EXPECT_TRUE(presents[0].hasSourceRect);
  EXPECT_EQ(presents[1].result, D3DERR_INVALIDCALL);
  // Present was called with a null window here, and the record names the device's own window
  // instead.
  EXPECT_EQ(presents[2].window, window);
  EXPECT_EQ(d3d8test::frontImage(device).width, 64);
}

TEST_F(D3D8Frame, PoisonFillShowsRelianceOnADiscardedBackBuffer) {
  // Has to be on before Present, which is when the back buffer is overwritten. The front image is
  // kept apart and still shows the real frame.
  d3d8test::setPoisonFill(true);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF445566u, 1.0f, 0);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(d3d8test::frontImage(device).at(0, 0), 0xFF445566u);
  EXPECT_EQ(d3d8test::readBackBuffer(device).at(0, 0), 0xFFCDCDCDu);  // X8: alpha reads 0xFF
}

// The frame kept at Present is the frame as presented, even when the next one is drawn before
// anyone looks at it; the back buffer keeps its pixels for the next frame.
TEST_F(D3D8Frame, TheFrontImageIsTheFrameAsPresented) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF445566u, 1.0f, 0);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // Drawn after Present but before the front image is asked for: a front image copied from the
  // back buffer on demand would show this corner.
  D3DRECT corner{0, 0, 8, 8};
  device->Clear(1, &corner, D3DCLEAR_TARGET, 0xFF112233u, 1.0f, 0);
  d3d8test::Image front = d3d8test::frontImage(device);
  EXPECT_EQ(front.at(0, 0), 0xFF445566u);
  EXPECT_EQ(front.at(20, 20), 0xFF445566u);
  d3d8test::Image back = d3d8test::readBackBuffer(device);
  EXPECT_EQ(back.at(0, 0), 0xFF112233u);
  // Without poison fill the rest of the back buffer is carried over, so the second frame consists
  // of the old colour plus the new corner.
  EXPECT_EQ(back.at(20, 20), 0xFF445566u);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(d3d8test::frontImage(device).at(0, 0), 0xFF112233u);
}

TEST_F(D3D8Frame, GammaRampAndValidateDeviceAnswerAsConfigured) {
  D3DGAMMARAMP ramp{};
  device->GetGammaRamp(&ramp);
  EXPECT_EQ(ramp.red[255], 0xFFFF);
  // One entry is changed away from its default, so reading it back tells the stored ramp from the
  // default one.
  ramp.red[255] = 0;
  device->SetGammaRamp(D3DSGR_NO_CALIBRATION, &ramp);
  D3DGAMMARAMP back{};
  device->GetGammaRamp(&back);
  EXPECT_EQ(back.red[255], 0);

  DWORD passes = 0;
  EXPECT_EQ(device->ValidateDevice(&passes), D3D_OK);
  EXPECT_EQ(passes, 1u);
  // Replaces the default answer of D3D_OK and one pass for the calls that follow.
  d3d8test::setValidateDeviceAnswer(D3DERR_TOOMANYOPERATIONS, 2);
  EXPECT_EQ(device->ValidateDevice(&passes), D3DERR_TOOMANYOPERATIONS);
  EXPECT_GT(device->GetAvailableTextureMem(), 0u);
}

}  // namespace

#include "windows.h"

namespace {

// A real (headless) window of the Win32 stand-in: the back buffer takes its client area and
// every Present reaches the window's display.
TEST_F(D3D8Test, WindowedDeviceOnAWindowTakesItsClientAreaAndPresentsIntoIt) {
  // A popup window has no border or title, so its client area is the full 200 x 150.
  HWND real =
      CreateWindowExA(0, "STATIC", "device", WS_POPUP | WS_VISIBLE, 0, 0, 200, 150, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(real, nullptr);
  window = real;
  // A width and height of 0 ask for the size of the window's client area.
  ASSERT_EQ(createDevice(windowedParameters(0, 0)), D3D_OK);
  D3DPRESENT_PARAMETERS p = d3d8test::presentParameters(device);
  EXPECT_EQ(p.BackBufferWidth, 200u);
  EXPECT_EQ(p.BackBufferHeight, 150u);
  D3DVIEWPORT8 viewport{};
  device->GetViewport(&viewport);
  EXPECT_EQ(viewport.Width, 200u);

  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080u, 1.0f, 0);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  int frames = 0, width = 0, height = 0;
  ASSERT_TRUE(w32test::presentedFrames(real, &frames, &width, &height));
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(width, 200);
  EXPECT_EQ(height, 150);
  // The device goes before the window it presents into.
  device->Release();
  device = nullptr;
  DestroyWindow(real);
}

// A windowed width and height of 0 stay 0 in the caller's parameters (the count of 0 comes back
// as 1), so that a Reset with them takes the client area as it is by then.
TEST_F(D3D8Test, AWindowedSizeOfZeroStaysZeroSoThatResetFollowsTheWindow) {
  HWND real =
      CreateWindowExA(0, "STATIC", "device", WS_POPUP | WS_VISIBLE, 0, 0, 200, 150, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(real, nullptr);
  window = real;
  // CreateDevice is called directly with this structure, so the test sees what is written back
  // into it and can pass the same one to Reset.
  D3DPRESENT_PARAMETERS p = windowedParameters(0, 0);
  p.BackBufferCount = 0;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
  EXPECT_EQ(p.BackBufferWidth, 0u);
  EXPECT_EQ(p.BackBufferHeight, 0u);
  EXPECT_EQ(p.BackBufferCount, 1u);
  // The window changes size after the device exists. Had CreateDevice stored 200 x 150 in the
  // caller's parameters, the Reset below would ask for the old size and not get 120 x 90.
  ASSERT_TRUE(w32test::setClientSize(real, 120, 90));
  ASSERT_EQ(device->Reset(&p), D3D_OK);
  IDirect3DSurface8* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  D3DSURFACE_DESC desc{};
  back->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 120u);
  EXPECT_EQ(desc.Height, 90u);
  back->Release();
  device->Release();
  device = nullptr;
  DestroyWindow(real);
}

TEST_F(D3D8Test, RenderTargetTexturesAndSurfacesCanBeBoundAndCleared) {
  D3DPRESENT_PARAMETERS noDepth = windowedParameters();
  noDepth.EnableAutoDepthStencil = FALSE;
  ASSERT_EQ(createDevice(noDepth), D3D_OK);
  // Start values that no correct answer leaves behind: 9 here, and below a pointer of 1 where null
  // is expected.
  DWORD zenable = 9;
  device->GetRenderState(D3DRS_ZENABLE, &zenable);
  EXPECT_EQ(zenable, DWORD{D3DZB_FALSE});
  IDirect3DSurface8* depth = reinterpret_cast<IDirect3DSurface8*>(1);
  EXPECT_EQ(device->GetDepthStencilSurface(&depth), D3DERR_NOTFOUND);
  EXPECT_EQ(depth, nullptr);
  // Clearing depth on a device without a depth buffer is an error, not a call without effect.
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);

  IDirect3DTexture8* target = nullptr;
  ASSERT_EQ(device->CreateTexture(16, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
  IDirect3DSurface8* level = nullptr;
  ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
  IDirect3DTexture8* container = nullptr;
  ASSERT_EQ(level->GetContainer(IID_IDirect3DTexture8, reinterpret_cast<void**>(&container)), D3D_OK);
  EXPECT_EQ(container, target);
  // GetContainer adds a reference to the texture; it must be returned for the final count to reach
  // 0.
  container->Release();

  ASSERT_EQ(device->SetRenderTarget(level, nullptr), D3D_OK);
  D3DVIEWPORT8 viewport{};
  device->GetViewport(&viewport);
  EXPECT_EQ(viewport.Width, 16u);  // the viewport follows the new target
  EXPECT_EQ(viewport.Height, 8u);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFABCDEFu, 1.0f, 0), D3D_OK);
  EXPECT_EQ(d3d8test::readSurface(level).at(15, 7), 0xFFABCDEFu);

  IDirect3DSurface8* image = nullptr;
  // Same size and format as the texture above, so the refusal below comes from the surface not
  // being made as a render target.
  ASSERT_EQ(device->CreateImageSurface(16, 8, D3DFMT_X8R8G8B8, &image), D3D_OK);
  EXPECT_EQ(device->SetRenderTarget(image, nullptr), D3DERR_INVALIDCALL);  // not a render target
  IDirect3DSurface8* back = nullptr;
  device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
  // The back buffer becomes the target again so that the device no longer refers to the texture
  // level.
  ASSERT_EQ(device->SetRenderTarget(back, nullptr), D3D_OK);
  // The casts give the list one common element type; the three surfaces have to be gone before the
  // texture is.
  for (IUnknown* object : {static_cast<IUnknown*>(image), static_cast<IUnknown*>(back), static_cast<IUnknown*>(level)})
    object->Release();
  // Release answers the references that remain: 0 shows that neither the device nor a surface
  // still holds the texture, as a default pool resource would otherwise stay alive.
  EXPECT_EQ(target->Release(), 0u);
  EXPECT_TRUE(d3d8test::liveDefaultPoolResources().empty());
}

}  // namespace
