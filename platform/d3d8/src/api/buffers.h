// IDirect3DVertexBuffer8 and IDirect3DIndexBuffer8: linear memory with range-checked locks.
// Guard bytes around each buffer reveal writes past its ends at Unlock and Release.
#pragma once

#include <vector>

#include "resource.h"

namespace d3d8impl {

// Storage and lock rules shared by both buffer kinds.
class BufferStore {
 public:
  static constexpr size_t kGuardBytes = 64;
  static constexpr uint8_t kGuardValue = 0xFD;

  explicit BufferStore(UINT length);
  uint8_t* data() { return bytes_.data() + kGuardBytes; }
  const uint8_t* data() const { return bytes_.data() + kGuardBytes; }
  UINT length() const { return length_; }
  bool locked() const { return locked_; }
  bool guardsIntact() const;
  void repairGuards();

  HRESULT lock(const char* owner, DWORD usage, UINT offset, UINT size, BYTE** data, DWORD flags);
  HRESULT unlock(const char* owner);

 private:
  bool unlockedPartChanged() const;

  const UINT length_;
  std::vector<uint8_t> bytes_;
  bool locked_ = false;
  // The unlocked part of a partial lock, kept for the lock-range check.
  std::vector<uint8_t> shadow_;
  UINT lockedOffset_ = 0;
  UINT lockedSize_ = 0;
};

// The name and interface id of each buffer kind.
template <class Interface>
struct BufferInterface;
template <>
struct BufferInterface<IDirect3DVertexBuffer8> {
  static constexpr const char* name = "IDirect3DVertexBuffer8";
  static const IID& id() { return IID_IDirect3DVertexBuffer8; }
};
template <>
struct BufferInterface<IDirect3DIndexBuffer8> {
  static constexpr const char* name = "IDirect3DIndexBuffer8";
  static const IID& id() { return IID_IDirect3DIndexBuffer8; }
};

// The COM side both buffer kinds share: Lock and Unlock over a BufferStore and the guard check
// at destruction.
template <class Interface>
class BufferObject : public ResourceObject<Interface> {
 public:
  BufferObject(DeviceImpl* device, D3DRESOURCETYPE type, D3DPOOL pool, DWORD usage, D3DFORMAT format, UINT length);
  ~BufferObject() override;

  STDMETHOD(Lock)(UINT offset, UINT size, BYTE** data, DWORD flags) override;
  STDMETHOD(Unlock)() override;

  const char* typeName() const override { return BufferInterface<Interface>::name; }
  size_t sizeBytes() const override { return store_.length(); }
  BufferStore& store() { return store_; }

 protected:
  bool answersTo(REFIID riid) const override {
    return riid == BufferInterface<Interface>::id() || riid == IID_IDirect3DResource8;
  }

  BufferStore store_;
};

class VertexBufferImpl final : public BufferObject<IDirect3DVertexBuffer8> {
 public:
  VertexBufferImpl(DeviceImpl* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
  ~VertexBufferImpl() override;

  STDMETHOD(GetDesc)(D3DVERTEXBUFFER_DESC* desc) override;

  DWORD fvf() const { return fvf_; }

 private:
  const DWORD fvf_;
};

class IndexBufferImpl final : public BufferObject<IDirect3DIndexBuffer8> {
 public:
  IndexBufferImpl(DeviceImpl* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
  ~IndexBufferImpl() override;

  STDMETHOD(GetDesc)(D3DINDEXBUFFER_DESC* desc) override;

  UINT indexSize() const { return format() == D3DFMT_INDEX32 ? 4 : 2; }
};

// Null for anything but a live buffer of that kind (of any device).
VertexBufferImpl* asVertexBuffer(IDirect3DVertexBuffer8* buffer);
IndexBufferImpl* asIndexBuffer(IDirect3DIndexBuffer8* buffer);

}  // namespace d3d8impl
