// CreateProcessA over posix_spawn, and waiting on processes (rules in processthreadsapi.h).
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "command_line.h"
#include "errhandlingapi.h"
#include "kernel_objects.h"
#include "path_mapping.h"
#include "processthreadsapi.h"
#include "synchapi.h"
#include "winerror.h"

// Starts Linux programs from Windows-style command lines and lets callers wait for them, read
// their exit codes and kill them. CreateProcessA parses the line, finds the program file, builds
// argv and the environment, and spawns. The process and thread handles it returns share one
// ProcessRecord, which the later calls reach through the handle. Those calls bring the record up
// to date with updateProcess before they rely on its state.
extern char** environ;

namespace {

// Carries the unsplit command line to the child, because argv holds only the parsed arguments and
// no longer shows the original quoting.
constexpr const char* kCommandLineVariable = "KW_WIN32_COMMAND_LINE";

bool hasFolder(const std::string& path) { return path.find('/') != std::string::npos; }

// Expects forward slashes. A dot counts only after the last slash: "run.exe" has an extension,
// "tools.d/run" has none.
bool hasExtension(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// The name as given comes first, ahead of the PATH folders, which are tried in order. Empty PATH
// entries are skipped.
std::string findAlongPath(const std::string& name) {
  if (w32::isRegularFile(w32::mapWindowsPath(name))) return w32::mapWindowsPath(name);
  const char* searchPath = std::getenv("PATH");
  std::string folders = searchPath ? searchPath : "";
  size_t start = 0;
  // The last folder sets start to size + 1, which ends the loop. For "a:b" (size 3) start goes 0,
  // 2, 4.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    if (!folder.empty()) {
      std::string candidate = w32::mapWindowsPath(folder + "/" + name);
      if (w32::isRegularFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return "";
}

// The Linux file of the program token, or "" when there is none.
std::string resolveProgram(const std::string& program) {
  if (program.empty()) return "";
  std::string slashed = program;
  for (char& c : slashed) c = c == '\\' ? '/' : c;
  // A drive prefix also rules out the PATH search: "C:game" has no slash but still names a place.
  bool bare = !hasFolder(slashed) && !(slashed.size() >= 2 && slashed[1] == ':');
  auto find = [&](const std::string& name) {
    if (bare) return findAlongPath(name);
    std::string mapped = w32::mapWindowsPath(name);
    return w32::isRegularFile(mapped) ? mapped : std::string();
  };
  std::string found = find(program);
  // The exact name wins: "game" is tried before "game.exe", and "game.dat" never gets a second
  // suffix.
  if (found.empty() && !hasExtension(slashed)) found = find(program + ".exe");
  return found;
}

// A null block means the child inherits this process's environment.
std::vector<std::string> environmentFor(const std::string& commandLine, LPVOID block) {
  std::vector<std::string> variables;
  std::string prefix = std::string(kCommandLineVariable) + "=";
  if (block) {
    // A Windows environment block: NAME=value strings, each terminated, the last by two zeros.
    for (const char* entry = static_cast<const char*>(block); *entry; entry += strlen(entry) + 1)
      variables.emplace_back(entry);
  } else {
    for (char** entry = environ; *entry; ++entry) variables.emplace_back(*entry);
  }
  std::vector<std::string> result;
  // Drops an inherited command line, so the child gets its own and not its parent's. The prefix
  // includes the '=', so a longer name that starts the same way is kept.
  for (auto& variable : variables)
    if (variable.rfind(prefix, 0) != 0) result.push_back(variable);
  result.push_back(prefix + commandLine);
  return result;
}

// The pointers lead into the strings' own buffers, so the strings must outlive the result and stay
// unchanged. The closing nullptr ends the array for posix_spawn.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

DWORD errorFromSpawn(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOEXEC:
      return ERROR_BAD_EXE_FORMAT;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOTDIR:
      return ERROR_DIRECTORY;
    default:
      return ERROR_NOT_ENOUGH_MEMORY;
  }
}

// Spawns `program` in `folder` (empty: the caller's); answers 0 or an errno value.
int spawn(const std::string& program, std::vector<std::string> argv, std::vector<std::string> environment,
          const std::string& folder, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The change of folder happens in the child only; this process keeps its current folder.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> argPointers = pointersTo(argv);
  std::vector<char*> environmentPointers = pointersTo(environment);
  // posix_spawn returns the error number itself, so errno is not consulted.
  int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argPointers.data(), environmentPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

HANDLE addProcessHandle(w32::KernelObject::Kind kind, const std::shared_ptr<w32::ProcessRecord>& record) {
  auto object = std::make_unique<w32::KernelObject>();
  object->kind = kind;
  object->process = record;
  return w32::addKernelObject(std::move(object));
}

// Accepts the thread handle as well as the process handle, since both carry the record. The
// pointer is borrowed from the kernel object; the caller does not own it.
w32::ProcessRecord* findProcess(HANDLE handle) {
  w32::KernelObject* object = w32::findAnyKernelObject(handle);
  if (!object || !object->process) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return object->process.get();
}

}  // namespace

// The program must come from the command line: a non-null applicationName is refused.
// processInformation is filled in only on success.
extern "C" BOOL WINAPI CreateProcessA(LPCSTR applicationName, LPSTR commandLine,
                                      LPSECURITY_ATTRIBUTES /*processAttributes*/,
                                      LPSECURITY_ATTRIBUTES /*threadAttributes*/, BOOL /*inheritHandles*/,
                                      DWORD /*creationFlags*/, LPVOID environment, LPCSTR currentDirectory,
                                      LPSTARTUPINFOA startupInfo, LPPROCESS_INFORMATION processInformation) {
  if (applicationName || !commandLine || !startupInfo || !processInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string line = commandLine;
  w32::ParsedCommandLine parsed = w32::parseCommandLine(line);
  std::string program = resolveProgram(parsed.program);
  if (program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::string folder;
  if (currentDirectory && *currentDirectory) {
    folder = w32::mapWindowsPath(currentDirectory);
    // Checked before spawning, because a missing folder would otherwise come back as ENOENT and be
    // reported as a missing program file.
    if (!w32::isDirectory(folder)) {
      SetLastError(ERROR_DIRECTORY);
      return FALSE;
    }
  }
  // argv[0] is the resolved Linux path, not the program token as the caller wrote it.
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), parsed.arguments.begin(), parsed.arguments.end());
  pid_t pid = 0;
  int error = spawn(program, argv, environmentFor(line, environment), folder, pid);
  if (error != 0) {
    SetLastError(errorFromSpawn(error));
    return FALSE;
  }
  auto record = std::make_shared<w32::ProcessRecord>();
  record->pid = pid;
  processInformation->hProcess = addProcessHandle(w32::KernelObject::Kind::Process, record);
  processInformation->hThread = addProcessHandle(w32::KernelObject::Kind::Thread, record);
  processInformation->dwProcessId = DWORD(pid);
  // On Linux a process's first thread has the process's pid as its thread id.
  processInformation->dwThreadId = DWORD(pid);
  return TRUE;
}

extern "C" DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  w32::KernelObject* target = w32::findAnyKernelObject(object);
  if (!target) return WAIT_FAILED;
  if (target->kind == w32::KernelObject::Kind::Mutex) return WAIT_OBJECT_0;
  if (!target->process) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  w32::ProcessRecord& process = *target->process;
  // Handled apart because INFINITE is the largest DWORD and would otherwise count as a timeout of
  // about 49.7 days.
  if (milliseconds == INFINITE) {
    w32::updateProcess(process, true);
    return WAIT_OBJECT_0;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // The state is checked before the deadline, so a timeout of 0 polls once and returns without
  // sleeping.
  while (true) {
    w32::updateProcess(process, false);
    if (process.ended) return WAIT_OBJECT_0;
    if (std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// STILL_ACTIVE is the ordinary number 259, so a child that really exits with 259 looks as if it
// were still running.
extern "C" BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  w32::ProcessRecord* record = findProcess(process);
  if (!record || !exitCode) return FALSE;
  w32::updateProcess(*record, false);
  *exitCode = record->ended ? record->exitCode : DWORD(STILL_ACTIVE);
  return TRUE;
}

extern "C" BOOL WINAPI TerminateProcess(HANDLE process, UINT exitCode) {
  w32::ProcessRecord* record = findProcess(process);
  if (!record) return FALSE;
  // Brings the record up to date first, so that a process already known to have ended is not
  // signalled: its pid may by then belong to another process.
  w32::updateProcess(*record, false);
  if (record->ended) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  kill(record->pid, SIGKILL);
  w32::updateProcess(*record, true);
  // Set after the wait, so that the caller's code, not the result of the SIGKILL, is what
  // GetExitCodeProcess reports.
  record->exitCode = exitCode;
  return TRUE;
}

extern "C" DWORD WINAPI GetCurrentProcessId(void) { return DWORD(getpid()); }
