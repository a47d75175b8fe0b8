// Private hook between the Win32 stand-in and the Direct3D 8 stand-in: the device hands each
// presented frame to the window it belongs to. Without a display this only counts the frame;
// with one it shows the pixels in the window's on-screen window and pumps that window's
// events, so the application's message loop sees WM_CLOSE, WM_QUIT and the rest.
#pragma once

#include <stdint.h>

#include "windef.h"

WIN32_BEGIN_EXTERN_C
// bgra: rows of 32-bit pixels, blue in the lowest byte; pitchBytes apart, top row first.
// bgra may be null when w32sFrameShown answers false: the frame is only counted then.
void w32sPresentFrame(HWND hwnd, const uint32_t* bgra, int width, int height, int pitchBytes);
// Whether a frame presented into the window would be shown on screen.
bool w32sFrameShown(HWND hwnd);
// A display-mode change: GetSystemMetrics(SM_CXSCREEN/SM_CYSCREEN) and the screen's device
// context report the new size from now on. Sizes of 0 or less are ignored.
void w32sSetScreenSize(int width, int height);
WIN32_END_EXTERN_C
