// Named mutexes and waiting on kernel objects.
//
// A named mutex lives as long as one process holds a handle to it, whichever process that is:
// the stand-in keeps a lock file per name in a private runtime folder ($KW_WIN32_RUNTIME_DIR,
// else $XDG_RUNTIME_DIR/kw-win32, else /tmp/kw-win32-<uid>) and holds a shared flock on it for
// every open handle, so the name disappears when its last holder exits or crashes. Creating
// and opening take a guard file's lock around their look, so that any number of simultaneous
// callers get exact answers: one creator alone is first, and an open finds only real holders.
// The runtime folder is used only when it is the user's own: a real directory (no link) owned
// by the user with mode 0700, made so when it is missing. Any other folder (one another local
// user made first in /tmp, say) is refused with a message on stderr, and names are then not
// shared between processes: CreateMutexA makes a mutex of this process alone and OpenMutexA
// finds nothing. Lock files are never opened through a symbolic link.
#pragma once

#include "windef.h"
#include "handleapi.h"

#ifndef INFINITE
#define INFINITE 0xFFFFFFFF
#endif
#ifndef WAIT_OBJECT_0
#define WAIT_OBJECT_0 0x00000000L
#endif
#ifndef WAIT_ABANDONED
#define WAIT_ABANDONED 0x00000080L
#endif
#ifndef WAIT_FAILED
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)
#endif
#ifndef WAIT_TIMEOUT
#define WAIT_TIMEOUT 258L
#endif

#define DELETE 0x00010000L
#define READ_CONTROL 0x00020000L
#define WRITE_DAC 0x00040000L
#define WRITE_OWNER 0x00080000L
#define SYNCHRONIZE 0x00100000L
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
#define MUTANT_QUERY_STATE 0x0001
#define MUTEX_MODIFY_STATE MUTANT_QUERY_STATE
#define MUTEX_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | MUTANT_QUERY_STATE)

WIN32_BEGIN_EXTERN_C
// Creates the named mutex, or opens it with ERROR_ALREADY_EXISTS when it exists already.
// A NULL name gives a mutex private to the process. Ownership is not tracked: the stand-in's
// mutexes serve as named markers, which is what single-instance tests use them for.
HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
// A handle when some process holds a mutex of this name, else NULL with ERROR_FILE_NOT_FOUND.
HANDLE WINAPI OpenMutexA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);
BOOL WINAPI ReleaseMutex(HANDLE mutex);
// Processes and their threads are signalled when the process has ended; a mutex is always
// signalled (see CreateMutexA).
DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds);
WIN32_END_EXTERN_C

#define CreateMutex CreateMutexA
#define OpenMutex OpenMutexA
