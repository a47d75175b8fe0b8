// Test-only extension of the Win32 stand-in: a virtual clock, the captured debugger output,
// the primary screen size, window resizing from outside and a few read-backs of state that
// real Windows keeps inside the system. Driver and launcher code never include this header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "windef.h"

namespace w32test {

// ---- Clock --------------------------------------------------------------------------------
// With the virtual clock on, GetTickCount, QueryPerformanceCounter and Sleep all use one
// counter that moves only when Sleep or advanceClock* is called; Sleep returns at once.
// The counter keeps its value when the clock is switched off and on again.
void enableVirtualClock(uint64_t startMilliseconds = 0);
void disableVirtualClock();
bool virtualClockEnabled();
void advanceClockMilliseconds(uint64_t milliseconds);
void advanceClockMicroseconds(uint64_t microseconds);
// The current time of the clock in use (virtual or real), as GetTickCount sees it but 64-bit.
uint64_t clockMilliseconds();
uint64_t clockMicroseconds();
// With the virtual clock off they read the system's boot clock, as on Windows.
// Every Sleep call's argument in order, recorded while the virtual clock is on (Sleep on the
// real clock is never recorded, so a program's Sleep a frame costs no memory).
std::vector<DWORD> sleepCalls();
void clearSleepCalls();

// ---- Debugger output ----------------------------------------------------------------------
// The text of all OutputDebugStringA calls, concatenated, and each call on its own.
std::string debugOutput();
std::vector<std::string> debugMessages();
void clearDebugOutput();

// ---- Code pages ---------------------------------------------------------------------------
// The code page that CP_ACP stands for (default 1252), as a system locale setting would.
void setAnsiCodePage(UINT codePage);

// ---- Screen -------------------------------------------------------------------------------
// Size of the primary screen reported by GetSystemMetrics (default 1024 x 768).
void setScreenSize(int width, int height);

// ---- Windows ------------------------------------------------------------------------------
// Resizes the client area of a window as a user dragging its frame would: the window
// rectangle grows or shrinks around it and WM_SIZE reaches the window procedure.
// Answers false for a handle that is not a window.
bool setClientSize(HWND window, int width, int height);
// Number of windows that exist now.
int windowCount();
// Frames handed to the window's display since it was created (counted headless too), and
// the size of the last one; false for a handle that is not a window.
bool presentedFrames(HWND window, int* frameCount, int* lastWidth, int* lastHeight);
// Whether the window has a real on-screen window behind it.
bool hasRealWindow(HWND window);
// Real on-screen windows are made only when a display is present (DISPLAY or WAYLAND_DISPLAY
// set), KW_HEADLESS is not 1, the program was not started by GoogleTest with --gtest_
// arguments, and this is not switched off; reset() switches it off. Affects windows created
// afterwards.
void setRealWindowsAllowed(bool allowed);

// ---- Cursor -------------------------------------------------------------------------------
// The rectangle the last ClipCursor call asked for (GetClipCursor gives the part of it on
// the screen); false when the cursor is not confined.
bool cursorClipRect(RECT* rect);
// Number of ClipCursor calls since the last reset.
int clipCursorCalls();
// The ShowCursor display counter (0 after reset: the cursor is shown).
int cursorShowCount();

// ---- Whole state --------------------------------------------------------------------------
// Destroys every window (without messages), unregisters all classes, empties the message
// queue, the captured output and the Sleep record, switches the virtual clock off and sets it
// to 0, restores the screen size, the cursor and the code page, and switches real on-screen
// windows off. Call at the start of each test.
void reset();

}  // namespace w32test
