/*
 * Builds the process-wide RuntimeState and provides the locked operations on it: finding and
 * listing live objects, reading and changing display modes, injecting failures, and keeping the
 * call and violation logs. The state is created on first use and filled by resetRuntime, which
 * restoreDefaults runs again later. A call that asks for an injected failure is matched against
 * the configured list, and a hit is logged on the way out. The functions here share one
 * non-recursive mutex, so none may call another that takes it while still holding it. The d3d8test
 * functions at the end supply the default adapter and its capabilities.
 */
#include "runtime_state.h"

#include <algorithm>
#include <cstdio>

#include "d3d8caps.h"

namespace d3d8impl {

namespace {

// Format is the outer loop and refresh rate the inner one, giving 2 x 14 x 2 = 56 modes. The first
// 28 are 16-bit; 1024x768 at 60 Hz in 32 bits, for example, is at index 28 + 2 * 2 = 32.
std::vector<D3DDISPLAYMODE> defaultModes() {
  struct Size {
    UINT width, height;
  };
  // 4:3 and 5:4 first, then the wide sizes, each in 16 and 32 bits at 60 and 75 Hz.
  const Size sizes[] = {{640, 480},  {800, 600},  {1024, 768}, {1152, 864}, {1280, 960},  {1280, 1024}, {1600, 1200},
                        {1280, 720}, {1280, 800}, {1366, 768}, {1440, 900}, {1680, 1050}, {1920, 1080}, {1920, 1200}};
  std::vector<D3DDISPLAYMODE> modes;
  for (D3DFORMAT format : {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8})
    for (const Size& size : sizes)
      for (UINT refresh : {60u, 75u}) modes.push_back({size.width, size.height, refresh, format});
  return modes;
}

// Takes the state as a parameter because createRuntime calls it while runtime() is still
// initialising its static, when calling runtime() again would be undefined.
void resetRuntime(RuntimeState& state) {
  std::lock_guard<std::mutex> hold(runtimeLock());
  // The registry is carried across the reset: objects made earlier still exist, and isLiveObject
  // would refuse their pointers if their records were lost.
  std::unordered_map<const void*, LiveRecord> live = std::move(state.live);
  // Brings back the defaults declared in the struct, which also drops configured failures and both
  // logs.
  state = RuntimeState();
  state.live = std::move(live);
  state.adapters = {d3d8test::defaultAdapter()};
  // currentModes runs parallel to adapters, so one adapter number indexes both.
  for (const auto& adapter : state.adapters) state.currentModes.push_back(adapter.desktopMode);
  state.textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
                          D3DFMT_A4R4G4B4, D3DFMT_A8,       D3DFMT_L8,     D3DFMT_A8L8,     D3DFMT_DXT1,
                          D3DFMT_DXT2,     D3DFMT_DXT3,     D3DFMT_DXT4,   D3DFMT_DXT5};
  state.backBufferFormats = {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
  state.acceptedVertexProcessing =
      D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING;
  for (int i = 0; i < 256; ++i) {
    // Multiplying by 257 stretches 0..255 over the whole 16-bit range: 0 stays 0, 128 gives 32896
    // and 255 gives 65535, a linear ramp.
    WORD value = static_cast<WORD>(i * 257);
    state.initialGamma.red[i] = state.initialGamma.green[i] = state.initialGamma.blue[i] = value;
  }
}

// A negative argIndex accepts any arguments. Otherwise that one argument must equal argValue: for
// LockRect, index 1 compares the flags, and index 2 matches nothing because only two arguments are
// passed.
bool failureMatches(const d3d8test::Failure& failure, const char* method, std::initializer_list<uint64_t> args) {
  if (failure.method != method) return false;
  if (failure.argIndex < 0) return true;
  if (static_cast<size_t>(failure.argIndex) >= args.size()) return false;
  return *(args.begin() + failure.argIndex) == failure.argValue;
}

}  // namespace

RuntimeState& createRuntime() {
  auto* created = new RuntimeState();  // never destroyed: objects may outlive static teardown
  resetRuntime(*created);
  return *created;
}

void restoreDefaults() { resetRuntime(runtime()); }

std::mutex& runtimeLock() {
  static auto* lock = new std::mutex();  // never destroyed: objects may outlive static teardown
  return *lock;
}

// ---- Live objects ---------------------------------------------------------------------------
bool isLiveObject(const void* object, ObjectKind kind, const void* device) {
  std::lock_guard<std::mutex> hold(runtimeLock());
  auto found = runtime().live.find(object);
  return found != runtime().live.end() && found->second.kind == kind && (!device || found->second.device == device);
}

// The key is the interface pointer callers hold, which under multiple inheritance can differ from
// the address of this LiveEntry; hence the record stores both. listedAs_ keeps the key for delist.
void LiveEntry::enlist(const void* object, ObjectKind kind, const void* device) {
  std::lock_guard<std::mutex> hold(runtimeLock());
  runtime().live[object] = LiveRecord{this, kind, device};
  listedAs_ = object;
}

void LiveEntry::delist() {
  // A final class delists first and the base destructor does so again; the cleared key makes the
  // second call do nothing.
  if (!listedAs_) return;
  std::lock_guard<std::mutex> hold(runtimeLock());
  runtime().live.erase(listedAs_);
  listedAs_ = nullptr;
}

D3DDISPLAYMODE currentDisplayMode(UINT adapter) {
  std::lock_guard<std::mutex> hold(runtimeLock());
  // Precondition: adapter is below currentModes.size(), as the lookup does no range check. The
  // mode is returned by value, so the caller can use it after the lock is released.
  return runtime().currentModes[adapter];
}

void setCurrentDisplayMode(UINT adapter, const D3DDISPLAYMODE& mode) {
  std::lock_guard<std::mutex> hold(runtimeLock());
  if (adapter < runtime().currentModes.size()) runtime().currentModes[adapter] = mode;
}

// ---- Injected failures and logs -------------------------------------------------------------
HRESULT injectFailure(const char* method, std::initializer_list<uint64_t> args) {
  HRESULT result = S_OK;
  {
    std::lock_guard<std::mutex> hold(runtimeLock());
    for (auto& failure : runtime().failures) {
      // Used-up entries stay in the list and are passed over here.
      if (failure.count <= 0 || !failureMatches(failure, method, args)) continue;
      // A skipped match uses up one skip and the search goes on, so a later entry may still fail
      // this same call. Alone, an entry with skip 2 and count 1 lets two matching calls through,
      // fails the third and ignores the fourth.
      if (failure.skip > 0) {
        --failure.skip;
        continue;
      }
      --failure.count;
      result = failure.result;
      break;
    }
  }
  // Logged after the inner scope ends, because recordCall takes the same mutex.
  if (result != S_OK) logCall(method, args, result, "injected failure");
  return result;
}

void recordCall(const char* method, std::initializer_list<uint64_t> args, HRESULT result, std::string detail) {
  std::lock_guard<std::mutex> hold(runtimeLock());
  RuntimeState& state = runtime();
  // A long-running program keeps only the most recent calls.
  if (state.log.size() >= kCallLogLimit) state.log.erase(state.log.begin(), state.log.begin() + kCallLogLimit / 2);
  d3d8test::CallRecord record;
  record.method = method;
  // Copied, since an initializer_list does not own its elements and the record outlives the call.
  record.args.assign(args.begin(), args.end());
  record.detail = std::move(detail);
  record.result = result;
  state.log.push_back(std::move(record));
}

// A program that breaks one rule every frame (a windowed Present with a source rectangle,
// say) must not grow without end: each text is kept once, and only the most recent distinct
// texts are kept.
void violation(const std::string& text) {
  std::lock_guard<std::mutex> hold(runtimeLock());
  auto& violations = runtime().violations;
  // A repeat does not move its text to the end, so age counts from the first occurrence. A text
  // trimmed below is recorded anew if it happens again.
  if (std::find(violations.begin(), violations.end(), text) != violations.end()) return;
  if (violations.size() >= kViolationLogLimit)
    violations.erase(violations.begin(), violations.begin() + kViolationLogLimit / 2);
  violations.push_back(text);
}

}  // namespace d3d8impl

namespace d3d8test {

// Starts from all zeros, so a field not set below reports no support.
D3DCAPS8 defaultCaps() {
  D3DCAPS8 caps{};
  caps.DeviceType = D3DDEVTYPE_HAL;
  caps.AdapterOrdinal = 0;
  caps.Caps = 0;
  caps.Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_CANRENDERWINDOWED | D3DCAPS2_DYNAMICTEXTURES;
  caps.Caps3 = 0;
  caps.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
  caps.CursorCaps = 0;
  caps.DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_EXECUTEVIDEOMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                 D3DDEVCAPS_TLVERTEXVIDEOMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY |
                 D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 |
                 D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION;
  caps.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                           D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_CLIPTLVERTS | D3DPMISCCAPS_TSSARGTEMP |
                           D3DPMISCCAPS_BLENDOP;
  caps.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE |
                    D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_ZBIAS | D3DPRASTERCAPS_FOGRANGE |
                    D3DPRASTERCAPS_WFOG | D3DPRASTERCAPS_ZFOG;
  caps.ZCmpCaps = caps.AlphaCmpCaps = 0xFF;
  caps.SrcBlendCaps = caps.DestBlendCaps = 0x1FFF;
  caps.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND |
                   D3DPSHADECAPS_FOGGOURAUD;
  caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_POW2 |
                     D3DPTEXTURECAPS_NONPOW2CONDITIONAL | D3DPTEXTURECAPS_PROJECTED | D3DPTEXTURECAPS_MIPMAP;
  caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                           D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
  // Zero here and for volumes agrees with TextureCaps, which has neither the cube nor the volume
  // flag.
  caps.CubeTextureFilterCaps = 0;
  caps.VolumeTextureFilterCaps = 0;
  caps.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                            D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV | D3DPTADDRESSCAPS_MIRRORONCE;
  caps.VolumeTextureAddressCaps = 0;
  caps.LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP | D3DLINECAPS_FOG;
  caps.MaxTextureWidth = caps.MaxTextureHeight = 2048;
  caps.MaxVolumeExtent = 0;
  caps.MaxTextureRepeat = 8192;
  // Equal to the largest side, so even a 2048x1 texture is within the ratio.
  caps.MaxTextureAspectRatio = 2048;
  caps.MaxAnisotropy = 1;
  caps.MaxVertexW = 1e10f;
  caps.GuardBandLeft = caps.GuardBandTop = -8192.0f;
  caps.GuardBandRight = caps.GuardBandBottom = 8192.0f;
  caps.ExtentsAdjust = 0.0f;
  caps.StencilCaps = 0xFF;
  caps.FVFCaps = 8;
  // Sets the low 26 bits, then removes the two bump-environment operations.
  caps.TextureOpCaps = 0x03FFFFFF & ~(D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE);
  caps.MaxTextureBlendStages = 8;
  caps.MaxSimultaneousTextures = 4;
  caps.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                              D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
  caps.MaxActiveLights = 8;
  caps.MaxUserClipPlanes = 6;
  caps.MaxVertexBlendMatrices = 0;
  caps.MaxVertexBlendMatrixIndex = 0;
  caps.MaxPointSize = 255.0f;
  caps.MaxPrimitiveCount = 0xFFFFF;
  caps.MaxVertexIndex = 0xFFFFF;
  caps.MaxStreams = 16;
  caps.MaxStreamStride = 255;
  caps.VertexShaderVersion = 0;  // fixed function only
  caps.MaxVertexShaderConst = 0;
  caps.PixelShaderVersion = 0;
  caps.MaxPixelShaderValue = 0.0f;
  return caps;
}

// Runs while resetRuntime holds the runtime lock, so neither this nor the helpers it calls may
// take that lock or call runtime().
AdapterConfig defaultAdapter() {
  AdapterConfig adapter;
  adapter.driver = "swd3d8.dll";
  adapter.description = "Software Direct3D 8 Adapter";
  // Also one of the modes listed by defaultModes; resetRuntime copies it as the adapter's current
  // mode.
  adapter.desktopMode = {1024, 768, 60, D3DFMT_X8R8G8B8};
  adapter.modes = d3d8impl::defaultModes();
  adapter.caps = defaultCaps();
  return adapter;
}

}  // namespace d3d8test
