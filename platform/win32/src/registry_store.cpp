#include "registry_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace w32 {
namespace {

constexpr const char* kHeader = "REGEDIT4";
constexpr DWORD kStringType = 1;  // REG_SZ
constexpr DWORD kDwordType = 4;   // REG_DWORD
constexpr DWORD kBinaryType = 3;  // REG_BINARY

// Root names as files written by hand may spell them; the long name is what the store keeps.
const std::pair<const char*, const char*> kRootAliases[] = {
    {"HKLM", "HKEY_LOCAL_MACHINE"}, {"HKCU", "HKEY_CURRENT_USER"},
    {"HKCR", "HKEY_CLASSES_ROOT"},  {"HKU", "HKEY_USERS"},
    {"HKCC", "HKEY_CURRENT_CONFIG"},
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
    if (digits.empty() || digits.size() > 8 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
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

// Joins lines continued with a trailing backslash (hex lists are wrapped that way).
std::vector<std::string> logicalLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream input(text);
  std::string line, pending;
  while (std::getline(input, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pending += pending.empty() ? line : trim(line);
    std::string joined = trim(pending);
    bool continued = !joined.empty() && joined.back() == '\\' &&
                     lowerCase(joined).find("=hex") != std::string::npos;
    if (continued) {
      pending = joined.substr(0, joined.size() - 1);
    } else {
      lines.push_back(pending);
      pending.clear();
    }
  }
  if (!pending.empty()) lines.push_back(pending);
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
  if (isPlainString(value))
    return quote(std::string(value.data.begin(), value.data.end() - 1));
  if (value.type == kDwordType && value.data.size() == 4) {
    DWORD number = DWORD(value.data[0]) | DWORD(value.data[1]) << 8 |
                   DWORD(value.data[2]) << 16 | DWORD(value.data[3]) << 24;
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
  for (size_t slash = fileName.find('/', 1); slash != std::string::npos;
       slash = fileName.find('/', slash + 1))
    mkdir(fileName.substr(0, slash).c_str(), 0700);
}

}  // namespace

std::string lowerCase(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string registryFileName() {
  std::string home = environmentOr("HOME", "/tmp");
  std::string configHome = environmentOr("XDG_CONFIG_HOME", home + "/.config");
  return environmentOr("KW_REGISTRY_FILE", configHome + "/kw-win32/registry.reg");
}

RegistryValue* RegistryKey::findValue(const std::string& name) {
  for (auto& value : values)
    if (lowerCase(value.name) == lowerCase(name)) return &value;
  return nullptr;
}

RegistryStore RegistryStore::load(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return RegistryStore();
  std::ostringstream text;
  text << file.rdbuf();
  return parse(text.str());
}

RegistryStore RegistryStore::parse(const std::string& text) {
  RegistryStore store;
  RegistryKey* current = nullptr;
  for (const std::string& raw : logicalLines(text)) {
    std::string line = trim(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.rfind(']');
      std::string path = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      current = nullptr;
      if (!path.empty() && path[0] == '-') {
        std::string removed = lowerCase(normalisePath(path.substr(1)));
        for (auto it = store.keys_.begin(); it != store.keys_.end();)
          it = (it->first == removed || it->first.rfind(removed + "\\", 0) == 0)
                   ? store.keys_.erase(it) : std::next(it);
      } else if (!normalisePath(path).empty()) {
        current = &store.createKey(path);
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
    auto& values = current->values;
    for (auto it = values.begin(); it != values.end(); ++it)
      if (lowerCase(it->name) == lowerCase(value.name)) {
        values.erase(it);
        break;
      }
    if (!remove) values.push_back(std::move(value));
  }
  return store;
}

std::string RegistryStore::format() const {
  std::string text = std::string(kHeader) + "\n";
  for (const auto& [lower, key] : keys_) {
    text += "\n[" + key.path + "]\n";
    for (const auto& value : key.values)
      text += (value.name.empty() ? std::string("@") : quote(value.name)) + "=" + formatData(value) + "\n";
  }
  return text;
}

bool RegistryStore::save(const std::string& fileName) const {
  makeFolders(fileName);
  std::string temporary = fileName + ".tmp." + std::to_string(getpid());
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::string text = format();
  bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
  written = fsync(fd) == 0 && written;
  written = close(fd) == 0 && written;
  if (!written || std::rename(temporary.c_str(), fileName.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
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

RegistryKey& RegistryStore::createKey(const std::string& path) {
  std::string normal = normalisePath(path);
  RegistryKey& key = keys_[lowerCase(normal)];
  if (key.path.empty()) key.path = normal;
  return key;
}

}  // namespace w32
