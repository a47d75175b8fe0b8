#include "Registry.h"

#include <cstring>

const char kProductKey[] = "SOFTWARE\\Harlow Pike Works\\Stonebridge Tactics\\1.00";
const char kArcadeKey[] = "SOFTWARE\\GameSpy\\GameSpy Arcade";

namespace {

const DWORD kTextBufferSize = 1000;

}  // namespace

BOOL ReadRegistryText(HKEY root, const char* keyName, const char* valueName, CString& text) {
  HKEY key;
  if (RegOpenKeyExA(root, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
  // Zeroed, so that nothing the query did not write is ever read.
  BYTE buffer[kTextBufferSize] = {};
  DWORD type = REG_NONE;
  DWORD size = kTextBufferSize;
  LONG result = RegQueryValueExA(key, valueName, NULL, &type, buffer, &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_SZ || size < 1) return FALSE;
  // A value stored without its terminator ends where the returned bytes end.
  const char* characters = reinterpret_cast<const char*>(buffer);
  size_t length = strnlen(characters, size < kTextBufferSize ? size : kTextBufferSize);
  text = CString(characters, int(length));
  return TRUE;
}
