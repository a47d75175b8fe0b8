#include "resource.h"

#include <cstring>

#include "device.h"

namespace d3d8impl {

namespace {
std::vector<uint8_t> guidKey(REFGUID guid) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&guid);
  return std::vector<uint8_t>(bytes, bytes + sizeof(GUID));
}
}  // namespace

Resource::Resource(DeviceImpl* device, D3DRESOURCETYPE type, D3DPOOL pool, DWORD usage, D3DFORMAT format,
                   LifetimeKind kind, Resource* container)
    : device_(device),
      callLock_(device->callLock()),
      type_(type),
      pool_(pool),
      usage_(usage),
      format_(format),
      kind_(kind),
      container_(container),
      references_(kind == LifetimeKind::Owned ? 1 : 0) {
  if (kind_ == LifetimeKind::Owned) device_->acquireFromResource();
}

Resource::~Resource() {
  for (auto& entry : privateData_) releaseEntry(entry.second);
  // Only when a constructor failed (out of memory) does an object the application holds go.
  if (kind_ == LifetimeKind::Owned && references_ > 0) device_->resourceGone();
}

void Resource::enlistResource(const void* object, ObjectKind kind) { enlist(object, kind, device_); }

// The device forgets the objects it found lately whenever one of its objects goes.
void Resource::delistResource() {
  delist();
  device_->forgetFound();
}

void Resource::releaseEntry(PrivateEntry& entry) {
  IUnknown* object = entry.object;
  entry.object = nullptr;
  if (object) object->Release();
}

// The application's references hold one device reference between them; a binding holds none,
// so a resource released while bound no longer keeps its device alive.
ULONG Resource::addRef() {
  if (container_) return container_->addRef();
  if (references_ == 0) device_->acquireFromResource();
  return ++references_;
}

ULONG Resource::release() {
  if (container_) return container_->release();
  if (references_ == 0) {
    violation(std::string("Release of ") + typeName() + " below zero");
    return 0;
  }
  ULONG remaining = --references_;
  if (remaining > 0) return remaining;
  DeviceImpl* device = device_;
  // The device may go with its last reference: it unbinds (and so destroys) what only it holds.
  if (kind_ == LifetimeKind::Owned && bindings_ == 0) destroy();
  device->resourceGone();
  return 0;
}

void Resource::bind() {
  if (container_) {
    container_->bind();
    return;
  }
  ++bindings_;
}

void Resource::unbind() {
  if (container_) {
    container_->unbind();
    return;
  }
  if (bindings_ > 0) --bindings_;
  if (kind_ == LifetimeKind::Owned) destroyIfUnused();
}

void Resource::destroyIfUnused() {
  if (references_ == 0 && bindings_ == 0) destroy();
}

void Resource::destroy() {
  logCall("Destroy", {ptrArg(this)}, S_OK, std::string(typeName()) + (tag.empty() ? "" : " " + tag));
  delete this;
}

HRESULT Resource::getDevice(IDirect3DDevice8** device) {
  if (!device) return D3DERR_INVALIDCALL;
  device_->AddRef();
  *device = device_;
  return D3D_OK;
}

// With D3DSPD_IUNKNOWN the data is the interface pointer itself, and the entry holds a reference
// on it until it is replaced, freed or the resource goes.
HRESULT Resource::setPrivateData(REFGUID guid, const void* data, DWORD size, DWORD flags) {
  if (!data && size) return D3DERR_INVALIDCALL;
  PrivateEntry entry;
  if (flags & D3DSPD_IUNKNOWN) {
    if (!data || size != sizeof(IUnknown*)) return D3DERR_INVALIDCALL;
    entry.object = static_cast<IUnknown*>(const_cast<void*>(data));
    entry.object->AddRef();
    const uint8_t* pointer = reinterpret_cast<const uint8_t*>(&entry.object);
    entry.bytes.assign(pointer, pointer + sizeof(IUnknown*));
  } else {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    entry.bytes.assign(bytes, bytes + size);
  }
  PrivateEntry& slot = privateData_[guidKey(guid)];
  PrivateEntry old = slot;
  slot = entry;
  releaseEntry(old);
  return D3D_OK;
}

HRESULT Resource::getPrivateData(REFGUID guid, void* data, DWORD* size) {
  if (!size) return D3DERR_INVALIDCALL;
  auto found = privateData_.find(guidKey(guid));
  if (found == privateData_.end()) return D3DERR_NOTFOUND;
  const PrivateEntry& entry = found->second;
  DWORD needed = static_cast<DWORD>(entry.bytes.size());
  if (!data || *size < needed) {
    *size = needed;
    return data ? D3DERR_MOREDATA : D3D_OK;
  }
  if (needed) std::memcpy(data, entry.bytes.data(), needed);
  *size = needed;
  if (entry.object) entry.object->AddRef();  // the caller gets a reference of its own
  return D3D_OK;
}

HRESULT Resource::freePrivateData(REFGUID guid) {
  auto found = privateData_.find(guidKey(guid));
  if (found == privateData_.end()) return D3DERR_NOTFOUND;
  PrivateEntry entry = found->second;
  privateData_.erase(found);
  releaseEntry(entry);
  return D3D_OK;
}

DWORD Resource::setPriority(DWORD priority) {
  DWORD previous = priority_;
  if (pool_ == D3DPOOL_MANAGED) priority_ = priority;  // only managed resources have priorities
  return previous;
}

d3d8test::LiveObject Resource::describe() const {
  d3d8test::LiveObject object;
  object.type = typeName();
  object.pool = pool_;
  object.usage = usage_;
  object.format = format_;
  object.bytes = sizeBytes();
  object.references = references();
  object.bindings = bindings();
  object.implicit = isImplicit();
  object.tag = tag;
  return object;
}

}  // namespace d3d8impl
