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

// Where a value's definition ("name"=data or "name"=-) stands in the file's text: from the
// start of its first line to the end of its last line's text (the line end not included).
struct ValueLine {
  std::string lowerName;
  size_t begin = 0;
  size_t end = 0;
};

// One [key] section that still counts (no later [-key] removed it).
struct KeySection {
  size_t lastLineEnd = 0;  // just past the line end of its header or of its last value line
  std::vector<ValueLine> lines;
};

struct RegistryKey {
  std::string path;  // full path with the root's long name, in the case first written
  std::map<std::string, RegistryValue> values;  // by lower-case name
  std::vector<KeySection> sections;
  RegistryValue* findValue(const std::string& name);
};

// The store keeps the file's text as it was read; a change edits only the lines it concerns
// (a value's line is replaced, added or removed, a new key's section is appended), so that
// comments, lines it does not understand, a byte-order mark and the line ends stay as written.
class RegistryStore {
 public:
  // Reads the file; a missing or unreadable file, or one that is not a regular file, gives an
  // empty store.
  static RegistryStore load(const std::string& fileName);
  static RegistryStore parse(const std::string& text);
  const std::string& text() const { return text_; }
  // Writes through a temporary file in the same folder (with the file's mode), fsync and a
  // rename, after removing temporaries that processes now ended left behind; false on failure.
  bool save(const std::string& fileName) const;

  // A key exists when it has a section or a section below it does.
  bool keyExists(const std::string& path) const;
  RegistryKey* findKey(const std::string& path);

  // Appends a section for the key unless it exists.
  void createKey(const std::string& path);
  // Sets the value of an existing key (or of one that exists only through keys below it).
  void setValue(const std::string& path, const RegistryValue& value);
  // False when the key has no such value.
  bool deleteValue(const std::string& path, const std::string& name);

 private:
  RegistryKey& keyEntry(const std::string& path);
  std::string lineEnd() const;
  void edit(size_t begin, size_t end, const std::string& replacement);
  void appendSection(const std::string& path, const std::string& firstLine);

  std::string text_;
  std::map<std::string, RegistryKey> keys_;  // by lower-case path
};

// An advisory lock on the lock file beside the registry file, held from reading the file to
// renaming its new version into place, so that changes by several processes never get lost.
class RegistryFileLock {
 public:
  explicit RegistryFileLock(const std::string& fileName);
  ~RegistryFileLock();
  RegistryFileLock(const RegistryFileLock&) = delete;
  RegistryFileLock& operator=(const RegistryFileLock&) = delete;
  bool locked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

std::string lowerCase(std::string text);
// The file a registry file name stands for: the name itself or, when it is a symbolic link
// (or a chain of them), the file the link names, existing or not; "" for a loop of links.
// Writers change that file in place of the link and take its lock, so that writers through
// the link and through the file itself see one store.
std::string registryTarget(const std::string& fileName);
// True when the registry file is there but may not be written: not a regular file, or made
// read-only by the user. A missing file may be written (it is created).
bool refusesWrites(const std::string& target);
// The location of the store (see winreg.h).
std::string registryFileName();

}  // namespace w32
