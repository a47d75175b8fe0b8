#include "texture.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "device.h"

namespace d3d8impl {

namespace {

// Identities of texture views: unique over the process, so that a texture created where a
// released one lay never passes for it.
uint64_t newTextureIdentity() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

}  // namespace

UINT TextureImpl::fullChainLength(UINT width, UINT height) {
  UINT levels = 1;
  while (width > 1 || height > 1) {
    width = std::max(1u, width / 2);
    height = std::max(1u, height / 2);
    ++levels;
  }
  return levels;
}

TextureImpl::TextureImpl(DeviceImpl* device, const TextureSpec& spec)
    : ResourceObject<IDirect3DTexture8>(device, D3DRTYPE_TEXTURE, spec.pool, spec.usage, spec.format,
                                        LifetimeKind::Owned),
      spec_(spec),
      dirtyArea_{0, 0, static_cast<LONG>(spec.width), static_cast<LONG>(spec.height)} {
  // Default-pool textures live in video memory: only dynamic ones can be locked.
  bool lockable = !(spec.pool == D3DPOOL_DEFAULT && !(spec.usage & D3DUSAGE_DYNAMIC));
  for (UINT i = 0; i < spec.levels; ++i) {
    SurfaceSpec level{SurfaceRole::TextureLevel,
                      spec.format,
                      std::max(1u, spec.width >> i),
                      std::max(1u, spec.height >> i),
                      spec.pool,
                      spec.usage,
                      lockable,
                      D3DMULTISAMPLE_NONE};
    levels_.push_back(std::make_unique<SurfaceImpl>(device, level, this, static_cast<IDirect3DTexture8*>(this)));
  }
  view_.levelCount = static_cast<int>(std::min<UINT>(spec.levels, swr::kMaxMipLevels));
  for (int i = 0; i < view_.levelCount; ++i) {
    PixelStore& pixels = levels_[i]->pixels();
    view_.levels[i] = {pixels.bytes.data(), static_cast<int>(pixels.width), static_cast<int>(pixels.height),
                       static_cast<int>(pixels.pitch), pixels.format};
  }
  view_.identity = newTextureIdentity();
  enlistResource(static_cast<IDirect3DBaseTexture8*>(this), ObjectKind::Texture);
}

TextureImpl::~TextureImpl() {
  delistResource();
  device()->finishRendering();
}

TextureImpl* asTexture(IDirect3DBaseTexture8* texture) {
  if (!texture || !isLiveObject(texture, ObjectKind::Texture)) return nullptr;
  return static_cast<TextureImpl*>(static_cast<IDirect3DTexture8*>(texture));
}

void TextureImpl::contentsChanged() { view_.identity = newTextureIdentity(); }

size_t TextureImpl::sizeBytes() const {
  size_t total = 0;
  for (const auto& level : levels_) total += level->sizeBytes();
  return total;
}

DWORD TextureImpl::SetLOD(DWORD lod) {
  const CallGuard guard(callLock());
  DWORD previous = lod_;
  if (pool() == D3DPOOL_MANAGED) lod_ = std::min<DWORD>(lod, spec_.levels - 1);  // managed textures only
  return previous;
}

HRESULT TextureImpl::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  const CallGuard guard(callLock());
  if (!desc || level >= spec_.levels) return D3DERR_INVALIDCALL;
  levels_[level]->fillDesc(desc);
  return D3D_OK;
}

HRESULT TextureImpl::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) {
  const CallGuard guard(callLock());
  if (!surface) return D3DERR_INVALIDCALL;
  if (level >= spec_.levels) {
    *surface = nullptr;
    return D3DERR_INVALIDCALL;
  }
  addRef();  // the level shares the texture's count
  *surface = levels_[level].get();
  return D3D_OK;
}

HRESULT TextureImpl::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
  const CallGuard guard(callLock());
  std::initializer_list<uint64_t> args = {level, ptrArg(rect), flags};
  HRESULT result = injectedFailure("LockRect", args);
  if (result != S_OK) {
    if (lockedRect) lockedRect->pBits = nullptr;
    return result;
  }
  result = level < spec_.levels ? levels_[level]->lock(lockedRect, rect, flags) : D3DERR_INVALIDCALL;
  logCall("LockRect", args, result);
  return result;
}

HRESULT TextureImpl::UnlockRect(UINT level) {
  const CallGuard guard(callLock());
  HRESULT result = level < spec_.levels ? levels_[level]->unlock() : D3DERR_INVALIDCALL;
  logCall("UnlockRect", {level}, result);
  return result;
}

void TextureImpl::markDirty(const RECT& area) {
  if (!dirty_) {
    dirtyArea_ = area;
  } else {
    dirtyArea_.left = std::min(dirtyArea_.left, area.left);
    dirtyArea_.top = std::min(dirtyArea_.top, area.top);
    dirtyArea_.right = std::max(dirtyArea_.right, area.right);
    dirtyArea_.bottom = std::max(dirtyArea_.bottom, area.bottom);
  }
  dirty_ = true;
}

RECT TextureImpl::wholeArea() const { return {0, 0, static_cast<LONG>(spec_.width), static_cast<LONG>(spec_.height)}; }

// Only locks of the top level mark it dirty, as Direct3D 8 does; read-only locks and locks
// with D3DLOCK_NO_DIRTY_UPDATE leave it as it is. A managed texture first written without
// marking keeps drawing what it held until it is marked dirty.
void TextureImpl::levelLocked(const SurfaceImpl* level, const RECT* rect, DWORD flags) {
  if (flags & D3DLOCK_READONLY) return;
  if ((flags & D3DLOCK_NO_DIRTY_UPDATE) && pool() == D3DPOOL_MANAGED) keepDrawnCopy();
  contentsChanged();
  if (level != levels_[0].get() || (flags & D3DLOCK_NO_DIRTY_UPDATE)) return;
  markDirty(rect ? *rect : wholeArea());
}

// A copy into a level marks what it wrote as a lock of that area does.
void TextureImpl::levelCopiedInto(const SurfaceImpl* level, const RECT& area) {
  contentsChanged();
  if (level == levels_[0].get()) markDirty(area);
}

void TextureImpl::pointViewAt(std::vector<PixelStore>& levels) {
  for (int i = 0; i < view_.levelCount; ++i) view_.levels[i].bits = levels[i].bytes.data();
}

// The drawn copy starts as the levels are now, which is what drawing them would send: nothing
// is left to send then.
void TextureImpl::keepDrawnCopy() {
  if (!drawnLevels_.empty()) return;
  device()->finishRendering();
  for (const auto& level : levels_) drawnLevels_.push_back(level->pixels());
  pointViewAt(drawnLevels_);
  dirty_ = false;
}

const swr::Texture* TextureImpl::viewForDrawing() {
  if (drawnLevels_.empty() || !dirty_) return &view_;
  device()->finishRendering();  // queued draws may still read the drawn copy
  for (UINT i = 0; i < spec_.levels; ++i) {
    const PixelStore& source = levels_[i]->pixels();
    RECT area = levelArea(dirtyArea_, i, source);
    if (area.left < area.right && area.top < area.bottom)
      copyRect(source, area, drawnLevels_[i], POINT{area.left, area.top});
  }
  dirty_ = false;
  contentsChanged();
  return &view_;
}

bool TextureImpl::takeDirtyArea(RECT* area) {
  if (!dirty_) return false;
  *area = dirtyArea_;
  dirty_ = false;
  return true;
}

HRESULT TextureImpl::AddDirtyRect(const RECT* dirtyRect) {
  const CallGuard guard(callLock());
  HRESULT result = D3D_OK;
  if (!dirtyRect) {
    markDirty(wholeArea());
  } else if (dirtyRect->left < 0 || dirtyRect->top < 0 || dirtyRect->left >= dirtyRect->right ||
             dirtyRect->top >= dirtyRect->bottom || static_cast<UINT>(dirtyRect->right) > spec_.width ||
             static_cast<UINT>(dirtyRect->bottom) > spec_.height) {
    result = D3DERR_INVALIDCALL;  // inverted or outside the top level
  } else {
    markDirty(*dirtyRect);
  }
  logCall("AddDirtyRect", {ptrArg(dirtyRect)}, result);
  return result;
}

}  // namespace d3d8impl
