/*
 * Finds the web address at run time, preferring an environment variable over the built-in value.
 */
#include "WebAddress.h"

#ifndef LAUNCHER_WEB_ADDRESS
#define LAUNCHER_WEB_ADDRESS ""
#endif

namespace {

const char kWebAddressVariable[] = "KW_LAUNCHER_WEB_ADDRESS";
const DWORD kMaxAddressLength = 2048;

}  // namespace

CString LauncherWebAddress() {
  char address[kMaxAddressLength];
  DWORD length = GetEnvironmentVariableA(kWebAddressVariable, address, kMaxAddressLength);
  // When the buffer is too small, length is the size needed, at least 2048, so the built-in
  // address is used.
  if (length > 0 && length < kMaxAddressLength) return CString(address, int(length));
  return LAUNCHER_WEB_ADDRESS;
}
