#ifndef KW_HOST_DEMO_WINDOW_H
#define KW_HOST_DEMO_WINDOW_H

#include <windef.h>

// The game's window: a borderless window whose client area is the
// requested size. It is shown on screen only when asked for (and, with the
// Win32 stand-in, a display is present); otherwise it stays out of sight
// and the frames are still presented into it.
class DemoWindow {
 public:
  DemoWindow(int width, int height, bool onScreen);
  ~DemoWindow();
  DemoWindow(const DemoWindow&) = delete;
  DemoWindow& operator=(const DemoWindow&) = delete;

  HWND handle() const { return window; }
  // Handles the messages waiting for the window; false once it was closed.
  bool pumpMessages();

 private:
  HWND window = nullptr;
  bool closed = false;
};

#endif
