// Process-wide state of the windowing part of the Win32 stand-in, shared by its source files:
// window classes, windows and their geometry. Every access holds stateMutex(); window
// procedures are always called with it released, since they call back into the API.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "windows.h"

namespace w32s {

std::recursive_mutex& stateMutex();

// Window positions and sizes are kept within this range, so that adding a frame or an
// offset can never overflow.
constexpr int kCoordinateLimit = 1 << 24;
inline int clampCoordinate(int value) {
  return value < -kCoordinateLimit ? -kCoordinateLimit : (value > kCoordinateLimit ? kCoordinateLimit : value);
}
inline int clampExtent(int value) { return value < 0 ? 0 : clampCoordinate(value); }

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC procedure = nullptr;
  int classExtraBytes = 0;
  int windowExtraBytes = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON smallIcon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  bool predefined = false;
};

struct Window {
  HWND handle = nullptr;
  std::string className;
  WNDPROC procedure = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  // Outer rectangle: screen coordinates for top-level windows, the parent's client
  // coordinates for child windows.
  RECT rect = {0, 0, 0, 0};
  RECT restoreRect = {0, 0, 0, 0};  // the rectangle before maximising
  HWND parent = nullptr;  // child windows only
  HWND owner = nullptr;  // top-level windows only
  HMENU menu = nullptr;  // the menu, or the control id of a child window
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  std::vector<BYTE> extraBytes;
  std::string title;
  bool needsPaint = false;
  bool destroying = false;
  int presentedFrames = 0;
  int lastFrameWidth = 0;
  int lastFrameHeight = 0;
  void* display = nullptr;  // the on-screen counterpart, when there is one
};

// nullptr for a handle that is not a live window. Needs stateMutex().
Window* findWindow(HWND handle);
// The top-level window a window belongs to (itself when top-level); nullptr when gone.
// Needs stateMutex().
HWND topLevelOf(HWND handle);
// Handles of all live windows in creation order. Needs stateMutex().
std::vector<HWND> allWindows();

// The window's outer rectangle in screen coordinates and its client area's screen origin.
RECT screenRect(const Window& window);
POINT clientOrigin(const Window& window);
SIZE clientSize(const Window& window);
// Non-client thickness on each side for a style, as AdjustWindowRectEx adds it.
RECT frameInsets(DWORD style, DWORD exStyle, bool hasMenu);
bool hasMenuBar(const Window& window);

// Calls the window's procedure (with the lock released); 0 when the window is gone.
LRESULT callWindowProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);

// Message queue hooks used by window destruction and the display.
void discardMessagesFor(HWND handle);
void postFromSystem(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);

// Screen size and the cursor.
int screenWidth();
int screenHeight();
void setCursorPosition(int x, int y);

// Applies a new outer size to a window and tells it, as a user's resize would.
void resizeWindow(HWND handle, int width, int height);

// Destroys every window's on-screen counterpart (the windows stay); used at exit.
void releaseDisplays();

// Resets used by w32test::reset.
void resetWindows();
void resetMessages();
void resetCursorAndScreen();
void resetDeviceContexts();

}  // namespace w32s
