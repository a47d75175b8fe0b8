// The device's cooperative level, Reset, presentation, targets and scenes.
#include <algorithm>
#include <cstring>
#include <sstream>

#include "device.h"
#include "direct3d.h"
#include "formats.h"
#include "w32s_display.h"
#include "win32_testing.h"
#include "winuser.h"

// The window calls are taken when the Win32 stand-in provides them; a device made for a handle
// that is no window (tests pass made-up handles) presents headless.
#pragma weak IsWindow
#pragma weak GetClientRect
#pragma weak ClientToScreen
#pragma weak w32sPresentFrame
#pragma weak w32sFrameShown

namespace d3d8impl {

namespace {

constexpr size_t kPresentRecordLimit = 4096;  // the most recent presents are kept

// The implicit back buffers and depth surface live in video memory: all of it at most.
bool implicitSurfacesFit(const D3DPRESENT_PARAMETERS& p) {
  uint64_t back = surfaceByteCount(p.BackBufferFormat, p.BackBufferWidth, p.BackBufferHeight, runtime().pitchPadding);
  uint64_t depth = p.EnableAutoDepthStencil ? surfaceByteCount(p.AutoDepthStencilFormat, p.BackBufferWidth,
                                                               p.BackBufferHeight, runtime().pitchPadding)
                                            : 0;
  if (back == 0 || (p.EnableAutoDepthStencil && depth == 0)) return false;
  return back * p.BackBufferCount + depth <= runtime().textureMemory;
}

bool isWindow(HWND window) { return window && IsWindow && IsWindow(window); }

bool clientSize(HWND window, UINT* width, UINT* height) {
  RECT client{};
  if (!isWindow(window) || !GetClientRect || !GetClientRect(window, &client)) return false;
  *width = static_cast<UINT>(std::max<LONG>(0, client.right - client.left));
  *height = static_cast<UINT>(std::max<LONG>(0, client.bottom - client.top));
  return true;
}

bool hasFullScreenMode(UINT adapter, const D3DPRESENT_PARAMETERS& p) {
  const auto& modes = runtime().adapters[adapter].modes;
  D3DFORMAT display = displayFormatFor(p.BackBufferFormat);
  return std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& mode) {
    return mode.Width == p.BackBufferWidth && mode.Height == p.BackBufferHeight && mode.Format == display &&
           (p.FullScreen_RefreshRateInHz == 0 || mode.RefreshRate == p.FullScreen_RefreshRateInHz);
  });
}

bool isNamedInterval(DWORD interval) {
  switch (interval) {
    case D3DPRESENT_INTERVAL_ONE:
    case D3DPRESENT_INTERVAL_TWO:
    case D3DPRESENT_INTERVAL_THREE:
    case D3DPRESENT_INTERVAL_FOUR:
    case D3DPRESENT_INTERVAL_IMMEDIATE:
      return true;
    default:
      return false;
  }
}

std::string describePresentParameters(const D3DPRESENT_PARAMETERS& p) {
  std::ostringstream text;
  text << "BackBuffer " << p.BackBufferWidth << "x" << p.BackBufferHeight << " format " << enumBits(p.BackBufferFormat)
       << " count " << p.BackBufferCount << " multisample " << enumBits(p.MultiSampleType) << " swap "
       << enumBits(p.SwapEffect) << " window " << p.hDeviceWindow << " windowed " << p.Windowed << " autodepth "
       << p.EnableAutoDepthStencil << " format " << enumBits(p.AutoDepthStencilFormat) << " flags " << p.Flags
       << " refresh " << p.FullScreen_RefreshRateInHz << " interval " << p.FullScreen_PresentationInterval;
  return text.str();
}

}  // namespace

HRESULT resolvePresentParameters(UINT adapter, HWND focusWindow, const D3DPRESENT_PARAMETERS& given,
                                 D3DPRESENT_PARAMETERS* resolved) {
  D3DPRESENT_PARAMETERS p = given;
  // The enum fields are checked as numbers: the structure's other fields are read as they are.
  const DWORD swapEffect = enumBits(p.SwapEffect), multiSample = enumBits(p.MultiSampleType);
  if (!adapterExists(adapter)) return D3DERR_INVALIDCALL;
  if (p.BackBufferCount == 0) p.BackBufferCount = 1;
  if (p.BackBufferCount > D3DPRESENT_BACK_BUFFERS_MAX) return D3DERR_INVALIDCALL;
  if (swapEffect < D3DSWAPEFFECT_DISCARD || swapEffect > D3DSWAPEFFECT_COPY_VSYNC) return D3DERR_INVALIDCALL;
  // A copying swap effect has exactly one back buffer to copy from.
  if ((swapEffect == D3DSWAPEFFECT_COPY || swapEffect == D3DSWAPEFFECT_COPY_VSYNC) && p.BackBufferCount > 1)
    return D3DERR_INVALIDCALL;
  if (multiSample != D3DMULTISAMPLE_NONE) {
    // Multisampling is valid only with a discarding swap effect.
    if (swapEffect != D3DSWAPEFFECT_DISCARD) return D3DERR_INVALIDCALL;
    if (multiSample != D3DMULTISAMPLE_2_SAMPLES || !runtime().multiSampleSupported) return D3DERR_INVALIDCALL;
  }
  if (p.Flags & ~static_cast<DWORD>(D3DPRESENTFLAG_LOCKABLE_BACKBUFFER)) return D3DERR_INVALIDCALL;
  if (p.EnableAutoDepthStencil && !isSupportedDepthFormat(enumBits(p.AutoDepthStencilFormat)))
    return D3DERR_INVALIDCALL;
  if (!isBackBufferFormat(enumBits(p.BackBufferFormat))) return D3DERR_INVALIDCALL;
  HWND window = p.hDeviceWindow ? p.hDeviceWindow : focusWindow;
  if (!window) return D3DERR_INVALIDCALL;

  if (p.Windowed) {
    if (p.FullScreen_RefreshRateInHz != 0) return D3DERR_INVALIDCALL;
    if (p.FullScreen_PresentationInterval != D3DPRESENT_INTERVAL_DEFAULT) return D3DERR_INVALIDCALL;
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
      // A windowed back buffer of size 0 takes the client area of the device window.
      UINT width = 0, height = 0;
      if (!clientSize(window, &width, &height)) return D3DERR_INVALIDCALL;
      if (p.BackBufferWidth == 0) p.BackBufferWidth = width;
      if (p.BackBufferHeight == 0) p.BackBufferHeight = height;
      if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) return D3DERR_INVALIDCALL;
    }
  } else {
    // Full screen runs in one of the adapter's display modes.
    if (!hasFullScreenMode(adapter, p)) return D3DERR_INVALIDCALL;
    // One of the named intervals (never a combination of them), and one the caps offer.
    DWORD interval = p.FullScreen_PresentationInterval;
    if (interval != D3DPRESENT_INTERVAL_DEFAULT &&
        (!isNamedInterval(interval) || !(interval & runtime().adapters[adapter].caps.PresentationIntervals)))
      return D3DERR_INVALIDCALL;
  }
  if (!implicitSurfacesFit(p)) return D3DERR_OUTOFVIDEOMEMORY;
  *resolved = p;
  return D3D_OK;
}

// ---- Implicit surfaces and display modes ----------------------------------------------------
void DeviceImpl::createImplicitSurfaces() {
  const D3DPRESENT_PARAMETERS& p = presentParameters_;
  bool lockable = (p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
  for (UINT i = 0; i < p.BackBufferCount; ++i) {
    SurfaceSpec spec{SurfaceRole::BackBuffer, p.BackBufferFormat,    p.BackBufferWidth, p.BackBufferHeight,
                     D3DPOOL_DEFAULT,         D3DUSAGE_RENDERTARGET, lockable,          p.MultiSampleType};
    backBuffers_.push_back(std::make_unique<SurfaceImpl>(this, spec));
  }
  if (p.EnableAutoDepthStencil) {
    SurfaceSpec spec{SurfaceRole::AutoDepth,
                     p.AutoDepthStencilFormat,
                     p.BackBufferWidth,
                     p.BackBufferHeight,
                     D3DPOOL_DEFAULT,
                     D3DUSAGE_DEPTHSTENCIL,
                     p.AutoDepthStencilFormat == D3DFMT_D16_LOCKABLE,
                     p.MultiSampleType};
    autoDepth_ = std::make_unique<SurfaceImpl>(this, spec);
  }
}

void DeviceImpl::destroyImplicitSurfaces() {
  // A surface the application still references (only after an over-release of the device)
  // is kept so that its late Release stays memory-safe.
  for (auto& surface : backBuffers_)
    if (surface->references() > 0) retiredSurfaces_.push_back(std::move(surface));
  if (autoDepth_ && autoDepth_->references() > 0) retiredSurfaces_.push_back(std::move(autoDepth_));
  backBuffers_.clear();
  autoDepth_.reset();
}

void DeviceImpl::applyDisplayMode() {
  const D3DPRESENT_PARAMETERS& p = presentParameters_;
  if (p.Windowed) {
    restoreDesktopMode();
    return;
  }
  UINT refresh = p.FullScreen_RefreshRateInHz ? p.FullScreen_RefreshRateInHz : 60;
  setCurrentDisplayMode(creation_.adapter,
                        {p.BackBufferWidth, p.BackBufferHeight, refresh, displayFormatFor(p.BackBufferFormat)});
}

void DeviceImpl::restoreDesktopMode() {
  if (creation_.adapter < runtime().adapters.size())
    setCurrentDisplayMode(creation_.adapter, runtime().adapters[creation_.adapter].desktopMode);
}

bool DeviceImpl::defaultPoolResourcesAlive() const {
  for (Resource* resource : ownResources()) {
    if (resource->pool() != D3DPOOL_DEFAULT) continue;
    auto* surface = dynamic_cast<SurfaceImpl*>(resource);
    if (surface && surface->isContained()) continue;  // its texture is listed itself
    // What the application released is only bound: Reset unbinds it (and so frees it), binding
    // the implicit surfaces in place of render targets and depth surfaces.
    if (resource->references() == 0) continue;
    return true;
  }
  return false;
}

// ---- Cooperative level and Reset ------------------------------------------------------------
void DeviceImpl::scriptLoss(int calls, uint64_t untilMilliseconds, bool timed) {
  cooperation_ = Cooperation::Lost;
  lostCallsLeft_ = calls;
  lossTimed_ = timed;
  lostUntilMilliseconds_ = untilMilliseconds;
}

// A lost device becomes restorable after its scripted time, or after its scripted number of
// TestCooperativeLevel and Reset calls.
void DeviceImpl::updateLossScript(bool countsAsCall) {
  if (cooperation_ != Cooperation::Lost) return;
  if (lossTimed_) {
    if (w32test::clockMilliseconds() >= lostUntilMilliseconds_) cooperation_ = Cooperation::NotReset;
  } else if (countsAsCall) {
    if (lostCallsLeft_ > 0)
      --lostCallsLeft_;
    else
      cooperation_ = Cooperation::NotReset;
  }
}

HRESULT DeviceImpl::TestCooperativeLevel() {
  const CallGuard guard(callLock_);
  updateLossScript(true);
  HRESULT result = D3D_OK;
  if (cooperation_ == Cooperation::Lost) result = D3DERR_DEVICELOST;
  if (cooperation_ == Cooperation::NotReset) result = D3DERR_DEVICENOTRESET;
  logCall("TestCooperativeLevel", {}, result);
  return result;
}

HRESULT DeviceImpl::Reset(D3DPRESENT_PARAMETERS* parameters) {
  const CallGuard guard(callLock_);
  std::string detail = parameters ? describePresentParameters(*parameters) : std::string("null");
  HRESULT result = injectedFailure("Reset", {ptrArg(parameters)});
  if (result == S_OK && runtime().resetFailures > 0) {
    --runtime().resetFailures;
    result = D3DERR_DEVICELOST;
  }
  if (result != S_OK) {
    if (cooperation_ == Cooperation::Ok) cooperation_ = Cooperation::NotReset;
    logCall("Reset", {ptrArg(parameters)}, result, detail);
    return result;
  }
  updateLossScript(true);
  D3DPRESENT_PARAMETERS resolved{};
  if (cooperation_ == Cooperation::Lost) {
    result = D3DERR_DEVICELOST;
  } else if (!parameters) {
    result = D3DERR_INVALIDCALL;
  } else if (defaultPoolResourcesAlive()) {
    // Every default-pool resource (and every reference to the implicit surfaces) must be
    // released before Reset (one still bound does not count); the device then waits to be reset.
    violation("Reset refused: default-pool resources are still referenced");
    cooperation_ = Cooperation::NotReset;
    result = D3DERR_DEVICELOST;
  } else {
    result = resolvePresentParameters(creation_.adapter, creation_.focusWindow, *parameters, &resolved);
    if (result != D3D_OK) cooperation_ = Cooperation::NotReset;
  }
  if (result == D3D_OK) {
    finishRendering();
    unbindEverything();
    destroyImplicitSurfaces();
    presentParameters_ = resolved;
    createImplicitSurfaces();
    resetStateToDefaults();
    applyDisplayMode();
    inScene_ = false;
    cooperation_ = Cooperation::Ok;
    parameters->BackBufferCount = resolved.BackBufferCount;  // a count of 0 comes back as 1
  }
  logCall("Reset", {ptrArg(parameters)}, result, detail);
  return result;
}

// The hardware cursor is not offered (CursorCaps 0), so the cursor is a software one, as
// Direct3D 8 makes it then: an A8R8G8B8 image with power-of-two sides no larger than the
// display mode is taken. The stand-in draws no cursor into the presented frames.
HRESULT DeviceImpl::SetCursorProperties(UINT hotSpotX, UINT hotSpotY, IDirect3DSurface8* bitmap) {
  const CallGuard guard(callLock_);
  SurfaceImpl* image = ownSurface(bitmap);
  auto powerOfTwo = [](UINT v) { return v && !(v & (v - 1)); };
  const D3DDISPLAYMODE& mode = runtime().currentModes[creation_.adapter];
  HRESULT result = D3D_OK;
  if (!image || !owns(image) || image->pixels().format != D3DFMT_A8R8G8B8 || !powerOfTwo(image->width()) ||
      !powerOfTwo(image->height()) || image->width() > mode.Width || image->height() > mode.Height)
    result = D3DERR_INVALIDCALL;
  else
    cursorImageSet_ = true;
  logCall("SetCursorProperties", {hotSpotX, hotSpotY, ptrArg(bitmap)}, result);
  return result;
}

void DeviceImpl::SetCursorPosition(int x, int y, DWORD flags) {
  const CallGuard guard(callLock_);
  logCall("SetCursorPosition", {static_cast<uint64_t>(x), static_cast<uint64_t>(y), flags}, D3D_OK);
}

// The answer is whether the cursor was visible; it cannot be before it has an image.
BOOL DeviceImpl::ShowCursor(BOOL show) {
  const CallGuard guard(callLock_);
  BOOL previous = cursorShown_;
  cursorShown_ = show != FALSE && cursorImageSet_;
  return previous;
}

HRESULT DeviceImpl::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters, IDirect3DSwapChain8** swapChain) {
  const CallGuard guard(callLock_);
  if (swapChain) *swapChain = nullptr;
  logCall("CreateAdditionalSwapChain", {ptrArg(parameters)}, D3DERR_INVALIDCALL);
  return D3DERR_INVALIDCALL;
}

HRESULT DeviceImpl::GetRasterStatus(D3DRASTER_STATUS* status) {
  const CallGuard guard(callLock_);
  (void)status;  // D3DCAPS_READ_SCANLINE is not offered
  return D3DERR_INVALIDCALL;
}

void DeviceImpl::SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp) {
  const CallGuard guard(callLock_);
  if (ramp) gammaRamp_ = *ramp;
  logCall("SetGammaRamp", {flags, ptrArg(ramp)}, D3D_OK,
          ramp ? "red[255]=" + std::to_string(ramp->red[255]) : std::string("null"));
}

void DeviceImpl::GetGammaRamp(D3DGAMMARAMP* ramp) {
  const CallGuard guard(callLock_);
  if (ramp) *ramp = gammaRamp_;
  logCall("GetGammaRamp", {ptrArg(ramp)}, D3D_OK);
}

// ---- Presentation ---------------------------------------------------------------------------
HRESULT DeviceImpl::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE givenType, IDirect3DSurface8** backBuffer) {
  const CallGuard guard(callLock_);
  const DWORD type = enumBits(givenType);
  HRESULT result = D3D_OK;
  // Stereo is not offered: LEFT and RIGHT answer the one (mono) back buffer, as Direct3D 8 does.
  bool knownType =
      type == D3DBACKBUFFER_TYPE_MONO || type == D3DBACKBUFFER_TYPE_LEFT || type == D3DBACKBUFFER_TYPE_RIGHT;
  if (!backBuffer || !knownType || index >= backBuffers_.size()) {
    result = D3DERR_INVALIDCALL;
    if (backBuffer) *backBuffer = nullptr;
  } else {
    backBuffers_[index]->addRef();
    *backBuffer = backBuffers_[index].get();
  }
  logCall("GetBackBuffer", {index, type}, result);
  return result;
}

namespace {

// The part `source` of a surface as the front image holds it.
d3d8test::Image imageOf(const PixelStore& pixels, const RECT& source) {
  d3d8test::Image image;
  image.width = source.right - source.left;
  image.height = source.bottom - source.top;
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  UINT bytes = bytesPerPixel(pixels.format);
  bool thirtyTwoBit = pixels.format == D3DFMT_A8R8G8B8 || pixels.format == D3DFMT_X8R8G8B8;
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* row = pixels.row(source.top + y) + static_cast<size_t>(source.left) * bytes;
    D3DCOLOR* out = image.pixels.data() + static_cast<size_t>(y) * image.width;
    if (thirtyTwoBit) {
      std::memcpy(out, row, static_cast<size_t>(image.width) * 4);
      if (pixels.format == D3DFMT_X8R8G8B8)
        for (int x = 0; x < image.width; ++x) out[x] |= 0xFF000000u;
    } else {
      for (int x = 0; x < image.width; ++x) out[x] = readPixel(pixels.format, row + static_cast<size_t>(x) * bytes);
    }
  }
  return image;
}

}  // namespace

void DeviceImpl::keepFrontImage(const RECT& source) {
  frontPending_ = false;
  frontImage_ = imageOf(backBuffer()->pixels(), source);
}

// The frame goes to the front store by the renderer, tile by tile once the frame is drawn: the
// caller neither waits for the frame nor copies it, and the back buffer keeps its pixels.
void DeviceImpl::keepFrontBuffer(const RECT& source) {
  const PixelStore& back = backBuffer()->pixels();
  if (frontStore_.format != back.format || frontStore_.width != back.width || frontStore_.height != back.height ||
      frontStore_.pitch != back.pitch || frontStore_.size() != back.size()) {
    finishRendering();  // the renderer may still copy into the memory replaced here
    frontStore_.format = back.format;
    frontStore_.width = back.width;
    frontStore_.height = back.height;
    frontStore_.pitch = back.pitch;
    frontStore_.rows = back.rows;
    frontStore_.bytes.assign(back.size(), 0);
  }
  if (!renderer_->copy(storeView(backBuffer()->pixels()), storeView(frontStore_))) {
    finishRendering();
    keepFrontImage(source);
    return;
  }
  frontSource_ = source;
  frontPending_ = true;
}

void DeviceImpl::settleFrontImage() {
  if (!frontPending_) return;
  finishRendering();
  frontImage_ = imageOf(frontStore_, frontSource_);
  frontPending_ = false;
}

const d3d8test::Image& DeviceImpl::frontImage() {
  settleFrontImage();
  return frontImage_;
}

// With several back buffers, Present moves each one's contents a place forward: back buffer i
// then holds what i + 1 held, and the last one the image just presented. The surfaces
// themselves (the application's pointers) stay where they are.
void DeviceImpl::rotateBackBuffers() {
  for (size_t i = 0; i + 1 < backBuffers_.size(); ++i)
    std::swap(backBuffers_[i]->pixels().bytes, backBuffers_[i + 1]->pixels().bytes);
}

void DeviceImpl::poisonBackBuffer() {
  auto& bytes = backBuffer()->pixels().bytes;
  std::fill(bytes.begin(), bytes.end(), d3d8test::kPoisonByte);
}

HRESULT DeviceImpl::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                            const RGNDATA* dirtyRegion) {
  const CallGuard guard(callLock_);
  std::initializer_list<uint64_t> args = {ptrArg(sourceRect), ptrArg(destRect), ptrArg(destWindowOverride),
                                          ptrArg(dirtyRegion)};
  HRESULT result = injectedFailure("Present", args);
  if (result != S_OK) return result;
  updateLossScript(false);
  const D3DPRESENT_PARAMETERS& p = presentParameters_;
  RECT source{0, 0, static_cast<LONG>(p.BackBufferWidth), static_cast<LONG>(p.BackBufferHeight)};
  std::string detail;
  if (cooperation_ != Cooperation::Ok) {
    result = D3DERR_DEVICELOST;
  } else if (sourceRect) {
    detail = "source " + std::to_string(sourceRect->left) + "," + std::to_string(sourceRect->top) + "," +
             std::to_string(sourceRect->right) + "," + std::to_string(sourceRect->bottom);
    if (p.SwapEffect != D3DSWAPEFFECT_COPY && p.SwapEffect != D3DSWAPEFFECT_COPY_VSYNC)
      violation("Present with a source rectangle under a swap effect other than COPY");
    bool inside = sourceRect->left >= 0 && sourceRect->top >= 0 && sourceRect->left < sourceRect->right &&
                  sourceRect->top < sourceRect->bottom && sourceRect->right <= source.right &&
                  sourceRect->bottom <= source.bottom;
    if (inside) {
      source = *sourceRect;
    } else {
      violation("Present source rectangle outside the back buffer");
      result = D3DERR_INVALIDCALL;
    }
  }
  if (inScene_) violation("Present inside BeginScene/EndScene");
  HWND window = destWindowOverride ? destWindowOverride : (p.hDeviceWindow ? p.hDeviceWindow : creation_.focusWindow);
  if (result == D3D_OK) {
    bool shown = w32sPresentFrame && w32sFrameShown && isWindow(window) && w32sFrameShown(window);
    if (!shown) {
      keepFrontBuffer(source);
      if (w32sPresentFrame && isWindow(window))  // counts the frame
        w32sPresentFrame(window, nullptr, source.right - source.left, source.bottom - source.top, 0);
    } else {
      finishRendering();
      keepFrontImage(source);
      if (w32sPresentFrame && isWindow(window))
        w32sPresentFrame(window, frontImage_.pixels.data(), frontImage_.width, frontImage_.height,
                         frontImage_.width * 4);
    }
    // Moving the memory between back buffers leaves a queued copy of the frame where it reads.
    rotateBackBuffers();
    if (p.SwapEffect == D3DSWAPEFFECT_DISCARD && runtime().poisonFill) {
      finishRendering();  // the frame reaches the front store first
      poisonBackBuffer();
    }
  }
  d3d8test::PresentRecord record;
  record.hasSourceRect = sourceRect != nullptr;
  record.sourceRect = source;
  record.window = window;
  record.result = result;
  if (presents_.size() >= kPresentRecordLimit) presents_.erase(presents_.begin());
  presents_.push_back(record);
  logCall("Present", args, result, detail);
  return result;
}

// The front buffer is the desktop in windowed mode and the display mode in full screen.
void DeviceImpl::frontBufferSize(UINT* width, UINT* height) const {
  const D3DDISPLAYMODE mode = currentDisplayMode(creation_.adapter);
  *width = presentParameters_.Windowed ? mode.Width : presentParameters_.BackBufferWidth;
  *height = presentParameters_.Windowed ? mode.Height : presentParameters_.BackBufferHeight;
}

HRESULT DeviceImpl::GetFrontBuffer(IDirect3DSurface8* destination) {
  const CallGuard guard(callLock_);
  HRESULT result = injectedFailure("GetFrontBuffer", {ptrArg(destination)});
  if (result != S_OK) return result;
  SurfaceImpl* target = ownSurface(destination);
  UINT width = 0, height = 0;
  frontBufferSize(&width, &height);
  // The destination is an A8R8G8B8 system-memory surface at least as large as the front buffer.
  if (!target || !owns(target) || target->pixels().format != D3DFMT_A8R8G8B8 || target->width() < width ||
      target->height() < height || target->spec().pool == D3DPOOL_DEFAULT || target->locked()) {
    violation("GetFrontBuffer destination is not an A8R8G8B8 system-memory surface of the front buffer's size");
    result = D3DERR_INVALIDCALL;
  } else {
    finishRendering();
    settleFrontImage();
    PixelStore& pixels = target->pixels();
    // The desktop around the window reads as opaque black.
    const D3DCOLOR black = 0xFF000000u;
    for (UINT y = 0; y < pixels.height; ++y)
      for (UINT x = 0; x < pixels.width; ++x) std::memcpy(pixels.row(y) + x * 4, &black, 4);
    POINT origin{0, 0};
    HWND window = presentParameters_.hDeviceWindow ? presentParameters_.hDeviceWindow : creation_.focusWindow;
    if (presentParameters_.Windowed && ClientToScreen && isWindow(window)) ClientToScreen(window, &origin);
    for (int y = 0; y < frontImage_.height; ++y) {
      LONG ty = origin.y + y;
      if (ty < 0 || ty >= static_cast<LONG>(pixels.height)) continue;
      for (int x = 0; x < frontImage_.width; ++x) {
        LONG tx = origin.x + x;
        if (tx < 0 || tx >= static_cast<LONG>(pixels.width)) continue;
        D3DCOLOR colour = frontImage_.at(x, y) | 0xFF000000u;
        std::memcpy(pixels.row(static_cast<UINT>(ty)) + tx * 4, &colour, 4);
      }
    }
  }
  logCall("GetFrontBuffer", {ptrArg(destination)}, result);
  return result;
}

// ---- Targets and scenes ---------------------------------------------------------------------
HRESULT DeviceImpl::SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) {
  const CallGuard guard(callLock_);
  std::initializer_list<uint64_t> args = {ptrArg(renderTarget), ptrArg(depthStencil)};
  HRESULT result = injectedFailure("SetRenderTarget", args);
  if (result != S_OK) return result;
  SurfaceImpl* target = renderTarget ? ownSurface(renderTarget) : renderTarget_;
  SurfaceImpl* depth = ownSurface(depthStencil);
  if (!target || !owns(target) || !target->isRenderTarget()) {
    result = D3DERR_INVALIDCALL;
  } else if (depthStencil &&
             (!depth || !owns(depth) || !depth->isDepthStencil() || depth->width() < target->width() ||
              depth->height() < target->height() || depth->spec().multiSample != target->spec().multiSample)) {
    // The depth surface must cover the target and be multisampled as it is.
    result = D3DERR_INVALIDCALL;
  } else {
    setRenderTargetBinding(target);
    setDepthBinding(depth);
    // A new render target brings a viewport covering all of it.
    viewport_ = {0, 0, target->width(), target->height(), 0.0f, 1.0f};
  }
  logCall("SetRenderTarget", args, result);
  return result;
}

HRESULT DeviceImpl::GetRenderTarget(IDirect3DSurface8** renderTarget) {
  const CallGuard guard(callLock_);
  if (!renderTarget) return D3DERR_INVALIDCALL;
  *renderTarget = renderTarget_;
  if (renderTarget_) renderTarget_->addRef();
  logCall("GetRenderTarget", {}, D3D_OK);
  return D3D_OK;
}

HRESULT DeviceImpl::GetDepthStencilSurface(IDirect3DSurface8** depthStencil) {
  const CallGuard guard(callLock_);
  if (!depthStencil) return D3DERR_INVALIDCALL;
  *depthStencil = depthStencil_;
  HRESULT result = depthStencil_ ? D3D_OK : D3DERR_NOTFOUND;
  if (depthStencil_) depthStencil_->addRef();
  logCall("GetDepthStencilSurface", {}, result);
  return result;
}

HRESULT DeviceImpl::BeginScene() {
  const CallGuard guard(callLock_);
  HRESULT result = injectedFailure("BeginScene", {});
  if (result != S_OK) return result;
  if (inScene_) {
    violation("BeginScene inside a scene");
    result = D3DERR_INVALIDCALL;
  } else {
    inScene_ = true;
  }
  logCall("BeginScene", {}, result);
  return result;
}

HRESULT DeviceImpl::EndScene() {
  const CallGuard guard(callLock_);
  HRESULT result = injectedFailure("EndScene", {});
  if (result != S_OK) return result;
  if (!inScene_) {
    violation("EndScene outside a scene");
    result = D3DERR_INVALIDCALL;
  } else {
    inScene_ = false;
  }
  logCall("EndScene", {}, result);
  return result;
}

HRESULT DeviceImpl::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) {
  const CallGuard guard(callLock_);
  std::initializer_list<uint64_t> args = {count, ptrArg(rects), flags, colour, stencil};
  HRESULT result = injectedFailure("Clear", args);
  if (result != S_OK) return result;
  const DWORD known = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
  if (!rects) count = 0;  // no rectangles, whatever the count: the whole viewport
  if ((flags & ~known) || !(z >= 0.0f && z <= 1.0f) ||
      ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil_)) {
    result = D3DERR_INVALIDCALL;
  } else if (count == 0 && rects) {
    result = D3D_OK;  // an array with no rectangles clears nothing
  } else if (cooperation_ != Cooperation::Ok) {
    result = D3D_OK;  // a lost device accepts and ignores drawing
  } else {
    swr::ClearRequest request{count, rects, flags, colour, z, stencil};
    renderer_->clear(pipelineState(), request);
  }
  std::ostringstream detail;
  detail << "colour 0x" << std::hex << colour << std::dec << " z " << z;
  logCall("Clear", args, result, detail.str());
  return result;
}

}  // namespace d3d8impl
