// winmm of the Win32 stand-in: the multimedia timer's clock.
#pragma once

#include "windef.h"

WIN32_BEGIN_EXTERN_C

// Milliseconds since the system started, on the clock GetTickCount reads; wraps after 49.7 days.
DWORD WINAPI timeGetTime(void);

WIN32_END_EXTERN_C
