// CString over std::string.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "afx.h"

// Implements a string class over one std::string and treats a null C string as empty text. The
// substring functions all end in the clamping two-argument Mid, the comparison operators in
// Compare, and each operator+ copies its left side and appends the right. Code that writes
// characters directly takes the buffer from GetBuffer or GetBufferSetLength, then calls
// ReleaseBuffer to settle the length.
CString::CString(LPCTSTR text) : m_text(text ? text : "") {}
CString::CString(TCHAR ch, int repeat) : m_text(size_t(std::max(repeat, 0)), ch) {}
// Copies exactly `length` characters without looking for a terminator, so `text` must have that
// many. A negative length counts as 0.
CString::CString(LPCTSTR text, int length) : m_text(text ? text : "", text ? size_t(std::max(length, 0)) : 0) {}

CString& CString::operator=(LPCTSTR text) {
  m_text = text ? text : "";
  return *this;
}

CString& CString::operator=(TCHAR ch) {
  m_text.assign(1, ch);
  return *this;
}

const CString& CString::operator+=(const CString& other) {
  m_text += other.m_text;
  return *this;
}

const CString& CString::operator+=(LPCTSTR text) {
  if (text) m_text += text;
  return *this;
}

const CString& CString::operator+=(TCHAR ch) {
  m_text += ch;
  return *this;
}

// The comparison ends at the first zero character, so anything stored behind an embedded zero does
// not count.
int CString::Compare(LPCTSTR text) const { return std::strcmp(m_text.c_str(), text ? text : ""); }

int CString::CompareNoCase(LPCTSTR text) const { return strcasecmp(m_text.c_str(), text ? text : ""); }

// A negative `first` makes the count larger than the text, which the other overload cuts back:
// Mid(-2) on 5 characters asks for 7 and gets all 5.
CString CString::Mid(int first) const { return Mid(first, GetLength() - first); }

CString CString::Mid(int first, int count) const {
  // `first` has to be clamped before `count`, whose limit depends on it. On 5 characters, Mid(3,
  // 10) yields 2 characters and Mid(9, 1) yields none.
  first = std::clamp(first, 0, GetLength());
  count = std::clamp(count, 0, GetLength() - first);
  return CString(m_text.c_str() + first, count);
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const {
  count = std::clamp(count, 0, GetLength());
  return Mid(GetLength() - count, count);
}

void CString::MakeUpper() {
  // toupper accepts only unsigned char values and EOF; without the cast a character above 127
  // could arrive as a negative number.
  for (char& c : m_text) c = char(std::toupper(static_cast<unsigned char>(c)));
}

void CString::MakeLower() {
  for (char& c : m_text) c = char(std::tolower(static_cast<unsigned char>(c)));
}

void CString::TrimLeft() {
  size_t start = 0;
  while (start < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[start]))) ++start;
  m_text.erase(0, start);
}

void CString::TrimRight() {
  while (!m_text.empty() && std::isspace(static_cast<unsigned char>(m_text.back()))) m_text.pop_back();
}

int CString::Find(TCHAR ch) const {
  size_t at = m_text.find(ch);
  return at == std::string::npos ? -1 : int(at);
}

int CString::Find(LPCTSTR text) const {
  // Null or empty text is found at position 0, even in an empty string.
  size_t at = m_text.find(text ? text : "");
  return at == std::string::npos ? -1 : int(at);
}

int CString::ReverseFind(TCHAR ch) const {
  size_t at = m_text.rfind(ch);
  return at == std::string::npos ? -1 : int(at);
}

void CString::Format(LPCTSTR format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list copy;
  // Measuring uses up an argument list, so the first pass runs on a copy and the original is kept
  // for the second.
  va_copy(copy, arguments);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) {
    m_text.clear();
  } else {
    // vsnprintf also writes a terminator, hence one extra character that the resize below removes:
    // "%d" with 123 measures 3, uses 4 and ends at size 3.
    m_text.assign(size_t(length) + 1, '\0');
    std::vsnprintf(&m_text[0], m_text.size(), format, arguments);
    m_text.resize(size_t(length));
  }
  va_end(arguments);
}

LPTSTR CString::GetBuffer(int minLength) {
  // Only ever grows the text. Until ReleaseBuffer is called, GetLength counts the zero padding
  // too.
  if (minLength > GetLength()) m_text.resize(size_t(minLength), '\0');
  return &m_text[0];
}

void CString::ReleaseBuffer(int newLength) {
  // A negative length means up to the first zero: after GetBuffer(260) and writing "abc", the text
  // shrinks to 3 characters. A length beyond the current one is cut to it, so this never lengthens
  // the text.
  if (newLength < 0) newLength = int(std::strlen(m_text.c_str()));
  m_text.resize(size_t(std::min(newLength, GetLength())));
}

LPTSTR CString::GetBufferSetLength(int length) {
  // Unlike GetBuffer, this also cuts text that is longer than `length`.
  m_text.resize(size_t(std::max(length, 0)), '\0');
  return &m_text[0];
}

CString AFXAPI operator+(const CString& left, const CString& right) {
  CString result(left);
  result += right;
  return result;
}
CString AFXAPI operator+(const CString& left, LPCTSTR right) {
  CString result(left);
  result += right;
  return result;
}
CString AFXAPI operator+(LPCTSTR left, const CString& right) {
  CString result(left);
  result += right;
  return result;
}
CString AFXAPI operator+(const CString& left, TCHAR right) {
  CString result(left);
  result += right;
  return result;
}
CString AFXAPI operator+(TCHAR left, const CString& right) {
  CString result(left);
  result += right;
  return result;
}
bool AFXAPI operator==(const CString& left, const CString& right) { return left.Compare(right) == 0; }
bool AFXAPI operator==(const CString& left, LPCTSTR right) { return left.Compare(right) == 0; }
bool AFXAPI operator==(LPCTSTR left, const CString& right) { return right.Compare(left) == 0; }
bool AFXAPI operator!=(const CString& left, const CString& right) { return !(left == right); }
bool AFXAPI operator!=(const CString& left, LPCTSTR right) { return !(left == right); }
bool AFXAPI operator!=(LPCTSTR left, const CString& right) { return !(left == right); }
bool AFXAPI operator<(const CString& left, const CString& right) { return left.Compare(right) < 0; }
