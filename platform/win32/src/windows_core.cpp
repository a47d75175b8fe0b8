// Windows: creation and destruction, visibility, activation and the relations between
// windows. Handles are small numbers that fit in 32 bits, as real window
// handles do, so code that keeps a window handle in a LONG or DWORD still works.
#include <algorithm>
#include <map>
#include <memory>

#include "sdl_display.h"
#include "window_classes.h"
#include "window_state.h"

namespace w32s {
namespace {

// Handles are handed out as 0x10010, 0x10012, 0x10014 and so on, above the desktop's value and
// therefore never equal to it.
constexpr uintptr_t kFirstWindowHandle = 0x00010010;
constexpr uintptr_t kWindowHandleStep = 2;
// The desktop window is a real handle that is never in the window list.
constexpr uintptr_t kDesktopWindowHandle = 0x00010004;

// Needs stateMutex() for every access. Handles only grow, so the key order of the map is also the
// creation order, and a handle is not given out twice, which keeps an old handle from reaching a
// newer window. The map owns the windows, and their addresses stay the same until they are erased.
struct WindowTable {
  std::map<uintptr_t, std::unique_ptr<Window>> byHandle;  // ordered by creation
  uintptr_t nextHandle = kFirstWindowHandle;
  HWND foreground = nullptr;
  HWND focus = nullptr;
};

// The table is built on first use, so it does not depend on the order in which static objects of
// other files are set up.
WindowTable& windowTable() {
  static WindowTable table;
  return table;
}

uintptr_t handleValue(HWND handle) { return reinterpret_cast<uintptr_t>(handle); }

HWND makeHandle(uintptr_t value) { return reinterpret_cast<HWND>(value); }

// Needs stateMutex(). Callers pass top-level windows only, as the foreground window must not be a
// child.
void setForegroundAndFocus(HWND handle) {
  WindowTable& table = windowTable();
  table.foreground = handle;
  table.focus = handle;
}

}  // namespace

// Climbs from child to parent until it meets a window that is not a child. If a parent on the way
// is no longer in the table, the lookup gives nullptr and so does the result.
HWND topLevelOf(HWND handle) {
  Window* window = findWindow(handle);
  while (window != nullptr && (window->style & WS_CHILD) && window->parent != nullptr) {
    handle = window->parent;
    window = findWindow(handle);
  }
  return window != nullptr ? handle : nullptr;
}

// Recursive because functions that hold it call others that lock it again, as windowsWhere may do
// for a caller that already holds it. An inner release does not free the mutex while an outer lock
// remains, so no caller may hold a lock around callWindowProcedure.
std::recursive_mutex& stateMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// Uses find, since operator[] would add an empty entry for an unknown handle. The pointer is valid
// only while the lock is held; after releasing it, keep the handle and look it up again.
Window* findWindow(HWND handle) {
  WindowTable& table = windowTable();
  auto found = table.byHandle.find(handleValue(handle));
  return found == table.byHandle.end() ? nullptr : found->second.get();
}

// A copy of the handles, so callers can go on looping while windows come and go, provided that
// they look each one up again once the lock has been released.
std::vector<HWND> allWindows() {
  std::vector<HWND> handles;
  for (const auto& entry : windowTable().byHandle) handles.push_back(entry.second->handle);
  return handles;
}

// The procedure is read again for each message, so a replacement set with SetWindowLongPtrA takes
// effect from the next one. A window without a procedure answers 0, which CreateWindowExA takes as
// a refusal of WM_NCCREATE.
LRESULT callWindowProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC procedure = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(stateMutex());
    Window* window = findWindow(handle);
    if (window == nullptr) return 0;
    // Only the function pointer leaves the block. The Window itself may be freed while the
    // procedure runs.
    procedure = window->procedure;
  }
  return procedure != nullptr ? procedure(handle, message, wParam, lParam) : 0;
}

void releaseDisplays() {
  std::lock_guard<std::recursive_mutex> lock(stateMutex());
  for (auto& entry : windowTable().byHandle) {
    display::destroyWindow(entry.second->display);
    // Cleared so that a later removal of the window does not destroy the same counterpart a second
    // time.
    entry.second->display = nullptr;
  }
}

// Drops the windows without sending WM_DESTROY or any other message. nextHandle is left as it is,
// so handles from before the reset do not match windows created after it.
void resetWindows() {
  std::vector<void*> displays;
  {
    std::lock_guard<std::recursive_mutex> lock(stateMutex());
    WindowTable& table = windowTable();
    for (auto& entry : table.byHandle)
      if (entry.second->display != nullptr) displays.push_back(entry.second->display);
    table.byHandle.clear();
    table.foreground = nullptr;
    table.focus = nullptr;
  }
  // The pointers were collected before the table was cleared, because clearing it frees the Window
  // objects that held them.
  for (void* display : displays) display::destroyWindow(display);
  resetClasses();
}

}  // namespace w32s

using w32s::Window;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Size and place for CW_USEDEFAULT: near the top-left corner, three quarters of the screen.
constexpr int kDefaultPosition = 32;

// Replaces CW_USEDEFAULT before any clamping or arithmetic sees it. For child windows each value
// is handled by itself and becomes 0.
void applyDefaults(DWORD style, int& x, int& y, int& width, int& height) {
  if (style & WS_CHILD) {
    if (x == CW_USEDEFAULT) x = 0;
    if (y == CW_USEDEFAULT) y = 0;
    if (width == CW_USEDEFAULT) width = 0;
    if (height == CW_USEDEFAULT) height = 0;
    return;
  }
  // For a top-level window x decides for both coordinates, and width for both sizes, so a y or
  // height given beside a default is overwritten. On a 1024 by 768 screen the default size is 768
  // by 576.
  if (x == CW_USEDEFAULT) {
    x = kDefaultPosition;
    y = kDefaultPosition;
  }
  if (width == CW_USEDEFAULT) {
    width = w32s::screenWidth() * 3 / 4;
    height = w32s::screenHeight() * 3 / 4;
  }
}

// Carries the arguments with the class atom already turned into a name and the strings copied. The
// geometry is filled in by applyDefaults before the window is added.
struct CreationRequest {
  DWORD exStyle;
  std::string className;
  std::string title;
  DWORD style;
  int x, y, width, height;
  HWND parent;
  HMENU menu;
  HINSTANCE instance;
};

// Checks the request and adds the window to the table; nullptr (error code set) on failure.
Window* addWindow(const CreationRequest& request) {
  // The caller must hold stateMutex(), both for the class entry and for the returned pointer. All
  // checks come before a handle is taken, so a refused request leaves the table unchanged.
  const w32s::WindowClass* windowClass = w32s::findClass(request.className);
  if (windowClass == nullptr) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return nullptr;
  }
  bool child = (request.style & WS_CHILD) != 0;
  // HWND_MESSAGE is a marker and not a window, so it is not looked up. Such a window ends up with
  // neither parent nor owner.
  bool messageOnly = request.parent == HWND_MESSAGE;
  Window* parentWindow = messageOnly ? nullptr : w32s::findWindow(request.parent);
  // The desktop is a valid parent but is not in the table, so it passes this check with
  // parentWindow still null, and a top-level window then simply has no owner.
  if (request.parent != nullptr && !messageOnly && parentWindow == nullptr && request.parent != GetDesktopWindow()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (child && parentWindow == nullptr) {
    SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD: a child window needs a parent
    return nullptr;
  }

  auto window = std::make_unique<Window>();
  w32s::WindowTable& table = w32s::windowTable();
  window->handle = w32s::makeHandle(table.nextHandle);
  table.nextHandle += w32s::kWindowHandleStep;
  window->className = windowClass->name;
  window->procedure = windowClass->procedure;
  window->style = request.style;
  // Overlapped windows always have a caption, whatever the style asked for.
  if (!child && !(request.style & WS_POPUP)) window->style |= WS_CAPTION | WS_CLIPSIBLINGS;
  window->exStyle = request.exStyle;
  // Clamped before the edges are added up, the same way placeWindow does it, so a new window keeps
  // to the same limits as a moved one.
  const int x = w32s::clampCoordinate(request.x), y = w32s::clampCoordinate(request.y);
  window->rect = {x, y, x + w32s::clampExtent(request.width), y + w32s::clampExtent(request.height)};
  // Gives SW_RESTORE a usable rectangle from the start.
  window->restoreRect = window->rect;
  if (child) {
    window->parent = request.parent;
  } else if (parentWindow != nullptr) {
    window->owner = w32s::topLevelOf(request.parent);  // the owner is always top-level
  }
  window->menu = request.menu;
  window->instance = request.instance;
  // The bytes start at zero, and their number is fixed here from the class. GetWindowLong and
  // SetWindowLong check offsets against this size.
  window->extraBytes.assign(size_t(windowClass->windowExtraBytes), 0);
  window->title = request.title;
  // Taken before the move below, which leaves the unique_ptr empty while the Window stays at the
  // same address.
  Window* added = window.get();
  table.byHandle[w32s::handleValue(added->handle)] = std::move(window);
  return added;
}

// Gives a top-level window its on-screen counterpart when there is a display.
void attachDisplay(HWND handle) {
  // Runs in three steps: copy the data under the lock, create the counterpart without it, then
  // lock again to store the result.
  std::string title;
  POINT origin;
  SIZE size;
  bool visible;
  bool resizable;
  {
    Lock lock(w32s::stateMutex());
    Window* window = w32s::findWindow(handle);
    // Child windows get no counterpart of their own and keep a null display.
    if (window == nullptr || (window->style & WS_CHILD)) return;
    title = window->title;
    origin = w32s::clientOrigin(*window);
    size = w32s::clientSize(*window);
    visible = (window->style & WS_VISIBLE) != 0;
    resizable = (window->style & WS_THICKFRAME) != 0;
  }
  void* display = w32s::display::createWindow(title.c_str(), origin.x, origin.y, size.cx, size.cy, visible, resizable);
  // Without a display the window goes on existing with a null pointer, and its messages and
  // geometry work as usual.
  if (display == nullptr) return;
  Lock lock(w32s::stateMutex());
  // Looked up again because the window may have been destroyed while no lock was held. In that
  // case nothing would own the new counterpart, so it is destroyed at once.
  Window* window = w32s::findWindow(handle);
  if (window != nullptr)
    window->display = display;
  else
    w32s::display::destroyWindow(display);
}

// Width goes into the low 16 bits and height into the high 16, as WM_SIZE expects.
LPARAM sizeParameter(SIZE size) { return MAKELONG(size.cx, size.cy); }

// What a new window hears after WM_CREATE: its size and place, and that it is shown.
void announceGeometry(HWND handle) {
  SIZE size;
  POINT origin;
  bool visible;
  {
    Lock lock(w32s::stateMutex());
    Window* window = w32s::findWindow(handle);
    if (window == nullptr) return;
    size = w32s::clientSize(*window);
    origin = {0, 0};
    if (window->style & WS_CHILD) {
      Window* parent = w32s::findWindow(window->parent);
      POINT mine = w32s::clientOrigin(*window);
      POINT theirs = parent != nullptr ? w32s::clientOrigin(*parent) : POINT{0, 0};
      // The difference of two screen origins is the place of the child's client area inside the
      // parent's. A child at (10, 10) with a one-pixel border reports (11, 11).
      origin = {mine.x - theirs.x, mine.y - theirs.y};
    } else {
      origin = w32s::clientOrigin(*window);
    }
    visible = (window->style & WS_VISIBLE) != 0;
    // Leaves the first paint pending, so UpdateWindow sends WM_PAINT for a window that was created
    // visible.
    if (visible) window->needsPaint = true;
  }
  if (visible) w32s::callWindowProcedure(handle, WM_SHOWWINDOW, TRUE, 0);
  w32s::callWindowProcedure(handle, WM_SIZE, SIZE_RESTORED, sizeParameter(size));
  w32s::callWindowProcedure(handle, WM_MOVE, 0, MAKELONG(origin.x, origin.y));
}

// The last step of a window's life, after its final message. A second call for the same handle
// finds nothing and returns.
void removeWindow(HWND handle) {
  void* display = nullptr;
  {
    Lock lock(w32s::stateMutex());
    w32s::WindowTable& table = w32s::windowTable();
    auto found = table.byHandle.find(w32s::handleValue(handle));
    if (found == table.byHandle.end()) return;
    // Saved before the erase, which frees the Window. The counterpart is destroyed only after the
    // lock is released.
    display = found->second->display;
    table.byHandle.erase(found);
    // Foreground and focus must not go on naming a handle that is gone. No other window is chosen
    // in its place.
    if (table.foreground == handle) table.foreground = nullptr;
    if (table.focus == handle) table.focus = nullptr;
  }
  w32s::discardMessagesFor(handle);
  w32s::display::destroyWindow(display);
}

// Answers handles and not pointers, since destroyTree destroys windows while it goes through the
// list. Matches come in creation order.
std::vector<HWND> windowsWhere(bool (*related)(const Window&, HWND), HWND handle) {
  std::vector<HWND> matches;
  Lock lock(w32s::stateMutex());
  for (HWND candidate : w32s::allWindows()) {
    Window* window = w32s::findWindow(candidate);
    if (window != nullptr && related(*window, handle)) matches.push_back(candidate);
  }
  return matches;
}

// The style is tested as well as the parent, so a window whose WS_CHILD bit was removed later no
// longer counts as a child.
bool isChildOf(const Window& window, HWND parent) { return (window.style & WS_CHILD) && window.parent == parent; }

// Expects a real handle: with nullptr it would match every window that has no owner.
bool isOwnedBy(const Window& window, HWND owner) { return window.owner == owner; }

// Destroys a window with its owned windows and children: WM_DESTROY reaches the window
// before its children, WM_NCDESTROY after them.
void destroyTree(HWND handle) {
  {
    // The flag makes destruction run once. A procedure that calls DestroyWindow on its own window
    // during WM_DESTROY gets back here and returns at once, where it would otherwise recurse
    // without end.
    Lock lock(w32s::stateMutex());
    Window* window = w32s::findWindow(handle);
    if (window == nullptr || window->destroying) return;
    window->destroying = true;
  }
  // Owned windows are destroyed completely before this one hears anything. If A owns B and has a
  // child C, B gets both of its messages first, then A gets WM_DESTROY, C gets both, and A gets
  // WM_NCDESTROY.
  for (HWND owned : windowsWhere(isOwnedBy, handle)) destroyTree(owned);
  bool wasVisible = IsWindowVisible(handle) != FALSE;
  if (wasVisible) w32s::callWindowProcedure(handle, WM_SHOWWINDOW, FALSE, 0);
  w32s::callWindowProcedure(handle, WM_DESTROY, 0, 0);
  // The children are collected only now, so those the procedure destroyed or created during
  // WM_DESTROY are accounted for.
  for (HWND child : windowsWhere(isChildOf, handle)) destroyTree(child);
  w32s::callWindowProcedure(handle, WM_NCDESTROY, 0, 0);
  // Done last, so that the handle can still be looked up while the procedure handles its closing
  // messages.
  removeWindow(handle);
}

// Needs stateMutex(), which also has to stay held for as long as the result is used.
Window* lockedWindowOrError(HWND handle) {
  Window* window = w32s::findWindow(handle);
  if (window == nullptr) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return window;
}

}  // namespace

// Adds the window to the table first, so that its handle already works inside the procedure, then
// sends WM_NCCREATE and WM_CREATE, attaches the display and announces size and place. The lock is
// held only in short blocks between these steps, since every message may call back into the API or
// destroy the window.
extern "C" HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                                       int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                       LPVOID param) {
  CreationRequest request{
      exStyle, w32s::classNameOf(className), windowName ? windowName : "", style, x, y, width, height, parent, menu,
      instance};
  applyDefaults(style, request.x, request.y, request.width, request.height);
  HWND handle = nullptr;
  {
    Lock lock(w32s::stateMutex());
    Window* window = addWindow(request);
    if (window == nullptr) return nullptr;
    handle = window->handle;
  }

  // The procedure sees the geometry after defaults were applied, but the style as the caller
  // passed it, without the caption bits addWindow may have added. The structure is on the stack
  // and valid only during the two creation messages.
  CREATESTRUCTA creation{param,     instance,  menu,        parent,     request.height, request.width,
                         request.y, request.x, LONG(style), windowName, className,      exStyle};
  LPARAM creationParameter = reinterpret_cast<LPARAM>(&creation);
  if (!w32s::callWindowProcedure(handle, WM_NCCREATE, 0, creationParameter)) {
    // Refused before it was created: the window hears only its final message.
    w32s::callWindowProcedure(handle, WM_NCDESTROY, 0, 0);
    removeWindow(handle);
    return nullptr;
  }
  // By now the procedure may have created children, so a refusal at this point runs the full
  // destruction, including WM_DESTROY.
  if (w32s::callWindowProcedure(handle, WM_CREATE, 0, creationParameter) == -1) {
    destroyTree(handle);
    return nullptr;
  }
  if (!IsWindow(handle)) return nullptr;  // the procedure destroyed it while being created
  // Comes after WM_CREATE, so the counterpart starts with the title, size and style the procedure
  // may have set there.
  attachDisplay(handle);
  announceGeometry(handle);
  {
    Lock lock(w32s::stateMutex());
    Window* window = w32s::findWindow(handle);
    // The window is looked up and its style read again, because the messages just sent may have
    // hidden or destroyed it.
    if (window != nullptr && (window->style & WS_VISIBLE) && !(window->style & WS_CHILD))
      w32s::setForegroundAndFocus(handle);
  }
  // The size, move and show messages may also have led to its destruction, so a dead handle is not
  // returned.
  return IsWindow(handle) ? handle : nullptr;
}

extern "C" BOOL WINAPI DestroyWindow(HWND handle) {
  {
    Lock lock(w32s::stateMutex());
    // Only the handle is checked under the lock, which has to be free again before destroyTree
    // sends messages.
    if (lockedWindowOrError(handle) == nullptr) return FALSE;
  }
  destroyTree(handle);
  return TRUE;
}

extern "C" BOOL WINAPI IsWindow(HWND handle) {
  Lock lock(w32s::stateMutex());
  return w32s::findWindow(handle) != nullptr ? TRUE : FALSE;
}

extern "C" BOOL WINAPI IsWindowVisible(HWND handle) {
  Lock lock(w32s::stateMutex());
  // Visible means this window and every ancestor has WS_VISIBLE.
  for (Window* window = w32s::findWindow(handle); window != nullptr; window = w32s::findWindow(window->parent)) {
    // One hidden window on the way up is enough for FALSE. The climb ends with TRUE at the first
    // visible window that is not a child, and a missing parent ends it with FALSE.
    if (!(window->style & WS_VISIBLE)) return FALSE;
    if (!(window->style & WS_CHILD)) return TRUE;
  }
  return FALSE;
}

extern "C" BOOL WINAPI IsIconic(HWND handle) {
  Lock lock(w32s::stateMutex());
  Window* window = w32s::findWindow(handle);
  return window != nullptr && (window->style & WS_MINIMIZE) ? TRUE : FALSE;
}

extern "C" BOOL WINAPI IsZoomed(HWND handle) {
  Lock lock(w32s::stateMutex());
  Window* window = w32s::findWindow(handle);
  return window != nullptr && (window->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

namespace {

// Applies the minimise/maximise part of a ShowWindow command; answers the WM_SIZE kind to
// send, or -1 when the size stays.
int applyPlacement(Window& window, int command) {
  switch (command) {
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      // Already minimised: -1 keeps ShowWindow from sending WM_SIZE again.
      if (window.style & WS_MINIMIZE) return -1;
      // The rectangle is left alone. clientSize reports 0 by 0 from this bit, and the old size
      // returns once the bit is cleared.
      window.style |= WS_MINIMIZE;
      return SIZE_MINIMIZED;
    case SW_SHOWMAXIMIZED:
      if (window.style & WS_MAXIMIZE) return -1;
      if (!(window.style & WS_MINIMIZE)) window.restoreRect = window.rect;
      window.style = (window.style & ~DWORD(WS_MINIMIZE)) | WS_MAXIMIZE;
      // A maximised window's client area covers the screen, its frame lies outside it.
      {
        RECT insets = w32s::frameInsets(window.style, window.exStyle, w32s::hasMenuBar(window));
        // With insets of 4, 23, 4 and 4 on a 1024 by 768 screen this gives {-4, -23, 1028, 772},
        // so the client area is exactly 1024 by 768 at (0, 0).
        window.rect = {-insets.left, -insets.top, w32s::screenWidth() + insets.right,
                       w32s::screenHeight() + insets.bottom};
      }
      return SIZE_MAXIMIZED;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      if (!(window.style & (WS_MINIMIZE | WS_MAXIMIZE))) return -1;
      // Only maximising replaced the rectangle, so a window that was just minimised keeps the one
      // it has.
      if (window.style & WS_MAXIMIZE) window.rect = window.restoreRect;
      window.style &= ~DWORD(WS_MINIMIZE | WS_MAXIMIZE);
      return SIZE_RESTORED;
    // SW_SHOW, SW_HIDE and the other commands not listed change visibility only, so no WM_SIZE
    // follows.
    default:
      return -1;
  }
}

}  // namespace

// All state changes are made in one locked block, and the results are copied out for the display
// and the messages that follow. The return value tells whether the window was visible before, so
// FALSE is also the normal answer for a window shown for the first time.
extern "C" BOOL WINAPI ShowWindow(HWND handle, int command) {
  bool wasVisible;
  bool nowVisible;
  int sizeKind;
  SIZE size;
  void* display;
  {
    Lock lock(w32s::stateMutex());
    Window* window = lockedWindowOrError(handle);
    if (window == nullptr) return FALSE;
    wasVisible = (window->style & WS_VISIBLE) != 0;
    nowVisible = command != SW_HIDE;
    if (nowVisible)
      window->style |= WS_VISIBLE;
    else
      window->style &= ~DWORD(WS_VISIBLE);
    sizeKind = applyPlacement(*window, command);
    // Read after applyPlacement, so that WM_SIZE carries the new client size.
    size = w32s::clientSize(*window);
    if (nowVisible && !wasVisible) window->needsPaint = true;
    // These four commands leave foreground and focus as they are. Child windows do not take them
    // here with any command.
    bool activates =
        command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && command != SW_SHOWMINNOACTIVE && command != SW_HIDE;
    if (nowVisible && activates && !(window->style & WS_CHILD)) w32s::setForegroundAndFocus(handle);
    display = window->display;
    if (display != nullptr && sizeKind == SIZE_MAXIMIZED) {
      POINT origin = w32s::clientOrigin(*window);
      w32s::display::setGeometry(display, origin.x, origin.y, size.cx, size.cy);
    }
  }
  w32s::display::setVisible(display, nowVisible && sizeKind != SIZE_MINIMIZED);
  // Sent only when the visibility really changes, so showing a window that is already visible
  // sends no WM_SHOWWINDOW.
  if (wasVisible != nowVisible) w32s::callWindowProcedure(handle, WM_SHOWWINDOW, nowVisible, 0);
  // SIZE_RESTORED is 0, so the test has to include 0; only -1 means that no size message is due.
  if (sizeKind >= 0) {
    LPARAM sizeParam = sizeKind == SIZE_MINIMIZED ? 0 : sizeParameter(size);
    w32s::callWindowProcedure(handle, WM_SIZE, WPARAM(sizeKind), sizeParam);
  }
  return wasVisible ? TRUE : FALSE;
}

extern "C" BOOL WINAPI UpdateWindow(HWND handle) {
  bool paint;
  {
    Lock lock(w32s::stateMutex());
    Window* window = lockedWindowOrError(handle);
    if (window == nullptr) return FALSE;
    // A hidden window keeps its needsPaint flag, so the paint is still due when UpdateWindow is
    // called after it is shown.
    paint = window->needsPaint && (window->style & WS_VISIBLE);
    // Cleared before WM_PAINT is sent. A procedure that calls UpdateWindow while painting then
    // does not start another paint, and a request made during painting is not wiped out
    // afterwards.
    if (paint) window->needsPaint = false;
  }
  if (paint) w32s::callWindowProcedure(handle, WM_PAINT, 0, 0);
  return TRUE;
}

extern "C" HWND WINAPI GetParent(HWND handle) {
  Lock lock(w32s::stateMutex());
  Window* window = lockedWindowOrError(handle);
  if (window == nullptr) return nullptr;
  // For a top-level window the owner is returned, following GetWindowLongPtr with GWLP_HWNDPARENT.
  // A null result without a new error code means that there is none.
  return (window->style & WS_CHILD) ? window->parent : window->owner;
}

extern "C" HWND WINAPI GetWindow(HWND handle, UINT relation) {
  Lock lock(w32s::stateMutex());
  Window* window = lockedWindowOrError(handle);
  if (window == nullptr) return nullptr;
  if (relation == GW_OWNER) return window->owner;
  if (relation == GW_CHILD) {
    // With no stacking order kept, the first child is the one created earliest. The lookup cannot
    // fail here, because the lock is held from listing the handles to using them.
    for (HWND candidate : w32s::allWindows())
      if (isChildOf(*w32s::findWindow(candidate), handle)) return candidate;
  }
  return nullptr;
}

// A fixed value that needs no lock. findWindow does not know it, so functions that accept the
// desktop have to compare against it themselves.
extern "C" HWND WINAPI GetDesktopWindow(void) { return w32s::makeHandle(w32s::kDesktopWindowHandle); }

extern "C" HWND WINAPI GetForegroundWindow(void) {
  Lock lock(w32s::stateMutex());
  return w32s::windowTable().foreground;
}

extern "C" BOOL WINAPI SetForegroundWindow(HWND handle) {
  Lock lock(w32s::stateMutex());
  if (lockedWindowOrError(handle) == nullptr) return FALSE;
  // A child handle brings its top-level window to the foreground. The focus is not changed and no
  // message is sent.
  w32s::windowTable().foreground = w32s::topLevelOf(handle);
  return TRUE;
}

// Active and foreground window are one and the same value here, so SetActiveWindow changes both.
extern "C" HWND WINAPI GetActiveWindow(void) { return GetForegroundWindow(); }

extern "C" HWND WINAPI SetActiveWindow(HWND handle) {
  HWND previous = GetForegroundWindow();
  // nullptr can mean a failure or that no window was active before; only a failure sets the error
  // code.
  return SetForegroundWindow(handle) ? previous : nullptr;
}

extern "C" HWND WINAPI GetFocus(void) {
  Lock lock(w32s::stateMutex());
  return w32s::windowTable().focus;
}

extern "C" HWND WINAPI SetFocus(HWND handle) {
  Lock lock(w32s::stateMutex());
  HWND previous = w32s::windowTable().focus;
  // A null handle is allowed and clears the focus. An unknown handle leaves the focus where it
  // was.
  if (handle != nullptr && lockedWindowOrError(handle) == nullptr) return nullptr;
  w32s::windowTable().focus = handle;
  return previous;
}

namespace w32test {

// Counts the table entries, including windows that are in the middle of being destroyed, but not
// the desktop.
int windowCount() {
  Lock lock(w32s::stateMutex());
  return int(w32s::windowTable().byHandle.size());
}

}  // namespace w32test
