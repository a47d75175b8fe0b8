// The handle table behind CloseHandle: every kernel object the stand-in hands out (mutexes,
// processes, threads, files) is one entry, looked up by its handle value.
#pragma once

#include <sys/types.h>

#include <memory>

#include "windef.h"

namespace w32 {

struct ProcessRecord {
  pid_t pid = 0;
  bool ended = false;
  DWORD exitCode = 0;
};

struct KernelObject {
  enum class Kind { Mutex, Process, Thread, File };
  Kind kind;
  int fd = -1;  // lock file of a mutex, open file of a file
  std::shared_ptr<ProcessRecord> process;  // shared by a process and its thread handle
  virtual ~KernelObject() = default;
};

HANDLE addKernelObject(std::unique_ptr<KernelObject> object);
// The object behind `handle`, or null (with ERROR_INVALID_HANDLE set) when it is not open or
// is of another kind.
KernelObject* findKernelObject(HANDLE handle, KernelObject::Kind kind);
KernelObject* findAnyKernelObject(HANDLE handle);

// Reaps the process when it has ended; `block` waits for that.
void updateProcess(ProcessRecord& process, bool block);
// Processes whose handles were all closed while they still ran: reaped when they end, so
// that none lingers as a zombie.
void forgetProcess(const std::shared_ptr<ProcessRecord>& process);

}  // namespace w32
