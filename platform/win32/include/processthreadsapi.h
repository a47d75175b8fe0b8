// Processes: CreateProcessA with the Windows command-line rules, exit codes.
//
// How a command line becomes a Linux process:
// - The program is the first token: the text between the first pair of quotes when the line
//   starts with a quote, else the text up to the first blank or tab. (The old search that tries
//   each blank-separated prefix of an unquoted path is not emulated.)
// - The rest of the line is split into arguments as CommandLineToArgvW documents: blanks
//   separate arguments, quotes group them, 2n backslashes before a quote give n backslashes and
//   a grouping quote, 2n+1 give n backslashes and a literal quote, other backslashes are kept.
// - The program path is mapped to the Linux file system by the rule of fileapi.h; a path
//   without a folder is looked for in the current folder, then along PATH; a name without an
//   extension that is not found is tried with ".exe" appended.
// - The program starts as what it is on disk (an executable or a script with a #! line); it is
//   never run through a shell. A file that cannot be executed makes CreateProcessA fail.
// - The new process gets the environment of the caller (or the block given) plus
//   KW_WIN32_COMMAND_LINE, the command line exactly as passed, which is what a Windows program
//   would read with GetCommandLine.
// Laid out as the platform's own header.
// clang-format off
#pragma once

#include "windef.h"
#include "handleapi.h"

#define STILL_ACTIVE 259L
#ifndef ERROR_DIRECTORY
#define ERROR_DIRECTORY 267L
#endif

#define DEBUG_PROCESS 0x00000001
#define DEBUG_ONLY_THIS_PROCESS 0x00000002
#define CREATE_SUSPENDED 0x00000004
#define DETACHED_PROCESS 0x00000008
#define CREATE_NEW_CONSOLE 0x00000010
#define NORMAL_PRIORITY_CLASS 0x00000020
#define CREATE_NEW_PROCESS_GROUP 0x00000200
#define CREATE_NO_WINDOW 0x08000000

#define STARTF_USESHOWWINDOW 0x00000001
#define STARTF_USESIZE 0x00000002
#define STARTF_USEPOSITION 0x00000004
#define STARTF_USESTDHANDLES 0x00000100

typedef struct _STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;
typedef STARTUPINFOA STARTUPINFO;
typedef LPSTARTUPINFOA LPSTARTUPINFO;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

WIN32_BEGIN_EXTERN_C
// Only applicationName NULL is supported (FALSE with ERROR_INVALID_PARAMETER otherwise);
// creation flags and the start-up information are accepted and have no effect. The working
// folder is mapped like any path; a folder that does not exist makes the call fail with
// ERROR_DIRECTORY. Fails with ERROR_FILE_NOT_FOUND for a program that does not exist and
// ERROR_ACCESS_DENIED or ERROR_BAD_EXE_FORMAT for one that cannot be executed.
BOOL WINAPI CreateProcessA(LPCSTR applicationName, LPSTR commandLine,
                           LPSECURITY_ATTRIBUTES processAttributes,
                           LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles,
                           DWORD creationFlags, LPVOID environment, LPCSTR currentDirectory,
                           LPSTARTUPINFOA startupInfo,
                           LPPROCESS_INFORMATION processInformation);
// STILL_ACTIVE while the process runs; its exit status once it has ended (128 + the signal
// number when a signal ended it).
BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
BOOL WINAPI TerminateProcess(HANDLE process, UINT exitCode);
DWORD WINAPI GetCurrentProcessId(void);
WIN32_END_EXTERN_C

#define CreateProcess CreateProcessA
// clang-format on
