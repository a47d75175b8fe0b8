// Lifetime of every object the device creates. Direct3D 8 counts references the application
// sees; bindings (SetTexture, SetStreamSource, SetIndices, SetRenderTarget) keep an object alive
// without changing that count. A resource the application references holds one reference on its
// device; one only bound holds none, and goes when the device unbinds it.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "call_lock.h"
#include "d3d8.h"
#include "runtime_state.h"

namespace d3d8impl {

class DeviceImpl;

enum class LifetimeKind {
  Owned,  // destroyed when the application's count and the bindings are both gone
  Implicit,  // back buffer or automatic depth surface: owned by the device, never destroyed here
  Contained  // a texture level: counts and bindings belong to the container
};

class Resource : public LiveEntry {
 public:
  Resource(DeviceImpl* device, D3DRESOURCETYPE type, D3DPOOL pool, DWORD usage, D3DFORMAT format, LifetimeKind kind,
           Resource* container = nullptr);

  ULONG addRef();
  ULONG release();
  void bind();
  void unbind();

  DeviceImpl* device() const { return device_; }
  // The device's call lock, which the object's methods hold too (null for most devices).
  const CallLock& callLock() const { return callLock_; }
  D3DRESOURCETYPE resourceType() const { return type_; }
  D3DPOOL pool() const { return pool_; }
  DWORD usage() const { return usage_; }
  D3DFORMAT format() const { return format_; }
  ULONG references() const { return lifetimeOwner()->references_; }
  ULONG bindings() const { return lifetimeOwner()->bindings_; }
  bool isImplicit() const { return kind_ == LifetimeKind::Implicit; }
  Resource* container() const { return container_; }
  // Alive in the sense Reset cares about: referenced by the application or still bound.
  bool held() const { return references() > 0 || bindings() > 0; }

  // The shared part of IDirect3DResource8 and IDirect3DSurface8.
  HRESULT getDevice(IDirect3DDevice8** device);
  HRESULT setPrivateData(REFGUID guid, const void* data, DWORD size, DWORD flags);
  HRESULT getPrivateData(REFGUID guid, void* data, DWORD* size);
  HRESULT freePrivateData(REFGUID guid);
  DWORD setPriority(DWORD priority);
  DWORD getPriority() const { return priority_; }

  d3d8test::LiveObject describe() const override;
  virtual const char* typeName() const = 0;
  virtual size_t sizeBytes() const = 0;

 protected:
  ~Resource() override;
  // Called by each final class at the end of its constructor and first in its destructor.
  void enlistResource(const void* object, ObjectKind kind);
  void delistResource();

 private:
  const Resource* lifetimeOwner() const { return container_ ? container_ : this; }
  void destroyIfUnused();
  void destroy();

  DeviceImpl* const device_;
  const CallLock callLock_;
  const D3DRESOURCETYPE type_;
  const D3DPOOL pool_;
  const DWORD usage_;
  const D3DFORMAT format_;
  const LifetimeKind kind_;
  Resource* const container_;
  ULONG references_;
  ULONG bindings_ = 0;
  DWORD priority_ = 0;
  // Private data is bytes, or an interface (D3DSPD_IUNKNOWN) that the entry holds a reference on.
  struct PrivateEntry {
    std::vector<uint8_t> bytes;
    IUnknown* object = nullptr;
  };
  static void releaseEntry(PrivateEntry& entry);
  std::map<std::vector<uint8_t>, PrivateEntry> privateData_;
};

// IUnknown for an interface implemented over Resource.
template <class Interface>
class ComResource : public Interface, public Resource {
 public:
  using Resource::Resource;
  STDMETHOD(QueryInterface)(REFIID riid, void** object) override {
    const CallGuard guard(callLock());
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || answersTo(riid)) {
      *object = static_cast<Interface*>(this);
      addRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override {
    const CallGuard guard(callLock());
    return addRef();
  }
  STDMETHOD_(ULONG, Release)() override {
    const ReleaseGuard guard(callLock());
    return release();
  }
  IUnknown* asUnknown() override { return static_cast<Interface*>(this); }

 protected:
  virtual bool answersTo(REFIID riid) const = 0;
};

// IDirect3DResource8's methods over Resource.
template <class Interface>
class ResourceObject : public ComResource<Interface> {
 public:
  using ComResource<Interface>::ComResource;
  STDMETHOD(GetDevice)(IDirect3DDevice8** device) override {
    const CallGuard guard(this->callLock());
    return this->getDevice(device);
  }
  STDMETHOD(SetPrivateData)(REFGUID guid, CONST void* data, DWORD size, DWORD flags) override {
    const CallGuard guard(this->callLock());
    return this->setPrivateData(guid, data, size, flags);
  }
  STDMETHOD(GetPrivateData)(REFGUID guid, void* data, DWORD* size) override {
    const CallGuard guard(this->callLock());
    return this->getPrivateData(guid, data, size);
  }
  STDMETHOD(FreePrivateData)(REFGUID guid) override {
    const CallGuard guard(this->callLock());
    return this->freePrivateData(guid);
  }
  STDMETHOD_(DWORD, SetPriority)(DWORD priority) override {
    const CallGuard guard(this->callLock());
    return this->setPriority(priority);
  }
  STDMETHOD_(DWORD, GetPriority)() override {
    const CallGuard guard(this->callLock());
    return this->getPriority();
  }
  STDMETHOD_(void, PreLoad)() override {}
  STDMETHOD_(D3DRESOURCETYPE, GetType)() override { return this->resourceType(); }
};

}  // namespace d3d8impl
