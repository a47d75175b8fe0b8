// IUnknown and GetDevice of the D3DX objects made over a device: one reference counted from
// creation, and a reference on the device held for the object's whole life.
#pragma once

#include <atomic>

#include "d3dx8.h"

namespace d3dx {

template <class Interface>
class DeviceChild : public Interface {
 public:
  explicit DeviceChild(IDirect3DDevice8* device) : device_(device) { device_->AddRef(); }

  HRESULT WINAPI QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown)) {
      *object = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG WINAPI AddRef() override { return ++references_; }
  ULONG WINAPI Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT WINAPI GetDevice(IDirect3DDevice8** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
  }

 protected:
  // The derived object's own clean-up runs first; the device is let go last.
  virtual ~DeviceChild() { device_->Release(); }

  IDirect3DDevice8* const device_;

 private:
  std::atomic<ULONG> references_{1};
};

}  // namespace d3dx
