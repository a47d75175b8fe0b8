// The device holder: the Direct3D object, the device, presentation and
// clearing, and the enumeration of one adapter.
#include "kwD3D8Device.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "kwPixelFormat.h"

DeviceGlobals deviceGlobals;

namespace {

constexpr int kDeviceCreationPasses = 4;
constexpr UINT kFullScreenWidth = 640;
constexpr UINT kFullScreenHeight = 480;
// Owner chains longer than this are taken as a loop among broken windows.
constexpr int kMaxOwnerDepth = 64;

// Vertex-processing forms tried in each pass, the fastest first.
struct CreationForm {
  DWORD behaviour;
  bool hardwareVertexProcessing;
};
constexpr CreationForm kCreationForms[] = {
    {D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, true},
    {D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, true},
    {D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, false},
};

// Pixel formats the device texture table may hold, in the order they are
// checked; the format table gives each one's Direct3D format.
constexpr kwImagePixelFormat kTextureFormatCandidates[] = {
    kwPixelFormatX8R8G8B8, kwPixelFormatA8R8G8B8, kwPixelFormatX1R5G5B5,
    kwPixelFormatR5G6B5,   kwPixelFormatA1R5G5B5, kwPixelFormatA4R4G4B4,
};

// Drops the one reference the holder owns. A count left above 0 means some
// other object still holds the interface: it is reported, never forced to 0,
// since releasing references the holder does not own would free objects
// still in use.
template <typename Interface>
void releaseOwned(Interface*& object, const char* what) {
  if (!object) return;
  const ULONG remaining = object->Release();
  object = nullptr;
  if (remaining > 0) {
    char text[128];
    std::snprintf(text, sizeof text, "kwdx8: %s still has %lu references after release\n", what,
                  static_cast<unsigned long>(remaining));
    OutputDebugStringA(text);
  }
}

void releaseDeviceObjects() {
  releaseOwned(deviceGlobals.depthSurface, "depth surface");
  releaseOwned(deviceGlobals.backBuffer, "back buffer");
  releaseOwned(deviceGlobals.device, "device");
}

// The topmost owner of the window, found through GWLP_HWNDPARENT.
HWND topmostOwner(HWND window) {
  for (int depth = 0; window && depth < kMaxOwnerDepth; ++depth) {
    HWND owner = reinterpret_cast<HWND>(GetWindowLongPtrA(window, GWLP_HWNDPARENT));
    if (!owner) break;
    window = owner;
  }
  return window;
}

void buildPresentParameters(bool windowed) {
  D3DPRESENT_PARAMETERS& parameters = deviceGlobals.presentParameters;
  parameters = {};
  if (windowed) {
    // Width and height stay 0: Direct3D takes the window's client area.
    parameters.BackBufferFormat = deviceGlobals.desktopMode.Format;
    parameters.Windowed = TRUE;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  } else {
    parameters.Windowed = FALSE;
    parameters.SwapEffect = D3DSWAPEFFECT_FLIP;
    parameters.BackBufferWidth = kFullScreenWidth;
    parameters.BackBufferHeight = kFullScreenHeight;
    parameters.BackBufferFormat = deviceGlobals.sixteenBitFormat;
    parameters.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  }
  parameters.BackBufferCount = 1;
  parameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  parameters.EnableAutoDepthStencil = TRUE;
  parameters.AutoDepthStencilFormat = D3DFMT_D16;
}

bool createWithAnyVertexProcessing() {
  IDirect3D8* direct3D = deviceGlobals.direct3D;
  for (int pass = 0; pass < kDeviceCreationPasses && !deviceGlobals.device; ++pass) {
    for (const CreationForm& form : kCreationForms) {
      IDirect3DDevice8* device = nullptr;
      const HRESULT result =
          direct3D->CreateDevice(static_cast<UINT>(deviceGlobals.adapterIndex), D3DDEVTYPE_HAL,
                                 deviceGlobals.focusWindow, form.behaviour, &deviceGlobals.presentParameters, &device);
      if (SUCCEEDED(result) && device) {
        deviceGlobals.device = device;
        deviceGlobals.hardwareVertexProcessing = form.hardwareVertexProcessing;
        break;
      }
    }
  }
  return deviceGlobals.device != nullptr;
}

void fillTextureFormatTable() {
  for (TextureFormatEntry& entry : deviceGlobals.textureFormats) entry = {};
  deviceGlobals.textureFormatCount = 0;
  for (const kwImagePixelFormat candidate : kTextureFormatCandidates) {
    const uint32_t d3dFormat = kwDescribePixelFormat(candidate).d3dFormat;
    const HRESULT result = deviceGlobals.direct3D->CheckDeviceFormat(
        static_cast<UINT>(deviceGlobals.adapterIndex), D3DDEVTYPE_HAL, deviceGlobals.desktopMode.Format, 0,
        D3DRTYPE_TEXTURE, static_cast<D3DFORMAT>(d3dFormat));
    if (FAILED(result)) continue;
    deviceGlobals.textureFormats[deviceGlobals.textureFormatCount++] = {candidate, d3dFormat, 1};
  }
}

bool isUsableAdapter(uint32_t adapter) { return adapter < static_cast<uint32_t>(DeviceGlobals::kMaxAdapters); }

}  // namespace

kwCD3D8Device::kwCD3D8Device() { createDirect3D(); }

bool kwCD3D8Device::createDirect3D() {
  if (deviceGlobals.direct3D) return true;
  deviceGlobals.direct3D = Direct3DCreate8(D3D_SDK_VERSION);
  if (!deviceGlobals.direct3D) return false;
  deviceGlobals.direct3D->GetAdapterDisplayMode(static_cast<UINT>(deviceGlobals.adapterIndex),
                                                &deviceGlobals.desktopMode);
  return true;
}

kwCD3D8Device::~kwCD3D8Device() {
  releaseDeviceObjects();
  releaseOwned(deviceGlobals.direct3D, "Direct3D object");
}

namespace {

// What a device creation changes before it knows whether it succeeds.
struct CreationSettings {
  HWND deviceWindow;
  HWND focusWindow;
  bool windowed;
  D3DPRESENT_PARAMETERS presentParameters;
};

CreationSettings currentCreationSettings() {
  return {deviceGlobals.deviceWindow, deviceGlobals.focusWindow, deviceGlobals.windowed,
          deviceGlobals.presentParameters};
}

// A failed creation leaves the settings as they were before it.
bool failCreation(const CreationSettings& before) {
  releaseDeviceObjects();
  deviceGlobals.deviceWindow = before.deviceWindow;
  deviceGlobals.focusWindow = before.focusWindow;
  deviceGlobals.windowed = before.windowed;
  deviceGlobals.presentParameters = before.presentParameters;
  return false;
}

}  // namespace

bool kwCD3D8Device::createDevice(HWND window, int32_t windowed) {
  const CreationSettings before = currentCreationSettings();
  deviceGlobals.deviceWindow = window;
  deviceGlobals.focusWindow = topmostOwner(window);
  deviceGlobals.presentParameters = {};
  releaseDeviceObjects();
  // One value for the field and the parameters: only 1 means windowed.
  deviceGlobals.windowed = (windowed == 1);
  if (!deviceGlobals.direct3D) return failCreation(before);

  const UINT adapter = static_cast<UINT>(deviceGlobals.adapterIndex);
  // The windowed back buffer takes the format of this adapter's desktop,
  // not of whichever adapter was queried last.
  deviceGlobals.direct3D->GetAdapterDisplayMode(adapter, &deviceGlobals.desktopMode);
  if (isUsableAdapter(adapter)) deviceGlobals.sixteenBitFormat = deviceGlobals.adapterSixteenBitFormats[adapter];
  buildPresentParameters(deviceGlobals.windowed);

  if (!createWithAnyVertexProcessing()) return failCreation(before);

  IDirect3DDevice8* device = deviceGlobals.device;
  deviceGlobals.deviceCaps = {};
  device->GetDeviceCaps(&deviceGlobals.deviceCaps);
  device->GetGammaRamp(&deviceGlobals.savedGammaRamp);

  D3DVIEWPORT8& viewport = deviceGlobals.viewport;
  viewport = {
      0,    0,   deviceGlobals.presentParameters.BackBufferWidth, deviceGlobals.presentParameters.BackBufferHeight,
      0.0f, 1.0f};
  // A windowed back buffer has the size Direct3D chose from the client area.
  if (deviceGlobals.windowed) device->GetViewport(&viewport);

  deviceGlobals.direct3D->GetAdapterDisplayMode(adapter, &deviceGlobals.desktopMode);
  desktopWidth = static_cast<int32_t>(deviceGlobals.desktopMode.Width);
  desktopHeight = static_cast<int32_t>(deviceGlobals.desktopMode.Height);

  fillTextureFormatTable();
  return true;
}

namespace {

char* copyDescription(const char (&description)[MAX_DEVICE_IDENTIFIER_STRING]) {
  // The identifier's text need not be terminated: copy at most all but one
  // byte and terminate the copy.
  const size_t length = strnlen(description, MAX_DEVICE_IDENTIFIER_STRING - 1);
  char* copy = new (std::nothrow) char[length + 1];
  if (!copy) return nullptr;
  std::memcpy(copy, description, length);
  copy[length] = '\0';
  return copy;
}

bool acceptsFullScreen(UINT adapter, D3DFORMAT format) {
  return SUCCEEDED(deviceGlobals.direct3D->CheckDeviceType(adapter, D3DDEVTYPE_HAL, format, format, FALSE));
}

// Bits per pixel of a display format the driver uses, 0 for any other.
uint16_t displayDepthOf(D3DFORMAT format) {
  return static_cast<uint16_t>(kwDescribePixelFormat(kwPixelFormatOfBackBuffer(format)).bytes * 8);
}

bool isListedSize(const kwCArray<DisplayModeEntry>& modes, UINT width, UINT height) {
  for (const DisplayModeEntry& entry : modes)
    if (entry.width == width && entry.height == height) return true;
  return false;
}

// Only 4:3 modes of at least 640 x 480 in a 16- or 32-bit format, one entry
// per size: the first depth enumerated stays.
void considerMode(kwCArray<DisplayModeEntry>& modes, const D3DDISPLAYMODE& mode) {
  if (mode.Width < 640 || mode.Height < 480) return;
  if (mode.Width > UINT16_MAX || mode.Height > UINT16_MAX) return;
  if (3ull * mode.Width != 4ull * mode.Height) return;
  const uint16_t depth = displayDepthOf(mode.Format);
  if (depth == 0) return;
  if (isListedSize(modes, mode.Width, mode.Height)) return;
  modes.append({static_cast<uint16_t>(mode.Width), static_cast<uint16_t>(mode.Height), depth});
}

}  // namespace

bool kwCD3D8Device::enumerateAdapter(AdapterInfo* record, uint32_t adapter) {
  IDirect3D8* direct3D = deviceGlobals.direct3D;
  if (!direct3D || !record || !isUsableAdapter(adapter)) return false;
  record->windowedAtEnumeration = deviceGlobals.windowed ? 1 : 0;

  D3DADAPTER_IDENTIFIER8 identifier = {};
  if (FAILED(direct3D->GetAdapterIdentifier(adapter, D3DENUM_NO_WHQL_LEVEL, &identifier))) return false;
  delete[] record->description;
  record->description = copyDescription(identifier.Description);

  // Each adapter keeps its own 16-bit format; the selected one is in force.
  D3DFORMAT& sixteenBitFormat = deviceGlobals.adapterSixteenBitFormats[adapter];
  sixteenBitFormat = D3DFMT_R5G6B5;
  if (!acceptsFullScreen(adapter, D3DFMT_R5G6B5)) {
    if (!acceptsFullScreen(adapter, D3DFMT_X1R5G5B5)) return false;
    sixteenBitFormat = D3DFMT_X1R5G5B5;
  }
  if (static_cast<int32_t>(adapter) == deviceGlobals.adapterIndex) deviceGlobals.sixteenBitFormat = sixteenBitFormat;
  if (acceptsFullScreen(adapter, D3DFMT_X8R8G8B8)) record->supports32Bit = 1;

  const UINT modeCount = direct3D->GetAdapterModeCount(adapter);
  for (UINT index = 0; index < modeCount; ++index) {
    D3DDISPLAYMODE mode = {};
    if (FAILED(direct3D->EnumAdapterModes(adapter, index, &mode))) return false;
    considerMode(record->modes, mode);
  }
  record->enumerated = 1;

  // Multisampling is probed on the adapter being enumerated.
  if (SUCCEEDED(direct3D->CheckDeviceMultiSampleType(adapter, D3DDEVTYPE_HAL, sixteenBitFormat, FALSE,
                                                     D3DMULTISAMPLE_2_SAMPLES)))
    record->canMultisample = 1;

  D3DCAPS8 caps = {};
  direct3D->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &caps);
  record->canMipMap = (caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP) ? 1 : 0;
  return true;
}

namespace {

// The back buffer keeps the size the window's client area had when the
// device was made; Present refuses a source rectangle larger than it, so a
// window that grew would show no frame at all.
void clampToBackBuffer(IDirect3DDevice8* device, RECT& source) {
  IDirect3DSurface8* backBuffer = nullptr;
  if (FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) || !backBuffer) return;
  D3DSURFACE_DESC desc = {};
  const bool described = SUCCEEDED(backBuffer->GetDesc(&desc));
  backBuffer->Release();
  if (!described) return;
  source.right = std::min<LONG>(source.right, static_cast<LONG>(desc.Width));
  source.bottom = std::min<LONG>(source.bottom, static_cast<LONG>(desc.Height));
}

}  // namespace

bool kwCD3D8Device::present(uint32_t, bool skipIfEven) {
  IDirect3DDevice8* device = deviceGlobals.device;
  if (!device) return true;
  if (!deviceGlobals.presentParity && skipIfEven) return true;
  deviceGlobals.presentParity = !deviceGlobals.presentParity;

  HWND window = deviceGlobals.deviceWindow;
  if (deviceGlobals.windowed) {
    RECT client = {};
    const bool measured = GetClientRect(window, &client) != FALSE;
    if (measured) clampToBackBuffer(device, client);
    device->Present(measured ? &client : nullptr, nullptr, window, nullptr);
    return true;
  }
  const D3DPRESENT_PARAMETERS& parameters = deviceGlobals.presentParameters;
  const RECT confinement = {1, 1, static_cast<LONG>(parameters.BackBufferWidth) - 1,
                            static_cast<LONG>(parameters.BackBufferHeight) - 1};
  ClipCursor(&confinement);
  device->Present(nullptr, nullptr, window, nullptr);
  return true;
}

HRESULT kwCD3D8Device::clear(D3DCOLOR colour, uint32_t, uint32_t, bool depthOnly) {
  IDirect3DDevice8* device = deviceGlobals.device;
  if (!device) return D3DERR_INVALIDCALL;
  const DWORD flags = depthOnly ? D3DCLEAR_ZBUFFER : (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
  return device->Clear(0, nullptr, flags, colour, 1.0f, 0);
}
