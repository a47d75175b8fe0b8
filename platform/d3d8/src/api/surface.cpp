#include "surface.h"

#include "device.h"
#include "formats.h"
#include "texture.h"

namespace d3d8impl {

void PixelStore::allocate(D3DFORMAT newFormat, UINT newWidth, UINT newHeight, int pitchPadding) {
  format = newFormat;
  width = newWidth;
  height = newHeight;
  pitch = tightPitch(format, width);
  if (!isCompressedFormat(format) && pitchPadding > 0) pitch += static_cast<UINT>(pitchPadding);
  rows = rowCount(format, height);
  bytes.assign(static_cast<size_t>(pitch) * rows, 0);
}

namespace {
LifetimeKind kindOf(SurfaceRole role) {
  switch (role) {
    case SurfaceRole::TextureLevel:
      return LifetimeKind::Contained;
    case SurfaceRole::BackBuffer:
    case SurfaceRole::AutoDepth:
      return LifetimeKind::Implicit;
    default:
      return LifetimeKind::Owned;
  }
}
}  // namespace

SurfaceImpl::SurfaceImpl(DeviceImpl* device, const SurfaceSpec& spec, Resource* container, IUnknown* containerInterface)
    : ComResource<IDirect3DSurface8>(device, D3DRTYPE_SURFACE, spec.pool, spec.usage, spec.format, kindOf(spec.role),
                                     container),
      spec_(spec),
      containerInterface_(containerInterface) {
  pixels_.allocate(spec.format, spec.width, spec.height, device->pitchPadding());
  enlistResource(static_cast<IDirect3DSurface8*>(this), ObjectKind::Surface);
}

SurfaceImpl::~SurfaceImpl() {
  delistResource();
  // Drawing still queued may target this surface; a device's own surfaces go with the device.
  if (!isContained() && !isImplicit()) device()->finishRendering();
}

SurfaceImpl* asSurface(IDirect3DSurface8* surface) {
  if (!surface || !isLiveObject(surface, ObjectKind::Surface)) return nullptr;
  return static_cast<SurfaceImpl*>(surface);
}

HRESULT SurfaceImpl::GetContainer(REFIID riid, void** container) {
  const CallGuard guard(callLock());
  if (!container) return D3DERR_INVALIDCALL;
  // A texture level answers its texture; other surfaces answer their device.
  if (containerInterface_) return containerInterface_->QueryInterface(riid, container);
  return device()->QueryInterface(riid, container);
}

void SurfaceImpl::fillDesc(D3DSURFACE_DESC* desc) const {
  desc->Format = spec_.format;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Usage = spec_.usage;
  desc->Pool = spec_.pool;
  desc->Size = static_cast<UINT>(pixels_.size());
  desc->MultiSampleType = spec_.multiSample;
  desc->Width = spec_.width;
  desc->Height = spec_.height;
}

HRESULT SurfaceImpl::GetDesc(D3DSURFACE_DESC* desc) {
  const CallGuard guard(callLock());
  if (!desc) return D3DERR_INVALIDCALL;
  fillDesc(desc);
  return D3D_OK;
}

bool SurfaceImpl::rectInside(const RECT& rect) const {
  if (rect.left < 0 || rect.top < 0 || rect.left >= rect.right || rect.top >= rect.bottom) return false;
  return static_cast<UINT>(rect.right) <= spec_.width && static_cast<UINT>(rect.bottom) <= spec_.height;
}

// Compressed surfaces in video memory lock whole 4x4 blocks; those in system memory (system,
// scratch and managed pools) take any rectangle inside them and point at the block holding its
// top-left corner.
bool SurfaceImpl::wholeBlocks(const RECT& rect) const {
  if (!isCompressedFormat(spec_.format) || spec_.pool != D3DPOOL_DEFAULT) return true;
  bool rightAligned = rect.right % 4 == 0 || static_cast<UINT>(rect.right) == spec_.width;
  bool bottomAligned = rect.bottom % 4 == 0 || static_cast<UINT>(rect.bottom) == spec_.height;
  return rect.left % 4 == 0 && rect.top % 4 == 0 && rightAligned && bottomAligned;
}

HRESULT SurfaceImpl::lock(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
  if (!lockedRect) return D3DERR_INVALIDCALL;
  const char* problem = nullptr;
  if (!spec_.lockable)
    problem = "LockRect of a surface that cannot be locked";
  else if (locked_)
    problem = "LockRect of a surface already locked";
  else if (rect && !rectInside(*rect))
    problem = "LockRect with a rectangle outside the surface";
  else if (rect && !wholeBlocks(*rect))
    problem = "LockRect of part of a compressed block in the default pool";
  if (problem) {
    violation(problem);
    // A surface of its own answers a null pointer and pitch 0; a texture level keeps the
    // caller's values, as Direct3D 8 does.
    if (!isContained()) {
      lockedRect->pBits = nullptr;
      lockedRect->Pitch = 0;
    }
    return D3DERR_INVALIDCALL;
  }
  (void)flags;  // READONLY, NOSYSLOCK and NO_DIRTY_UPDATE change nothing in system memory
  device()->finishRendering();
  size_t offset = 0;
  if (rect) {
    if (isCompressedFormat(spec_.format))
      offset = static_cast<size_t>(rect->top / 4) * pixels_.pitch + (rect->left / 4) * bytesPerBlock(spec_.format);
    else
      offset = static_cast<size_t>(rect->top) * pixels_.pitch + rowOffset(spec_.format, static_cast<UINT>(rect->left));
  }
  lockedRect->pBits = pixels_.bytes.data() + offset;
  lockedRect->Pitch = static_cast<INT>(pixels_.pitch);
  locked_ = true;
  if (auto* texture = dynamic_cast<TextureImpl*>(container())) texture->levelLocked(this, rect, flags);
  return D3D_OK;
}

// Unlocking a texture level that is not locked is accepted; a surface of its own that is not
// locked refuses it, as Direct3D 8 does.
HRESULT SurfaceImpl::unlock() {
  if (!locked_ && !isContained()) return D3DERR_INVALIDCALL;
  locked_ = false;
  return D3D_OK;
}

HRESULT SurfaceImpl::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
  const CallGuard guard(callLock());
  std::initializer_list<uint64_t> args = {ptrArg(rect), flags};
  HRESULT result = injectedFailure("LockRect", args);
  if (result != S_OK) {
    if (lockedRect) lockedRect->pBits = nullptr;
    return result;
  }
  result = lock(lockedRect, rect, flags);
  logCall("LockRect", args, result);
  return result;
}

HRESULT SurfaceImpl::UnlockRect() {
  const CallGuard guard(callLock());
  HRESULT result = unlock();
  logCall("UnlockRect", {}, result);
  return result;
}

}  // namespace d3d8impl
