// The registry's text file: parsing and writing the REGEDIT4 export format.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "windef.h"

namespace w32 {

struct RegistryValue {
  std::string name;  // "" is the key's default value, written @
  DWORD type = 0;
  std::vector<BYTE> data;
};

struct RegistryKey {
  std::string path;  // full path with the root's long name, in the case first written
  std::vector<RegistryValue> values;
  RegistryValue* findValue(const std::string& name);
};

class RegistryStore {
 public:
  // Reads the file; a missing or unreadable file gives an empty store.
  static RegistryStore load(const std::string& fileName);
  static RegistryStore parse(const std::string& text);
  std::string format() const;
  // Writes through a temporary file in the same folder and a rename; false on failure.
  bool save(const std::string& fileName) const;

  // A key exists when it has a section or a section below it does.
  bool keyExists(const std::string& path) const;
  RegistryKey* findKey(const std::string& path);
  RegistryKey& createKey(const std::string& path);

 private:
  std::map<std::string, RegistryKey> keys_;  // by lower-case path
};

std::string lowerCase(std::string text);
// The location of the store (see winreg.h).
std::string registryFileName();

}  // namespace w32
