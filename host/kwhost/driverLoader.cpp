/*
 * Finds kwDriverEntry in a shared library and holds the library handle until the loader is
 * destroyed, so the entry point must not be called after that. One set of methods uses
 * LoadLibrary, the other dlopen; both answer false on failure and leave the reason in lastError.
 * The default path follows the running program's file, not the working directory.
 */
#include "driverLoader.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
#endif

namespace {

// The folder the running program's file lies in; empty when unknown.
std::string programFolder() {
#ifdef _WIN32
  char executable[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, executable, MAX_PATH);
  // A path too long for the buffer is cut and reported as MAX_PATH long, so that length counts as
  // unknown.
  if (length == 0 || length >= MAX_PATH) return std::string();
  std::string path(executable, length);
  const size_t separator = path.find_last_of("\\/");
#else
  char executable[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
  if (length <= 0) return std::string();
  std::string path(executable, size_t(length));
  const size_t separator = path.rfind('/');
#endif
  return separator == std::string::npos ? std::string(".") : path.substr(0, separator);
}

}  // namespace

#ifdef _WIN32

DriverLoader::~DriverLoader() {
  if (library) FreeLibrary(static_cast<HMODULE>(library));
}

bool DriverLoader::load(const std::string& path) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) {
    lastError = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  // Stored before the entry point is looked up, so the destructor frees the library even when that
  // lookup fails.
  library = module;
  // GetProcAddress answers a generic function pointer; the entry point's
  // real type is the driver's contract.
  entryPoint =
      reinterpret_cast<kwDriverEntryFunction>(reinterpret_cast<void*>(GetProcAddress(module, "kwDriverEntry")));
  if (!entryPoint) {
    lastError = "no kwDriverEntry in " + path;
    return false;
  }
  return true;
}

std::string DriverLoader::defaultPath() {
  const std::string folder = programFolder();
  // With the folder unknown, the bare name leaves the search to the system.
  return folder.empty() ? "kwdx8.dll" : folder + "\\kwdx8.dll";
}

#else

DriverLoader::~DriverLoader() {
  if (library) dlclose(library);
}

bool DriverLoader::load(const std::string& path) {
  // RTLD_NOW makes an unresolved function fail here instead of at its first call.
  library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    // dlerror forgets the error once asked, so its answer is kept.
    const char* reason = dlerror();
    lastError = reason ? reason : "cannot load " + path;
    return false;
  }
  entryPoint = reinterpret_cast<kwDriverEntryFunction>(dlsym(library, "kwDriverEntry"));
  if (!entryPoint) {
    lastError = "no kwDriverEntry in " + path;
    return false;
  }
  return true;
}

std::string DriverLoader::defaultPath() {
  const std::string folder = programFolder();
  return folder.empty() ? "libkwdx8.so" : folder + "/../lib/libkwdx8.so";
}

#endif
