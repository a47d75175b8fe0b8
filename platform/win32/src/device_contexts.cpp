// Device contexts of the screen and of windows, with the capabilities of a 32-bit desktop,
// and the stock objects. Handles are distinct numbers; nothing is drawn through them yet.
#include <map>

#include "window_state.h"

namespace w32s {
namespace {

constexpr uintptr_t kFirstDeviceContext = 0x01000010;
constexpr uintptr_t kFirstStockObject = 0x00900000;
constexpr int kStockObjectCount = DEFAULT_GUI_FONT + 1;
constexpr int kScreenBitsPerPixel = 32;
constexpr int kScreenRefreshHz = 60;
constexpr int kLogicalDpi = 96;
// Tenths of a millimetre, so that 25.4 stays an integer; the divisors below carry the same factor
// 10.
constexpr int kMillimetresPerInchTimes10 = 254;

struct DeviceContextTable {
  std::map<uintptr_t, HWND> windowOf;  // NULL: the screen
  uintptr_t next = kFirstDeviceContext;
};

DeviceContextTable& deviceContexts() {
  static DeviceContextTable table;
  return table;
}

}  // namespace

// Numbering starts again too, so a handle from before the reset can equal one given out after it.
void resetDeviceContexts() {
  std::lock_guard<std::recursive_mutex> lock(stateMutex());
  deviceContexts() = DeviceContextTable();
}

}  // namespace w32s

using Lock = std::lock_guard<std::recursive_mutex>;

// A null window means the screen and needs no lookup. Each successful call makes a new context,
// even for the same window, so each needs its own ReleaseDC.
extern "C" HDC WINAPI GetDC(HWND window) {
  Lock lock(w32s::stateMutex());
  if (window != nullptr && w32s::findWindow(window) == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  w32s::DeviceContextTable& table = w32s::deviceContexts();
  uintptr_t value = table.next;
  table.next += 4;
  table.windowOf[value] = window;
  return reinterpret_cast<HDC>(value);
}

// The window must be the one given to GetDC, null for the screen. A mismatch or a second release
// returns 0 and changes nothing.
extern "C" int WINAPI ReleaseDC(HWND window, HDC dc) {
  Lock lock(w32s::stateMutex());
  w32s::DeviceContextTable& table = w32s::deviceContexts();
  auto found = table.windowOf.find(reinterpret_cast<uintptr_t>(dc));
  if (found == table.windowOf.end() || found->second != window) return 0;
  table.windowOf.erase(found);
  return 1;
}

// An unknown context answers 0 to every index. isContext in gdi_dib.cpp relies on this: a nonzero
// TECHNOLOGY tells it that GetDC made the handle.
extern "C" int WINAPI GetDeviceCaps(HDC dc, int index) {
  {
    Lock lock(w32s::stateMutex());
    if (w32s::deviceContexts().windowOf.count(reinterpret_cast<uintptr_t>(dc)) == 0) return 0;
  }
  const int width = w32s::screenWidth();
  const int height = w32s::screenHeight();
  switch (index) {
    case DRIVERVERSION:
      return 0x4000;
    case TECHNOLOGY:
      return DT_RASDISPLAY;
    case HORZRES:
    case DESKTOPHORZRES:
      return width;
    case VERTRES:
    case DESKTOPVERTRES:
      return height;
    case HORZSIZE:
      // Multiplying first leaves a single rounding at the end: 1920 pixels give 1920 * 254 / 960 =
      // 508 mm.
      return width * w32s::kMillimetresPerInchTimes10 / (w32s::kLogicalDpi * 10);
    case VERTSIZE:
      return height * w32s::kMillimetresPerInchTimes10 / (w32s::kLogicalDpi * 10);
    case BITSPIXEL:
      return w32s::kScreenBitsPerPixel;
    case PLANES:
      return 1;
    case NUMCOLORS:
      return -1;  // more than 256 colours: no palette
    case RASTERCAPS:
      return RC_BITBLT | RC_DI_BITMAP | RC_STRETCHBLT;
    case LOGPIXELSX:
    case LOGPIXELSY:
      return w32s::kLogicalDpi;
    case SIZEPALETTE:
    case NUMRESERVED:
      return 0;
    case COLORRES:
      return 24;
    case VREFRESH:
      return w32s::kScreenRefreshHz;
    default:
      return 0;
  }
}

extern "C" HGDIOBJ WINAPI GetStockObject(int object) {
  // 9 is a gap in the Windows numbering of stock objects.
  if (object < 0 || object >= w32s::kStockObjectCount || object == 9) return nullptr;
  // The same number gives the same handle on each call, so callers may compare handles: object 5
  // is 0x00900014.
  return reinterpret_cast<HGDIOBJ>(w32s::kFirstStockObject + uintptr_t(object) * 4);
}
