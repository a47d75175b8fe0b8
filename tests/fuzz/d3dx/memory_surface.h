// An IDirect3DSurface8 over exactly the bytes its description needs, so that any access beyond
// them is caught by the address sanitizer. Only GetDesc, LockRect and UnlockRect work.
#pragma once

#include <cstdint>
#include <vector>

#include "d3d8.h"

// The owner decides the lifetime: AddRef and Release keep no count and never delete, so an
// instance can live on the stack.
class MemorySurface final : public IDirect3DSurface8 {
 public:
  MemorySurface(D3DFORMAT format, UINT width, UINT height, UINT pitch, UINT rows)
      : pitch_(pitch), bytes_(size_t(pitch) * rows) {
    desc_.Format = format;
    desc_.Type = D3DRTYPE_SURFACE;
    desc_.Pool = D3DPOOL_SYSTEMMEM;
    // Taken from the allocated bytes, so the reported size cannot differ from the buffer. For
    // block formats `rows` counts rows of blocks, while Height stays in pixels.
    desc_.Size = UINT(bytes_.size());
    desc_.Width = width;
    desc_.Height = height;
  }
  virtual ~MemorySurface() = default;

  STDMETHOD(QueryInterface)(REFIID, void** object) override {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return 1; }
  STDMETHOD_(ULONG, Release)() override { return 1; }
  STDMETHOD(GetDevice)(IDirect3DDevice8** device) override {
    if (device) *device = nullptr;
    return D3DERR_INVALIDCALL;
  }
  STDMETHOD(SetPrivateData)(REFGUID, CONST void*, DWORD, DWORD) override { return E_NOTIMPL; }
  STDMETHOD(GetPrivateData)(REFGUID, void*, DWORD*) override { return E_NOTIMPL; }
  STDMETHOD(FreePrivateData)(REFGUID) override { return E_NOTIMPL; }
  STDMETHOD(GetContainer)(REFIID, void** container) override {
    if (container) *container = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD(GetDesc)(D3DSURFACE_DESC* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
  }
  STDMETHOD(LockRect)(D3DLOCKED_RECT* locked, CONST RECT* rect, DWORD) override {
    // Only the whole surface can be locked, and only once at a time; a rectangle or a nested lock
    // is refused and leaves the state unchanged.
    if (!locked || rect || locked_) return D3DERR_INVALIDCALL;
    locked_ = true;
    locked->Pitch = INT(pitch_);
    locked->pBits = bytes_.data();
    return D3D_OK;
  }
  STDMETHOD(UnlockRect)() override {
    // An unlock without a lock fails, so calls have to come in pairs.
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
  }

  std::vector<uint8_t>& bytes() { return bytes_; }
  // Lets the caller check, once the code under test has returned, that no lock was left behind.
  bool locked() const { return locked_; }

 private:
  D3DSURFACE_DESC desc_{};
  UINT pitch_;
  std::vector<uint8_t> bytes_;
  bool locked_ = false;
};
