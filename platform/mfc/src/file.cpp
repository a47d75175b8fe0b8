// CFile over the Win32 file calls, so names follow the one path rule of the Win32 stand-in.
#include "afx.h"

// Read-only file access over one Win32 handle. hFileNull marks the closed state, which Open, Read,
// Close and GetLength test, so calls on a closed file are harmless and Close may be repeated.
const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

CFile::~CFile() {
  if (m_hFile != hFileNull) Close();
}

BOOL CFile::Open(LPCTSTR fileName, UINT openFlags, CFileException* error) {
  // An earlier file is closed first, even if this open then fails.
  if (m_hFile != hFileNull) Close();
  // Any flag asking to write or create is refused before the disk is touched.
  if ((openFlags & (modeWrite | modeReadWrite | modeCreate)) != 0) {
    if (error) error->m_cause = CFileException::accessDenied;
    return FALSE;
  }
  HANDLE file = CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    if (error) {
      DWORD code = GetLastError();
      error->m_lOsError = LONG(code);
      error->m_cause = code == ERROR_FILE_NOT_FOUND   ? CFileException::fileNotFound
                       : code == ERROR_PATH_NOT_FOUND ? CFileException::badPath
                       : code == ERROR_ACCESS_DENIED  ? CFileException::accessDenied
                                                      : CFileException::generic;
    }
    return FALSE;
  }
  m_hFile = file;
  return TRUE;
}

void CFile::Close() {
  if (m_hFile != hFileNull) CloseHandle(m_hFile);
  m_hFile = hFileNull;
}

UINT CFile::Read(void* buffer, UINT count) {
  DWORD read = 0;
  // Zero can mean a closed file, a failed read or the end of the file.
  if (m_hFile == hFileNull || !ReadFile(m_hFile, buffer, count, &read, NULL)) return 0;
  return read;
}

DWORD CFile::GetLength() const { return m_hFile == hFileNull ? 0 : GetFileSize(m_hFile, NULL); }
