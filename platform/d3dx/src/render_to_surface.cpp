// ID3DXRenderToSurface: a device scene drawn into any surface of the object's size and format.
// A surface that is no render target is drawn through a lockable render target made for the
// scene only, loaded with the surface's contents at BeginScene and copied back at EndScene, so
// that no default-pool resource outlives a scene (a device Reset needs none alive).
#include <cstring>

#include "d3dx8.h"
#include "device_child.h"
#include "pixel_format.h"

namespace {

// Copies one texel row at a time because the two pitches may differ; only the bytes that hold
// texels move, not the padding behind them. `height` is used as the number of rows in memory,
// which holds for masked formats, the only ones the factory below lets through. Returns false when
// either lock fails.
bool copySurface(IDirect3DSurface8* source, IDirect3DSurface8* destination, D3DFORMAT format, UINT width, UINT height) {
  D3DLOCKED_RECT from{}, to{};
  if (source->LockRect(&from, nullptr, D3DLOCK_READONLY) != D3D_OK) return false;
  if (destination->LockRect(&to, nullptr, 0) != D3D_OK) {
    // The source is already locked here, so it must be unlocked before leaving.
    source->UnlockRect();
    return false;
  }
  const uint64_t bytes = d3dx::rowBytes(format, width);
  for (UINT row = 0; row < height; ++row)
    std::memcpy(static_cast<uint8_t*>(to.pBits) + static_cast<ptrdiff_t>(row) * to.Pitch,
                static_cast<const uint8_t*>(from.pBits) + static_cast<ptrdiff_t>(row) * from.Pitch, bytes);
  destination->UnlockRect();
  source->UnlockRect();
  return true;
}

// Moves between two states, idle and in a scene, told apart by inScene_. BeginScene saves the
// device's targets and viewport and takes references; EndScene gives back both. The surface
// pointers are null while idle.
class RenderToSurface final : public d3dx::DeviceChild<ID3DXRenderToSurface> {
 public:
  RenderToSurface(IDirect3DDevice8* device, const D3DXRTS_DESC& desc) : DeviceChild(device), desc_(desc) {}

  HRESULT WINAPI GetDesc(D3DXRTS_DESC* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
  }
  HRESULT WINAPI OnLostDevice() override { return D3D_OK; }
  HRESULT WINAPI OnResetDevice() override { return D3D_OK; }

  HRESULT WINAPI BeginScene(IDirect3DSurface8* surface, const D3DVIEWPORT8* viewport) override {
    // A second BeginScene would overwrite the saved device state and leak its references, so
    // scenes do not nest.
    if (inScene_ || !surface) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc{};
    // The match must be exact because EndScene copies back with the size and format in desc_, not
    // with those of the surface.
    if (surface->GetDesc(&desc) != D3D_OK || desc.Width != desc_.Width || desc.Height != desc_.Height ||
        desc.Format != desc_.Format)
      return D3DERR_INVALIDCALL;

    IDirect3DSurface8* target = surface;
    if (desc.Usage & D3DUSAGE_RENDERTARGET) {
      // This reference pairs with the one CreateRenderTarget returns in the other branch, so later
      // code releases `target` the same way in both cases.
      target->AddRef();
    } else {
      target = nullptr;
      HRESULT made =
          device_->CreateRenderTarget(desc.Width, desc.Height, desc.Format, D3DMULTISAMPLE_NONE, TRUE, &target);
      if (made != D3D_OK || !target) return made != D3D_OK ? made : D3DERR_INVALIDCALL;
      if (!copySurface(surface, target, desc.Format, desc.Width, desc.Height)) {
        target->Release();
        return D3DERR_INVALIDCALL;
      }
    }

    device_->GetRenderTarget(&previousTarget_);
    // A device without a depth buffer is a normal case; null is then what restorePrevious hands
    // back.
    if (device_->GetDepthStencilSurface(&previousDepth_) != D3D_OK) previousDepth_ = nullptr;
    device_->GetViewport(&previousViewport_);
    HRESULT result = device_->SetRenderTarget(target, nullptr);
    // The viewport comes after the target because SetRenderTarget resets it to the whole new
    // target.
    if (result == D3D_OK && viewport) result = device_->SetViewport(viewport);
    if (result == D3D_OK) result = device_->BeginScene();
    // No member but the saved device state has been set yet, so restoring it and dropping `target`
    // returns the object to idle.
    if (result != D3D_OK) {
      restorePrevious();
      target->Release();
      return result;
    }
    destination_ = surface;
    destination_->AddRef();
    target_ = target;
    inScene_ = true;
    return D3D_OK;
  }

  HRESULT WINAPI EndScene() override {
    if (!inScene_) return D3DERR_INVALIDCALL;
    HRESULT result = device_->EndScene();
    // Different pointers mean that the scene went to a temporary target. The copy is tried even
    // when the device's EndScene failed, but that first error is the one reported.
    if (target_ != destination_ && !copySurface(target_, destination_, desc_.Format, desc_.Width, desc_.Height) &&
        result == D3D_OK)
      result = D3DERR_INVALIDCALL;
    restorePrevious();
    target_->Release();
    destination_->Release();
    target_ = nullptr;
    destination_ = nullptr;
    inScene_ = false;
    return result;
  }

 private:
  ~RenderToSurface() override {
    // Ending an open scene gives the device its old target back and releases the references still
    // held.
    if (inScene_) EndScene();
  }

  void restorePrevious() {
    if (previousTarget_) device_->SetRenderTarget(previousTarget_, previousDepth_);
    // Must follow SetRenderTarget, which would otherwise replace the restored viewport with the
    // full target.
    device_->SetViewport(&previousViewport_);
    if (previousTarget_) previousTarget_->Release();
    if (previousDepth_) previousDepth_->Release();
    previousTarget_ = nullptr;
    previousDepth_ = nullptr;
  }

  D3DXRTS_DESC desc_;
  bool inScene_ = false;
  IDirect3DSurface8* destination_ = nullptr;
  // Equals destination_ when the surface is drawn directly; it then holds a second reference to
  // the same surface.
  IDirect3DSurface8* target_ = nullptr;
  IDirect3DSurface8* previousTarget_ = nullptr;
  IDirect3DSurface8* previousDepth_ = nullptr;
  D3DVIEWPORT8 previousViewport_{};
};

}  // namespace

extern "C" HRESULT WINAPI D3DXCreateRenderToSurface(IDirect3DDevice8* device, UINT width, UINT height, D3DFORMAT format,
                                                    BOOL depthStencil, D3DFORMAT depthStencilFormat,
                                                    LPD3DXRENDERTOSURFACE* result) {
  if (result) *result = nullptr;
  if (!device || !result || width == 0 || height == 0) return D3DERR_INVALIDCALL;
  // Block, palette and luminance formats are refused here, which is why the row copies can treat
  // one row as one line of texels.
  if (d3dx::describeFormat(format).layout != d3dx::PixelLayout::Masked) return D3DERR_INVALIDCALL;
  // Depth for the scenes is not offered: the surface is drawn without a depth buffer.
  if (depthStencil) return D3DERR_NOTAVAILABLE;
  const D3DXRTS_DESC desc = {width, height, format, depthStencil, depthStencilFormat};
  *result = new RenderToSurface(device, desc);
  return D3D_OK;
}
