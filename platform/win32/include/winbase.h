// kernel32 of the Win32 stand-in, driver side: debugger output, timing and module handles.
#pragma once

#include <string.h>

#include "windef.h"

#define INFINITE 0xFFFFFFFF

WIN32_BEGIN_EXTERN_C

// Sends text to an attached debugger (here: a captured log; echoed to stderr when the
// environment variable KW_DEBUG_OUTPUT is 1).
void WINAPI OutputDebugStringA(LPCSTR text);

void WINAPI Sleep(DWORD milliseconds);
// Milliseconds since the system started; wraps after 49.7 days.
DWORD WINAPI GetTickCount(void);
ULONGLONG WINAPI GetTickCount64(void);
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// NULL names the program itself.
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);

WIN32_END_EXTERN_C

// Memory block helpers, as macros over the C library as on Windows.
#define RtlMoveMemory(destination, source, length) memmove((destination), (source), (length))
#define RtlCopyMemory(destination, source, length) memcpy((destination), (source), (length))
#define RtlFillMemory(destination, length, fill) memset((destination), (fill), (length))
#define RtlZeroMemory(destination, length) memset((destination), 0, (length))
#define MoveMemory RtlMoveMemory
#define CopyMemory RtlCopyMemory
#define FillMemory RtlFillMemory
#define ZeroMemory RtlZeroMemory

#define OutputDebugString OutputDebugStringA
#define GetModuleHandle GetModuleHandleA
