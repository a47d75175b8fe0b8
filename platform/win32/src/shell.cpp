// ShellExecuteA "open": the file or address goes to the desktop's opener as one argument.
#include <spawn.h>
#include <strings.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kernel_objects.h"
#include "handleapi.h"
#include "shellapi.h"

extern char** environ;

namespace {

constexpr ULONG_PTR kShellSuccess = 42;  // any value above 32 means success

HINSTANCE shellResult(ULONG_PTR value) { return reinterpret_cast<HINSTANCE>(value); }

std::string openerProgram() {
  const char* opener = std::getenv("KW_SHELL_OPEN");
  return opener && *opener ? opener : "xdg-open";
}

}  // namespace

extern "C" HINSTANCE WINAPI ShellExecuteA(HWND /*window*/, LPCSTR operation, LPCSTR file, LPCSTR /*parameters*/,
                                          LPCSTR /*directory*/, INT /*showCommand*/) {
  if (operation && *operation && strcasecmp(operation, "open") != 0) return shellResult(SE_ERR_NOASSOC);
  if (!file || !*file) return shellResult(SE_ERR_FNF);
  std::string opener = openerProgram();
  std::string target = file;
  std::vector<char*> argv{opener.data(), target.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return shellResult(SE_ERR_FNF);
  // The opener is not waited for; it is reaped once it has ended.
  auto record = std::make_shared<w32::ProcessRecord>();
  record->pid = pid;
  auto object = std::make_unique<w32::KernelObject>();
  object->kind = w32::KernelObject::Kind::Process;
  object->process = record;
  CloseHandle(w32::addKernelObject(std::move(object)));
  return shellResult(kShellSuccess);
}
