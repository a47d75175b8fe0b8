/*
 * Maps handle values to the kernel objects they own and collects the exit status of child
 * processes. Adding an object yields its handle, the find functions lend a pointer to it, and
 * CloseHandle removes and destroys it. A process still running when its last record holder is
 * closed moves to a list that later additions poll, so that the child does not stay a zombie. One
 * mutex guards both the map and that list.
 */
#include "kernel_objects.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "errhandlingapi.h"
#include "handleapi.h"
#include "win32_launcher_testing.h"
#include "winerror.h"

namespace w32 {
namespace {

// Handle values are multiples of 4 starting well above 0, as on Windows, so that they never
// look like NULL or INVALID_HANDLE_VALUE.
constexpr uintptr_t kFirstHandle = 0x1000;
constexpr uintptr_t kHandleStep = 4;

struct HandleTable {
  std::mutex lock;
  std::map<uintptr_t, std::unique_ptr<KernelObject>> objects;
  uintptr_t next = kFirstHandle;
  std::vector<std::shared_ptr<ProcessRecord>> forgotten;
};

HandleTable& table() {
  static HandleTable* instance = new HandleTable;  // outlives static destructors
  return *instance;
}

// Polls without blocking and drops the records that have ended. The caller holds the table lock.
void reapForgotten(HandleTable& handles) {
  auto& list = handles.forgotten;
  for (auto it = list.begin(); it != list.end();) {
    updateProcess(**it, false);
    it = (*it)->ended ? list.erase(it) : it + 1;
  }
}

}  // namespace

HANDLE addKernelObject(std::unique_ptr<KernelObject> object) {
  HandleTable& handles = table();
  std::lock_guard<std::mutex> guard(handles.lock);
  reapForgotten(handles);
  uintptr_t value = handles.next;
  handles.next += kHandleStep;
  handles.objects[value] = std::move(object);
  return reinterpret_cast<HANDLE>(value);
}

// The table keeps ownership, so the pointer is good only until the handle is closed.
KernelObject* findAnyKernelObject(HANDLE handle) {
  HandleTable& handles = table();
  std::lock_guard<std::mutex> guard(handles.lock);
  auto it = handles.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == handles.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second.get();
}

KernelObject* findKernelObject(HANDLE handle, KernelObject::Kind kind) {
  KernelObject* object = findAnyKernelObject(handle);
  if (object && object->kind != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return object;
}

void updateProcess(ProcessRecord& process, bool block) {
  // An ended child has been reaped and its pid may be reused, so it must not be waited for again.
  if (process.ended) return;
  int status = 0;
  pid_t result;
  do {
    result = waitpid(process.pid, &status, block ? 0 : WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result == process.pid) {
    process.ended = true;
    // Death by signal is reported as 128 plus its number, so signal 9 gives 137.
    process.exitCode = WIFEXITED(status) ? DWORD(WEXITSTATUS(status)) : DWORD(128 + WTERMSIG(status));
  } else if (result < 0) {
    // Reaped elsewhere (or never ours): nothing more can be learnt about it.
    process.ended = true;
    process.exitCode = 0;
  }
}

void forgetProcess(const std::shared_ptr<ProcessRecord>& process) {
  // Called with the table lock held by CloseHandle.
  if (!process->ended) table().forgotten.push_back(process);
}

}  // namespace w32

extern "C" BOOL WINAPI CloseHandle(HANDLE object) {
  using namespace w32;
  HandleTable& handles = table();
  // Declared outside the locked block so that the object is destroyed after the lock is released.
  std::unique_ptr<KernelObject> closed;
  {
    std::lock_guard<std::mutex> guard(handles.lock);
    auto it = handles.objects.find(reinterpret_cast<uintptr_t>(object));
    if (it == handles.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    closed = std::move(it->second);
    handles.objects.erase(it);
    // A count of 1 means no one else holds the record, so its child would otherwise go unreaped.
    if (closed->process && closed->process.use_count() == 1) {
      updateProcess(*closed->process, false);
      forgetProcess(closed->process);
    }
  }
  if (closed->fd >= 0) close(closed->fd);  // also drops a mutex's lock
  return TRUE;
}

namespace w32test {

size_t openKernelHandleCount() {
  auto& handles = w32::table();
  std::lock_guard<std::mutex> guard(handles.lock);
  return handles.objects.size();
}

}  // namespace w32test
