// The Direct3D state every class of the driver shares, in one process-wide record.
#ifndef KW_DEVICE_GLOBALS_H
#define KW_DEVICE_GLOBALS_H

#include <d3d8.h>

// Not every set of Direct3D 8 headers names the no-calibration flag of SetGammaRamp.
#ifndef D3DSGR_NO_CALIBRATION
#define D3DSGR_NO_CALIBRATION 0x00000000L
#endif

#include <cstdint>

// One texture format the device accepts, with the engine's name for it.
struct TextureFormatEntry {
  int32_t pixelFormat;  // a kwImagePixelFormat
  uint32_t d3dFormat;  // a D3DFORMAT
  uint8_t supported;
};

// The Direct3D state every class of the driver shares. There is one
// process-wide instance, deviceGlobals; it holds zeros and nulls at load
// except where an initialiser says otherwise. Everything runs on the
// engine's thread, so there is no lock.
struct DeviceGlobals {
  static constexpr int kMaxTextureFormats = 64;
  static constexpr int kMaxAdapters = 6;

  IDirect3D8* direct3D = nullptr;
  IDirect3DDevice8* device = nullptr;
  IDirect3DSurface8* backBuffer = nullptr;  // back buffer 0 of the device
  IDirect3DSurface8* depthSurface = nullptr;  // the automatic depth surface
  int32_t adapterIndex = 0;  // adapter of device creation and desktop-mode queries
  bool windowed = false;
  bool hardwareVertexProcessing = false;  // hardware or mixed vertex processing
  HWND deviceWindow = nullptr;  // presented and measured
  HWND focusWindow = nullptr;  // topmost owner of the device window
  D3DPRESENT_PARAMETERS presentParameters = {};
  D3DPRESENT_PARAMETERS previousPresentParameters = {};  // before the last display-mode change
  D3DDISPLAYMODE desktopMode = {};  // of adapterIndex, as last queried
  D3DCAPS8 deviceCaps = {};
  D3DGAMMARAMP savedGammaRamp = {};  // the device's ramp right after creation
  D3DGAMMARAMP customGammaRamp = {};  // the ramp setGamma builds
  D3DVIEWPORT8 viewport = {};  // covers the whole back buffer
  // Format of 16-bit display modes on the adapter in adapterIndex; each
  // adapter's own is kept in adapterSixteenBitFormats, and selecting an
  // adapter or creating the device takes that adapter's value.
  D3DFORMAT sixteenBitFormat = D3DFMT_R5G6B5;
  bool mipMapping = true;
  bool presentParity = false;  // flips on every presentation
  TextureFormatEntry textureFormats[kMaxTextureFormats] = {};
  int32_t textureFormatCount = 0;
  D3DFORMAT adapterSixteenBitFormats[kMaxAdapters] = {D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_R5G6B5,
                                                      D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_R5G6B5};
};

extern DeviceGlobals deviceGlobals;

#endif
