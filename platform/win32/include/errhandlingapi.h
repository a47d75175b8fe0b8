// The calling thread's last-error value.
#pragma once

#include "windef.h"

WIN32_BEGIN_EXTERN_C
DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD errorCode);
WIN32_END_EXTERN_C
