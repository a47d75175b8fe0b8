// Files: attributes and opening for reading.
//
// How a Windows path name reaches the Linux file system (every path argument of the stand-in
// goes through this one rule):
// 1. Backslashes become slashes and runs of separators collapse into one.
// 2. A drive letter "X:" stands for the folder named by the environment variable KW_DRIVE_X
//    (upper-case letter), by default $XDG_DATA_HOME/kw-win32/drive_x (XDG_DATA_HOME defaults
//    to ~/.local/share). "C:\Games\x" is thus $KW_DRIVE_C/Games/x.
// 3. Any other path is a Linux path: absolute, or relative to the current folder.
// 4. Each component is looked up without regard to ASCII case when no entry of exactly that
//    name exists, as Windows file systems do; the first match in name order wins.
#pragma once

#include "windef.h"
#include "handleapi.h"

#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080

#ifndef GENERIC_READ
#define GENERIC_READ 0x80000000L
#define GENERIC_WRITE 0x40000000L
#define GENERIC_EXECUTE 0x20000000L
#define GENERIC_ALL 0x10000000L
#endif
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000

WIN32_BEGIN_EXTERN_C
// FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_NORMAL (or READONLY) for a file;
// INVALID_FILE_ATTRIBUTES with ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND when absent.
DWORD WINAPI GetFileAttributesA(LPCSTR fileName);
// Opens an existing file for reading (OPEN_EXISTING with GENERIC_READ); other dispositions and
// write access fail with ERROR_ACCESS_DENIED. A folder fails with ERROR_ACCESS_DENIED, as
// without FILE_FLAG_BACKUP_SEMANTICS on Windows; so does anything else that is not a regular
// file (a FIFO, a device), at once: the open never waits.
HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition, DWORD flagsAndAttributes,
                          HANDLE templateFile);
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPVOID overlapped);
DWORD WINAPI GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
WIN32_END_EXTERN_C

#define GetFileAttributes GetFileAttributesA
#define CreateFile CreateFileA
