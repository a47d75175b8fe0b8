// Window data: the title and the values GetWindowLong/SetWindowLong reach, including the
// extra bytes a class reserves for each of its windows.
#include <algorithm>
#include <cstring>

#include "sdl_display.h"
#include "window_state.h"

using w32s::Window;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Set for an index that is neither one of the handled negative values nor a full value inside the
// extra bytes.
constexpr DWORD kErrorInvalidIndex = 1413;  // ERROR_INVALID_INDEX

// Needs stateMutex(), and the pointer may be used only while the lock is held, because destroying
// a window frees its Window. Callers can return at once on nullptr, as the error code is already
// set.
Window* lockedWindowOrError(HWND handle) {
  Window* window = w32s::findWindow(handle);
  if (window == nullptr) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return window;
}

}  // namespace

extern "C" BOOL WINAPI SetWindowTextA(HWND handle, LPCSTR text) {
  // The display pointer and title are copied out so that setTitle runs after the lock is released.
  // A null text becomes an empty title, not an error.
  void* display;
  std::string title = text != nullptr ? text : "";
  {
    Lock lock(w32s::stateMutex());
    Window* window = lockedWindowOrError(handle);
    if (window == nullptr) return FALSE;
    window->title = title;
    display = window->display;
  }
  w32s::display::setTitle(display, title.c_str());
  return TRUE;
}

extern "C" int WINAPI GetWindowTextA(HWND handle, LPSTR text, int maxCount) {
  Lock lock(w32s::stateMutex());
  Window* window = lockedWindowOrError(handle);
  if (window == nullptr || text == nullptr || maxCount <= 0) return 0;
  // One place is kept for the terminator, so a title that is too long is cut: "Notepad" with
  // maxCount 5 stores "Note" and returns 4.
  size_t count = std::min(window->title.size(), size_t(maxCount - 1));
  window->title.copy(text, count);
  // std::string::copy writes no terminator, so it is added here. The early return for maxCount <=
  // 0 keeps this write inside the buffer.
  text[count] = '\0';
  return int(count);
}

namespace {

// Handles the negative indexes only. False means an unknown index, which getWindowValue turns into
// kErrorInvalidIndex.
bool readWindowData(const Window& window, int index, LONG_PTR& value) {
  switch (index) {
    case GWLP_WNDPROC:
      value = reinterpret_cast<LONG_PTR>(window.procedure);
      return true;
    case GWLP_HINSTANCE:
      value = reinterpret_cast<LONG_PTR>(window.instance);
      return true;
    case GWLP_HWNDPARENT:
      // The parent of a child window, the owner of a top-level one.
      value = reinterpret_cast<LONG_PTR>((window.style & WS_CHILD) ? window.parent : window.owner);
      return true;
    case GWLP_ID:
      value = reinterpret_cast<LONG_PTR>(window.menu);
      return true;
    case GWL_STYLE:
      // Going through LONG keeps the 32-bit pattern but makes it signed, so a style with WS_POPUP
      // (0x80000000) reads back as a negative number. Writing it back through DWORD restores the
      // same bits.
      value = LONG(window.style);
      return true;
    case GWL_EXSTYLE:
      value = LONG(window.exStyle);
      return true;
    case GWLP_USERDATA:
      value = window.userData;
      return true;
    default:
      return false;
  }
}

bool writeWindowData(Window& window, int index, LONG_PTR value) {
  switch (index) {
    case GWLP_WNDPROC:
      window.procedure = reinterpret_cast<WNDPROC>(value);
      return true;
    case GWLP_HINSTANCE:
      window.instance = reinterpret_cast<HINSTANCE>(value);
      return true;
    case GWLP_HWNDPARENT: {
      HWND owner = reinterpret_cast<HWND>(value);
      if (window.style & WS_CHILD) return false;  // SetParent's business
      // Any window of a tree may be named as owner, but its top-level window is what gets stored.
      // A handle that is no longer live gives no owner.
      window.owner = owner != nullptr ? w32s::topLevelOf(owner) : nullptr;
      return true;
    }
    case GWLP_ID:
      window.menu = reinterpret_cast<HMENU>(value);
      return true;
    case GWL_STYLE:
      // Only the stored bits change here, with no message sent. Client size and origin are worked
      // out from the style at each query, so the next query already uses the new frame.
      window.style = DWORD(value);
      return true;
    case GWL_EXSTYLE:
      window.exStyle = DWORD(value);
      return true;
    case GWLP_USERDATA:
      window.userData = value;
      return true;
    default:
      return false;
  }
}

// Extra window bytes: index is a byte offset into the class's cbWndExtra area.
template <typename Value>
bool extraBytesFit(const Window& window, int index) {
  // The sign is tested first, since a negative index would turn into a huge size_t. The whole
  // value has to fit: with 8 extra bytes a 4-byte value fits at index 4 but not at 5.
  return index >= 0 && size_t(index) + sizeof(Value) <= window.extraBytes.size();
}

// Value sets how many extra bytes are read: LONG for GetWindowLongA, LONG_PTR for
// GetWindowLongPtrA. Indexes from 0 up go to the extra bytes, negative ones to readWindowData. A
// result of 0 may be a stored value or a failure, and the last error is not cleared on success.
template <typename Value>
LONG_PTR getWindowValue(HWND handle, int index) {
  Lock lock(w32s::stateMutex());
  Window* window = lockedWindowOrError(handle);
  if (window == nullptr) return 0;
  if (index >= 0) {
    if (!extraBytesFit<Value>(*window, index)) {
      SetLastError(kErrorInvalidIndex);
      return 0;
    }
    Value value;
    // memcpy is used because a byte offset need not be aligned for Value.
    std::memcpy(&value, window->extraBytes.data() + index, sizeof(Value));
    return LONG_PTR(value);
  }
  LONG_PTR value = 0;
  if (!readWindowData(*window, index, value)) {
    SetLastError(kErrorInvalidIndex);
    return 0;
  }
  return value;
}

template <typename Value>
LONG_PTR setWindowValue(HWND handle, int index, LONG_PTR newValue) {
  Lock lock(w32s::stateMutex());
  // Reading the old value first also checks the handle and index and sets the error code, so the
  // early returns for a missing window or a bad offset below need not set it again. The lock is
  // taken a second time inside, which the recursive mutex allows, and holding it throughout keeps
  // the read and the write together.
  LONG_PTR previous = getWindowValue<Value>(handle, index);
  Window* window = w32s::findWindow(handle);
  if (window == nullptr) return 0;
  if (index >= 0) {
    if (!extraBytesFit<Value>(*window, index)) return 0;
    Value value = Value(newValue);
    std::memcpy(window->extraBytes.data() + index, &value, sizeof(Value));
    return previous;
  }
  // An index can be readable and still not writable: GWLP_HWNDPARENT of a child window is read
  // above but refused here.
  if (!writeWindowData(*window, index, newValue)) {
    SetLastError(kErrorInvalidIndex);
    return 0;
  }
  return previous;
}

}  // namespace

extern "C" LONG WINAPI GetWindowLongA(HWND handle, int index) { return LONG(getWindowValue<LONG>(handle, index)); }

// Widening the value to LONG_PTR lets both entry points share one setter; for extra bytes it is
// narrowed to LONG again, so exactly sizeof(LONG) bytes are written.
extern "C" LONG WINAPI SetWindowLongA(HWND handle, int index, LONG value) {
  return LONG(setWindowValue<LONG>(handle, index, value));
}

extern "C" LONG_PTR WINAPI GetWindowLongPtrA(HWND handle, int index) { return getWindowValue<LONG_PTR>(handle, index); }

extern "C" LONG_PTR WINAPI SetWindowLongPtrA(HWND handle, int index, LONG_PTR value) {
  return setWindowValue<LONG_PTR>(handle, index, value);
}
