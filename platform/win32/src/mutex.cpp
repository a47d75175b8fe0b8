// Named mutexes as lock files (see synchapi.h): every handle holds a shared flock on the
// name's file, and a name exists while any process holds such a lock. The kernel drops the
// locks of a process that ends, however it ends, so a name never outlives its holders.
// Whether a name is held is probed by trying for an exclusive lock, which would also fail
// while another caller probes; so every create and open probes under a second, exclusive
// lock on the name's guard file, and a probe never meets anything but the holders' locks.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "errhandlingapi.h"
#include "kernel_objects.h"
#include "synchapi.h"
#include "win32_launcher_testing.h"
#include "winerror.h"

namespace {

std::string runtimeFolder() {
  if (const char* folder = std::getenv("KW_WIN32_RUNTIME_DIR"); folder && *folder) return folder;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    return std::string(runtime) + "/kw-win32";
  return "/tmp/kw-win32-" + std::to_string(getuid());
}

// Names may hold any character but the backslash; "Global\" and "Local\" prefixes name
// namespaces, which all map to the one folder here.
std::string fileStem(const std::string& name) {
  std::string stripped = name;
  for (const char* prefix : {"Global\\", "Local\\"}) {
    if (stripped.rfind(prefix, 0) == 0) stripped = stripped.substr(std::string(prefix).size());
  }
  std::string file;
  for (unsigned char c : stripped) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      file += char(c);
    } else {
      static const char digits[] = "0123456789abcdef";
      file += '%';
      file += digits[c >> 4];
      file += digits[c & 15];
    }
  }
  return runtimeFolder() + "/mutex-" + file;
}

std::string lockFileName(const std::string& name) { return fileStem(name) + ".lock"; }

int openLockFile(const std::string& name, bool create) {
  std::string folder = runtimeFolder();
  if (create) mkdir(folder.c_str(), 0700);
  int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
  return open(lockFileName(name).c_str(), flags, 0600);
}

int lockWaiting(int fd, int operation) {
  int result;
  do {
    result = flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

// The exclusive lock on the name's guard file, held while its callers probe and take the
// name's lock; released when it goes out of scope.
class NameGuard {
 public:
  explicit NameGuard(const std::string& name) {
    fd_ = open((fileStem(name) + ".guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0 && lockWaiting(fd_, LOCK_EX) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~NameGuard() {
    if (fd_ >= 0) close(fd_);
  }
  NameGuard(const NameGuard&) = delete;
  NameGuard& operator=(const NameGuard&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// True when some open handle, of this process or another, holds the name. Called with the
// name's guard held.
bool nameIsHeld(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    flock(fd, LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK;
}

HANDLE addMutex(int fd) {
  auto object = std::make_unique<w32::KernelObject>();
  object->kind = w32::KernelObject::Kind::Mutex;
  object->fd = fd;
  return w32::addKernelObject(std::move(object));
}

}  // namespace

extern "C" HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES /*attributes*/, BOOL /*initialOwner*/,
                                      LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_SUCCESS);
    return addMutex(-1);
  }
  int fd = openLockFile(name, true);
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  NameGuard guard(name);
  if (!guard.held()) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  bool existed = nameIsHeld(fd);
  if (lockWaiting(fd, LOCK_SH) != 0) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  HANDLE mutex = addMutex(fd);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return mutex;
}

extern "C" HANDLE WINAPI OpenMutexA(DWORD /*desiredAccess*/, BOOL /*inheritHandle*/, LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int fd = openLockFile(name, false);
  if (fd < 0) {
    SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  NameGuard guard(name);
  if (!guard.held()) {
    DWORD error = errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    close(fd);
    SetLastError(error);
    return nullptr;
  }
  if (!nameIsHeld(fd) || flock(fd, LOCK_SH | LOCK_NB) != 0) {
    close(fd);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return addMutex(fd);
}

extern "C" BOOL WINAPI ReleaseMutex(HANDLE mutex) {
  return w32::findKernelObject(mutex, w32::KernelObject::Kind::Mutex) ? TRUE : FALSE;
}

namespace w32test {

std::string mutexLockFile(const std::string& name) { return lockFileName(name); }

}  // namespace w32test
