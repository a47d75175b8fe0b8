// Windows path names on the Linux file system (the rule is documented in fileapi.h).
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "path_mapping.h"
#include "win32_launcher_testing.h"

namespace w32 {
namespace {

// Turns a Windows path into a Linux one by normalizing separators, swapping the drive letter for a
// folder and then matching one component after another against the disk. Each component is looked
// up in the folder resolved so far, so a corrected spelling carries over to the next lookup.
// Environment variables choose the drive folders, and one that is set but empty counts as unset.
// Nothing is created or opened for the caller.
std::string environmentOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

std::string homeFolder() { return environmentOr("HOME", "/tmp"); }

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// The entry of `folder` whose name equals `name` without regard to ASCII case, when the
// exact name does not exist; the name itself otherwise (or when nothing matches).
std::string findComponent(const std::string& folder, const std::string& name) {
  std::string base = folder.empty() ? "." : folder;
  // An exact match wins over other spellings and spares the directory scan.
  if (name == "." || name == ".." || exists(base + "/" + name)) return name;
  DIR* dir = opendir(base.c_str());
  if (!dir) return name;
  std::vector<std::string> matches;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) matches.push_back(entry->d_name);
  }
  closedir(dir);
  if (matches.empty()) return name;
  // readdir gives no fixed order, so sorting makes the choice repeatable: of "README" and "Readme"
  // the first is taken, as capitals sort first.
  std::sort(matches.begin(), matches.end());
  return matches.front();
}

std::string withSlashes(const std::string& path) {
  std::string result;
  for (char c : path) {
    char s = c == '\\' ? '/' : c;
    // Collapsing runs here means mapWindowsPath meets no empty component: "a\\/b" becomes "a/b".
    if (s == '/' && !result.empty() && result.back() == '/') continue;
    result += s;
  }
  return result;
}

bool hasDriveLetter(const std::string& path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// Splits off the part that needs no lookup: the drive's folder or "/" for an absolute path.
std::string splitRoot(std::string& path) {
  if (hasDriveLetter(path)) {
    std::string root = driveFolder(path[0]);
    path = path.substr(2);
    // "C:name" and "C:\name" thus map to the same place, directly under the drive's folder.
    if (!path.empty() && path[0] == '/') path = path.substr(1);
    return root;
  }
  if (!path.empty() && path[0] == '/') {
    path = path.substr(1);
    return "/";
  }
  return "";
}

}  // namespace

std::string driveFolder(char letter) {
  char upper = char(std::toupper(static_cast<unsigned char>(letter)));
  char lower = char(std::tolower(static_cast<unsigned char>(letter)));
  std::string variable = std::string("KW_DRIVE_") + upper;
  std::string dataHome = environmentOr("XDG_DATA_HOME", homeFolder() + "/.local/share");
  // For drive C, KW_DRIVE_C decides if set; otherwise it is kw-win32/drive_c under XDG_DATA_HOME
  // or, failing that, under .local/share in the home folder.
  std::string folder = environmentOr(variable.c_str(), dataHome + "/kw-win32/drive_" + lower);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string mapWindowsPath(const std::string& windowsPath) {
  std::string rest = withSlashes(windowsPath);
  std::string result = splitRoot(rest);
  bool trailingSlash = !rest.empty() && rest.back() == '/';
  size_t start = 0;
  while (start < rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    // A component that does not exist is kept as written, so paths of files yet to be created
    // still map.
    std::string component = findComponent(result, rest.substr(start, end - start));
    if (!result.empty() && result.back() != '/') result += '/';
    result += component;
    start = end + 1;
  }
  // The loop drops a final separator: for "saves/" it ends with start at 6, the length, so the
  // slash is put back here.
  if (trailingSlash && !result.empty() && result.back() != '/') result += '/';
  return result.empty() && !windowsPath.empty() ? "." : result;
}

// stat follows links, so a link to a regular file counts as one; a missing path gives false.
bool isRegularFile(const std::string& linuxPath) {
  struct stat info;
  return stat(linuxPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isDirectory(const std::string& linuxPath) {
  struct stat info;
  return stat(linuxPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace w32

namespace w32test {

std::string mapWindowsPath(const std::string& windowsPath) { return w32::mapWindowsPath(windowsPath); }

}  // namespace w32test
