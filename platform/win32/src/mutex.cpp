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
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "errhandlingapi.h"
#include "kernel_objects.h"
#include "synchapi.h"
#include "win32_launcher_testing.h"
#include "winerror.h"

namespace {

constexpr mode_t kPrivateFolderMode = 0700;

std::string chosenRuntimeFolder() {
  if (const char* folder = std::getenv("KW_WIN32_RUNTIME_DIR"); folder && *folder) return folder;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    return std::string(runtime) + "/kw-win32";
  return "/tmp/kw-win32-" + std::to_string(getuid());
}

// The folder is the user's own: a real directory (not a link), owned by the user, that no
// one else may enter. Anything else may be another local user's, made there first (in /tmp
// anyone can) to hold a name for ever or to point the lock files elsewhere.
bool isPrivateFolder(const std::string& folder) {
  struct stat status;
  return lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
         (status.st_mode & 0777) == kPrivateFolderMode;
}

// Makes the folder when it is missing; an existing one is used only when it is private.
bool makePrivateFolder(const std::string& folder) {
  if (mkdir(folder.c_str(), kPrivateFolderMode) == 0) {
    // The umask may have taken the owner's rights; a folder just made is ours to set.
    return chmod(folder.c_str(), kPrivateFolderMode) == 0 && isPrivateFolder(folder);
  }
  return errno == EEXIST && isPrivateFolder(folder);
}

void reportRefusedFolder(const std::string& folder) {
  static std::mutex lock;
  static std::string reported;
  std::lock_guard<std::mutex> guard(lock);
  if (folder == reported) return;
  reported = folder;
  std::fprintf(stderr,
               "kw-win32: %s is not a private folder of this user (a directory owned by uid %u "
               "with mode 0700); named mutexes are not shared with other processes\n",
               folder.c_str(), unsigned(geteuid()));
}

// The folder of the lock files, or "" when it cannot be trusted: then names are not shared
// between processes (a create makes a mutex of this process alone, an open finds nothing).
std::string runtimeFolder() {
  std::string folder = chosenRuntimeFolder();
  if (makePrivateFolder(folder)) return folder;
  reportRefusedFolder(folder);
  return "";
}

// Names may hold any character but the backslash; "Global\" and "Local\" prefixes name
// namespaces, which all map to the one folder here.
std::string fileStem(const std::string& folder, const std::string& name) {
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
  return folder + "/mutex-" + file;
}

// Lock files are never followed through a link: in the user's own folder a link can only be
// a planted one.
constexpr int kLockFileFlags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;

int openLockFile(const std::string& stem, bool create) {
  return open((stem + ".lock").c_str(), kLockFileFlags | (create ? O_CREAT : 0), 0600);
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
  explicit NameGuard(const std::string& stem) {
    fd_ = open((stem + ".guard").c_str(), kLockFileFlags | O_CREAT, 0600);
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

extern "C" HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES /*attributes*/, BOOL /*initialOwner*/, LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_SUCCESS);
    return addMutex(-1);
  }
  std::string folder = runtimeFolder();
  if (folder.empty()) {
    SetLastError(ERROR_SUCCESS);
    return addMutex(-1);
  }
  std::string stem = fileStem(folder, name);
  int fd = openLockFile(stem, true);
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  NameGuard guard(stem);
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
  std::string folder = runtimeFolder();
  if (folder.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::string stem = fileStem(folder, name);
  int fd = openLockFile(stem, false);
  if (fd < 0) {
    SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  NameGuard guard(stem);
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

std::string mutexLockFile(const std::string& name) { return fileStem(chosenRuntimeFolder(), name) + ".lock"; }

}  // namespace w32test
