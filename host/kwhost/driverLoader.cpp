#include "driverLoader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

DriverLoader::~DriverLoader() {
  if (library) dlclose(library);
}

bool DriverLoader::load(const std::string& path) {
  library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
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
  char executable[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
  if (length <= 0) return "libkwdx8.so";
  executable[length] = '\0';
  std::string folder(executable);
  const size_t slash = folder.rfind('/');
  folder = (slash == std::string::npos) ? "." : folder.substr(0, slash);
  return folder + "/../lib/libkwdx8.so";
}
