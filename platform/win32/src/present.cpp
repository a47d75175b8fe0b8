// Frames presented by the Direct3D stand-in reach the window here: counted always, shown
// when the window (or the top-level window it sits in) has an on-screen counterpart.
#include "sdl_display.h"
#include "w32s_display.h"
#include "win32_testing.h"
#include "window_state.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The on-screen window that shows this window's client area, and where in it.
void* displayFor(const w32s::Window& window, RECT& area) {
  const w32s::Window* host = &window;
  // Only a WS_CHILD window passes the search on to its parent. A top-level window without a
  // display ends the loop, and the check below then answers nullptr.
  while (host->display == nullptr && (host->style & WS_CHILD)) {
    host = w32s::findWindow(host->parent);
    if (host == nullptr) return nullptr;
  }
  if (host->display == nullptr) return nullptr;
  POINT hostOrigin = w32s::clientOrigin(*host);
  POINT origin = w32s::clientOrigin(window);
  SIZE size = w32s::clientSize(window);
  // The area is relative to the host's client area, so it is zero-based when the window is its own
  // host. With the host's client origin at (100, 50), the child's at (110, 80) and a size of 200 x
  // 100, area becomes {10, 30, 210, 130}.
  LONG left = origin.x - hostOrigin.x;
  LONG top = origin.y - hostOrigin.y;
  area = {left, top, left + size.cx, top + size.cy};
  return host->display;
}

}  // namespace

extern "C" void w32sPresentFrame(HWND hwnd, const uint32_t* bgra, int width, int height, int pitchBytes) {
  void* display = nullptr;
  RECT area{};
  {
    Lock lock(w32s::stateMutex());
    w32s::Window* window = w32s::findWindow(hwnd);
    if (window == nullptr) return;
    // Counted before a display is looked for and before bgra is checked, so frames for hidden
    // windows and null frames count too.
    ++window->presentedFrames;
    window->lastFrameWidth = width;
    window->lastFrameHeight = height;
    display = displayFor(*window, area);
  }
  // Runs after the block above has given back its lock; only the copied display pointer and area
  // are used here, not the window.
  if (display != nullptr && bgra != nullptr) w32s::display::showFrame(display, bgra, width, height, pitchBytes, area);
  w32s::display::pumpEvents();
}

// Answers from the display found now, not from the frame count, so it can be true before a first
// frame.
extern "C" bool w32sFrameShown(HWND hwnd) {
  Lock lock(w32s::stateMutex());
  w32s::Window* window = w32s::findWindow(hwnd);
  RECT area{};
  return window != nullptr && displayFor(*window, area) != nullptr;
}

namespace w32test {

// An unknown handle answers false and leaves the outputs untouched; a null output pointer skips
// that value.
bool presentedFrames(HWND window, int* frameCount, int* lastWidth, int* lastHeight) {
  Lock lock(w32s::stateMutex());
  w32s::Window* found = w32s::findWindow(window);
  if (found == nullptr) return false;
  if (frameCount != nullptr) *frameCount = found->presentedFrames;
  if (lastWidth != nullptr) *lastWidth = found->lastFrameWidth;
  if (lastHeight != nullptr) *lastHeight = found->lastFrameHeight;
  return true;
}

// Looks at the window's own display only: a child shown through its parent answers false here but
// true from w32sFrameShown.
bool hasRealWindow(HWND window) {
  Lock lock(w32s::stateMutex());
  w32s::Window* found = w32s::findWindow(window);
  return found != nullptr && found->display != nullptr;
}

void setRealWindowsAllowed(bool allowed) { w32s::display::setAllowed(allowed); }

// Leaves on-screen windows disallowed, so a test that wants them must call
// setRealWindowsAllowed(true) after this.
void reset() {
  w32s::display::setAllowed(false);
  w32s::resetWindows();
  w32s::resetMessages();
  w32s::resetDeviceContexts();
  w32s::resetCursorAndScreen();
  clearDebugOutput();
  clearSleepCalls();
  disableVirtualClock();
  enableVirtualClock(0);
  disableVirtualClock();
  setAnsiCodePage(1252);
}

}  // namespace w32test
