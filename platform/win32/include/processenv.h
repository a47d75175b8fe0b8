// The process environment and current folder.
#pragma once

#include "windef.h"

WIN32_BEGIN_EXTERN_C
// Replaces each %NAME% by the variable's value; a name that is not set stays as written,
// percent signs included. Returns the size of the result in characters including the
// terminator; when that exceeds `size` nothing is written and the caller must retry with a
// larger buffer. 0 on failure (source NULL).
DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size);
// The length of the value without terminator when it fits into `size`, else the size needed
// including the terminator; 0 with ERROR_ENVVAR_NOT_FOUND when the variable is not set.
DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
// A NULL value removes the variable.
BOOL WINAPI SetEnvironmentVariableA(LPCSTR name, LPCSTR value);
DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer);
// The path is mapped as fileapi.h describes.
BOOL WINAPI SetCurrentDirectoryA(LPCSTR path);
WIN32_END_EXTERN_C

#define ExpandEnvironmentStrings ExpandEnvironmentStringsA
#define GetEnvironmentVariable GetEnvironmentVariableA
#define SetEnvironmentVariable SetEnvironmentVariableA
#define GetCurrentDirectory GetCurrentDirectoryA
#define SetCurrentDirectory SetCurrentDirectoryA
