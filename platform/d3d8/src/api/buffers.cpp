/*
 * Keeps the memory of vertex and index buffers and reports callers that misuse it. BufferStore
 * holds the bytes between two guard zones; its lock checks and remembers a range, and its unlock
 * looks for writes outside it. BufferObject puts the COM calls on top: it holds the device's call
 * lock, lets a failure be injected, then passes the call to the store and logs the result. The
 * Impl classes enter themselves in the table of live objects, which asVertexBuffer and
 * asIndexBuffer consult.
 */
#include "buffers.h"

#include <algorithm>

#include "device.h"

namespace d3d8impl {

// ---- Storage and locks ----------------------------------------------------------------------
BufferStore::BufferStore(UINT length) : length_(length), bytes_(length + 2 * kGuardBytes, 0) { repairGuards(); }

bool BufferStore::guardsIntact() const {
  auto intact = [](auto begin, auto end) {
    return std::all_of(begin, end, [](uint8_t b) { return b == kGuardValue; });
  };
  return intact(bytes_.begin(), bytes_.begin() + kGuardBytes) && intact(bytes_.end() - kGuardBytes, bytes_.end());
}

void BufferStore::repairGuards() {
  std::fill(bytes_.begin(), bytes_.begin() + kGuardBytes, kGuardValue);
  std::fill(bytes_.end() - kGuardBytes, bytes_.end(), kGuardValue);
}

// A refused lock changes no state, so an earlier lock and its range stay as they were.
HRESULT BufferStore::lock(const char* owner, DWORD usage, UINT offset, UINT size, BYTE** data, DWORD flags) {
  if (!data) return D3DERR_INVALIDCALL;
  *data = nullptr;
  // Added in 64 bits: offset 16 with size 0xFFFFFFF8 would wrap to 8 in a UINT and pass the test
  // below.
  uint64_t end = size == 0 ? length_ : uint64_t{offset} + size;  // size 0 locks to the end
  // The offset needs its own test because size 0 sets end to the length: offset 120 in a buffer of
  // 100 gives end 100, and end - offset would wrap. Offset 100 with size 0 passes as an empty
  // lock.
  if (offset > length_ || end > length_) {
    violation(std::string(owner) + " Lock beyond the buffer: offset " + std::to_string(offset) + " size " +
              std::to_string(size) + " of " + std::to_string(length_));
    return D3DERR_INVALIDCALL;
  }
  if (locked_) {
    violation(std::string(owner) + " Lock of a buffer already locked");
    return D3DERR_INVALIDCALL;
  }
  bool dynamic = (usage & D3DUSAGE_DYNAMIC) != 0;
  if ((flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)) && !dynamic) {
    // Ignored by Direct3D on static buffers: the contents stay.
    violation(std::string(owner) + " Lock with DISCARD or NOOVERWRITE on a buffer that is not dynamic");
  } else if ((flags & D3DLOCK_DISCARD) && runtime().poisonFill) {
    // Fills the whole buffer, whatever range is locked, so a caller relying on old contents reads
    // poison. This precedes the shadow copy, or the fill itself would look like a write outside
    // the range.
    std::fill(this->data(), this->data() + length_, d3d8test::kPoisonByte);
  }
  locked_ = true;
  lockedOffset_ = offset;
  lockedSize_ = static_cast<UINT>(end - offset);
  // Only a partial lock has bytes outside it to compare, so a lock of the whole buffer costs no
  // copy.
  if (runtime().lockRangeCheck && lockedSize_ < length_)
    shadow_.assign(this->data(), this->data() + length_);
  else
    shadow_.clear();
  *data = this->data() + offset;
  return D3D_OK;
}

bool BufferStore::unlockedPartChanged() const {
  // An empty shadow means that the check was off, the lock covered everything, or no lock is held.
  if (shadow_.empty()) return false;
  const uint8_t* now = data();
  // Locking 8 bytes at offset 16 of 64 compares bytes 0 to 15 and 24 to 63.
  UINT lockedEnd = lockedOffset_ + lockedSize_;
  return !std::equal(now, now + lockedOffset_, shadow_.begin()) ||
         !std::equal(now + lockedEnd, now + length_, shadow_.begin() + lockedEnd);
}

HRESULT BufferStore::unlock(const char* owner) {
  if (locked_ && unlockedPartChanged())
    violation(std::string(owner) + " written outside the locked range " + std::to_string(lockedOffset_) + "+" +
              std::to_string(lockedSize_));
  shadow_.clear();
  locked_ = false;  // an extra Unlock is accepted
  // Checked even without a lock. The repair keeps one overrun from being reported again at the
  // next unlock or at destruction.
  if (!guardsIntact()) {
    violation(std::string(owner) + " written outside its memory");
    repairGuards();
  }
  return D3D_OK;
}

// ---- Locks through COM ----------------------------------------------------------------------
template <class Interface>
BufferObject<Interface>::BufferObject(DeviceImpl* device, D3DRESOURCETYPE type, D3DPOOL pool, DWORD usage,
                                      D3DFORMAT format, UINT length)
    : ResourceObject<Interface>(device, type, pool, usage, format, LifetimeKind::Owned), store_(length) {}

template <class Interface>
BufferObject<Interface>::~BufferObject() {
  // Catches overruns made after the last Unlock, through a pointer the caller kept.
  if (!store_.guardsIntact()) violation(std::string(BufferInterface<Interface>::name) + " written outside its memory");
}

template <class Interface>
HRESULT BufferObject<Interface>::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
  const CallGuard guard(this->callLock());
  std::initializer_list<uint64_t> args = {offset, size, flags};
  HRESULT result = injectedFailure("Lock", args);
  // An injected failure returns before the store is touched, so it leaves the lock state alone and
  // the caller's pointer null.
  if (result != S_OK) {
    if (data) *data = nullptr;
    return result;
  }
  // No wait for the renderer: a draw has read the vertices and indices it needs before it
  // returns, so the memory is the caller's again at once.
  result = store_.lock(BufferInterface<Interface>::name, this->usage(), offset, size, data, flags);
  logCall("Lock", args, result, this->tag);
  return result;
}

template <class Interface>
HRESULT BufferObject<Interface>::Unlock() {
  const CallGuard guard(this->callLock());
  HRESULT result = store_.unlock(BufferInterface<Interface>::name);
  logCall("Unlock", {}, result, this->tag);
  return result;
}

template class BufferObject<IDirect3DVertexBuffer8>;
template class BufferObject<IDirect3DIndexBuffer8>;

// The implementation behind an interface pointer, or null when it is not a live buffer of that
// kind: looked up before it is cast.
template <class Impl, class Interface>
static Impl* asLiveBuffer(Interface* buffer, ObjectKind kind) {
  if (!buffer || !isLiveObject(buffer, kind)) return nullptr;
  return static_cast<Impl*>(buffer);
}

// ---- Vertex buffers -------------------------------------------------------------------------
VertexBufferImpl::VertexBufferImpl(DeviceImpl* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : BufferObject<IDirect3DVertexBuffer8>(device, D3DRTYPE_VERTEXBUFFER, pool, usage, D3DFMT_VERTEXDATA, length),
      fvf_(fvf) {
  // Records the address of the interface, the same pointer a caller later passes to
  // asVertexBuffer.
  enlistResource(static_cast<IDirect3DVertexBuffer8*>(this), ObjectKind::VertexBuffer);
}

VertexBufferImpl::~VertexBufferImpl() { delistResource(); }

VertexBufferImpl* asVertexBuffer(IDirect3DVertexBuffer8* buffer) {
  return asLiveBuffer<VertexBufferImpl>(buffer, ObjectKind::VertexBuffer);
}

HRESULT VertexBufferImpl::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage(), pool(), store_.length(), fvf_};
  return D3D_OK;
}

// ---- Index buffers --------------------------------------------------------------------------
IndexBufferImpl::IndexBufferImpl(DeviceImpl* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : BufferObject<IDirect3DIndexBuffer8>(device, D3DRTYPE_INDEXBUFFER, pool, usage, format, length) {
  enlistResource(static_cast<IDirect3DIndexBuffer8*>(this), ObjectKind::IndexBuffer);
}

// Leaves the table before the base destructors run, so a lookup does not find a half-destroyed
// buffer.
IndexBufferImpl::~IndexBufferImpl() { delistResource(); }

IndexBufferImpl* asIndexBuffer(IDirect3DIndexBuffer8* buffer) {
  return asLiveBuffer<IndexBufferImpl>(buffer, ObjectKind::IndexBuffer);
}

HRESULT IndexBufferImpl::GetDesc(D3DINDEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = {format(), D3DRTYPE_INDEXBUFFER, usage(), pool(), store_.length()};
  return D3D_OK;
}

}  // namespace d3d8impl
