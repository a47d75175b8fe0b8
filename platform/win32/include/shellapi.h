// The shell's ShellExecuteA.
//
// The verb "open" (or NULL) hands the file or address to the desktop's opener: the program
// named by $KW_SHELL_OPEN, else xdg-open found along PATH. The file is passed as one argument,
// never through a shell; the opener is not waited for.
#pragma once

#include "windef.h"

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_SHARE 26
#define SE_ERR_ASSOCINCOMPLETE 27
#define SE_ERR_DDETIMEOUT 28
#define SE_ERR_DDEFAIL 29
#define SE_ERR_DDEBUSY 30
#define SE_ERR_NOASSOC 31
#define SE_ERR_DLLNOTFOUND 32

WIN32_BEGIN_EXTERN_C
// A value greater than 32 on success, else an SE_ERR_ code: SE_ERR_NOASSOC for a verb other
// than "open", SE_ERR_FNF for an empty file or an opener that cannot be started.
HINSTANCE WINAPI ShellExecuteA(HWND window, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                               INT showCommand);
WIN32_END_EXTERN_C

#define ShellExecute ShellExecuteA
