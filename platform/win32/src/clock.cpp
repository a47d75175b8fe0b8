// Time: Sleep, GetTickCount and the performance counter share one clock. Normally it is the
// system's boot clock, so that the counts start where Windows starts them, at system start
// (programs take 0 for "not set yet"), and go on across a suspend as Windows's do; tests
// switch to a virtual clock that moves only when told to, so code that waits (a device-loss
// retry, a video frame wait) runs instantly and repeatably.
#include <time.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "win32_testing.h"
#include "mmsystem.h"
#include "windows.h"

namespace {

// The performance counter ticks in 100 ns units, as it commonly does on Windows.
constexpr int64_t kPerformanceFrequency = 10000000;

struct Clock {
  std::atomic<bool> virtualOn{false};
  std::atomic<uint64_t> virtualMicroseconds{0};
  std::mutex sleepMutex;
  std::vector<DWORD> sleeps;  // while the virtual clock is on
};

Clock& theClock() {
  static Clock clock;
  return clock;
}

uint64_t realMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return uint64_t(now.tv_sec) * 1000000 + uint64_t(now.tv_nsec) / 1000;
}

uint64_t nowMicroseconds() {
  Clock& clock = theClock();
  return clock.virtualOn ? clock.virtualMicroseconds.load() : realMicroseconds();
}

void recordSleep(DWORD milliseconds) {
  Clock& clock = theClock();
  std::lock_guard<std::mutex> lock(clock.sleepMutex);
  clock.sleeps.push_back(milliseconds);
}

}  // namespace

extern "C" void WINAPI Sleep(DWORD milliseconds) {
  Clock& clock = theClock();
  if (clock.virtualOn) {
    // Recorded for the test that runs the virtual clock only: a program's Sleep a frame on
    // the real clock would otherwise grow the record without bound.
    recordSleep(milliseconds);
    clock.virtualMicroseconds += uint64_t(milliseconds) * 1000;
    return;
  }
  if (milliseconds == 0) {
    std::this_thread::yield();  // Sleep(0) gives up the rest of the time slice
    return;
  }
  // INFINITE is honoured literally, as on Windows; a program that asks for it never wakes.
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

extern "C" DWORD WINAPI GetTickCount(void) { return DWORD(nowMicroseconds() / 1000); }

extern "C" ULONGLONG WINAPI GetTickCount64(void) { return nowMicroseconds() / 1000; }

extern "C" DWORD WINAPI timeGetTime(void) { return DWORD(nowMicroseconds() / 1000); }

extern "C" BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (count == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  count->QuadPart = LONGLONG(nowMicroseconds() * (kPerformanceFrequency / 1000000));
  return TRUE;
}

extern "C" BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (frequency == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  frequency->QuadPart = kPerformanceFrequency;
  return TRUE;
}

namespace w32test {

void enableVirtualClock(uint64_t startMilliseconds) {
  Clock& clock = theClock();
  clock.virtualMicroseconds = startMilliseconds * 1000;
  clock.virtualOn = true;
}

void disableVirtualClock() { theClock().virtualOn = false; }

bool virtualClockEnabled() { return theClock().virtualOn; }

void advanceClockMilliseconds(uint64_t milliseconds) { theClock().virtualMicroseconds += milliseconds * 1000; }

void advanceClockMicroseconds(uint64_t microseconds) { theClock().virtualMicroseconds += microseconds; }

uint64_t clockMilliseconds() { return nowMicroseconds() / 1000; }

uint64_t clockMicroseconds() { return nowMicroseconds(); }

std::vector<DWORD> sleepCalls() {
  Clock& clock = theClock();
  std::lock_guard<std::mutex> lock(clock.sleepMutex);
  return clock.sleeps;
}

void clearSleepCalls() {
  Clock& clock = theClock();
  std::lock_guard<std::mutex> lock(clock.sleepMutex);
  clock.sleeps.clear();
}

}  // namespace w32test
