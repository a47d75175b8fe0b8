#include "demoWindow.h"

#include <windows.h>

#ifndef _WIN32
#include "win32_testing.h"
#endif

namespace {

#ifdef _WIN32
// On Windows every window is real: it is shown only when asked for. The
// device draws into a hidden window just the same.
DWORD windowStyle(bool onScreen) { return WS_POPUP | (onScreen ? WS_VISIBLE : 0); }
#else
// The stand-in makes real windows whenever a display is present; the demo
// stays headless unless asked.
DWORD windowStyle(bool onScreen) {
  w32test::setRealWindowsAllowed(onScreen);
  return WS_POPUP | WS_VISIBLE;
}
#endif

}  // namespace

DemoWindow::DemoWindow(int width, int height, bool onScreen) {
  window = CreateWindowExA(0, "STATIC", "kwdemo", windowStyle(onScreen), 0, 0, width, height, nullptr, nullptr, nullptr,
                           nullptr);
}

DemoWindow::~DemoWindow() {
  if (window && IsWindow(window)) DestroyWindow(window);
}

bool DemoWindow::pumpMessages() {
  MSG message = {};
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) closed = true;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  if (window && !IsWindow(window)) closed = true;
  return !closed;
}
