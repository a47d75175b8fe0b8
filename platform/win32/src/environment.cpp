// The process environment and the current folder.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "errhandlingapi.h"
#include "path_mapping.h"
#include "processenv.h"
#include "winerror.h"

namespace {

// Copies `text` with its terminator when it fits; answers as the ...A functions do: the
// length without terminator on success, else the size needed with it.
DWORD copyOut(const std::string& text, LPSTR buffer, DWORD size) {
  // Counts the terminator: "abc" needs 4. A buffer of 4 is filled and 3 returned; a buffer of 3
  // stays untouched and 4 is returned.
  DWORD needed = DWORD(text.size() + 1);
  if (!buffer || size < needed) return needed;
  std::memcpy(buffer, text.c_str(), needed);
  return needed - 1;
}

// Works in one pass: an inserted value is not scanned again, so percent signs inside it stay as
// text.
std::string expand(const std::string& source) {
  std::string result;
  size_t i = 0;
  while (i < source.size()) {
    size_t close = source[i] == '%' ? source.find('%', i + 1) : std::string::npos;
    // Without a closing sign, or with an empty name as in %%, one character is copied. The second
    // sign of %% can still open a name.
    if (close == std::string::npos || close == i + 1) {
      result += source[i++];
      continue;
    }
    std::string name = source.substr(i + 1, close - i - 1);
    const char* value = std::getenv(name.c_str());
    if (value) {
      result += value;
      i = close + 1;
    } else {
      // An unset name stays; its closing percent sign may open the next name.
      result += source.substr(i, close - i);
      // With A unset and B set to x, %A%B% becomes %Ax.
      i = close;
    }
  }
  return result;
}

}  // namespace

extern "C" DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size) {
  if (!source) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string result = expand(source);
  DWORD needed = DWORD(result.size() + 1);
  // Copied whole or not at all. Unlike copyOut, the result counts the terminator on success too,
  // so the caller compares it with size.
  if (destination && size >= needed) std::memcpy(destination, result.c_str(), needed);
  return needed;
}

extern "C" DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  const char* value = name ? std::getenv(name) : nullptr;
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  return copyOut(value, buffer, size);
}

extern "C" BOOL WINAPI SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
  if (!name || !*name || std::strchr(name, '=')) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A null value removes the variable, while an empty one sets it to an empty text.
  int result = value ? setenv(name, value, 1) : unsetenv(name);
  return result == 0 ? TRUE : FALSE;
}

extern "C" DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  // With a null buffer getcwd allocates the text itself, so it must be freed, and only after
  // copyOut has read it.
  char* folder = getcwd(nullptr, 0);
  if (!folder) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  DWORD result = copyOut(folder, buffer, size);
  std::free(folder);
  return result;
}

extern "C" BOOL WINAPI SetCurrentDirectoryA(LPCSTR path) {
  if (!path || chdir(w32::mapWindowsPath(path).c_str()) != 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}
