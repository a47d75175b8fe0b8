#include "registry_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "win32_launcher_testing.h"

namespace w32 {
namespace {

constexpr const char* kHeader = "REGEDIT4";
constexpr const char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr DWORD kStringType = 1;  // REG_SZ
constexpr DWORD kDwordType = 4;  // REG_DWORD
constexpr DWORD kBinaryType = 3;  // REG_BINARY
// Links followed from the registry's name to its file, as the kernel's own limit.
constexpr int kMaxLinks = 40;

// Root names as files written by hand may spell them; the long name is what the store keeps.
const std::pair<const char*, const char*> kRootAliases[] = {
    {"HKLM", "HKEY_LOCAL_MACHINE"}, {"HKCU", "HKEY_CURRENT_USER"},   {"HKCR", "HKEY_CLASSES_ROOT"},
    {"HKU", "HKEY_USERS"},          {"HKCC", "HKEY_CURRENT_CONFIG"},
};

std::string trim(const std::string& text) {
  size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(start, end - start + 1);
}

std::string normalisePath(std::string path) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  size_t slash = path.find('\\');
  std::string root = path.substr(0, slash);
  for (const auto& [alias, name] : kRootAliases) {
    if (lowerCase(root) == lowerCase(alias)) {
      path = name + (slash == std::string::npos ? std::string() : path.substr(slash));
      break;
    }
  }
  return path;
}

// Reads a quoted string starting at text[i] == '"'; REGEDIT4 escapes only \\ and \".
bool readQuoted(const std::string& text, size_t& i, std::string& result) {
  if (i >= text.size() || text[i] != '"') return false;
  for (++i; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      ++i;
      return true;
    }
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) c = text[++i];
    result += c;
  }
  return false;
}

bool parseHexBytes(const std::string& text, std::vector<BYTE>& bytes) {
  std::string digits;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      digits += c;
    } else if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
      if (!digits.empty()) {
        if (digits.size() > 2) return false;
        bytes.push_back(BYTE(std::strtoul(digits.c_str(), nullptr, 16)));
        digits.clear();
      }
    } else {
      return false;
    }
  }
  if (digits.size() > 2) return false;
  if (!digits.empty()) bytes.push_back(BYTE(std::strtoul(digits.c_str(), nullptr, 16)));
  return true;
}

// The data after '=': "text", dword:xxxxxxxx, hex:.., hex(n):.., or - (delete).
bool parseData(const std::string& text, RegistryValue& value, bool& remove) {
  remove = text == "-";
  if (remove) return true;
  if (!text.empty() && text[0] == '"') {
    size_t i = 0;
    std::string content;
    if (!readQuoted(text, i, content)) return false;
    value.type = kStringType;
    value.data.assign(content.begin(), content.end());
    value.data.push_back(0);
    return true;
  }
  std::string lower = lowerCase(text);
  if (lower.rfind("dword:", 0) == 0) {
    std::string digits = trim(text.substr(6));
    if (digits.empty() || digits.size() > 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return false;
    DWORD number = DWORD(std::strtoul(digits.c_str(), nullptr, 16));
    value.type = kDwordType;
    value.data = {BYTE(number), BYTE(number >> 8), BYTE(number >> 16), BYTE(number >> 24)};
    return true;
  }
  if (lower.rfind("hex", 0) != 0) return false;
  size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  value.type = kBinaryType;
  if (text[3] == '(') {
    size_t close = text.find(')');
    if (close == std::string::npos || close > colon) return false;
    value.type = DWORD(std::strtoul(text.substr(4, close - 4).c_str(), nullptr, 16));
  }
  return parseHexBytes(text.substr(colon + 1), value.data);
}

// One line as the parser reads it, with where it stands in the text: `begin` is the start of
// its first physical line, `end` the end of its last one's text, `next` the start of the line
// after it (past the line end).
struct LogicalLine {
  std::string text;
  size_t begin = 0;
  size_t end = 0;
  size_t next = 0;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether a line defines a hex value ("name"=hex:.. or "name"=hex(n):..), the only kind that
// may be wrapped onto the lines after it.
bool definesHexValue(const std::string& line) {
  for (size_t equals = line.find('='); equals != std::string::npos; equals = line.find('=', equals + 1))
    if (line.size() - equals > 3 && std::tolower(static_cast<unsigned char>(line[equals + 1])) == 'h' &&
        std::tolower(static_cast<unsigned char>(line[equals + 2])) == 'e' &&
        std::tolower(static_cast<unsigned char>(line[equals + 3])) == 'x')
      return true;
  return false;
}

// A line that starts a value or a key is never the continuation of a wrapped value, even
// after a last line that still ends in a backslash: joined, both would be lost.
bool startsADefinition(const std::string& text, size_t lineStart, size_t lineEnd) {
  size_t first = lineStart;
  while (first < lineEnd && isBlank(text[first])) ++first;
  return first < lineEnd && (text[first] == '"' || text[first] == '@' || text[first] == '[');
}

// Takes a trailing backslash (and the blanks around it) off a wrapped value's text; false
// when the text does not end in one.
bool dropContinuation(std::string& text) {
  while (!text.empty() && isBlank(text.back())) text.pop_back();
  if (text.empty() || text.back() != '\\') return false;
  text.pop_back();
  return true;
}

// Splits the text into lines (LF or CRLF), joining lines continued with a trailing backslash
// (hex lists are wrapped that way). Each physical line is looked at once, so the time is
// linear in the text's size however long a wrapped value is.
std::vector<LogicalLine> logicalLines(const std::string& text, size_t start) {
  std::vector<LogicalLine> lines;
  LogicalLine pending;
  bool hexValue = false;  // pending defines a hex value
  bool continuing = false;
  for (size_t position = start; position < text.size();) {
    size_t newline = text.find('\n', position);
    size_t next = newline == std::string::npos ? text.size() : newline + 1;
    size_t end = newline == std::string::npos ? text.size() : newline;
    if (end > position && text[end - 1] == '\r') --end;
    if (continuing && startsADefinition(text, position, end)) {
      lines.push_back(std::move(pending));
      continuing = false;
    }
    if (continuing) {
      size_t first = position, last = end;
      while (first < last && isBlank(text[first])) ++first;
      while (last > first && isBlank(text[last - 1])) --last;
      pending.text.append(text, first, last - first);
    } else {
      pending = LogicalLine();
      pending.begin = position;
      pending.text.assign(text, position, end - position);
      hexValue = definesHexValue(pending.text);
    }
    pending.end = end;
    pending.next = next;
    bool wrapped = hexValue && dropContinuation(pending.text);
    if (!wrapped) lines.push_back(std::move(pending));
    continuing = wrapped;
    position = next;
  }
  if (continuing) lines.push_back(std::move(pending));
  return lines;
}

std::string quote(const std::string& text) {
  std::string result = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') result += '\\';
    result += c;
  }
  return result + "\"";
}

bool isPlainString(const RegistryValue& value) {
  if (value.type != kStringType || value.data.empty() || value.data.back() != 0) return false;
  for (size_t i = 0; i + 1 < value.data.size(); ++i) {
    BYTE c = value.data[i];
    if (c == 0 || c == '\n' || c == '\r') return false;
  }
  return true;
}

std::string formatData(const RegistryValue& value) {
  char buffer[16];
  if (isPlainString(value)) return quote(std::string(value.data.begin(), value.data.end() - 1));
  if (value.type == kDwordType && value.data.size() == 4) {
    DWORD number =
        DWORD(value.data[0]) | DWORD(value.data[1]) << 8 | DWORD(value.data[2]) << 16 | DWORD(value.data[3]) << 24;
    std::snprintf(buffer, sizeof buffer, "dword:%08x", number);
    return buffer;
  }
  std::string result = "hex";
  if (value.type != kBinaryType) {
    std::snprintf(buffer, sizeof buffer, "(%x)", value.type);
    result += buffer;
  }
  result += ':';
  for (size_t i = 0; i < value.data.size(); ++i) {
    std::snprintf(buffer, sizeof buffer, i ? ",%02x" : "%02x", value.data[i]);
    result += buffer;
  }
  return result;
}

std::string environmentOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

void makeFolders(const std::string& fileName) {
  for (size_t slash = fileName.find('/', 1); slash != std::string::npos; slash = fileName.find('/', slash + 1))
    mkdir(fileName.substr(0, slash).c_str(), 0700);
}

std::string valueLine(const RegistryValue& value) {
  return (value.name.empty() ? std::string("@") : quote(value.name)) + "=" + formatData(value);
}

// Just past the line end that follows position `end` (none at the end of the text).
size_t pastLineEnd(const std::string& text, size_t end) {
  if (end < text.size() && text[end] == '\r') ++end;
  if (end < text.size() && text[end] == '\n') ++end;
  return end;
}

std::string folderOf(const std::string& fileName) {
  size_t slash = fileName.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : fileName.substr(0, slash);
}

// Temporaries are named after the file and the pid of the process that writes them. One
// whose process has ended is what a save cut short (by a crash or a kill) left behind.
void removeStaleTemporaries(const std::string& fileName) {
  std::string folder = folderOf(fileName);
  std::string prefix = fileName.substr(fileName.rfind('/') + 1) + ".tmp.";
  DIR* directory = opendir(folder.c_str());
  if (!directory) return;
  while (dirent* entry = readdir(directory)) {
    std::string name = entry->d_name;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string digits = name.substr(prefix.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t owner = pid_t(std::strtol(digits.c_str(), nullptr, 10));
    if (owner <= 0 || owner == getpid()) continue;
    if (kill(owner, 0) != 0 && errno == ESRCH) unlink((folder + "/" + name).c_str());
  }
  closedir(directory);
}

void (*saveHook)(const char* step) = nullptr;

void saveStep(const char* step) {
  if (saveHook) saveHook(step);
}

bool readAll(int fd, std::string& text) {
  char buffer[65536];
  for (;;) {
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    if (count == 0) return true;
    text.append(buffer, size_t(count));
  }
}

bool writeAll(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    ssize_t count = write(fd, text.data() + written, text.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    written += size_t(count);
  }
  return true;
}

}  // namespace

std::string lowerCase(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string registryTarget(const std::string& fileName) {
  std::string path = fileName;
  for (int link = 0; link <= kMaxLinks; ++link) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    char target[PATH_MAX];
    ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || length >= ssize_t(sizeof target)) return "";
    std::string named(target, size_t(length));
    path = named[0] == '/' ? named : folderOf(path) + "/" + named;
  }
  return "";  // a loop of links
}

bool refusesWrites(const std::string& target) {
  struct stat status;
  if (stat(target.c_str(), &status) != 0) return errno != ENOENT;
  // The user's own protection holds for the owner too (root included): a file without any
  // write permission is read-only, as the file attributes report it.
  constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
  return !S_ISREG(status.st_mode) || (status.st_mode & kAnyWrite) == 0 || access(target.c_str(), W_OK) != 0;
}

std::string registryFileName() {
  std::string home = environmentOr("HOME", "/tmp");
  std::string configHome = environmentOr("XDG_CONFIG_HOME", home + "/.config");
  return environmentOr("KW_REGISTRY_FILE", configHome + "/kw-win32/registry.reg");
}

RegistryValue* RegistryKey::findValue(const std::string& name) {
  auto it = values.find(lowerCase(name));
  return it == values.end() ? nullptr : &it->second;
}

RegistryStore RegistryStore::load(const std::string& fileName) {
  // Opened without waiting, so that a FIFO in the file's place cannot block the caller (it
  // would wait for a writer for ever); only a regular file is read.
  int fd = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return RegistryStore();
  struct stat status;
  std::string text;
  bool readable = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && readAll(fd, text);
  close(fd);
  return readable ? parse(text) : RegistryStore();
}

RegistryStore RegistryStore::parse(const std::string& text) {
  RegistryStore store;
  store.text_ = text;
  size_t start = text.rfind(kByteOrderMark, 0) == 0 ? sizeof kByteOrderMark - 1 : 0;
  RegistryKey* current = nullptr;
  for (const LogicalLine& logical : logicalLines(text, start)) {
    std::string line = trim(logical.text);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.rfind(']');
      std::string path = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      current = nullptr;
      if (!path.empty() && path[0] == '-') {
        std::string removed = lowerCase(normalisePath(path.substr(1)));
        for (auto it = store.keys_.begin(); it != store.keys_.end();)
          it =
              (it->first == removed || it->first.rfind(removed + "\\", 0) == 0) ? store.keys_.erase(it) : std::next(it);
      } else if (!normalisePath(path).empty()) {
        current = &store.keyEntry(path);
        current->sections.push_back({logical.next, {}});
      }
      continue;
    }
    if (!current) continue;  // the header line, or values of a deleted key
    RegistryValue value;
    size_t i = 0;
    if (line[0] == '@') {
      i = 1;
    } else if (!readQuoted(line, i, value.name)) {
      continue;
    }
    size_t equals = line.find('=', i);
    if (equals == std::string::npos || trim(line.substr(i, equals - i)).size()) continue;
    bool remove = false;
    if (!parseData(trim(line.substr(equals + 1)), value, remove)) continue;
    // Names compare without regard to case (ASCII letters), as the registry's do.
    std::string lowerName = lowerCase(value.name);
    KeySection& section = current->sections.back();
    section.lines.push_back({lowerName, logical.begin, logical.end});
    section.lastLineEnd = logical.next;
    if (remove) {
      current->values.erase(lowerName);
    } else {
      current->values[lowerName] = std::move(value);
    }
  }
  return store;
}

std::string RegistryStore::lineEnd() const {
  size_t newline = text_.find('\n');
  return newline != std::string::npos && newline > 0 && text_[newline - 1] == '\r' ? "\r\n" : "\n";
}

void RegistryStore::edit(size_t begin, size_t end, const std::string& replacement) {
  std::string text = text_;
  text.replace(begin, end - begin, replacement);
  *this = parse(text);
}

void RegistryStore::appendSection(const std::string& path, const std::string& firstLine) {
  std::string eol = lineEnd();
  std::string addition;
  if (text_.empty() || text_ == kByteOrderMark) {
    addition = kHeader + eol;
  } else if (text_.back() != '\n') {
    addition = eol;
  }
  addition += eol + "[" + path + "]" + eol;
  if (!firstLine.empty()) addition += firstLine + eol;
  edit(text_.size(), text_.size(), addition);
}

void RegistryStore::createKey(const std::string& path) {
  if (!keyExists(path)) appendSection(normalisePath(path), "");
}

void RegistryStore::setValue(const std::string& path, const RegistryValue& value) {
  std::string line = valueLine(value);
  RegistryKey* key = findKey(path);
  if (!key || key->sections.empty()) {
    appendSection(key ? key->path : normalisePath(path), line);
    return;
  }
  // The last definition is the one that counts; earlier ones stay as they were.
  std::string name = lowerCase(value.name);
  const ValueLine* last = nullptr;
  for (const KeySection& section : key->sections)
    for (const ValueLine& defined : section.lines)
      if (defined.lowerName == name) last = &defined;
  if (last) {
    edit(last->begin, last->end, line);
    return;
  }
  size_t position = key->sections.back().lastLineEnd;
  bool atUnendedLastLine = position > 0 && text_[position - 1] != '\n';
  edit(position, position, atUnendedLastLine ? lineEnd() + line : line + lineEnd());
}

bool RegistryStore::deleteValue(const std::string& path, const std::string& name) {
  RegistryKey* key = findKey(path);
  if (!key || !key->findValue(name)) return false;
  std::string lower = lowerCase(name);
  std::vector<std::pair<size_t, size_t>> ranges;
  for (const KeySection& section : key->sections)
    for (const ValueLine& defined : section.lines)
      if (defined.lowerName == lower) ranges.push_back({defined.begin, pastLineEnd(text_, defined.end)});
  std::string text = text_;
  for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) text.erase(it->first, it->second - it->first);
  *this = parse(text);
  return true;
}

bool RegistryStore::save(const std::string& fileName) const {
  makeFolders(fileName);
  removeStaleTemporaries(fileName);
  std::string temporary = fileName + ".tmp." + std::to_string(getpid());
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  saveStep("opened");
  struct stat existing;
  bool written = stat(fileName.c_str(), &existing) != 0 || fchmod(fd, existing.st_mode & 07777) == 0;
  written = writeAll(fd, text_) && written;
  saveStep("written");
  written = fsync(fd) == 0 && written;
  written = close(fd) == 0 && written;
  saveStep("synced");
  if (!written || std::rename(temporary.c_str(), fileName.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  saveStep("renamed");
  return true;
}

RegistryFileLock::RegistryFileLock(const std::string& fileName) {
  makeFolders(fileName);
  std::string lockName = fileName + ".lock";
  fd_ = open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) fd_ = open(lockName.c_str(), O_RDONLY | O_CLOEXEC);  // made by another user
  if (fd_ < 0) return;
  int result;
  do {
    result = flock(fd_, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    close(fd_);
    fd_ = -1;
  }
}

RegistryFileLock::~RegistryFileLock() {
  if (fd_ >= 0) close(fd_);  // also drops the lock
}

bool RegistryStore::keyExists(const std::string& path) const {
  std::string lower = lowerCase(normalisePath(path));
  for (const auto& entry : keys_)
    if (entry.first == lower || entry.first.rfind(lower + "\\", 0) == 0) return true;
  return false;
}

RegistryKey* RegistryStore::findKey(const std::string& path) {
  auto it = keys_.find(lowerCase(normalisePath(path)));
  return it == keys_.end() ? nullptr : &it->second;
}

RegistryKey& RegistryStore::keyEntry(const std::string& path) {
  std::string normal = normalisePath(path);
  RegistryKey& key = keys_[lowerCase(normal)];
  if (key.path.empty()) key.path = normal;
  return key;
}

}  // namespace w32

namespace w32test {

void setRegistrySaveHook(void (*hook)(const char* step)) { w32::saveHook = hook; }

}  // namespace w32test
