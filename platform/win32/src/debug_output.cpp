// OutputDebugStringA: with no debugger attached the text goes to a log that tests read, and
// to stderr when KW_DEBUG_OUTPUT=1 asks for it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "win32_testing.h"
#include "windows.h"

namespace {

struct DebugLog {
  std::mutex mutex;
  std::vector<std::string> messages;
};

DebugLog& debugLog() {
  static DebugLog log;
  return log;
}

bool echoToStderr() {
  const char* value = std::getenv("KW_DEBUG_OUTPUT");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

extern "C" void WINAPI OutputDebugStringA(LPCSTR text) {
  if (text == nullptr) return;
  DebugLog& log = debugLog();
  {
    std::lock_guard<std::mutex> lock(log.mutex);
    log.messages.emplace_back(text);
  }
  if (echoToStderr()) std::fputs(text, stderr);
}

namespace w32test {

std::string debugOutput() {
  DebugLog& log = debugLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  std::string all;
  for (const std::string& message : log.messages) all += message;
  return all;
}

std::vector<std::string> debugMessages() {
  DebugLog& log = debugLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  return log.messages;
}

void clearDebugOutput() {
  DebugLog& log = debugLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.messages.clear();
}

}  // namespace w32test
