// Window geometry: frames, client areas and moving or resizing windows. The frame sizes
// follow the classic Windows metrics, so AdjustWindowRectEx and a created window agree.
#include <algorithm>

#include "sdl_display.h"
#include "win32_testing.h"
#include "window_state.h"

namespace w32s {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Thicknesses in pixels. The three frame kinds exclude each other, while edges, caption and menu
// bar are added on top of them.
constexpr int kBorder = 1;
constexpr int kFixedFrame = 3;
constexpr int kSizingFrame = 4;
constexpr int kClientEdge = 2;
constexpr int kStaticEdge = 1;
constexpr int kCaption = 19;
constexpr int kSmallCaption = 15;
constexpr int kMenuBar = 19;

}  // namespace

// Works from the style bits alone, so it needs no window and no lock. A sizable window with
// caption and menu bar gets 4 on the left, right and bottom and 4 + 19 + 19 = 42 at the top.
RECT frameInsets(DWORD style, DWORD exStyle, bool hasMenu) {
  int frame = 0;
  // The first match wins, from the thickest frame down, so a window with both WS_THICKFRAME and
  // WS_BORDER gets 4 and not 5.
  if (style & WS_THICKFRAME)
    frame = kSizingFrame;
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    frame = kFixedFrame;
  else if (style & WS_BORDER)
    frame = kBorder;
  if (exStyle & WS_EX_CLIENTEDGE) frame += kClientEdge;
  if (exStyle & WS_EX_STATICEDGE) frame += kStaticEdge;
  RECT insets = {frame, frame, frame, frame};
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so both must be present. Testing
  // for any bit would give a caption to a window that only has a border.
  if ((style & WS_CAPTION) == WS_CAPTION) insets.top += (exStyle & WS_EX_TOOLWINDOW) ? kSmallCaption : kCaption;
  if (hasMenu) insets.top += kMenuBar;
  return insets;
}

// In a child window the menu field holds the control id, so it must not count as a menu bar.
bool hasMenuBar(const Window& window) { return !(window.style & WS_CHILD) && window.menu != nullptr; }

// Calls clientOrigin on the parent, which calls back here, so the walk climbs until it meets a
// window that is not a child. With a parent client origin of (104, 123), a child at (10, 10) lands
// at (114, 133). When the parent is gone the rectangle is returned untranslated. Needs
// stateMutex().
RECT screenRect(const Window& window) {
  RECT rect = window.rect;
  if ((window.style & WS_CHILD) && window.parent != nullptr) {
    if (Window* parent = findWindow(window.parent)) {
      POINT origin = clientOrigin(*parent);
      rect = {rect.left + origin.x, rect.top + origin.y, rect.right + origin.x, rect.bottom + origin.y};
    }
  }
  return rect;
}

// Needs stateMutex(), as screenRect looks up the ancestors.
POINT clientOrigin(const Window& window) {
  RECT outer = screenRect(window);
  RECT insets = frameInsets(window.style, window.exStyle, hasMenuBar(window));
  return {outer.left + insets.left, outer.top + insets.top};
}

// Derived from the outer rectangle at each call and stored nowhere. A minimised window reports 0
// by 0 although its rectangle is kept. Windows smaller than their frame are held at 0: a height of
// 20 with insets of 23 and 4 would otherwise give -7.
SIZE clientSize(const Window& window) {
  if (window.style & WS_MINIMIZE) return {0, 0};
  RECT insets = frameInsets(window.style, window.exStyle, hasMenuBar(window));
  LONG width = window.rect.right - window.rect.left - insets.left - insets.right;
  LONG height = window.rect.bottom - window.rect.top - insets.top - insets.bottom;
  return {std::max<LONG>(0, width), std::max<LONG>(0, height)};
}

namespace {

// Moves and sizes a window (outer rectangle, in its own coordinate space) and tells it.
void placeWindow(HWND handle, int x, int y, int width, int height, bool move, bool size) {
  // Everything needed after the lock is released is copied into these locals. The Window pointer
  // must not outlive the block, since the messages sent below may destroy the window.
  SIZE oldSize, newSize;
  RECT oldRect, newRect;
  POINT origin;
  void* display;
  {
    Lock lock(stateMutex());
    Window* window = findWindow(handle);
    if (window == nullptr) return;
    oldRect = window->rect;
    oldSize = clientSize(*window);
    // A part that is not to change takes its current value, so whatever the caller passed for it
    // is ignored.
    if (!move) {
      x = oldRect.left;
      y = oldRect.top;
    }
    if (!size) {
      width = oldRect.right - oldRect.left;
      height = oldRect.bottom - oldRect.top;
    }
    // Position and extent are clamped before they are added. Each is at most 16777216, so the
    // right and bottom edges stay within 33554432 and cannot overflow an int.
    x = clampCoordinate(x);
    y = clampCoordinate(y);
    window->rect = {x, y, x + clampExtent(width), y + clampExtent(height)};
    newRect = window->rect;
    newSize = clientSize(*window);
    origin = clientOrigin(*window);
    // Growing uncovers client area that has not been drawn yet. Shrinking or moving alone asks for
    // no repaint.
    if (newSize.cx > oldSize.cx || newSize.cy > oldSize.cy) window->needsPaint = true;
    display = window->display;
  }
  // A move is judged by the outer rectangle but a resize by the client size. A minimised window
  // that gets a new outer size therefore hears no WM_SIZE, because its client area stays 0 by 0.
  bool moved = newRect.left != oldRect.left || newRect.top != oldRect.top;
  bool resized = newSize.cx != oldSize.cx || newSize.cy != oldSize.cy;
  if (display != nullptr && (moved || resized))
    display::setGeometry(display, origin.x, origin.y, newSize.cx, newSize.cy);
  if (moved || resized) {
    // Lives on the stack and is valid only during the call, which is enough because the procedure
    // is called directly and not through the queue.
    WINDOWPOS position{handle,
                       nullptr,
                       int(newRect.left),
                       int(newRect.top),
                       int(newRect.right - newRect.left),
                       int(newRect.bottom - newRect.top),
                       0};
    callWindowProcedure(handle, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position));
  }
  // MAKELONG keeps 16 bits of each number, width in the low half: 640 by 480 becomes 0x01E00280.
  // Each call looks the handle up again, so a window destroyed by one message does not get the
  // next.
  if (resized) callWindowProcedure(handle, WM_SIZE, SIZE_RESTORED, MAKELONG(newSize.cx, newSize.cy));
  if (moved) callWindowProcedure(handle, WM_MOVE, 0, MAKELONG(origin.x, origin.y));
}

// Lets the API functions fail with an error code before placeWindow, which returns silently for an
// unknown handle.
bool windowExists(HWND handle) {
  Lock lock(stateMutex());
  if (findWindow(handle) != nullptr) return true;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

}  // namespace

// The two zeros are placeholders: with move false, placeWindow puts the current position in their
// place.
void resizeWindow(HWND handle, int width, int height) { placeWindow(handle, 0, 0, width, height, false, true); }

}  // namespace w32s

using w32s::Window;
using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

// Coordinates the caller passes in wrap around at the limits of LONG, as on Windows.
LONG wrappingAdd(LONG value, LONG offset) { return LONG(uint32_t(value) + uint32_t(offset)); }

}  // namespace

// Grows a client rectangle to the outer one. For a sizable window with a caption and no menu, {0,
// 0, 640, 480} becomes {-4, -23, 644, 484}, so the result can have a negative origin.
extern "C" BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (rect == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECT insets = w32s::frameInsets(style, exStyle, menu != FALSE);
  rect->left = wrappingAdd(rect->left, -insets.left);
  rect->top = wrappingAdd(rect->top, -insets.top);
  rect->right = wrappingAdd(rect->right, insets.right);
  rect->bottom = wrappingAdd(rect->bottom, insets.bottom);
  return TRUE;
}

extern "C" BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
  return AdjustWindowRectEx(rect, style, menu, 0);
}

extern "C" BOOL WINAPI GetClientRect(HWND handle, LPRECT rect) {
  Lock lock(w32s::stateMutex());
  Window* window = w32s::findWindow(handle);
  // When both arguments are bad, the handle is the one reported.
  if (window == nullptr || rect == nullptr) {
    SetLastError(window == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SIZE size = w32s::clientSize(*window);
  *rect = {0, 0, size.cx, size.cy};
  return TRUE;
}

extern "C" BOOL WINAPI GetWindowRect(HWND handle, LPRECT rect) {
  Lock lock(w32s::stateMutex());
  // The desktop handle is not in the window table, so it has to be answered before the lookup.
  if (handle == GetDesktopWindow() && rect != nullptr) {
    *rect = {0, 0, w32s::screenWidth(), w32s::screenHeight()};
    return TRUE;
  }
  Window* window = w32s::findWindow(handle);
  if (window == nullptr || rect == nullptr) {
    SetLastError(window == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *rect = w32s::screenRect(*window);
  return TRUE;
}

namespace {

// Copies the origin out under the lock, so both conversions can do their arithmetic without
// holding it.
bool clientOriginOf(HWND handle, POINT& origin) {
  Lock lock(w32s::stateMutex());
  Window* window = w32s::findWindow(handle);
  if (window == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  origin = w32s::clientOrigin(*window);
  return true;
}

}  // namespace

extern "C" BOOL WINAPI ClientToScreen(HWND handle, LPPOINT point) {
  POINT origin;
  if (point == nullptr || !clientOriginOf(handle, origin)) return FALSE;
  // With a client origin of (104, 123), the client point (0, 0) becomes (104, 123) on the screen.
  // ScreenToClient subtracts the same origin.
  point->x = wrappingAdd(point->x, origin.x);
  point->y = wrappingAdd(point->y, origin.y);
  return TRUE;
}

extern "C" BOOL WINAPI ScreenToClient(HWND handle, LPPOINT point) {
  POINT origin;
  if (point == nullptr || !clientOriginOf(handle, origin)) return FALSE;
  point->x = wrappingAdd(point->x, -origin.x);
  point->y = wrappingAdd(point->y, -origin.y);
  return TRUE;
}

// The unnamed last parameter has no effect: placeWindow alone decides whether the window needs
// painting.
extern "C" BOOL WINAPI MoveWindow(HWND handle, int x, int y, int width, int height, BOOL) {
  if (!w32s::windowExists(handle)) return FALSE;
  w32s::placeWindow(handle, x, y, width, height, true, true);
  return TRUE;
}

// The topmost bit is changed first, then the geometry, then the visibility, so the move and size
// messages arrive before the WM_SHOWWINDOW of a window that is being shown.
extern "C" BOOL WINAPI SetWindowPos(HWND handle, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  if (!w32s::windowExists(handle)) return FALSE;
  if (!(flags & SWP_NOZORDER)) {
    Lock lock(w32s::stateMutex());
    Window* window = w32s::findWindow(handle);
    // Only these two special values have an effect. No stacking order is kept, so any other
    // insertAfter changes nothing.
    if (insertAfter == HWND_TOPMOST) window->exStyle |= WS_EX_TOPMOST;
    if (insertAfter == HWND_NOTOPMOST) window->exStyle &= ~DWORD(WS_EX_TOPMOST);
  }
  w32s::placeWindow(handle, x, y, width, height, !(flags & SWP_NOMOVE), !(flags & SWP_NOSIZE));
  if (flags & SWP_SHOWWINDOW) ShowWindow(handle, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(handle, SW_HIDE);
  return TRUE;
}

namespace w32test {

bool setClientSize(HWND handle, int width, int height) {
  RECT insets;
  {
    // The lock is limited to this block because resizeWindow calls the window procedure.
    Lock lock(w32s::stateMutex());
    Window* window = w32s::findWindow(handle);
    if (window == nullptr) return false;
    insets = w32s::frameInsets(window->style, window->exStyle, w32s::hasMenuBar(*window));
  }
  // Does clientSize in reverse: a 640 by 480 client with insets of 4, 23, 4 and 4 needs an outer
  // size of 648 by 507. The clamp comes first so that adding the insets cannot overflow.
  w32s::resizeWindow(handle, w32s::clampExtent(width) + insets.left + insets.right,
                     w32s::clampExtent(height) + insets.top + insets.bottom);
  return true;
}

}  // namespace w32test
