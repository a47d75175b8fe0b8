// The registry (advapi32), kept in a text file in the registry export format.
//
// The store is one file in the format "REGEDIT4" that regedit exports and imports, so it can be
// read and written by hand:
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Maker\Product]
//   "Folder"="C:\\Games\\Product"
//   "Count"=dword:00000001
//   "Raw"=hex(1):41,42          ; a REG_SZ stored without its terminator
//
// Its location is $KW_REGISTRY_FILE, by default $XDG_CONFIG_HOME/kw-win32/registry.reg
// (XDG_CONFIG_HOME defaults to ~/.config); a missing file is an empty registry, and so is
// anything that is not a regular file (a FIFO is never waited on). Every call reads
// the file afresh, so changes made by other programs are seen at once. A change edits only the
// lines it concerns (comments, unknown lines, a byte-order mark, the line ends and the file's
// mode stay), under an advisory lock on "<file>.lock" held from reading to writing, so that
// changes by several processes at once all arrive; it writes through a temporary file beside
// the store, fsync and a rename, so a crash leaves either the old or the new store, and the
// next change removes temporaries whose writer has ended. When the name is a symbolic link,
// the file it names is the store: it is the one changed (the link stays a link) and its lock
// is the one taken, so writers through the link and through the file see one store. A file
// the user made read-only (no write permission), or one that is not a regular file, refuses
// write access with ERROR_ACCESS_DENIED and is left as it is.
// A key exists when it has its own [section] or a section below it does. Roots named in
// $KW_REGISTRY_READ_ONLY (comma-separated, e.g. "HKEY_LOCAL_MACHINE") refuse write access with
// ERROR_ACCESS_DENIED, as for a user who may not write there.
#pragma once

#include "windef.h"
#include "handleapi.h"

typedef DWORD REGSAM;
typedef DWORD ACCESS_MASK;

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))
#define HKEY_CURRENT_CONFIG ((HKEY)(ULONG_PTR)((LONG)0x80000005))

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0xF003F

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_OPTION_VOLATILE 0x00000001L
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

#ifndef ERROR_BAD_PATHNAME
#define ERROR_BAD_PATHNAME 161L
#endif
#ifndef ERROR_KEY_DELETED
#define ERROR_KEY_DELETED 1018L
#endif

WIN32_BEGIN_EXTERN_C
// Opens an existing key only: ERROR_FILE_NOT_FOUND when it does not exist.
LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
// Opens the key, creating it (and the keys above it) when it does not exist.
LONG WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM desired,
                            LPSECURITY_ATTRIBUTES attributes, PHKEY result, LPDWORD disposition);
// Copies the value's bytes exactly as stored (a REG_SZ stored without terminator comes back
// without one). With data NULL only the type and size are returned; a buffer smaller than the
// value gives ERROR_MORE_DATA, the size needed, and leaves the buffer untouched.
LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
LONG WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LONG WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName);
LONG WINAPI RegCloseKey(HKEY key);
WIN32_END_EXTERN_C

#define RegOpenKeyEx RegOpenKeyExA
#define RegCreateKeyEx RegCreateKeyExA
#define RegQueryValueEx RegQueryValueExA
#define RegSetValueEx RegSetValueExA
#define RegDeleteValue RegDeleteValueA
