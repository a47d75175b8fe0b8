// Kernel object handles of the Win32 stand-in: mutexes, processes, threads and files share one
// handle table, and CloseHandle releases any of them.
#pragma once

#include "windef.h"

#ifndef INVALID_HANDLE_VALUE
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#endif

#ifndef WIN32_SECURITY_ATTRIBUTES_DEFINED
#define WIN32_SECURITY_ATTRIBUTES_DEFINED
typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;
#endif

WIN32_BEGIN_EXTERN_C
// FALSE with ERROR_INVALID_HANDLE for a handle that is not open.
BOOL WINAPI CloseHandle(HANDLE object);
WIN32_END_EXTERN_C
