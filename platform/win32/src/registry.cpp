// advapi32's registry calls over the text store of registry_store.h (described in winreg.h).
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "errhandlingapi.h"
#include "registry_store.h"
#include "win32_launcher_testing.h"
#include "winerror.h"
#include "winreg.h"

namespace {

struct OpenKey {
  std::string path;  // full path including the root's long name
  REGSAM access;
};

struct KeyTable {
  std::mutex lock;
  std::map<uintptr_t, OpenKey> keys;
  uintptr_t next = 0x2000;
};

KeyTable& keyTable() {
  static KeyTable* instance = new KeyTable;
  return *instance;
}

constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
constexpr REGSAM kAllRights = KEY_ALL_ACCESS;

const char* predefinedRoot(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
  if (key == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
  if (key == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
  if (key == HKEY_USERS) return "HKEY_USERS";
  if (key == HKEY_CURRENT_CONFIG) return "HKEY_CURRENT_CONFIG";
  return nullptr;
}

// The path and access of an open or predefined key; false for a handle that is neither.
bool lookUp(HKEY key, OpenKey& result) {
  if (const char* root = predefinedRoot(key)) {
    result = {root, kAllRights};
    return true;
  }
  KeyTable& table = keyTable();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.keys.find(reinterpret_cast<uintptr_t>(key));
  if (it == table.keys.end()) return false;
  result = it->second;
  return true;
}

HKEY addKey(OpenKey key) {
  KeyTable& table = keyTable();
  std::lock_guard<std::mutex> guard(table.lock);
  uintptr_t value = table.next;
  table.next += 4;
  table.keys[value] = std::move(key);
  return reinterpret_cast<HKEY>(value);
}

std::string rootOf(const std::string& path) { return path.substr(0, path.find('\\')); }

bool rootIsReadOnly(const std::string& path) {
  const char* list = std::getenv("KW_REGISTRY_READ_ONLY");
  if (!list) return false;
  std::string roots = "," + w32::lowerCase(list) + ",";
  std::string root = w32::lowerCase(rootOf(path));
  static const std::map<std::string, std::string> shortNames = {{"hkey_local_machine", "hklm"},
                                                                {"hkey_current_user", "hkcu"},
                                                                {"hkey_classes_root", "hkcr"},
                                                                {"hkey_users", "hku"},
                                                                {"hkey_current_config", "hkcc"}};
  auto shortName = shortNames.find(root);
  return roots.find("," + root + ",") != std::string::npos ||
         (shortName != shortNames.end() && roots.find("," + shortName->second + ",") != std::string::npos);
}

// Joins a sub-key to its parent's path; false for a malformed sub-key.
bool childPath(const std::string& parent, LPCSTR subKey, std::string& result) {
  result = parent;
  if (!subKey || !*subKey) return true;
  if (subKey[0] == '\\') return false;
  result += "\\";
  result += subKey;
  while (result.back() == '\\') result.pop_back();
  return result.find("\\\\") == std::string::npos;
}

// A change answers kSave when the store is to be written back, else the call's result.
constexpr LONG kSave = -1;

// Whether the registry file may be written: a file the user made read-only, or something
// other than a regular file in its place, refuses write access as a key whose rights deny it.
bool fileRefusesWrites(const std::string& fileName) {
  std::string target = w32::registryTarget(fileName);
  return target.empty() || w32::refusesWrites(target);
}

// Reads the store, changes it and writes it back while holding the registry file's lock, so
// that a change made by another process in between is never overwritten. A registry name that
// is a link is written through: the file it names changes, under that file's lock.
template <typename Change>
LONG changeStore(const std::string& fileName, Change change) {
  std::string target = w32::registryTarget(fileName);
  if (target.empty()) return ERROR_CANTWRITE;
  if (w32::refusesWrites(target)) return ERROR_ACCESS_DENIED;
  w32::RegistryFileLock lock(target);
  if (!lock.locked()) return ERROR_CANTWRITE;
  w32::RegistryStore store = w32::RegistryStore::load(target);
  LONG result = change(store);
  if (result != kSave) return result;
  return store.save(target) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

LONG openOrCreate(HKEY key, LPCSTR subKey, REGSAM desired, PHKEY result, bool create, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  OpenKey parent;
  if (!lookUp(key, parent)) return ERROR_INVALID_HANDLE;
  std::string path;
  if (!childPath(parent.path, subKey, path)) return ERROR_BAD_PATHNAME;
  std::string fileName = w32::registryFileName();
  if ((desired & kWriteRights) && (rootIsReadOnly(path) || fileRefusesWrites(fileName))) return ERROR_ACCESS_DENIED;
  bool exists = path == rootOf(path) || w32::RegistryStore::load(fileName).keyExists(path);
  if (!exists && !create) return ERROR_FILE_NOT_FOUND;
  if (!exists) {
    if (rootIsReadOnly(path)) return ERROR_ACCESS_DENIED;
    LONG result = changeStore(fileName, [&](w32::RegistryStore& store) -> LONG {
      exists = store.keyExists(path);  // another process may have made it meanwhile
      if (exists) return ERROR_SUCCESS;
      store.createKey(path);
      return kSave;
    });
    if (result != ERROR_SUCCESS) return result;
  }
  if (disposition) *disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *result = addKey({path, desired});
  return ERROR_SUCCESS;
}

}  // namespace

extern "C" LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD /*options*/, REGSAM desired, PHKEY result) {
  return openOrCreate(key, subKey, desired, result, false, nullptr);
}

extern "C" LONG WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD /*reserved*/, LPSTR /*keyClass*/,
                                       DWORD /*options*/, REGSAM desired, LPSECURITY_ATTRIBUTES /*attributes*/,
                                       PHKEY result, LPDWORD disposition) {
  return openOrCreate(key, subKey, desired, result, true, disposition);
}

extern "C" LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                        LPDWORD dataSize) {
  OpenKey open;
  if (!lookUp(key, open)) return ERROR_INVALID_HANDLE;
  if (reserved || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
  if (!(open.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  w32::RegistryStore store = w32::RegistryStore::load(w32::registryFileName());
  w32::RegistryKey* stored = store.findKey(open.path);
  w32::RegistryValue* value = stored ? stored->findValue(valueName ? valueName : "") : nullptr;
  if (!value) return ERROR_FILE_NOT_FOUND;
  DWORD size = DWORD(value->data.size());
  if (type) *type = value->type;
  if (data && *dataSize < size) {
    *dataSize = size;
    return ERROR_MORE_DATA;
  }
  if (data && size) std::memcpy(data, value->data.data(), size);
  if (dataSize) *dataSize = size;
  return ERROR_SUCCESS;
}

extern "C" LONG WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD /*reserved*/, DWORD type, const BYTE* data,
                                      DWORD dataSize) {
  OpenKey open;
  if (!lookUp(key, open)) return ERROR_INVALID_HANDLE;
  if (!data && dataSize) return ERROR_INVALID_PARAMETER;
  if (!(open.access & KEY_SET_VALUE) || rootIsReadOnly(open.path)) return ERROR_ACCESS_DENIED;
  w32::RegistryValue value{valueName ? valueName : "", type, {}};
  if (dataSize) value.data.assign(data, data + dataSize);
  return changeStore(w32::registryFileName(), [&](w32::RegistryStore& store) -> LONG {
    // The key may have been removed by another program since it was opened; it is not
    // brought back by setting a value.
    if (!store.keyExists(open.path)) return ERROR_KEY_DELETED;
    store.setValue(open.path, value);
    return kSave;
  });
}

extern "C" LONG WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName) {
  OpenKey open;
  if (!lookUp(key, open)) return ERROR_INVALID_HANDLE;
  if (!(open.access & KEY_SET_VALUE) || rootIsReadOnly(open.path)) return ERROR_ACCESS_DENIED;
  std::string name = valueName ? valueName : "";
  return changeStore(w32::registryFileName(), [&](w32::RegistryStore& store) -> LONG {
    return store.deleteValue(open.path, name) ? kSave : LONG(ERROR_FILE_NOT_FOUND);
  });
}

extern "C" LONG WINAPI RegCloseKey(HKEY key) {
  if (predefinedRoot(key)) return ERROR_SUCCESS;
  KeyTable& table = keyTable();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.keys.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

namespace w32test {

size_t openRegistryKeyCount() {
  KeyTable& table = keyTable();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.keys.size();
}

std::string registryFile() { return w32::registryFileName(); }

}  // namespace w32test
