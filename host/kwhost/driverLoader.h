#ifndef KW_HOST_DRIVER_LOADER_H
#define KW_HOST_DRIVER_LOADER_H

#include <string>

#include "kwDriverEntry.h"

// Loads the render driver library and resolves its entry point, the way
// the engine does.
class DriverLoader {
 public:
  DriverLoader() = default;
  ~DriverLoader();
  DriverLoader(const DriverLoader&) = delete;
  DriverLoader& operator=(const DriverLoader&) = delete;

  // False with a reason in error() when the library or its entry point
  // cannot be found.
  bool load(const std::string& path);
  kwDriverEntryFunction entry() const { return entryPoint; }
  const std::string& error() const { return lastError; }

  // libkwdx8.so in the lib folder beside the program's bin folder; on
  // Windows kwdx8.dll beside the program.
  static std::string defaultPath();

 private:
  void* library = nullptr;
  kwDriverEntryFunction entryPoint = nullptr;
  std::string lastError;
};

#endif
