// The Direct3D object: adapters, display modes, format checks, caps and device creation.
#include <cstring>
#include <string>

#include "d3d8_fixture.h"

namespace {

// A plain TEST rather than a fixture test, so it resets the shared fake state itself and owns the
// object it creates. The final Release returning 0 shows that Direct3DCreate8 hands out exactly
// one reference.
TEST(Direct3DCreate8, AcceptsOnlyTheSdkVersion) {
  d3d8test::reset();
  EXPECT_EQ(Direct3DCreate8(120), nullptr);
  EXPECT_EQ(Direct3DCreate8(221), nullptr);
  // The switch makes even the right version number return null, and it stays on until turned off,
  // so it has to be cleared before the successful creation below.
  d3d8test::failDirect3DCreate(true);
  EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION), nullptr);
  d3d8test::failDirect3DCreate(false);
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  EXPECT_EQ(d3d->Release(), 0u);
}

using D3D8Enumeration = D3D8Test;

TEST_F(D3D8Enumeration, DefaultAdapterOffersFourThreeModesInBothDepthsAndTheDesktop) {
  ASSERT_EQ(d3d->GetAdapterCount(), 1u);
  D3DDISPLAYMODE desktop{};
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
  EXPECT_EQ(desktop.Width, 1024u);
  EXPECT_EQ(desktop.Height, 768u);
  EXPECT_EQ(desktop.Format, D3DFMT_X8R8G8B8);

  // The flags gather matches over the whole mode list, so the test depends on which modes exist
  // and not on their order or number.
  bool found640x16 = false, found1024x32 = false, foundWide = false;
  UINT count = d3d->GetAdapterModeCount(0);
  for (UINT i = 0; i < count; ++i) {
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->EnumAdapterModes(0, i, &mode), D3D_OK);
    found640x16 |= mode.Width == 640 && mode.Height == 480 && mode.Format == D3DFMT_R5G6B5;
    found1024x32 |= mode.Width == 1024 && mode.Height == 768 && mode.Format == D3DFMT_X8R8G8B8;
    // Cross-multiplying tests for exactly 16:9 without integer division: 1280x720 gives 11520 on
    // both sides, while 1024x768 gives 9216 against 12288.
    foundWide |= mode.Width * 9 == mode.Height * 16;
  }
  EXPECT_TRUE(found640x16 && found1024x32 && foundWide);
  D3DDISPLAYMODE mode{};
  // Valid mode indices run from 0 to count - 1, so count itself is the first index that must be
  // refused.
  EXPECT_EQ(d3d->EnumAdapterModes(0, count, &mode), D3DERR_INVALIDCALL);
}

TEST_F(D3D8Enumeration, CallsOnAnAdapterThatDoesNotExistAreRefused) {
  D3DDISPLAYMODE mode{};
  D3DADAPTER_IDENTIFIER8 id{};
  D3DCAPS8 caps{};
  // GetAdapterModeCount returns a plain count and no HRESULT, so a missing adapter shows up as
  // zero modes instead of D3DERR_INVALIDCALL.
  EXPECT_EQ(d3d->GetAdapterModeCount(1), 0u);
  EXPECT_EQ(d3d->EnumAdapterModes(1, 0, &mode), D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d->GetAdapterDisplayMode(7, &mode), D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d->GetAdapterIdentifier(2, 0, &id), D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d->CheckDeviceType(1, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE), D3DERR_INVALIDCALL);
}

TEST_F(D3D8Enumeration, ConfiguredAdaptersAnswerTheirIdentifiersAndModes) {
  d3d8test::AdapterConfig first = d3d8test::defaultAdapter();
  first.description = std::string(600, 'x');  // longer than the field: no terminator
  d3d8test::AdapterConfig second = d3d8test::defaultAdapter();
  second.description = "Second Card";
  second.modes = {{800, 600, 60, D3DFMT_X8R8G8B8}, {512, 384, 60, D3DFMT_R5G6B5}};
  // The list is replaced after the fixture's d3d object already exists, so the checks below also
  // require that object to answer from the current configuration.
  d3d8test::setAdapters({first, second});

  ASSERT_EQ(d3d->GetAdapterCount(), 2u);
  D3DADAPTER_IDENTIFIER8 id;
  // Filling the structure with a nonzero pattern makes any byte of the description left unwritten
  // show up in the comparison, where zeroed memory could pass for a terminator.
  std::memset(&id, 0x55, sizeof id);
  ASSERT_EQ(d3d->GetAdapterIdentifier(0, D3DENUM_NO_WHQL_LEVEL, &id), D3D_OK);
  // The string is built with an explicit length because the 600 characters are cut to the 512 of
  // the field and leave no room for a terminator; reading it as a C string would run past the
  // field.
  EXPECT_EQ(std::string(id.Description, sizeof id.Description), std::string(512, 'x'));
  ASSERT_EQ(d3d->GetAdapterIdentifier(1, D3DENUM_NO_WHQL_LEVEL, &id), D3D_OK);
  // The same structure still holds 512 'x' characters from the first adapter, so this passes only
  // if the shorter description is written with its terminator.
  EXPECT_STREQ(id.Description, "Second Card");
  // The driver version reads as a Direct3D 8 program reads it: product.version in the high part.
  EXPECT_EQ(HIWORD(id.DriverVersion.HighPart), 8u);
  // The high part packs two 16-bit numbers: product 8 and version 1 make 0x00080001. The low part
  // is compared whole, so 810 also means that its upper word is 0.
  EXPECT_EQ(LOWORD(id.DriverVersion.HighPart), 1u);
  EXPECT_EQ(id.DriverVersion.LowPart, 810u);
  // Adapter 1 has just answered successfully, so the refusal here comes from the flags value and
  // not from the adapter index.
  EXPECT_EQ(d3d->GetAdapterIdentifier(1, 0x8, &id), D3DERR_INVALIDCALL);

  ASSERT_EQ(d3d->GetAdapterModeCount(1), 2u);
  D3DDISPLAYMODE mode{};
  // Modes come back in the order they were configured, so index 1 is the second entry, 512x384 in
  // 16 bits.
  ASSERT_EQ(d3d->EnumAdapterModes(1, 1, &mode), D3D_OK);
  EXPECT_EQ(mode.Width, 512u);
  EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
}

TEST_F(D3D8Enumeration, InjectedFailuresHitTheChosenCallOnly) {
  // The fourth value is how many times the failure strikes and the last is the mode index it waits
  // for. The call for mode 2 below does not match, so it succeeds without using up the single
  // failure.
  d3d8test::injectFailure({"EnumAdapterModes", D3DERR_NOTAVAILABLE, 0, 1, 1, 3});  // mode 3 only
  // With only a name and a result given, the failure applies whatever the arguments are and
  // strikes once: the first GetAdapterIdentifier call fails and the second succeeds.
  d3d8test::injectFailure({"GetAdapterIdentifier", D3DERR_INVALIDCALL});
  D3DDISPLAYMODE mode{};
  EXPECT_EQ(d3d->EnumAdapterModes(0, 2, &mode), D3D_OK);
  EXPECT_EQ(d3d->EnumAdapterModes(0, 3, &mode), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->EnumAdapterModes(0, 3, &mode), D3D_OK);  // count 1: only once
  D3DADAPTER_IDENTIFIER8 id{};
  EXPECT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
}

TEST_F(D3D8Enumeration, CheckDeviceTypeMatchesDisplayAndBackBuffer) {
  // Each row is one display and back buffer pair. Full screen also needs the adapter to have modes
  // in the display format, which is why X1R5G5B5 is refused there yet accepted windowed. An alpha
  // back buffer is accepted over X8R8G8B8 but not over X1R5G5B5.
  struct Case {
    D3DFORMAT display, back;
    BOOL windowed;
    HRESULT expected;
  } cases[] = {
      {D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE, D3D_OK},
      {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE, D3D_OK},
      {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, FALSE, D3D_OK},
      {D3DFMT_X1R5G5B5, D3DFMT_X1R5G5B5, FALSE, D3DERR_NOTAVAILABLE},  // no such display mode
      {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, FALSE, D3DERR_NOTAVAILABLE},
      {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE, D3D_OK},
      {D3DFMT_R5G6B5, D3DFMT_R5G6B5, TRUE, D3D_OK},  // 16-bit windowed on a 32-bit desktop
      {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, TRUE, D3DERR_NOTAVAILABLE},  // back buffer differs from the display
      {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, TRUE, D3DERR_NOTAVAILABLE},
      {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, TRUE, D3D_OK},
      {D3DFMT_UNKNOWN, D3DFMT_X8R8G8B8, TRUE, D3DERR_NOTAVAILABLE},
      // Windowed, any display format with a back buffer CheckDeviceFormat takes as its render
      // target, whether or not the adapter has modes of it.
      {D3DFMT_X1R5G5B5, D3DFMT_X1R5G5B5, TRUE, D3D_OK},
      {D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, TRUE, D3DERR_NOTAVAILABLE},
      {D3DFMT_A1R5G5B5, D3DFMT_A1R5G5B5, TRUE, D3DERR_NOTAVAILABLE},  // not a display format
  };
  for (const Case& c : cases)
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, c.display, c.back, c.windowed), c.expected)
        << c.display << " " << c.back << " " << c.windowed;
  // The same formats succeed for D3DDEVTYPE_HAL in the first row of the table, so the device type
  // alone causes this refusal.
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_REF, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE), D3DERR_NOTAVAILABLE);
}

TEST_F(D3D8Enumeration, CheckDeviceFormatReportsTheTextureFormatsAsConfigured) {
  // The loop keeps the display format at X8R8G8B8, so the rows differ only in format, usage and
  // resource type. A4R4G4B4 appears twice because a format can be good for texturing and still be
  // refused as a render target.
  struct Case {
    D3DFORMAT format;
    DWORD usage;
    D3DRESOURCETYPE type;
    HRESULT expected;
  } cases[] = {
      {D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3D_OK},
      {D3DFMT_A8R8G8B8, 0, D3DRTYPE_TEXTURE, D3D_OK},
      {D3DFMT_X1R5G5B5, 0, D3DRTYPE_TEXTURE, D3D_OK},
      {D3DFMT_R5G6B5, 0, D3DRTYPE_TEXTURE, D3D_OK},
      {D3DFMT_A1R5G5B5, 0, D3DRTYPE_TEXTURE, D3D_OK},
      {D3DFMT_A4R4G4B4, 0, D3DRTYPE_TEXTURE, D3D_OK},
      {D3DFMT_DXT1, 0, D3DRTYPE_TEXTURE, D3D_OK},
      {D3DFMT_R8G8B8, 0, D3DRTYPE_TEXTURE, D3DERR_NOTAVAILABLE},
      {D3DFMT_P8, 0, D3DRTYPE_TEXTURE, D3DERR_NOTAVAILABLE},
      {D3DFMT_A4R4G4B4, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DERR_NOTAVAILABLE},
      {D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3D_OK},
      {D3DFMT_D16, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3D_OK},
      {D3DFMT_D24S8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3D_OK},
      {D3DFMT_D32, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DERR_NOTAVAILABLE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format), c.expected)
        << c.format << " usage " << c.usage;

  // This must come after the loop, whose table expects A4R4G4B4 textures to be available.
  d3d8test::setTextureFormatSupported(D3DFMT_A4R4G4B4, false);
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, 0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4),
            D3DERR_NOTAVAILABLE);
  // R5G6B5 textures are accepted in the table above, so only the A8R8G8B8 display format can cause
  // this refusal.
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5),
            D3DERR_NOTAVAILABLE);  // not a display format
  // An unknown display format is an invalid call, while an unknown format being checked is merely
  // not available, as the loop below shows. Callers that tell the two results apart rely on this.
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_UNKNOWN, 0, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5),
            D3DERR_INVALIDCALL);
  // Checking D3DFMT_UNKNOWN answers that it is not available, whatever the device type.
  for (D3DDEVTYPE type : {D3DDEVTYPE_HAL, D3DDEVTYPE_REF, D3DDEVTYPE_SW})
    EXPECT_EQ(d3d->CheckDeviceFormat(0, type, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_UNKNOWN),
              D3DERR_NOTAVAILABLE)
        << type;
}

TEST_F(D3D8Enumeration, DepthMatchMultisampleAndCapsAnswerAsConfigured) {
  EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D16), D3D_OK);
  EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_D15S1),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, FALSE, D3DMULTISAMPLE_2_SAMPLES), D3D_OK);
  // samples is a plain UINT so that the table can hold values outside D3DMULTISAMPLE_TYPE, such as
  // 17 and 65536. Those are invalid calls, whereas a valid count that the adapter lacks, such as
  // 15, is only not available. D3DFMT_UNKNOWN is invalid even without multisampling.
  struct Case {
    D3DFORMAT format;
    UINT samples;
    HRESULT expected;
  } cases[] = {
      {D3DFMT_UNKNOWN, D3DMULTISAMPLE_NONE, D3DERR_INVALIDCALL},
      {static_cast<D3DFORMAT>(65536), D3DMULTISAMPLE_NONE, D3D_OK},  // no multisampling is offered for any format
      {D3DFMT_DXT5, D3DMULTISAMPLE_NONE, D3D_OK},
      {D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, D3D_OK},
      {D3DFMT_X8R8G8B8, D3DMULTISAMPLE_2_SAMPLES, D3D_OK},
      {D3DFMT_D16, D3DMULTISAMPLE_2_SAMPLES, D3D_OK},
      {D3DFMT_X8R8G8B8, D3DMULTISAMPLE_15_SAMPLES, D3DERR_NOTAVAILABLE},
      {D3DFMT_DXT5, D3DMULTISAMPLE_2_SAMPLES, D3DERR_NOTAVAILABLE},
      {D3DFMT_X8R8G8B8, 17, D3DERR_INVALIDCALL},
      {D3DFMT_X8R8G8B8, 65536, D3DERR_INVALIDCALL},
  };
  // Every row runs both windowed and full screen and expects the same answer, so the windowed flag
  // must not affect the result.
  for (const Case& c : cases)
    for (BOOL windowed : {TRUE, FALSE})
      EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, c.format, windowed,
                                                static_cast<D3DMULTISAMPLE_TYPE>(c.samples)),
                c.expected)
          << "format " << c.format << " samples " << c.samples << " windowed " << windowed;
  // From here on the same R5G6B5 query that succeeded at the start of the test is refused, so the
  // switch has to follow the table.
  d3d8test::setMultiSampleSupported(false);
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, FALSE, D3DMULTISAMPLE_2_SAMPLES),
            D3DERR_NOTAVAILABLE);

  // Most limits are checked as minimums, so the default caps can grow without breaking the test;
  // the maximum texture size only has to be square.
  D3DCAPS8 caps{};
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_TRUE(caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP);
  EXPECT_TRUE(caps.RasterCaps & D3DPRASTERCAPS_FOGTABLE);
  EXPECT_EQ(caps.MaxTextureWidth, caps.MaxTextureHeight);
  EXPECT_GE(caps.MaxTextureBlendStages, 4u);
  EXPECT_GE(caps.MaxSimultaneousTextures, 2u);
  EXPECT_GE(caps.MaxActiveLights, 8u);

  d3d8test::AdapterConfig plain = d3d8test::defaultAdapter();
  // The cast to DWORD comes before the complement so that the mask is computed unsigned. Only the
  // mipmap bit is cleared and the other texture caps keep their defaults.
  plain.caps.TextureCaps &= ~static_cast<DWORD>(D3DPTEXTURECAPS_MIPMAP);
  d3d8test::setAdapters({plain});
  // The existing d3d object is asked again, so caps have to be read from the present adapter
  // configuration and not from a copy taken when the object was created.
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_FALSE(caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP);
}

// ---- CreateDevice -------------------------------------------------------------------------------
using D3D8DeviceCreation = D3D8Test;

TEST_F(D3D8DeviceCreation, WindowedDeviceGetsTheGivenBackBufferAndViewport) {
  createWindowedDevice(64, 48);
  IDirect3DSurface8* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(back->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Width, 64u);
  EXPECT_EQ(desc.Height, 48u);
  EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
  // GetBackBuffer adds a reference that the caller must give back, or the device would be left
  // with an outstanding surface.
  back->Release();
  // A new device's viewport covers the whole back buffer with the full 0 to 1 depth range, so its
  // size must follow the 64x48 asked for.
  D3DVIEWPORT8 viewport{};
  ASSERT_EQ(device->GetViewport(&viewport), D3D_OK);
  EXPECT_EQ(viewport.Width, 64u);
  EXPECT_EQ(viewport.Height, 48u);
  EXPECT_EQ(viewport.MinZ, 0.0f);
  EXPECT_EQ(viewport.MaxZ, 1.0f);
}

TEST_F(D3D8DeviceCreation, RefusesInvalidParameters) {
  D3DPRESENT_PARAMETERS noSize = windowedParameters(0, 0);  // no real window to take the size of
  EXPECT_EQ(createDevice(noSize), D3DERR_INVALIDCALL);
  D3DPRESENT_PARAMETERS multisampleFlip = fullScreenParameters();
  // Direct3D 8 allows multisampling only with the DISCARD swap effect, so a flipping chain that
  // asks for two samples is refused even though the format supports them.
  multisampleFlip.MultiSampleType = D3DMULTISAMPLE_2_SAMPLES;
  EXPECT_EQ(createDevice(multisampleFlip), D3DERR_INVALIDCALL);
  EXPECT_EQ(createDevice(fullScreenParameters(1000, 700)), D3DERR_INVALIDCALL);  // no such mode
  D3DPRESENT_PARAMETERS badDepth = windowedParameters();
  // D32 is the depth format that the CheckDeviceFormat test lists as not available; device
  // creation has to agree with that answer.
  badDepth.AutoDepthStencilFormat = D3DFMT_D32;
  EXPECT_EQ(createDevice(badDepth), D3DERR_INVALIDCALL);
  EXPECT_EQ(
      createDevice(windowedParameters(), D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING),
      D3DERR_INVALIDCALL);
  // One check at the end covers all the refusals above: none of them may have left a device
  // behind.
  EXPECT_EQ(device, nullptr);
}

TEST_F(D3D8DeviceCreation, OnlyAcceptedVertexProcessingFormsSucceed) {
  // With software as the only accepted form, hardware and mixed processing fail.
  // D3DCREATE_FPU_PRESERVE is in all three calls, so it cannot be what decides the outcome.
  d3d8test::setAcceptedVertexProcessing(D3DCREATE_SOFTWARE_VERTEXPROCESSING);
  EXPECT_EQ(createDevice(windowedParameters(), D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(createDevice(windowedParameters(), D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(createDevice(windowedParameters(), D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE), D3D_OK);
  D3DDEVICE_CREATION_PARAMETERS creation{};
  ASSERT_EQ(device->GetCreationParameters(&creation), D3D_OK);
  // The flags must come back exactly as passed, including D3DCREATE_FPU_PRESERVE. The DWORD
  // conversion keeps the comparison between unsigned values.
  EXPECT_EQ(creation.BehaviorFlags, DWORD{D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE});
  EXPECT_EQ(creation.hFocusWindow, window);
}

TEST_F(D3D8DeviceCreation, InjectedFailuresRefuseTheFirstTries) {
  // The count of 2 covers the first two tries. All three calls pass the same parameters, so only
  // the used-up failure explains the third one succeeding.
  d3d8test::injectFailure({"CreateDevice", D3DERR_NOTAVAILABLE, 0, 2});
  EXPECT_EQ(createDevice(windowedParameters()), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(createDevice(windowedParameters()), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(createDevice(windowedParameters()), D3D_OK);
}

TEST_F(D3D8DeviceCreation, FullScreenSwitchesTheDisplayModeUntilTheDeviceGoes) {
  ASSERT_EQ(createDevice(fullScreenParameters(640, 480, D3DFMT_R5G6B5)), D3D_OK);
  D3DDISPLAYMODE mode{};
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.Width, 640u);
  EXPECT_EQ(mode.Height, 480u);
  EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);

  D3DPRESENT_PARAMETERS bigger = fullScreenParameters(800, 600, D3DFMT_X8R8G8B8);
  // Reset changes the display mode on the living device, straight from 640x480 to 800x600, with no
  // release in between.
  ASSERT_EQ(device->Reset(&bigger), D3D_OK);
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.Width, 800u);
  EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);

  // The count must reach 0 because the desktop mode returns only when the device is really
  // destroyed; a leftover reference would keep 800x600 in place.
  EXPECT_EQ(device->Release(), 0u);
  // The fixture's pointer is cleared because the device it named is gone.
  device = nullptr;
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.Width, 1024u);
  EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
}

TEST_F(D3D8DeviceCreation, WindowedBackBufferMayDifferFromTheDesktopFormat) {
  // The desktop is X8R8G8B8 by default, so R5G6B5 makes the back buffer differ from it.
  createWindowedDevice(32, 32, D3DFMT_R5G6B5);
  EXPECT_EQ(d3d8test::presentParameters(device).BackBufferFormat, D3DFMT_R5G6B5);
}

}  // namespace

namespace {

// Present parameters as Direct3D 8 checks and completes them.
TEST_F(D3D8DeviceCreation, PresentParametersFollowTheSwapEffectAndIntervalRules) {
  struct Case {
    const char* what;
    D3DSWAPEFFECT swap;
    UINT backBuffers;
    BOOL windowed;
    // The valid intervals are single bits: ONE is 1, TWO 2, THREE 4, FOUR 8 and IMMEDIATE
    // 0x80000000. The refused values combine bits: 3 is ONE with TWO, 5 is ONE with THREE, 7 is
    // the first three and 9 is ONE with FOUR.
    DWORD interval;
    HRESULT expected;
  } cases[] = {
      {"COPY with two back buffers", D3DSWAPEFFECT_COPY, 2, TRUE, 0, D3DERR_INVALIDCALL},
      {"COPY_VSYNC with two back buffers", D3DSWAPEFFECT_COPY_VSYNC, 2, TRUE, 0, D3DERR_INVALIDCALL},
      {"COPY with one back buffer", D3DSWAPEFFECT_COPY, 1, TRUE, 0, D3D_OK},
      {"FLIP with three back buffers", D3DSWAPEFFECT_FLIP, 3, TRUE, 0, D3D_OK},
      {"full screen, interval ONE", D3DSWAPEFFECT_FLIP, 1, FALSE, D3DPRESENT_INTERVAL_ONE, D3D_OK},
      {"full screen, interval IMMEDIATE", D3DSWAPEFFECT_FLIP, 1, FALSE, D3DPRESENT_INTERVAL_IMMEDIATE, D3D_OK},
      {"full screen, interval 3", D3DSWAPEFFECT_FLIP, 1, FALSE, 3, D3DERR_INVALIDCALL},
      {"full screen, interval 5", D3DSWAPEFFECT_FLIP, 1, FALSE, 5, D3DERR_INVALIDCALL},
      {"full screen, interval 7", D3DSWAPEFFECT_FLIP, 1, FALSE, 7, D3DERR_INVALIDCALL},
      {"full screen, interval 9", D3DSWAPEFFECT_FLIP, 1, FALSE, 9, D3DERR_INVALIDCALL},
      {"full screen, IMMEDIATE | ONE", D3DSWAPEFFECT_FLIP, 1, FALSE, 0x80000001u, D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases) {
    // The helper supplies a complete set of parameters for the mode, and the row then overrides
    // only the fields under test. Windowed rows keep the interval at 0, since other intervals are
    // for full screen.
    D3DPRESENT_PARAMETERS p = c.windowed ? windowedParameters() : fullScreenParameters();
    p.SwapEffect = c.swap;
    p.BackBufferCount = c.backBuffers;
    p.FullScreen_PresentationInterval = c.interval;
    EXPECT_EQ(createDevice(p), c.expected) << c.what;
    // A device made by one row has to be gone before the next row creates its own. Testing the
    // pointer instead of the expected result also cleans up after a row that succeeds
    // unexpectedly.
    if (device) {
      EXPECT_EQ(device->Release(), 0u) << c.what;
      device = nullptr;
    }
  }
}

TEST_F(D3D8DeviceCreation, ABackBufferCountOfZeroIsWrittenBackAsOne) {
  D3DPRESENT_PARAMETERS p = windowedParameters();
  p.BackBufferCount = 0;
  // CreateDevice is called directly because the completed count is written into the caller's
  // structure, and the createDevice helper, which also takes temporaries, would not show it in p.
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
  EXPECT_EQ(p.BackBufferCount, 1u);
  // Creation left 1 here, so the count goes back to 0; otherwise the check after Reset would pass
  // without Reset writing anything.
  p.BackBufferCount = 0;
  ASSERT_EQ(device->Reset(&p), D3D_OK);
  EXPECT_EQ(p.BackBufferCount, 1u);
}

// With three back buffers each Present moves the contents a place forward: the surfaces stay,
// back buffer 0 (the render target) then holds what back buffer 1 held.
TEST_F(D3D8DeviceCreation, ThreeBackBuffersRotateOnPresent) {
  D3DPRESENT_PARAMETERS p = windowedParameters();
  p.SwapEffect = D3DSWAPEFFECT_FLIP;
  p.BackBufferCount = 3;
  ASSERT_EQ(createDevice(p), D3D_OK);
  IDirect3DSurface8* back[3] = {};
  const D3DCOLOR colours[3] = {0xFF000010u, 0xFF000020u, 0xFF000030u};
  for (UINT i = 0; i < 3; ++i) {
    ASSERT_EQ(device->GetBackBuffer(i, D3DBACKBUFFER_TYPE_MONO, &back[i]), D3D_OK);
    // Clear fills the current render target, so each back buffer has to be made the target before
    // it gets its own colour.
    ASSERT_EQ(device->SetRenderTarget(back[i], nullptr), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, colours[i], 1.0f, 0);
  }
  // The loop leaves back buffer 2 as the target, so back buffer 0 is selected again before
  // presenting.
  ASSERT_EQ(device->SetRenderTarget(back[0], nullptr), D3D_OK);
  // Each entry is (i + present + 1) % 3. After the first Present, buffer 0 holds colour 1, buffer
  // 1 holds colour 2, and buffer 2 receives colour 0, which was just shown. The second Present
  // moves everything one place further.
  const int expected[2][3] = {{1, 2, 0}, {2, 0, 1}};  // which colour each back buffer holds
  for (int present = 0; present < 2; ++present) {
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    for (int i = 0; i < 3; ++i) {
      IDirect3DSurface8* now = nullptr;
      ASSERT_EQ(device->GetBackBuffer(i, D3DBACKBUFFER_TYPE_MONO, &now), D3D_OK);
      // The surface pointers must stay the same while the contents move, so a program may keep the
      // surfaces it fetched before presenting.
      EXPECT_EQ(now, back[i]);
      EXPECT_EQ(d3d8test::readSurface(now).at(0, 0), colours[expected[present][i]]) << present << " " << i;
      now->Release();
    }
  }
  // The presented image was back buffer 0's at the time: the first colour, then the second.
  EXPECT_EQ(d3d8test::frontImage(device).at(0, 0), colours[1]);
  // These are the references taken when the buffers were filled; the ones fetched after each
  // Present were released inside the loop.
  for (IDirect3DSurface8* surface : back) surface->Release();
}

}  // namespace
