// IDirect3DSurface8: texture levels, image surfaces, render targets, depth-stencil surfaces and
// the device's implicit back buffer and depth surface.
#pragma once

#include "pixel_store.h"
#include "resource.h"

namespace d3d8impl {

enum class SurfaceRole { TextureLevel, Image, RenderTarget, DepthStencil, BackBuffer, AutoDepth };

struct SurfaceSpec {
  SurfaceRole role;
  D3DFORMAT format;
  UINT width;
  UINT height;
  D3DPOOL pool;
  DWORD usage;
  bool lockable;
  D3DMULTISAMPLE_TYPE multiSample;
};

class SurfaceImpl final : public ComResource<IDirect3DSurface8> {
 public:
  // `container` (a texture) owns the counts of a texture level; `containerInterface` is what
  // GetContainer answers for it.
  SurfaceImpl(DeviceImpl* device, const SurfaceSpec& spec, Resource* container = nullptr,
              IUnknown* containerInterface = nullptr);
  ~SurfaceImpl() override;

  // IDirect3DSurface8 (the resource-like part)
  STDMETHOD(GetDevice)(IDirect3DDevice8** device) override {
    const CallGuard guard(callLock());
    return getDevice(device);
  }
  STDMETHOD(SetPrivateData)(REFGUID guid, CONST void* data, DWORD size, DWORD flags) override {
    const CallGuard guard(callLock());
    return setPrivateData(guid, data, size, flags);
  }
  STDMETHOD(GetPrivateData)(REFGUID guid, void* data, DWORD* size) override {
    const CallGuard guard(callLock());
    return getPrivateData(guid, data, size);
  }
  STDMETHOD(FreePrivateData)(REFGUID guid) override {
    const CallGuard guard(callLock());
    return freePrivateData(guid);
  }
  // IDirect3DSurface8 (its own methods)
  STDMETHOD(GetContainer)(REFIID riid, void** container) override;
  STDMETHOD(GetDesc)(D3DSURFACE_DESC* desc) override;
  STDMETHOD(LockRect)(D3DLOCKED_RECT* lockedRect, CONST RECT* rect, DWORD flags) override;
  STDMETHOD(UnlockRect)() override;

  const char* typeName() const override { return "IDirect3DSurface8"; }
  size_t sizeBytes() const override { return pixels_.size(); }
  bool isContained() const { return spec_.role == SurfaceRole::TextureLevel; }

  SurfaceRole role() const { return spec_.role; }
  const SurfaceSpec& spec() const { return spec_; }
  UINT width() const { return spec_.width; }
  UINT height() const { return spec_.height; }
  bool isRenderTarget() const { return (spec_.usage & D3DUSAGE_RENDERTARGET) != 0; }
  bool isDepthStencil() const { return (spec_.usage & D3DUSAGE_DEPTHSTENCIL) != 0; }
  bool locked() const { return locked_; }
  PixelStore& pixels() { return pixels_; }
  const PixelStore& pixels() const { return pixels_; }
  void fillDesc(D3DSURFACE_DESC* desc) const;
  // Shared by IDirect3DTexture8::LockRect, which logs under its own arguments.
  HRESULT lock(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags);
  HRESULT unlock();

 protected:
  bool answersTo(REFIID riid) const override { return riid == IID_IDirect3DSurface8; }

 private:
  bool rectInside(const RECT& rect) const;
  bool wholeBlocks(const RECT& rect) const;

  const SurfaceSpec spec_;
  IUnknown* const containerInterface_;
  PixelStore pixels_;
  bool locked_ = false;
};

// Null for anything but a live surface (of any device).
SurfaceImpl* asSurface(IDirect3DSurface8* surface);

}  // namespace d3d8impl
