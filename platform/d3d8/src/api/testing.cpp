// The test-only extension: configuration, scripted loss, logs, read-back and live objects.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d3d8_testing.h"
#include "device.h"
#include "direct3d.h"
#include "formats.h"
#include "win32_testing.h"

namespace d3d8impl {

// Lets a test configure the simulated Direct3D 8 runtime, script failures and device loss, and
// inspect what was called, drawn or left alive. Settings go straight into the state shared through
// runtime(), so they are not tied to one device. Functions that take an interface pointer first
// turn it into the implementing object through a liveness check, and a null or dead pointer gives
// an empty result or does nothing. Pixel read-back finishes queued rendering before it copies.
// Reading the call log requires that it was switched on beforehand, and the walks over live
// objects hold the runtime lock.
DeviceImpl* asDevice(IDirect3DDevice8* device) {
  // The check has to come before the cast: only an object registered as a live Device may be
  // treated as a DeviceImpl.
  if (!device || !isLiveObject(device, ObjectKind::Device)) return nullptr;
  return static_cast<DeviceImpl*>(device);
}

}  // namespace d3d8impl

namespace d3d8test {

using namespace d3d8impl;

namespace {

// Depth, block-compressed and sizeless formats give an empty image. Others are converted texel by
// texel into a packed row-major array, so pitch padding does not show: at width 4, texel (1, 2)
// lands at index 2 * 4 + 1 = 9.
Image readStore(const PixelStore& pixels) {
  Image image;
  if (isDepthFormat(pixels.format) || isCompressedFormat(pixels.format) || bytesPerPixel(pixels.format) == 0)
    return image;
  image.width = static_cast<int>(pixels.width);
  image.height = static_cast<int>(pixels.height);
  // Widened before the multiplication, so that the product is not computed in int.
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  UINT size = bytesPerPixel(pixels.format);
  for (UINT y = 0; y < pixels.height; ++y)
    for (UINT x = 0; x < pixels.width; ++x)
      image.pixels[static_cast<size_t>(y) * pixels.width + x] = readPixel(pixels.format, pixels.row(y) + x * size);
  return image;
}

// Decides what the live-object lists show. Anything that is not a surface is listed; texture
// levels are left out because they share the count of their texture, which has its own entry.
bool isListed(const LiveEntry* entry) {
  auto* surface = dynamic_cast<const SurfaceImpl*>(entry);
  if (!surface) return true;
  if (surface->isContained()) return false;
  // Implicit surfaces are listed only while the application holds them.
  return !surface->isImplicit() || surface->references() > 0;
}

}  // namespace

// ---- Configuration --------------------------------------------------------------------------
void setAdapters(const std::vector<AdapterConfig>& adapters) {
  runtime().adapters = adapters;
  // Current modes are matched to adapters by position, so the list is rebuilt in the same order. A
  // mode set earlier is dropped and each adapter is back in its desktop mode.
  runtime().currentModes.clear();
  for (const auto& adapter : adapters) runtime().currentModes.push_back(adapter.desktopMode);
}

// Returns a copy; changes to it take effect only when it is passed back to setAdapters.
std::vector<AdapterConfig> adapters() { return runtime().adapters; }

void setTextureFormatSupported(D3DFORMAT format, bool supported) {
  if (supported)
    runtime().textureFormats.insert(format);
  else
    runtime().textureFormats.erase(format);
}

void setBackBufferFormatSupported(D3DFORMAT format, bool supported) {
  if (supported)
    runtime().backBufferFormats.insert(format);
  else
    runtime().backBufferFormats.erase(format);
}

void setMultiSampleSupported(bool supported) { runtime().multiSampleSupported = supported; }
void setAcceptedVertexProcessing(DWORD behaviourMask) { runtime().acceptedVertexProcessing = behaviourMask; }

// Edits the adapters configured at this moment, so a later setAdapters replaces the result. POW2
// stays set either way: alone it demands power-of-two sizes, and together with NONPOW2CONDITIONAL
// it means other sizes work under restrictions.
void setNonPowerOfTwoTexturesAllowed(bool allowed) {
  for (auto& adapter : runtime().adapters) {
    DWORD& caps = adapter.caps.TextureCaps;
    caps |= D3DPTEXTURECAPS_POW2;
    if (allowed)
      caps |= D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    else
      caps &= ~static_cast<DWORD>(D3DPTEXTURECAPS_NONPOW2CONDITIONAL);
  }
}

void setInitialGammaRamp(const D3DGAMMARAMP& ramp) { runtime().initialGamma = ramp; }

void setValidateDeviceAnswer(HRESULT result, DWORD passes) {
  runtime().validateResult = result;
  runtime().validatePasses = passes;
}

// A negative value counts as 0, since padding can only lengthen a row.
void setPitchPadding(int bytes) { runtime().pitchPadding = std::max(0, bytes); }
void setPoisonFill(bool on) { runtime().poisonFill = on; }
void setLockRangeCheck(bool on) { runtime().lockRangeCheck = on; }
void setTextureMemory(UINT bytes) { runtime().textureMemory = bytes; }

// ---- Failures and loss ----------------------------------------------------------------------
void failDirect3DCreate(bool fail) { runtime().failCreate = fail; }
// Appends, so failures injected earlier stay in the list beside the new one.
void injectFailure(const Failure& failure) { runtime().failures.push_back(failure); }
void clearFailures() { runtime().failures.clear(); }

// Loss measured in calls: no deadline is passed, and a negative count becomes 0.
void loseDevice(IDirect3DDevice8* device, int calls) {
  if (DeviceImpl* impl = asDevice(device)) impl->scriptLoss(std::max(0, calls), 0, false);
}

// Loss measured in time: the duration becomes an absolute deadline on the test clock, so 200 ms
// asked for at 5000 gives 5200.
void loseDeviceFor(IDirect3DDevice8* device, uint64_t milliseconds) {
  if (DeviceImpl* impl = asDevice(device)) impl->scriptLoss(0, w32test::clockMilliseconds() + milliseconds, true);
}

void failResets(int count) { runtime().resetFailures = std::max(0, count); }

// ---- Logs -----------------------------------------------------------------------------------
namespace {

// A log read while it is off is empty, so every "nothing was sent" check would pass without
// testing anything: the reader stops the program instead, which fails the test.
void requireCallLog(const char* reader) {
  if (runtime().callLogEnabled) return;
  std::fprintf(stderr,
               "d3d8test::%s: the call log is off; a test that reads it switches it on first "
               "(setCallLogEnabled(true))\n",
               reader);
  // Flushed explicitly because abort need not write out buffered output.
  std::fflush(stderr);
  std::abort();
}

}  // namespace

// Flips only the switch: records already in the log stay until clearCalls.
void setCallLogEnabled(bool on) { runtime().callLogEnabled = on; }

std::vector<CallRecord> calls() {
  requireCallLog("calls");
  return runtime().log;
}

std::vector<CallRecord> calls(const std::string& method) {
  requireCallLog("calls");
  std::vector<CallRecord> matching;
  for (const auto& record : runtime().log)
    if (record.method == method) matching.push_back(record);
  return matching;
}

// Counts matching records whatever their result, while renderStateSets and stageStateSets take
// only those that returned D3D_OK.
int callCount(const std::string& method) {
  requireCallLog("callCount");
  return static_cast<int>(std::count_if(runtime().log.begin(), runtime().log.end(),
                                        [&](const CallRecord& record) { return record.method == method; }));
}

void clearCalls() { runtime().log.clear(); }

// Gives the values in log order with repeats kept, so setting a state to 1, 0 and 1 yields three
// entries. The arguments are read only after the method name matches, because other methods log
// different argument lists.
std::vector<DWORD> renderStateSets(D3DRENDERSTATETYPE state) {
  requireCallLog("renderStateSets");
  std::vector<DWORD> values;
  for (const auto& record : runtime().log)
    if (record.method == "SetRenderState" && record.result == D3D_OK && record.args[0] == static_cast<uint64_t>(state))
      values.push_back(static_cast<DWORD>(record.args[1]));
  return values;
}

// Here the logged arguments are stage, type and value, so the value is the third one.
std::vector<DWORD> stageStateSets(DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
  requireCallLog("stageStateSets");
  std::vector<DWORD> values;
  for (const auto& record : runtime().log)
    if (record.method == "SetTextureStageState" && record.result == D3D_OK && record.args[0] == stage &&
        record.args[1] == static_cast<uint64_t>(type))
      values.push_back(static_cast<DWORD>(record.args[2]));
  return values;
}

std::vector<std::string> violations() { return runtime().violations; }
void clearViolations() { runtime().violations.clear(); }

// ---- Read-back ------------------------------------------------------------------------------
Image readSurface(IDirect3DSurface8* surface) {
  SurfaceImpl* impl = asSurface(surface);
  if (!impl) return Image();
  // Queued draws may still be writing these pixels.
  impl->device()->finishRendering();
  return readStore(impl->pixels());
}

Image readBackBuffer(IDirect3DDevice8* device) {
  DeviceImpl* impl = asDevice(device);
  // A live device without a back buffer also gives an empty image.
  if (!impl || !impl->backBuffer()) return Image();
  impl->finishRendering();
  return readStore(impl->backBuffer()->pixels());
}

Image frontImage(IDirect3DDevice8* device) {
  DeviceImpl* impl = asDevice(device);
  return impl ? impl->frontImage() : Image();
}

// Returns the bytes in the surface's own format, so unlike readSurface it also covers depth and
// compressed formats.
std::vector<uint8_t> surfaceBytes(IDirect3DSurface8* surface) {
  SurfaceImpl* impl = asSurface(surface);
  std::vector<uint8_t> bytes;
  if (!impl) return bytes;
  impl->device()->finishRendering();
  const PixelStore& pixels = impl->pixels();
  // Only the tight part of each stored row is copied, which keeps pitch padding out of
  // comparisons.
  UINT rowBytes = tightPitch(pixels.format, pixels.width);
  for (UINT y = 0; y < pixels.rows; ++y) bytes.insert(bytes.end(), pixels.row(y), pixels.row(y) + rowBytes);
  return bytes;
}

std::vector<uint8_t> bufferBytes(IDirect3DVertexBuffer8* buffer) {
  VertexBufferImpl* impl = asVertexBuffer(buffer);
  if (!impl) return {};
  impl->device()->finishRendering();
  return std::vector<uint8_t>(impl->store().data(), impl->store().data() + impl->store().length());
}

std::vector<uint8_t> bufferBytes(IDirect3DIndexBuffer8* buffer) {
  IndexBufferImpl* impl = asIndexBuffer(buffer);
  if (!impl) return {};
  return std::vector<uint8_t>(impl->store().data(), impl->store().data() + impl->store().length());
}

// The result carries no dimensions: the value of (x, y) is at y * width + x of the depth target.
// Without a depth target it is empty.
std::vector<float> readDepth(IDirect3DDevice8* device) {
  DeviceImpl* impl = asDevice(device);
  std::vector<float> values;
  if (!impl || !impl->depthTarget()) return values;
  impl->finishRendering();
  const PixelStore& pixels = impl->depthTarget()->pixels();
  UINT size = bytesPerPixel(pixels.format);
  for (UINT y = 0; y < pixels.height; ++y)
    for (UINT x = 0; x < pixels.width; ++x) values.push_back(readDepthValue(pixels.format, pixels.row(y) + x * size));
  return values;
}

std::vector<PresentRecord> presents(IDirect3DDevice8* device) {
  DeviceImpl* impl = asDevice(device);
  return impl ? impl->presents() : std::vector<PresentRecord>();
}

// A dead or null device gives a zeroed structure.
D3DPRESENT_PARAMETERS presentParameters(IDirect3DDevice8* device) {
  DeviceImpl* impl = asDevice(device);
  return impl ? impl->presentParameters() : D3DPRESENT_PARAMETERS{};
}

bool inScene(IDirect3DDevice8* device) {
  DeviceImpl* impl = asDevice(device);
  return impl && impl->inScene();
}

// ---- Live objects ---------------------------------------------------------------------------
std::vector<LiveObject> liveObjects() {
  std::vector<LiveObject> objects;
  // Held until the walk ends, because the table holds plain pointers to objects. The mutex is not
  // recursive, so nothing called in the loop may take it again.
  std::lock_guard<std::mutex> hold(runtimeLock());
  for (const auto& live : runtime().live)
    if (isListed(live.second.entry)) objects.push_back(live.second.entry->describe());
  return objects;
}

// Default-pool resources are the ones Direct3D 8 requires an application to release before Reset.
std::vector<LiveObject> liveDefaultPoolResources() {
  std::vector<LiveObject> objects;
  std::lock_guard<std::mutex> hold(runtimeLock());
  for (const auto& live : runtime().live) {
    // Live entries that are not resources, such as devices, fail this cast and are skipped.
    auto* resource = dynamic_cast<Resource*>(live.second.entry);
    if (resource && resource->pool() == D3DPOOL_DEFAULT && isListed(resource)) objects.push_back(resource->describe());
  }
  return objects;
}

// Matches by address without dereferencing the argument, so a pointer that is not in the table
// changes nothing.
void setTag(IUnknown* object, const std::string& tag) {
  std::lock_guard<std::mutex> hold(runtimeLock());
  for (const auto& live : runtime().live)
    if (live.second.entry->asUnknown() == object) live.second.entry->tag = tag;
}

void reset() { restoreDefaults(); }

}  // namespace d3d8test
