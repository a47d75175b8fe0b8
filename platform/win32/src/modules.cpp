// GetModuleHandleA: module handles are the dynamic loader's handles, so a handle found here
// is the one the loader would give for the same library. "name.dll" is looked up as the
// shared library "libname.so"; the system libraries this stand-in replaces name itself.
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "windows.h"

namespace {

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

bool isReplacedSystemLibrary(const std::string& stem) {
  static const char* const kNames[] = {"kernel32", "user32", "gdi32", "advapi32", "shell32"};
  return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* name) { return stem == name; });
}

// The handle of an already loaded library, without loading it or keeping a reference.
void* loadedLibrary(const std::string& fileName) {
  void* handle = dlopen(fileName.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);  // the library stays loaded by its first loader
  return handle;
}

void* thisLibrary() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&GetModuleHandleA), &info) == 0 || info.dli_fname == nullptr) return nullptr;
  return loadedLibrary(info.dli_fname);
}

}  // namespace

extern "C" HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
  if (moduleName == nullptr) {
    void* program = dlopen(nullptr, RTLD_LAZY);
    return static_cast<HMODULE>(program);
  }
  std::string name = lowerCase(moduleName);
  std::string stem = name;
  if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".dll") == 0) stem.erase(stem.size() - 4);
  void* handle = isReplacedSystemLibrary(stem) ? thisLibrary() : nullptr;
  if (handle == nullptr) handle = loadedLibrary("lib" + stem + ".so");
  if (handle == nullptr && name.find('/') != std::string::npos) handle = loadedLibrary(moduleName);
  if (handle == nullptr) SetLastError(126);  // ERROR_MOD_NOT_FOUND
  return static_cast<HMODULE>(handle);
}
