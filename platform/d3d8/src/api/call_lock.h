// The lock that serialises the calls of a device created with D3DCREATE_MULTITHREADED: every
// method of the device and of the objects it made holds it for the call, so that threads may
// share the device as Direct3D 8 lets them. Other devices take no lock at all: their calls are
// the application's to make one at a time, as Direct3D 8 requires.
#pragma once

#include <memory>
#include <mutex>

namespace d3d8impl {

// Recursive: a method may call another (DrawPrimitiveUP unbinds stream 0 through
// SetStreamSource, a Release may release what the object held). Shared by the device and its
// objects, so that a Release that takes the device with it still unlocks it (ReleaseGuard).
// Null for a device without the flag.
using CallLock = std::shared_ptr<std::recursive_mutex>;

inline CallLock makeCallLock(bool multithreaded) {
  return multithreaded ? std::make_shared<std::recursive_mutex>() : CallLock();
}

// Holds a call lock, if there is one, for the guard's scope: the first line of a method. The
// caller's reference keeps the object, and so its device and the lock, alive for the call; a
// device without the flag pays one test of a pointer.
class CallGuard {
 public:
  explicit CallGuard(const CallLock& lock) : mutex_(lock.get()) {
    if (mutex_) mutex_->lock();
  }
  ~CallGuard() {
    if (mutex_) mutex_->unlock();
  }
  CallGuard(const CallGuard&) = delete;
  CallGuard& operator=(const CallGuard&) = delete;

 private:
  std::recursive_mutex* const mutex_;
};

// The guard of a Release, which may destroy the object's device and the lock with it: a copy of
// the lock lives until the guard has let it go.
class ReleaseGuard {
 public:
  explicit ReleaseGuard(const CallLock& lock) : keep_(lock), guard_(keep_) {}

 private:
  const CallLock keep_;
  const CallGuard guard_;
};

}  // namespace d3d8impl
