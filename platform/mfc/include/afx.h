// MFC 4.2 stand-in, core classes: CObject, CString and CFile.
#pragma once

#include <windows.h>

#include <string>

#define AFXAPI
#define AFX_CDECL
#define AFX_DATA
#define AFX_MSG_CALL
#ifndef PASCAL
#define PASCAL
#endif
#define afx_msg

#ifndef ASSERT
// The argument is dropped unevaluated, so it must have no side effect the program relies on;
// VERIFY still evaluates its argument.
#define ASSERT(f) ((void)0)
#define VERIFY(f) ((void)(f))
#define ASSERT_VALID(p) ((void)0)
#define TRACE(...) ((void)0)
#endif

// The virtual destructor lets a derived object be deleted through a CObject pointer; the protected
// constructor keeps a bare CObject from being created directly.
class CObject {
 public:
  virtual ~CObject() = default;

 protected:
  CObject() = default;
};

// A counted text of 8-bit characters, as MFC's ANSI CString.
class CString {
 public:
  CString() = default;
  CString(const CString& other) = default;
  CString(LPCTSTR text);
  CString(TCHAR ch, int repeat = 1);
  CString(LPCTSTR text, int length);

  CString& operator=(const CString& other) = default;
  CString& operator=(LPCTSTR text);
  CString& operator=(TCHAR ch);
  const CString& operator+=(const CString& other);
  const CString& operator+=(LPCTSTR text);
  const CString& operator+=(TCHAR ch);

  int GetLength() const { return int(m_text.size()); }
  BOOL IsEmpty() const { return m_text.empty(); }
  void Empty() { m_text.clear(); }
  // The index is not checked. An index equal to the length reads the terminating zero; a negative
  // one becomes a huge size_t and is out of range.
  TCHAR GetAt(int index) const { return m_text[size_t(index)]; }
  TCHAR operator[](int index) const { return GetAt(index); }
  // The index must be below GetLength(); this cannot lengthen the text.
  void SetAt(int index, TCHAR ch) { m_text[size_t(index)] = ch; }
  // The pointer belongs to this object and may dangle once the text changes or the object is
  // destroyed.
  operator LPCTSTR() const { return m_text.c_str(); }

  int Compare(LPCTSTR text) const;
  int CompareNoCase(LPCTSTR text) const;

  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;

  void MakeUpper();
  void MakeLower();
  void TrimLeft();
  void TrimRight();

  int Find(TCHAR ch) const;
  int Find(LPCTSTR text) const;
  int ReverseFind(TCHAR ch) const;

  // Pass a CString argument for %s with an explicit LPCTSTR cast, because conversions are not
  // applied to variable arguments.
  void AFX_CDECL Format(LPCTSTR format, ...);

  // Direct access to the characters: at least minLength characters plus a terminator;
  // ReleaseBuffer(-1) takes the length up to the first zero.
  LPTSTR GetBuffer(int minLength);
  // Call this after writing through GetBuffer(). Text with embedded zeros needs an explicit
  // newLength, as -1 stops at the first one.
  void ReleaseBuffer(int newLength = -1);
  LPTSTR GetBufferSetLength(int length);

 private:
  // May contain zeros: GetLength() counts them, while readers of the LPCTSTR stop at the first.
  std::string m_text;
};

CString AFXAPI operator+(const CString& left, const CString& right);
CString AFXAPI operator+(const CString& left, LPCTSTR right);
CString AFXAPI operator+(LPCTSTR left, const CString& right);
CString AFXAPI operator+(const CString& left, TCHAR right);
CString AFXAPI operator+(TCHAR left, const CString& right);
bool AFXAPI operator==(const CString& left, const CString& right);
// The mixed overloads are needed because CString converts both to and from LPCTSTR; without them,
// comparing a CString with a literal would be ambiguous with the built-in pointer comparison.
bool AFXAPI operator==(const CString& left, LPCTSTR right);
bool AFXAPI operator==(LPCTSTR left, const CString& right);
bool AFXAPI operator!=(const CString& left, const CString& right);
bool AFXAPI operator!=(const CString& left, LPCTSTR right);
bool AFXAPI operator!=(LPCTSTR left, const CString& right);
bool AFXAPI operator<(const CString& left, const CString& right);

class CException : public CObject {
 public:
  // The exception must have been created with new, and the pointer is invalid afterwards.
  void Delete() { delete this; }
};

class CFileException : public CException {
 public:
  // Values count up from none = 0 to endOfFile = 14, so inserting an entry shifts those after it.
  enum {
    none,
    generic,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile
  };
  int m_cause = none;
  LONG m_lOsError = 0;
};

// Files opened by name. Paths follow the Win32 stand-in's rule (drive letters, backslashes).
class CFile : public CObject {
 public:
  // The share modes form one field, not separate bits: shareDenyRead (0x30) equals shareExclusive
  // | shareDenyWrite, so mask with 0x70 and compare. modeRead is 0 and cannot be tested with &.
  enum OpenFlags {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  static const HANDLE hFileNull;

  CFile() = default;
  ~CFile() override;
  // Copying is barred because two objects would hold the same m_hFile.
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Only reading is supported; a folder does not open.
  virtual BOOL Open(LPCTSTR fileName, UINT openFlags, CFileException* error = NULL);
  virtual void Close();
  virtual UINT Read(void* buffer, UINT count);
  virtual DWORD GetLength() const;

  // Equals hFileNull until a file is opened.
  HANDLE m_hFile = hFileNull;
};
