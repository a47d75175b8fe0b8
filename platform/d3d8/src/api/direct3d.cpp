/*
 * Answers the adapter, mode, format and capability questions of IDirect3D8 from the settings in
 * runtime() and creates devices. The calls that consult injectedFailure do so before checking
 * their arguments and return at once on anything but S_OK; otherwise they settle on one result,
 * fill the output on success and log that result. Adapter indexes and device types go through
 * small shared helpers, and the format predicates are also open to the device code. Lifetime rests
 * on two counts under one lock: the references, and the share of them that devices hold.
 */
#include "direct3d.h"

#include <algorithm>
#include <cstring>

#include "device.h"
#include "formats.h"

namespace d3d8impl {

namespace {

// What GetAdapterIdentifier reports beside the configured texts.
constexpr DWORD kVendorId = 0x1AF4;
constexpr DWORD kDeviceId = 0x0D38;
constexpr LONGLONG kDriverVersion = (8LL << 48) | (1LL << 32) | 810;  // 8.1.0.810
// Monitor handles are made up: one per adapter, never dereferenced.
constexpr uintptr_t kMonitorHandleBase = 0x4D000;

// Turns an adapter index into its entry, or null past the end, so callers can test the index and
// fetch the settings in one step. The pointer leads into runtime().adapters itself, not to a copy.
const d3d8test::AdapterConfig* adapterConfig(UINT adapter) {
  auto& adapters = runtime().adapters;
  return adapter < adapters.size() ? &adapters[adapter] : nullptr;
}

bool adapterHasDisplayFormat(UINT adapter, DWORD format) {
  const auto* config = adapterConfig(adapter);
  if (!config) return false;
  if (config->desktopMode.Format == format) return true;
  return std::any_of(config->modes.begin(), config->modes.end(),
                     [format](const D3DDISPLAYMODE& mode) { return mode.Format == format; });
}

void copyBounded(char* destination, const std::string& text) {
  // A text of the full length fills the field without a terminator, as drivers may do.
  std::memset(destination, 0, MAX_DEVICE_IDENTIFIER_STRING);
  std::memcpy(destination, text.data(), std::min<size_t>(text.size(), MAX_DEVICE_IDENTIFIER_STRING));
}

// The adapter is tested before the type, so a bad index with a non-HAL type gives
// D3DERR_INVALIDCALL. After D3D_OK the index is known to be in range, which GetDeviceCaps relies
// on when it uses adapterConfig without a null test.
HRESULT checkAdapterAndType(UINT adapter, DWORD type) {
  if (!adapterExists(adapter)) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;  // no reference or software rasteriser
  return D3D_OK;
}

DWORD vertexProcessingOf(DWORD behaviour) {
  return behaviour &
         (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
}

}  // namespace

bool adapterExists(UINT adapter) { return adapter < runtime().adapters.size(); }

bool isDisplayFormat(DWORD format) {
  return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5;
}

bool isBackBufferFormat(DWORD format) { return runtime().backBufferFormats.count(format) != 0; }

bool isSupportedDepthFormat(DWORD format) {
  return format == D3DFMT_D16 || format == D3DFMT_D16_LOCKABLE || format == D3DFMT_D24S8 || format == D3DFMT_D24X8;
}

// A format passes if it is in this list and the runtime has it as a texture or back buffer format.
// A1R5G5B5 is not in the list, so it fails here even when configured as a back buffer.
bool isRenderTargetFormat(DWORD format) {
  switch (format) {
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8:
    case D3DFMT_L8:
      return runtime().textureFormats.count(format) != 0 || isBackBufferFormat(format);
    default:
      return false;
  }
}

// The two listed formats trade their alpha for unused bits; others, such as X8R8G8B8 or R5G6B5,
// come back unchanged. CheckDeviceType compares the result with the display format.
D3DFORMAT displayFormatFor(D3DFORMAT backBufferFormat) {
  switch (backBufferFormat) {
    case D3DFMT_A8R8G8B8:
      return D3DFMT_X8R8G8B8;
    case D3DFMT_A1R5G5B5:
      return D3DFMT_X1R5G5B5;
    default:
      return backBufferFormat;
  }
}

Direct3D8Impl::Direct3D8Impl() { enlist(static_cast<IDirect3D8*>(this), ObjectKind::Direct3D); }
Direct3D8Impl::~Direct3D8Impl() { delist(); }

// ---- IUnknown -------------------------------------------------------------------------------
HRESULT Direct3D8Impl::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDirect3D8) {
    // The reference is taken before the pointer is handed out, and both interface ids give the
    // same pointer, as COM identity requires.
    AddRef();
    *object = static_cast<IDirect3D8*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG Direct3D8Impl::AddRef() {
  std::lock_guard<std::mutex> hold(countsLock_);
  return ++references_;
}

// The object is deleted once the lock is let go: the thread that saw the counts reach 0 is the
// only one to do it.
ULONG Direct3D8Impl::Release() {
  const char* problem = nullptr;
  ULONG remaining = 0;
  bool gone = false;
  {
    std::lock_guard<std::mutex> hold(countsLock_);
    if (references_ == 0) {
      problem = "Release of IDirect3D8 below zero";  // reported, never acted on
    } else {
      remaining = --references_;
      // Device references are part of references_, so with one application reference and one
      // device the count is 2. A first Release leaves 1; a second leaves 0 while deviceHolders_ is
      // 1, which is reported, and the object stays alive until deviceGone.
      if (remaining == 0 && deviceHolders_ > 0) problem = "IDirect3D8 released to 0 while devices hold it";
      gone = unused();
    }
  }
  if (problem) violation(problem);
  // The mutex is a member and must not be destroyed while held; remaining is a local, so it can
  // still be returned after the delete.
  if (gone) delete this;
  return remaining;
}

// Raises both counts in one step under the lock, so the device's reference shows in what AddRef
// and Release return. The matching call is deviceGone.
void Direct3D8Impl::acquireFromDevice() {
  std::lock_guard<std::mutex> hold(countsLock_);
  ++references_;
  ++deviceHolders_;
}

void Direct3D8Impl::deviceGone() {
  bool gone = false;
  {
    std::lock_guard<std::mutex> hold(countsLock_);
    // Each count stops at 0. references_ may already be there if the application released too
    // often; deviceHolders_ falling to 0 then makes this call the one that deletes the object.
    if (deviceHolders_ > 0) --deviceHolders_;
    if (references_ > 0) --references_;
    gone = unused();
  }
  if (gone) delete this;
}

d3d8test::LiveObject Direct3D8Impl::describe() const {
  d3d8test::LiveObject object;
  object.type = "IDirect3D8";
  std::lock_guard<std::mutex> hold(countsLock_);
  object.references = references_;
  object.tag = tag;
  return object;
}

// ---- Adapters and modes ---------------------------------------------------------------------
HRESULT Direct3D8Impl::RegisterSoftwareDevice(void* initializeFunction) {
  logCall("RegisterSoftwareDevice", {ptrArg(initializeFunction)}, D3DERR_INVALIDCALL);
  return D3DERR_INVALIDCALL;
}

UINT Direct3D8Impl::GetAdapterCount() {
  UINT count = static_cast<UINT>(runtime().adapters.size());
  logCall("GetAdapterCount", {}, static_cast<HRESULT>(count));
  return count;
}

HRESULT Direct3D8Impl::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier) {
  HRESULT result = injectedFailure("GetAdapterIdentifier", {adapter, flags});
  if (result != S_OK) return result;
  const auto* config = adapterConfig(adapter);
  // D3DENUM_NO_WHQL_LEVEL is the one flag accepted; any other bit refuses the call and leaves the
  // identifier untouched.
  if (!config || !identifier || (flags & ~static_cast<DWORD>(D3DENUM_NO_WHQL_LEVEL))) {
    result = D3DERR_INVALIDCALL;
  } else {
    std::memset(identifier, 0, sizeof *identifier);
    copyBounded(identifier->Driver, config->driver);
    copyBounded(identifier->Description, config->description);
    identifier->DriverVersion.QuadPart = kDriverVersion;
    identifier->VendorId = kVendorId;
    identifier->DeviceId = kDeviceId;
    // The first part of the GUID carries the index, so adapters differ: adapter 0 gets 0x5D3D8000,
    // adapter 1 gets 0x5D3D8001.
    identifier->DeviceIdentifier = {
        0x5d3d8000u + adapter, 0x1234, 0x5678, {0x9a, 0xbc, 0xde, 0xf0, 0x12, 0x34, 0x56, 0x78}};
    identifier->WHQLLevel = (flags & D3DENUM_NO_WHQL_LEVEL) ? 0 : 1;
    result = D3D_OK;
  }
  logCall("GetAdapterIdentifier", {adapter, flags}, result);
  return result;
}

UINT Direct3D8Impl::GetAdapterModeCount(UINT adapter) {
  const auto* config = adapterConfig(adapter);
  UINT count = config ? static_cast<UINT>(config->modes.size()) : 0;
  logCall("GetAdapterModeCount", {adapter}, static_cast<HRESULT>(count));
  return count;
}

HRESULT Direct3D8Impl::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) {
  HRESULT result = injectedFailure("EnumAdapterModes", {adapter, mode});
  if (result != S_OK) return result;
  const auto* config = adapterConfig(adapter);
  // The adapter is tested first because the mode bound is read through config. With 5 modes,
  // indexes 0 to 4 pass and 5 is refused.
  if (!config || !displayMode || mode >= config->modes.size()) {
    result = D3DERR_INVALIDCALL;
  } else {
    *displayMode = config->modes[mode];
    result = D3D_OK;
  }
  logCall("EnumAdapterModes", {adapter, mode}, result);
  return result;
}

HRESULT Direct3D8Impl::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) {
  HRESULT result = injectedFailure("GetAdapterDisplayMode", {adapter});
  if (result != S_OK) return result;
  if (!adapterExists(adapter) || !displayMode) {
    result = D3DERR_INVALIDCALL;
  } else {
    *displayMode = currentDisplayMode(adapter);
    result = D3D_OK;
  }
  logCall("GetAdapterDisplayMode", {adapter}, result);
  return result;
}

// ---- Checks ---------------------------------------------------------------------------------
HRESULT Direct3D8Impl::CheckDeviceType(UINT adapter, D3DDEVTYPE givenType, D3DFORMAT givenDisplayFormat,
                                       D3DFORMAT givenBackBufferFormat, BOOL windowed) {
  const DWORD type = enumBits(givenType), displayFormat = enumBits(givenDisplayFormat),
              backBufferFormat = enumBits(givenBackBufferFormat);
  HRESULT result = injectedFailure("CheckDeviceType",
                                   {adapter, type, displayFormat, backBufferFormat, static_cast<uint64_t>(windowed)});
  if (result != S_OK) return result;
  result = checkAdapterAndType(adapter, type);
  if (result == D3D_OK) {
    // Full screen needs a display format the adapter's modes have; windowed, any display format
    // will do (a window shows any of them, whatever the desktop). The back buffer matches the
    // display format and is one a render target may have, as CheckDeviceFormat answers for it; a
    // 16-bit back buffer on a 32-bit display is reported as unavailable although a windowed
    // CreateDevice accepts it.
    bool displayOk = windowed ? isDisplayFormat(displayFormat) : adapterHasDisplayFormat(adapter, displayFormat);
    // On an X8R8G8B8 display, A8R8G8B8 maps to X8R8G8B8 and can pass, while R5G6B5 maps to itself
    // and fails the comparison.
    bool backOk = isBackBufferFormat(backBufferFormat) && isRenderTargetFormat(backBufferFormat) &&
                  displayFormatFor(static_cast<D3DFORMAT>(backBufferFormat)) == displayFormat;
    result = displayOk && backOk ? D3D_OK : D3DERR_NOTAVAILABLE;
  }
  logCall("CheckDeviceType", {adapter, type, displayFormat, backBufferFormat, static_cast<uint64_t>(windowed)}, result);
  return result;
}

HRESULT Direct3D8Impl::CheckDeviceFormat(UINT adapter, D3DDEVTYPE givenType, D3DFORMAT givenAdapterFormat, DWORD usage,
                                         D3DRESOURCETYPE givenResourceType, D3DFORMAT givenCheckFormat) {
  const DWORD type = enumBits(givenType), adapterFormat = enumBits(givenAdapterFormat),
              resourceType = enumBits(givenResourceType), checkFormat = enumBits(givenCheckFormat);
  // args refers to an array that lives as long as this local does, so the failure hook and the log
  // can share it; it must not be kept beyond the call.
  std::initializer_list<uint64_t> args = {adapter, type, adapterFormat, usage, resourceType, checkFormat};
  HRESULT result = injectedFailure("CheckDeviceFormat", args);
  if (result != S_OK) return result;
  result = checkAdapterAndType(adapter, type);
  // A known format that no display mode has (A8R8G8B8, say) is unavailable; UNKNOWN is refused.
  if (result == D3D_OK && adapterFormat == D3DFMT_UNKNOWN) result = D3DERR_INVALIDCALL;
  if (result == D3D_OK && !isDisplayFormat(adapterFormat)) result = D3DERR_NOTAVAILABLE;
  if (result == D3D_OK) {
    // Resource types that no branch names, such as cube and volume textures, keep this false and
    // are reported as unavailable.
    bool supported = false;
    if (usage & D3DUSAGE_DEPTHSTENCIL) {
      // Depth buffers are surfaces only: no depth textures.
      supported = resourceType == D3DRTYPE_SURFACE && isSupportedDepthFormat(checkFormat);
    } else if (resourceType == D3DRTYPE_VERTEXBUFFER) {
      supported = checkFormat == D3DFMT_VERTEXDATA;
    } else if (resourceType == D3DRTYPE_INDEXBUFFER) {
      supported = checkFormat == D3DFMT_INDEX16 || checkFormat == D3DFMT_INDEX32;
    } else if (resourceType == D3DRTYPE_TEXTURE || resourceType == D3DRTYPE_SURFACE) {
      supported = runtime().textureFormats.count(checkFormat) != 0;
      // A render target must pass both tests: isRenderTargetFormat also accepts a format known
      // only as a back buffer, and such a format has already failed the texture test above.
      if (usage & D3DUSAGE_RENDERTARGET) supported = supported && isRenderTargetFormat(checkFormat);
    }
    result = supported ? D3D_OK : D3DERR_NOTAVAILABLE;
  }
  logCall("CheckDeviceFormat", args, result);
  return result;
}

HRESULT Direct3D8Impl::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE givenType, D3DFORMAT givenSurfaceFormat,
                                                  BOOL windowed, D3DMULTISAMPLE_TYPE givenMultiSampleType) {
  const DWORD type = enumBits(givenType), surfaceFormat = enumBits(givenSurfaceFormat),
              multiSampleType = enumBits(givenMultiSampleType);
  std::initializer_list<uint64_t> args = {adapter, type, surfaceFormat, static_cast<uint64_t>(windowed),
                                          multiSampleType};
  HRESULT result = injectedFailure("CheckDeviceMultiSampleType", args);
  if (result != S_OK) return result;
  result = checkAdapterAndType(adapter, type);
  if (result == D3D_OK) {
    // A sample count past 16 or D3DFMT_UNKNOWN is refused; D3DMULTISAMPLE_NONE is available for
    // any other format, even one the device does not know; two samples are offered for targets
    // and depth buffers while multisampling is on.
    const DWORD samples = static_cast<DWORD>(multiSampleType);
    bool canMultisample = isBackBufferFormat(surfaceFormat) || isSupportedDepthFormat(surfaceFormat) ||
                          isRenderTargetFormat(surfaceFormat);
    // The refusals come first, so UNKNOWN is invalid even with no multisampling. For a format that
    // can multisample, 17 samples give D3DERR_INVALIDCALL, 3 give D3DERR_NOTAVAILABLE and 2 depend
    // on multiSampleSupported. The windowed argument is logged but plays no part in the answer.
    if (samples > D3DMULTISAMPLE_16_SAMPLES || surfaceFormat == D3DFMT_UNKNOWN)
      result = D3DERR_INVALIDCALL;
    else if (samples == D3DMULTISAMPLE_NONE)
      result = D3D_OK;
    else if (canMultisample && samples == D3DMULTISAMPLE_2_SAMPLES && runtime().multiSampleSupported)
      result = D3D_OK;
    else
      result = D3DERR_NOTAVAILABLE;
  }
  logCall("CheckDeviceMultiSampleType", args, result);
  return result;
}

HRESULT Direct3D8Impl::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE givenType, D3DFORMAT givenAdapterFormat,
                                              D3DFORMAT givenRenderTargetFormat, D3DFORMAT givenDepthStencilFormat) {
  const DWORD type = enumBits(givenType), adapterFormat = enumBits(givenAdapterFormat),
              renderTargetFormat = enumBits(givenRenderTargetFormat),
              depthStencilFormat = enumBits(givenDepthStencilFormat);
  std::initializer_list<uint64_t> args = {adapter, type, adapterFormat, renderTargetFormat, depthStencilFormat};
  HRESULT result = injectedFailure("CheckDepthStencilMatch", args);
  if (result != S_OK) return result;
  result = checkAdapterAndType(adapter, type);
  // Stricter than CheckDeviceFormat: a known format that is no display format, such as A8R8G8B8,
  // gives D3DERR_INVALIDCALL here and D3DERR_NOTAVAILABLE there.
  if (result == D3D_OK && !isDisplayFormat(adapterFormat)) result = D3DERR_INVALIDCALL;
  // The two formats are judged separately and their bit depths are not compared: D16 goes with a
  // 32-bit target as well as with a 16-bit one.
  if (result == D3D_OK)
    result = isSupportedDepthFormat(depthStencilFormat) && isRenderTargetFormat(renderTargetFormat)
                 ? D3D_OK
                 : D3DERR_NOTAVAILABLE;
  logCall("CheckDepthStencilMatch", args, result);
  return result;
}

HRESULT Direct3D8Impl::GetDeviceCaps(UINT adapter, D3DDEVTYPE givenType, D3DCAPS8* caps) {
  const DWORD type = enumBits(givenType);
  HRESULT result = injectedFailure("GetDeviceCaps", {adapter, type});
  if (result != S_OK) return result;
  // A null caps is refused before the adapter and type are looked at, so it gives
  // D3DERR_INVALIDCALL even for a type that would be unavailable.
  result = caps ? checkAdapterAndType(adapter, type) : D3DERR_INVALIDCALL;
  if (result == D3D_OK) {
    *caps = adapterConfig(adapter)->caps;
    caps->AdapterOrdinal = adapter;
    caps->DeviceType = D3DDEVTYPE_HAL;  // the one type checkAdapterAndType lets through
  }
  logCall("GetDeviceCaps", {adapter, type}, result);
  return result;
}

HMONITOR Direct3D8Impl::GetAdapterMonitor(UINT adapter) {
  if (!adapterExists(adapter)) return nullptr;
  return reinterpret_cast<HMONITOR>(kMonitorHandleBase + adapter);
}

// ---- Device creation ------------------------------------------------------------------------
HRESULT Direct3D8Impl::CreateDevice(UINT adapter, D3DDEVTYPE givenType, HWND focusWindow, DWORD behaviour,
                                    D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device) {
  const DWORD type = enumBits(givenType);
  std::initializer_list<uint64_t> args = {adapter, type, ptrArg(focusWindow), behaviour};
  // Cleared before the first possible return, so the caller finds null after a failure, an
  // injected one included.
  if (device) *device = nullptr;
  HRESULT result = injectedFailure("CreateDevice", args);
  if (result != S_OK) return result;

  D3DPRESENT_PARAMETERS resolved{};
  // The test below clears the lowest set bit to see whether another is left: software alone is
  // 0x20 & 0x1F = 0 and passes, software with hardware is 0x60 & 0x5F = 0x40 and is refused.
  DWORD processing = vertexProcessingOf(behaviour);
  // Each test from here on runs only while result is still D3D_OK, so the first failure decides
  // the code, and the parameters are not read until they are known to be non-null.
  result = checkAdapterAndType(adapter, type);
  if (result == D3D_OK && (!device || !parameters)) result = D3DERR_INVALIDCALL;
  // Exactly one vertex-processing form, and one the adapter offers.
  if (result == D3D_OK && (processing == 0 || (processing & (processing - 1)) != 0)) result = D3DERR_INVALIDCALL;
  if (result == D3D_OK && !(processing & runtime().acceptedVertexProcessing)) result = D3DERR_INVALIDCALL;
  // Without a focus window the call needs a windowed device with its own hDeviceWindow; full
  // screen cannot do without the focus window.
  if (result == D3D_OK && !focusWindow && parameters && (!parameters->Windowed || !parameters->hDeviceWindow))
    result = D3DERR_INVALIDCALL;
  if (result == D3D_OK) result = resolvePresentParameters(adapter, focusWindow, *parameters, &resolved);
  if (result == D3D_OK) {
    CreationParameters creation{adapter, D3DDEVTYPE_HAL, focusWindow, behaviour};
    try {
      *device = new DeviceImpl(this, creation, resolved);
    } catch (const std::bad_alloc&) {
      deviceGone();  // the device had taken its reference on this object before it failed
      result = E_OUTOFMEMORY;
    }
  }
  // The substituted back-buffer count is written back; a windowed width and height of 0 stay 0,
  // so that a Reset with the same parameters takes the client area as it is then.
  if (result == D3D_OK) parameters->BackBufferCount = resolved.BackBufferCount;
  logCall("CreateDevice", args, result);
  return result;
}

}  // namespace d3d8impl

// ---- Entry point ----------------------------------------------------------------------------
WIN32_BEGIN_EXTERN_C
IDirect3D8* WINAPI Direct3DCreate8(UINT SDKVersion) {
  using namespace d3d8impl;
  IDirect3D8* created = nullptr;
  // A wrong SDK version and a configured failure both return null and are logged as E_FAIL. A
  // created object carries one reference, which the caller gives up with Release.
  if (SDKVersion == D3D_SDK_VERSION && !runtime().failCreate) created = new Direct3D8Impl();
  logCall("Direct3DCreate8", {SDKVersion}, created ? S_OK : E_FAIL);
  return created;
}
WIN32_END_EXTERN_C
