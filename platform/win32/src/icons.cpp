// Icons: images of 32 bits per pixel held by handle.
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "errhandlingapi.h"
#include "win32_launcher_testing.h"
#include "winerror.h"
#include "winuser_icons.h"

namespace {

constexpr int kSystemIconSize = 32;
constexpr int kMaxIconSize = 256;

struct Icon {
  int width;
  int height;
  std::vector<uint32_t> bgra;  // alpha in the top byte
};

// The lock guards both the map and the counter. Handle values are counted up and not returned to a
// pool, so a destroyed icon's handle is not given to the next icon.
struct IconTable {
  std::mutex lock;
  std::map<uintptr_t, Icon> icons;
  uintptr_t next = 0x10000;
};

IconTable& table() {
  static IconTable* instance = new IconTable;
  return *instance;
}

// Takes the table lock itself, and that lock is not recursive, so callers must not hold it.
HICON addIcon(Icon icon) {
  IconTable& icons = table();
  std::lock_guard<std::mutex> guard(icons.lock);
  uintptr_t value = icons.next;
  icons.next += 4;
  icons.icons[value] = std::move(icon);
  return reinterpret_cast<HICON>(value);
}

bool maskBit(const BYTE* andBits, int width, int x, int y) {
  // Mask rows are padded to 16 bits, so a width of 17 takes 4 bytes. Bits run from the highest
  // down: x = 10 is bit 5 of byte 1.
  int stride = ((width + 15) / 16) * 2;
  return (andBits[y * stride + x / 8] >> (7 - x % 8)) & 1;
}

// The default application icon: a framed window, drawn once.
Icon applicationIcon() {
  Icon icon{kSystemIconSize, kSystemIconSize, {}};
  icon.bgra.resize(size_t(kSystemIconSize * kSystemIconSize));
  for (int y = 0; y < kSystemIconSize; ++y)
    for (int x = 0; x < kSystemIconSize; ++x) {
      bool border = x < 2 || y < 2 || x >= kSystemIconSize - 2 || y >= kSystemIconSize - 2;
      bool title = y < 8;
      // The border is tested first, so the title band fills only the part of the top eight rows
      // inside the frame. All three colours are opaque.
      uint32_t colour = border ? 0xFF000000u : title ? 0xFF800000u : 0xFFFFFFFFu;
      icon.bgra[size_t(y * kSystemIconSize + x)] = colour;
    }
  return icon;
}

}  // namespace

extern "C" HICON WINAPI CreateIcon(HINSTANCE /*instance*/, int width, int height, BYTE planes, BYTE bitsPerPixel,
                                   const BYTE* andBits, const BYTE* xorBits) {
  // The size limits also keep the pixel count at 65536 or below, so the int products further down
  // cannot overflow.
  if (width <= 0 || height <= 0 || width > kMaxIconSize || height > kMaxIconSize || planes != 1 || bitsPerPixel != 32 ||
      !xorBits) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Icon icon{width, height, std::vector<uint32_t>(size_t(width * height))};
  // Reads exactly width * height * 4 bytes from the caller, with no padding between rows.
  std::memcpy(icon.bgra.data(), xorBits, icon.bgra.size() * 4);
  // A set mask bit clears the alpha and keeps the colour: 0xFF102030 becomes 0x00102030. Without a
  // mask the caller's alpha stands.
  if (andBits) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (maskBit(andBits, width, x, y)) icon.bgra[size_t(y * width + x)] &= 0x00FFFFFFu;
  }
  return addIcon(std::move(icon));
}

extern "C" HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR iconName) {
  if (instance == nullptr && iconName == IDI_APPLICATION) {
    // Created on the first request; later calls return the same handle.
    static HICON application = addIcon(applicationIcon());
    return application;
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

extern "C" BOOL WINAPI DestroyIcon(HICON icon) {
  IconTable& icons = table();
  std::lock_guard<std::mutex> guard(icons.lock);
  if (icons.icons.erase(reinterpret_cast<uintptr_t>(icon)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

namespace w32test {

// Copies the pixels out under the lock, so the result outlives the icon. Outputs are untouched
// when the handle is unknown.
bool iconPixels(HICON icon, int& width, int& height, std::vector<uint32_t>& bgra) {
  IconTable& icons = table();
  std::lock_guard<std::mutex> guard(icons.lock);
  auto it = icons.icons.find(reinterpret_cast<uintptr_t>(icon));
  if (it == icons.icons.end()) return false;
  width = it->second.width;
  height = it->second.height;
  bgra = it->second.bgra;
  return true;
}

}  // namespace w32test
