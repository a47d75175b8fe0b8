// The device itself: construction and lifetime, the video memory it offers, its caps and
// device information.
#include "device.h"
#include "direct3d.h"
#include "formats.h"

namespace d3d8impl {

// ---- Construction and lifetime --------------------------------------------------------------
DeviceImpl::DeviceImpl(Direct3D8Impl* direct3d, const CreationParameters& creation,
                       const D3DPRESENT_PARAMETERS& resolvedParameters)
    : direct3d_(direct3d),
      creation_(creation),
      callLock_(makeCallLock((creation.behaviour & D3DCREATE_MULTITHREADED) != 0)),
      presentParameters_(resolvedParameters) {
  direct3d_->acquireFromDevice();
  gammaRamp_ = runtime().initialGamma;
  // finishRendering() uses renderer_ without a null test, so the renderer is made before the first
  // surfaces.
  renderer_ = std::make_unique<swr::Renderer>();
  createImplicitSurfaces();
  resetStateToDefaults();
  applyDisplayMode();
  // Enlisted last, so a lookup cannot find a device whose state is still being set up.
  enlist(static_cast<IDirect3DDevice8*>(this), ObjectKind::Device);
}

DeviceImpl::~DeviceImpl() {
  delist();
  renderer_->finish();
}

HRESULT DeviceImpl::QueryInterface(REFIID riid, void** object) {
  const CallGuard guard(callLock_);
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDirect3DDevice8) {
    AddRef();
    *object = static_cast<IDirect3DDevice8*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG DeviceImpl::AddRef() {
  const CallGuard guard(callLock_);
  return ++references_;
}

// Dropping the last reference may delete this object in shutdown(), so the count is returned from
// a local and the guard keeps its own copy of the lock.
ULONG DeviceImpl::Release() {
  const ReleaseGuard guard(callLock_);
  if (references_ == 0) {
    violation("Release of IDirect3DDevice8 below zero");
    return 0;
  }
  ULONG remaining = --references_;
  if (remaining == 0) {
    // references_ includes one for each holder, so it reaches 0 with holders left only after too
    // many releases: one reference of the application's and two textures make 3, and a third
    // Release gets here with resourceHolders_ at 2.
    if (resourceHolders_ > 0)
      violation("IDirect3DDevice8 released to 0 while " + std::to_string(resourceHolders_) +
                " resources still hold it");
    shutdown();
  }
  return remaining;
}

void DeviceImpl::acquireFromResource() {
  ++references_;
  ++resourceHolders_;
}

// Gives back what acquireFromResource() took, and may delete the device. While references remain,
// one is dropped, and the last shuts the device down. At 0 the shutdown has already begun, so the
// last holder to go deletes the object.
void DeviceImpl::resourceGone() {
  if (resourceHolders_ > 0) --resourceHolders_;
  if (references_ > 0) {
    if (--references_ == 0) shutdown();
    return;
  }
  if (shutDown_ && resourceHolders_ == 0) delete this;
}

// The application's last reference is gone: unbind, give the display back and release the
// Direct3D object. The memory stays until no resource refers to the device any more.
void DeviceImpl::shutdown() {
  // An AddRef and Release on a device already shut down but kept by its resources brings the count
  // to 0 again.
  if (shutDown_) return;
  shutDown_ = true;
  finishRendering();
  ++resourceHolders_;  // unbinding may destroy resources; keep this object until done
  unbindEverything();
  restoreDesktopMode();
  direct3d_->deviceGone();
  --resourceHolders_;
  // With holders left, deletion falls to the resourceGone() of the last one.
  if (resourceHolders_ == 0) {
    destroyImplicitSurfaces();
    delete this;
  }
}

d3d8test::LiveObject DeviceImpl::describe() const {
  d3d8test::LiveObject object;
  object.type = "IDirect3DDevice8";
  object.references = references_;
  object.bindings = resourceHolders_;
  object.tag = tag;
  return object;
}

void DeviceImpl::finishRendering() { renderer_->finish(); }

int DeviceImpl::pitchPadding() const { return runtime().pitchPadding; }

const D3DCAPS8& DeviceImpl::caps() const { return runtime().adapters[creation_.adapter].caps; }

// ---- Objects a caller passes ----------------------------------------------------------------
std::vector<Resource*> DeviceImpl::ownResources() const {
  std::vector<Resource*> resources;
  // The table serves the whole process, so calls on other devices may change it during the walk.
  std::lock_guard<std::mutex> hold(runtimeLock());
  // Only resources have a device in their record.
  for (const auto& live : runtime().live)
    if (live.second.device == this) resources.push_back(static_cast<Resource*>(live.second.entry));
  return resources;
}

// Only successful lookups are kept, in a ring of four: after slot 3, nextFound_ returns to 0 and
// the oldest entry is overwritten.
bool DeviceImpl::findLive(const void* object, ObjectKind kind) {
  if (!isLiveObject(object, kind, this)) return false;
  recentlyFound_[nextFound_] = {object, kind};
  nextFound_ = (nextFound_ + 1) % recentlyFound_.size();
  return true;
}

// A new object could get the address of one that is gone and match a stale entry. Cleared slots
// hold null, which the own... lookups reject before they search.
void DeviceImpl::forgetFound() { recentlyFound_.fill(FoundObject{}); }

// ---- Caps and device information ------------------------------------------------------------
size_t DeviceImpl::availableVideoMemory() const {
  size_t used = 0;
  for (Resource* resource : ownResources()) {
    if (resource->pool() == D3DPOOL_SYSTEMMEM || resource->pool() == D3DPOOL_SCRATCH) continue;
    auto* surface = dynamic_cast<SurfaceImpl*>(resource);
    // Left out so that its bytes do not count on top of its container's.
    if (surface && surface->isContained()) continue;
    used += resource->sizeBytes();
  }
  size_t total = runtime().textureMemory;
  // The sizes are unsigned, so usage above the total must give 0 rather than wrap to a huge
  // amount.
  return used < total ? total - used : 0;
}

HRESULT DeviceImpl::checkMemory(uint64_t bytes, D3DPOOL pool) const {
  if (pool == D3DPOOL_DEFAULT) return bytes <= availableVideoMemory() ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
  return bytes <= kLargestAllocation ? D3D_OK : E_OUTOFMEMORY;
}

uint64_t DeviceImpl::surfaceBytes(D3DFORMAT format, UINT width, UINT height) const {
  // A count of 0 marks a size that cannot be laid out; passed on as 0, it would be accepted by
  // checkMemory().
  uint64_t bytes = surfaceByteCount(format, width, height, pitchPadding());
  return bytes ? bytes : UINT64_MAX;  // a row too long for a pitch fits nowhere
}

UINT DeviceImpl::GetAvailableTextureMem() {
  const CallGuard guard(callLock_);
  size_t available = availableVideoMemory();
  // Clears the low 20 bits: 5,500,000 bytes left are reported as 5,242,880, and less than a
  // megabyte as 0.
  UINT result = static_cast<UINT>(available & ~static_cast<size_t>((1u << 20) - 1));  // whole megabytes
  logCall("GetAvailableTextureMem", {}, static_cast<HRESULT>(result));
  return result;
}

HRESULT DeviceImpl::ResourceManagerDiscardBytes(DWORD bytes) {
  const CallGuard guard(callLock_);
  // Evicts nothing: the request is only logged and answered with success.
  logCall("ResourceManagerDiscardBytes", {bytes}, D3D_OK);
  return D3D_OK;
}

HRESULT DeviceImpl::GetDirect3D(IDirect3D8** direct3d) {
  const CallGuard guard(callLock_);
  if (!direct3d) return D3DERR_INVALIDCALL;
  // The caller owns this reference and must Release it.
  direct3d_->AddRef();
  *direct3d = direct3d_;
  return D3D_OK;
}

HRESULT DeviceImpl::GetDeviceCaps(D3DCAPS8* caps) {
  const CallGuard guard(callLock_);
  HRESULT result = caps ? D3D_OK : D3DERR_INVALIDCALL;
  if (caps) {
    *caps = this->caps();
    // The caps come from the adapter's record, so the copy is given this device's own ordinal and
    // type.
    caps->AdapterOrdinal = creation_.adapter;
    caps->DeviceType = creation_.deviceType;
  }
  logCall("GetDeviceCaps", {ptrArg(caps)}, result);
  return result;
}

HRESULT DeviceImpl::GetDisplayMode(D3DDISPLAYMODE* mode) {
  const CallGuard guard(callLock_);
  if (!mode) return D3DERR_INVALIDCALL;
  *mode = currentDisplayMode(creation_.adapter);
  return D3D_OK;
}

HRESULT DeviceImpl::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) {
  const CallGuard guard(callLock_);
  if (!parameters) return D3DERR_INVALIDCALL;
  *parameters = {creation_.adapter, creation_.deviceType, creation_.focusWindow, creation_.behaviour};
  return D3D_OK;
}

}  // namespace d3d8impl
