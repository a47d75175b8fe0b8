// On-screen counterparts of windows through SDL2. Used only when a display is present and
// real windows are allowed; otherwise every function here is a cheap no-op.
#pragma once

#include <cstdint>

#include "windows.h"

namespace w32s::display {

// Whether new windows get an on-screen counterpart. Decided at the first call: a display
// must be named (DISPLAY or WAYLAND_DISPLAY), KW_HEADLESS must not be 1, the program must not
// be a test run, and SDL must open its video system.
bool available();
void setAllowed(bool allowed);

void* createWindow(const char* title, int x, int y, int width, int height, bool visible, bool resizable);
void destroyWindow(void* window);
void setTitle(void* window, const char* title);
void setVisible(void* window, bool visible);
void setGeometry(void* window, int x, int y, int width, int height);
// Shows a frame in the area (x, y, width, height) of the window's client area.
void showFrame(void* window, const uint32_t* bgra, int width, int height, int pitchBytes, const RECT& area);
// Turns pending SDL events into window messages.
void pumpEvents();

}  // namespace w32s::display
