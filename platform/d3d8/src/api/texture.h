// IDirect3DTexture8: a mip chain of surfaces sharing the texture's reference count.
#pragma once

#include <memory>
#include <vector>

#include "resource.h"
#include "surface.h"
#include "sw_renderer.h"

namespace d3d8impl {

struct TextureSpec {
  UINT width;
  UINT height;
  UINT levels;  // resolved: never 0
  DWORD usage;
  D3DFORMAT format;
  D3DPOOL pool;
};

class TextureImpl final : public ResourceObject<IDirect3DTexture8> {
 public:
  TextureImpl(DeviceImpl* device, const TextureSpec& spec);
  ~TextureImpl() override;

  // IDirect3DBaseTexture8
  STDMETHOD_(DWORD, SetLOD)(DWORD lod) override;
  STDMETHOD_(DWORD, GetLOD)() override {
    const CallGuard guard(callLock());
    return lod_;
  }
  STDMETHOD_(DWORD, GetLevelCount)() override { return spec_.levels; }
  // IDirect3DTexture8
  STDMETHOD(GetLevelDesc)(UINT level, D3DSURFACE_DESC* desc) override;
  STDMETHOD(GetSurfaceLevel)(UINT level, IDirect3DSurface8** surface) override;
  STDMETHOD(LockRect)(UINT level, D3DLOCKED_RECT* lockedRect, CONST RECT* rect, DWORD flags) override;
  STDMETHOD(UnlockRect)(UINT level) override;
  STDMETHOD(AddDirtyRect)(CONST RECT* dirtyRect) override;

  // Dirty tracking: locks of the top level, copies into it (CopyRects) and AddDirtyRect mark an
  // area (in top-level coordinates). UpdateTexture copies only that area of each level of a
  // system-memory source and clears it; a managed texture sends it to the copy it draws from.
  void levelLocked(const SurfaceImpl* level, const RECT* rect, DWORD flags);
  void levelCopiedInto(const SurfaceImpl* level, const RECT& area);
  // The renderer's view stands for other contents from now on (a level may be rewritten).
  void contentsChanged();
  bool takeDirtyArea(RECT* area);

  const char* typeName() const override { return "IDirect3DTexture8"; }
  size_t sizeBytes() const override;

  const TextureSpec& spec() const { return spec_; }
  SurfaceImpl* level(UINT index) const { return levels_[index].get(); }
  UINT levelCount() const { return spec_.levels; }
  // The renderer's view of the mip chain for a draw: a managed texture that keeps a drawn copy
  // of its levels brings the dirty area into that copy first.
  const swr::Texture* viewForDrawing();

  // Number of levels of a full chain down to 1 x 1.
  static UINT fullChainLength(UINT width, UINT height);

 protected:
  bool answersTo(REFIID riid) const override {
    return riid == IID_IDirect3DTexture8 || riid == IID_IDirect3DBaseTexture8 || riid == IID_IDirect3DResource8;
  }

 private:
  void markDirty(const RECT& area);
  RECT wholeArea() const;
  void keepDrawnCopy();
  void pointViewAt(std::vector<PixelStore>& levels);

  const TextureSpec spec_;
  std::vector<std::unique_ptr<SurfaceImpl>> levels_;
  swr::Texture view_;
  DWORD lod_ = 0;
  bool dirty_ = true;  // a new texture is dirty all over
  RECT dirtyArea_;
  // A managed texture's levels as drawn (the copy Direct3D keeps in video memory), made when a
  // level is first written with D3DLOCK_NO_DIRTY_UPDATE: texels written without marking them
  // reach the drawn copy only once the texture is marked dirty. Empty: draws read the levels.
  std::vector<PixelStore> drawnLevels_;
};

// Null for anything but one of this stand-in's live 2D textures (of any device).
TextureImpl* asTexture(IDirect3DBaseTexture8* texture);

}  // namespace d3d8impl
