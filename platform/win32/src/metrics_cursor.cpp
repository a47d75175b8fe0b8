// System metrics and the cursor. The primary screen is 1024 x 768 unless a test or the
// display-mode switch of the Direct3D stand-in sets it; the cursor exists only as state.
#include <algorithm>
#include <atomic>

#include "w32s_display.h"
#include "win32_testing.h"
#include "window_state.h"

namespace w32s {
namespace {

// Answers the system metrics calls and keeps the cursor's position, clip rectangle, show count and
// current handle. Cursor state lives in one object that callers reach with stateMutex() held,
// while the screen size sits in two atomics that are read without it. Position changes made by
// setCursorPosition and ClipCursor pass through confine, which keeps the point inside the clip
// rectangle or, without one, the screen. The w32test functions read the same state back for tests.
constexpr int kDefaultScreenWidth = 1024;
constexpr int kDefaultScreenHeight = 768;

// Both forms of the clip are kept because they answer different callers: GetClipCursor gives
// `clip`, cursorClipRect gives `requested`. On a 1024 x 768 screen a request of {-10, 0, 2000,
// 500} is stored as given in `requested` and as {0, 0, 1024, 500} in `clip`.
struct CursorState {
  POINT position = {kDefaultScreenWidth / 2, kDefaultScreenHeight / 2};
  bool clipped = false;
  RECT clip = {0, 0, 0, 0};  // in effect (limited to the screen)
  RECT requested = {0, 0, 0, 0};  // as the last ClipCursor call gave it
  int clipCalls = 0;
  int showCount = 0;
  HCURSOR current = nullptr;
};

// Atomic because GetSystemMetrics and w32sSetScreenSize use them without stateMutex().
std::atomic<int> screenWidthValue{kDefaultScreenWidth};
std::atomic<int> screenHeightValue{kDefaultScreenHeight};

CursorState& cursor() {
  static CursorState state;
  return state;
}

RECT screenBounds() { return {0, 0, screenWidthValue, screenHeightValue}; }

// The area the cursor may occupy: the clip rectangle or the screen (right/bottom exclusive).
RECT cursorBounds() { return cursor().clipped ? cursor().clip : screenBounds(); }

// Right and bottom are exclusive, so with a clip of {100, 100, 200, 200} an x of 250 becomes 199.
// The std::max covers an empty rectangle: with left and right both 300 the upper limit would be
// 299, below the lower one, which std::clamp does not allow. Needs stateMutex().
POINT confine(POINT point) {
  RECT bounds = cursorBounds();
  point.x = std::clamp<LONG>(point.x, bounds.left, std::max(bounds.left, bounds.right - 1));
  point.y = std::clamp<LONG>(point.y, bounds.top, std::max(bounds.top, bounds.bottom - 1));
  return point;
}

}  // namespace

int screenWidth() { return screenWidthValue; }
int screenHeight() { return screenHeightValue; }

void setCursorPosition(int x, int y) {
  std::lock_guard<std::recursive_mutex> lock(stateMutex());
  cursor().position = confine({x, y});
}

void resetCursorAndScreen() {
  std::lock_guard<std::recursive_mutex> lock(stateMutex());
  screenWidthValue = kDefaultScreenWidth;
  screenHeightValue = kDefaultScreenHeight;
  // Assigning a fresh object also drops the clip, both counters and the current cursor, and puts
  // the position back at 512, 384.
  cursor() = CursorState();
}

}  // namespace w32s

using Lock = std::lock_guard<std::recursive_mutex>;

extern "C" int WINAPI GetSystemMetrics(int index) {
  const int width = w32s::screenWidth();
  const int height = w32s::screenHeight();
  RECT overlapped = w32s::frameInsets(WS_OVERLAPPEDWINDOW, 0, false);
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CXMAXIMIZED:
      return width;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
    case SM_CYMAXIMIZED:
      return height;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
      return 0;
    case SM_CXFULLSCREEN:
      return width;
    case SM_CYFULLSCREEN:
      // Taking the bottom inset from the top one cancels the frame thickness they share and leaves
      // the caption height.
      return height - (overlapped.top - overlapped.bottom);  // less the caption
    case SM_CXMAXTRACK:
      return width + overlapped.left + overlapped.right;
    case SM_CYMAXTRACK:
      return height + overlapped.top + overlapped.bottom;
    case SM_CYCAPTION:
      return 19;
    case SM_CYSMCAPTION:
      return 15;
    case SM_CYMENU:
      return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
      return 16;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CXMIN:
      return 112;
    case SM_CYMIN:
      return 27;
    case SM_CXMINTRACK:
      return 112;
    case SM_CYMINTRACK:
      return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_CXDRAG:
    case SM_CYDRAG:
      return 4;
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT:
    case SM_CMONITORS:
    case SM_SAMEDISPLAYFORMAT:
      return 1;
    case SM_CMOUSEBUTTONS:
      return 3;
    default:
      // An index not listed gives 0, and no error is set.
      return 0;
  }
}

extern "C" BOOL WINAPI ClipCursor(const RECT* rect) {
  Lock lock(w32s::stateMutex());
  w32s::CursorState& state = w32s::cursor();
  // Counts releases of the clip (a null rectangle) as well as new clips.
  ++state.clipCalls;
  if (rect == nullptr) {
    state.clipped = false;
    return TRUE;
  }
  state.requested = *rect;
  RECT screen = w32s::screenBounds();
  RECT clip = {std::max(rect->left, screen.left), std::max(rect->top, screen.top), std::min(rect->right, screen.right),
               std::min(rect->bottom, screen.bottom)};
  // An empty or inverted rectangle still confines the cursor to its top-left corner.
  clip.right = std::max(clip.right, clip.left);
  clip.bottom = std::max(clip.bottom, clip.top);
  state.clip = clip;
  state.clipped = true;
  // Must follow the two assignments above, since confine reads the clip from the shared state. A
  // cursor outside the new rectangle is moved to its nearest edge at once.
  state.position = w32s::confine(state.position);
  return TRUE;
}

// Without a clip in effect this yields the whole screen, so the caller gets a usable rectangle
// either way.
extern "C" BOOL WINAPI GetClipCursor(LPRECT rect) {
  if (rect == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Lock lock(w32s::stateMutex());
  *rect = w32s::cursorBounds();
  return TRUE;
}

extern "C" BOOL WINAPI GetCursorPos(LPPOINT point) {
  if (point == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Lock lock(w32s::stateMutex());
  *point = w32s::cursor().position;
  return TRUE;
}

// Reports success even when the point had to be moved inside the bounds; GetCursorPos tells where
// it ended up.
extern "C" BOOL WINAPI SetCursorPos(int x, int y) {
  w32s::setCursorPosition(x, y);
  return TRUE;
}

extern "C" int WINAPI ShowCursor(BOOL show) {
  Lock lock(w32s::stateMutex());
  w32s::CursorState& state = w32s::cursor();
  // Calls nest: after two hides the count is -2, and it takes two shows to bring it back to 0.
  state.showCount += show ? 1 : -1;
  return state.showCount;
}

namespace {
// Handles of the system cursors: the resource number itself, which is never a valid pointer.
constexpr WORD kFirstSystemCursor = 32512;
constexpr WORD kLastSystemCursor = 32651;
}  // namespace

// Only system cursors given by number are found. IDC_ARROW, 32512 or 0x7F00, yields the handle
// 0x17F00; the added 0x10000 puts the handle above every 16-bit resource number. A string name, a
// module instance or a number outside the range fails.
extern "C" HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (instance == nullptr && IS_INTRESOURCE(name)) {
    WORD id = WORD(reinterpret_cast<ULONG_PTR>(name));
    if (id >= kFirstSystemCursor && id <= kLastSystemCursor)
      return reinterpret_cast<HCURSOR>(ULONG_PTR(0x00010000) + id);
  }
  SetLastError(1813);  // ERROR_RESOURCE_TYPE_NOT_FOUND: programs carry no cursor resources here
  return nullptr;
}

extern "C" HCURSOR WINAPI SetCursor(HCURSOR cursorHandle) {
  Lock lock(w32s::stateMutex());
  HCURSOR previous = w32s::cursor().current;
  w32s::cursor().current = cursorHandle;
  return previous;
}

extern "C" void w32sSetScreenSize(int width, int height) {
  // Sizes of zero or less are ignored, so screenBounds() keeps an area of at least one pixel.
  if (width <= 0 || height <= 0) return;
  w32s::screenWidthValue = width;
  w32s::screenHeightValue = height;
}

namespace w32test {

void setScreenSize(int width, int height) { w32sSetScreenSize(width, height); }

// Gives the rectangle as the program asked for it, before it was limited to the screen; `rect` may
// be null to learn only whether a clip is set.
bool cursorClipRect(RECT* rect) {
  Lock lock(w32s::stateMutex());
  const w32s::CursorState& state = w32s::cursor();
  if (!state.clipped) return false;
  if (rect != nullptr) *rect = state.requested;
  return true;
}

int clipCursorCalls() {
  Lock lock(w32s::stateMutex());
  return w32s::cursor().clipCalls;
}

int cursorShowCount() {
  Lock lock(w32s::stateMutex());
  return w32s::cursor().showCount;
}

}  // namespace w32test
