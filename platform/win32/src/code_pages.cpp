// MultiByteToWideChar and WideCharToMultiByte through iconv. Code page N is iconv's "CPN";
// UTF-8 is handled by iconv too. Windows-1252 leaves five bytes undefined, which Windows
// maps to the C1 controls of the same value; iconv rejects them, so they are mapped here.
#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "win32_testing.h"
#include "windows.h"

namespace {

constexpr UINT kDefaultAnsiCodePage = 1252;
constexpr UINT kOemCodePage = 437;
constexpr char16_t kUnicodeReplacement = 0xFFFD;

std::atomic<UINT> ansiCodePage{kDefaultAnsiCodePage};

UINT resolveCodePage(UINT codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP:
      return ansiCodePage;
    case CP_OEMCP:
      return kOemCodePage;
    case CP_MACCP:
      return 10000;
    default:
      return codePage;
  }
}

std::string iconvName(UINT codePage) {
  if (codePage == CP_UTF8) return "UTF-8";
  if (codePage == CP_UTF7) return "UTF-7";
  if (codePage == 10000) return "MACINTOSH";
  return "CP" + std::to_string(codePage);
}

// iconv descriptors are costly to open and not safe to share between threads: one cache
// of open converters, each used under the cache's lock.
class Converters {
 public:
  Converters() = default;
  Converters(const Converters&) = delete;
  Converters& operator=(const Converters&) = delete;
  ~Converters() {
    for (auto& entry : open_) iconv_close(entry.second);
  }

  // Runs use(descriptor) under the lock; false when iconv does not know the code page.
  template <typename Use>
  bool with(UINT codePage, bool toWide, Use use) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto key = std::make_pair(codePage, toWide);
    auto found = open_.find(key);
    if (found == open_.end()) {
      std::string name = iconvName(codePage);
      iconv_t descriptor = toWide ? iconv_open("UTF-16LE", name.c_str()) : iconv_open(name.c_str(), "UTF-16LE");
      if (descriptor == iconv_t(-1)) return false;
      found = open_.emplace(key, descriptor).first;
    }
    iconv(found->second, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    use(found->second);
    return true;
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<UINT, bool>, iconv_t> open_;
};

Converters& converters() {
  static Converters instance;
  return instance;
}

bool isUnicodeCodePage(UINT codePage) { return codePage == CP_UTF8 || codePage == CP_UTF7; }

bool isWindows1252Hole(unsigned char byte) {
  return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// MB_USEGLYPHCHARS shows control characters as the pictures the PC character set gave them.
char16_t glyphForControl(unsigned char byte) {
  static const char16_t kGlyphs[32] = {0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                       0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                       0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                       0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  if (byte == 0x7F) return 0x2302;
  return byte < 32 ? kGlyphs[byte] : char16_t(byte);
}

// Converts as much as iconv accepts, handing each byte it rejects to onInvalid, which
// appends its replacement and answers false to stop.
template <typename OnInvalid>
bool convertToWide(iconv_t descriptor, const char* input, size_t length, std::u16string& output, OnInvalid onInvalid) {
  char16_t chunk[256];
  while (length > 0) {
    char* in = const_cast<char*>(input);
    char* out = reinterpret_cast<char*>(chunk);
    size_t outLeft = sizeof(chunk);
    size_t inLeft = length;
    size_t result = iconv(descriptor, &in, &inLeft, &out, &outLeft);
    output.append(chunk, (sizeof(chunk) - outLeft) / sizeof(char16_t));
    input = in;
    length = inLeft;
    if (result != size_t(-1) || errno == E2BIG) continue;
    // EILSEQ or an incomplete sequence at the end: one byte is replaced and skipped.
    if (!onInvalid(static_cast<unsigned char>(*input), output)) return false;
    ++input;
    --length;
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
  }
  return true;
}

template <typename OnInvalid>
bool convertFromWide(iconv_t descriptor, const char16_t* input, size_t length, std::string& output,
                     OnInvalid onInvalid) {
  char chunk[512];
  size_t inLeft = length * sizeof(char16_t);
  const char* cursor = reinterpret_cast<const char*>(input);
  while (inLeft > 0) {
    char* in = const_cast<char*>(cursor);
    char* out = chunk;
    size_t outLeft = sizeof(chunk);
    size_t result = iconv(descriptor, &in, &inLeft, &out, &outLeft);
    output.append(chunk, sizeof(chunk) - outLeft);
    cursor = in;
    if (result != size_t(-1) || errno == E2BIG) continue;
    char16_t unit;
    std::memcpy(&unit, cursor, sizeof(unit));
    if (!onInvalid(unit, output)) return false;
    cursor += sizeof(char16_t);
    inLeft -= std::min(inLeft, sizeof(char16_t));
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
  }
  return true;
}

bool validMultiByteFlags(UINT codePage, DWORD flags) {
  if (isUnicodeCodePage(codePage)) return (flags & ~DWORD(MB_ERR_INVALID_CHARS)) == 0;
  const DWORD known = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
  if (flags & ~known) return false;
  return (flags & (MB_PRECOMPOSED | MB_COMPOSITE)) != (MB_PRECOMPOSED | MB_COMPOSITE);
}

bool validWideFlags(UINT codePage, DWORD flags) {
  if (isUnicodeCodePage(codePage)) return (flags & ~DWORD(WC_ERR_INVALID_CHARS)) == 0;
  const DWORD known =
      WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS | WC_ERR_INVALID_CHARS;
  return (flags & ~known) == 0;
}

// Copies a converted text to the caller's buffer, or only measures it when capacity is 0.
template <typename Char>
int deliver(const std::basic_string<Char>& converted, Char* destination, int capacity) {
  if (converted.size() > size_t(INT32_MAX)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  int needed = int(converted.size());
  if (capacity == 0) return needed;
  if (needed > capacity) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(destination, converted.data(), converted.size() * sizeof(Char));
  return needed;
}

int fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

extern "C" UINT WINAPI GetACP(void) { return ansiCodePage; }

extern "C" UINT WINAPI GetOEMCP(void) { return kOemCodePage; }

extern "C" BOOL WINAPI IsValidCodePage(UINT codePage) {
  if (codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP) return FALSE;
  return converters().with(codePage, true, [](iconv_t) {}) ? TRUE : FALSE;
}

extern "C" int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount, LPWSTR wide,
                                          int wideCount) {
  if (multiByte == nullptr || multiByteCount == 0 || multiByteCount < -1 || wideCount < 0 ||
      (wide == nullptr && wideCount != 0))
    return fail(ERROR_INVALID_PARAMETER);
  UINT page = resolveCodePage(codePage);
  if (!validMultiByteFlags(page, flags)) return fail(ERROR_INVALID_FLAGS);

  size_t length = multiByteCount == -1 ? std::strlen(multiByte) + 1 : size_t(multiByteCount);
  const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
  std::u16string converted;
  bool invalidSeen = false;
  auto onInvalid = [&](unsigned char byte, std::u16string& out) {
    if (page == 1252 && isWindows1252Hole(byte)) {
      out.push_back(char16_t(byte));
      return true;
    }
    invalidSeen = true;
    if (strict) return false;
    out.push_back(isUnicodeCodePage(page) ? kUnicodeReplacement : char16_t('?'));
    return true;
  };
  bool known = converters().with(
      page, true, [&](iconv_t descriptor) { convertToWide(descriptor, multiByte, length, converted, onInvalid); });
  if (!known) return fail(ERROR_INVALID_PARAMETER);
  if (strict && invalidSeen) return fail(ERROR_NO_UNICODE_TRANSLATION);

  // Control characters are single bytes in every code page iconv offers here, and they
  // convert to themselves, so the glyph substitution can run on the result.
  if ((flags & MB_USEGLYPHCHARS) && !isUnicodeCodePage(page)) {
    for (char16_t& unit : converted)
      if (unit != 0 && (unit < 0x20 || unit == 0x7F)) unit = glyphForControl((unsigned char)unit);
  }
  return deliver(converted, wide, wideCount);
}

extern "C" int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multiByte,
                                          int multiByteCount, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  if (wide == nullptr || wideCount == 0 || wideCount < -1 || multiByteCount < 0 ||
      (multiByte == nullptr && multiByteCount != 0))
    return fail(ERROR_INVALID_PARAMETER);
  UINT page = resolveCodePage(codePage);
  if (!validWideFlags(page, flags)) return fail(ERROR_INVALID_FLAGS);
  // UTF-8 has no default character: every code point has an encoding.
  if (isUnicodeCodePage(page) && (defaultChar != nullptr || usedDefaultChar != nullptr))
    return fail(ERROR_INVALID_PARAMETER);

  size_t length = 0;
  if (wideCount == -1) {
    while (wide[length] != 0) ++length;
    ++length;  // the terminator is converted too
  } else {
    length = size_t(wideCount);
  }
  const bool strict = (flags & WC_ERR_INVALID_CHARS) != 0;
  const char replacement = defaultChar != nullptr ? defaultChar[0] : '?';
  std::string converted;
  bool invalidSeen = false;
  bool defaultUsed = false;
  auto onInvalid = [&](char16_t unit, std::string& out) {
    if (page == 1252 && unit < 0x100 && isWindows1252Hole((unsigned char)unit)) {
      out.push_back(char(unit));
      return true;
    }
    invalidSeen = true;
    if (isUnicodeCodePage(page)) {
      if (strict) return false;
      out += "\xEF\xBF\xBD";  // a lone surrogate becomes U+FFFD
      return true;
    }
    defaultUsed = true;
    out.push_back(replacement);
    return true;
  };
  bool known = converters().with(
      page, false, [&](iconv_t descriptor) { convertFromWide(descriptor, wide, length, converted, onInvalid); });
  if (!known) return fail(ERROR_INVALID_PARAMETER);
  if (strict && invalidSeen && isUnicodeCodePage(page)) return fail(ERROR_NO_UNICODE_TRANSLATION);
  if (usedDefaultChar != nullptr) *usedDefaultChar = defaultUsed ? TRUE : FALSE;
  return deliver(converted, multiByte, multiByteCount);
}

namespace w32test {

void setAnsiCodePage(UINT codePage) { ansiCodePage = codePage; }

}  // namespace w32test
