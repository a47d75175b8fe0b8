// File attributes and opening files for reading, through the path rule of fileapi.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "errhandlingapi.h"
#include "fileapi.h"
#include "kernel_objects.h"
#include "path_mapping.h"
#include "winerror.h"

namespace {

// ENOENT also covers a missing parent folder, so that case reports a missing file; ENOTDIR means
// that a part of the path is not a folder.
DWORD errorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG:
      return ERROR_INVALID_NAME;
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

}  // namespace

extern "C" DWORD WINAPI GetFileAttributesA(LPCSTR fileName) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat info;
  // stat follows symbolic links, so the answer describes the target, and a link to nothing counts
  // as not found.
  if (stat(w32::mapWindowsPath(fileName).c_str(), &info) != 0) {
    SetLastError(errorFromErrno(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(info.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  // Looks at the owner's write bit alone, not at whether this process may write: mode 0444 is
  // read-only for every caller.
  return (info.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

extern "C" HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD /*shareMode*/,
                                     LPSECURITY_ATTRIBUTES /*securityAttributes*/, DWORD creationDisposition,
                                     DWORD /*flagsAndAttributes*/, HANDLE /*templateFile*/) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  // Requests to create, truncate or write are refused before the file system is touched. An access
  // of 0 passes and is opened for reading as well.
  if (creationDisposition != OPEN_EXISTING || (desiredAccess & ~DWORD(GENERIC_READ)) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  std::string path = w32::mapWindowsPath(fileName);
  // Opened without waiting: a FIFO would block the open until some writer came. Only a
  // regular file is a file here; a folder is refused as on Windows, a FIFO or a device too.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(errorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  struct stat status;
  // Checks the open descriptor rather than the path, so the file tested is the very one that will
  // be read.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // The flag was needed for the open alone; the other status flags are kept.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  auto object = std::make_unique<w32::KernelObject>();
  object->kind = w32::KernelObject::Kind::File;
  object->fd = fd;
  // The descriptor travels inside the object, which is moved away here and must not be used
  // afterwards.
  return w32::addKernelObject(std::move(object));
}

extern "C" BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                                LPVOID /*overlapped*/) {
  w32::KernelObject* object = w32::findKernelObject(file, w32::KernelObject::Kind::File);
  if (!object) return FALSE;
  // Cleared first, so a failed read reports 0 bytes.
  if (bytesRead) *bytesRead = 0;
  ssize_t count;
  // A signal can interrupt the read before any data arrives; that is no failure, so it is tried
  // again.
  do {
    count = read(object->fd, buffer, bytesToRead);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    SetLastError(errorFromErrno(errno));
    return FALSE;
  }
  // At the end of the file this is 0 with TRUE, which is how a caller notices the end.
  if (bytesRead) *bytesRead = DWORD(count);
  return TRUE;
}

// The size comes in two halves: 5 GiB is 0x140000000, so 0x40000000 is returned and 1 goes to
// fileSizeHigh.
extern "C" DWORD WINAPI GetFileSize(HANDLE file, LPDWORD fileSizeHigh) {
  w32::KernelObject* object = w32::findKernelObject(file, w32::KernelObject::Kind::File);
  struct stat info;
  if (!object || fstat(object->fd, &info) != 0) return INVALID_FILE_SIZE;
  uint64_t size = uint64_t(info.st_size);
  if (fileSizeHigh) *fileSizeHigh = DWORD(size >> 32);
  return DWORD(size);
}
