#include "demoWindow.h"

#include <windows.h>

#include "win32_testing.h"

DemoWindow::DemoWindow(int width, int height, bool onScreen) {
  // The stand-in makes real windows whenever a display is present; the demo
  // stays headless unless asked.
  w32test::setRealWindowsAllowed(onScreen);
  window = CreateWindowExA(0, "STATIC", "kwdemo", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                           nullptr, nullptr);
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
