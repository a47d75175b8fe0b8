#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <cstring>

#include "win32_testing.h"
#include "windows.h"

namespace {

class DebugOutputAndClock : public ::testing::Test {
 protected:
  void SetUp() override { w32test::reset(); }
  void TearDown() override { w32test::reset(); }
};

TEST_F(DebugOutputAndClock, DebuggerOutputIsCapturedPerCallAndCleared) {
  OutputDebugStringA("res no.3 , x=10 , y=20\n");
  OutputDebugStringA("second");
  OutputDebugStringA(nullptr);  // ignored, as with no debugger attached
  EXPECT_EQ(w32test::debugOutput(), "res no.3 , x=10 , y=20\nsecond");
  ASSERT_EQ(w32test::debugMessages().size(), 2u);
  EXPECT_EQ(w32test::debugMessages()[1], "second");
  w32test::clearDebugOutput();
  EXPECT_EQ(w32test::debugOutput(), "");
}

TEST_F(DebugOutputAndClock, DebuggerOutputIsEchoedToStderrOnlyWhenAskedFor) {
  ::testing::internal::CaptureStderr();
  OutputDebugStringA("quiet\n");
  setenv("KW_DEBUG_OUTPUT", "1", 1);
  OutputDebugStringA("loud\n");
  unsetenv("KW_DEBUG_OUTPUT");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "loud\n");
  EXPECT_EQ(w32test::debugOutput(), "quiet\nloud\n");
}

TEST_F(DebugOutputAndClock, SleepOnTheVirtualClockAdvancesEveryTimeSourceAtOnce) {
  w32test::enableVirtualClock(1000);
  LARGE_INTEGER frequency, before, after;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  ASSERT_TRUE(QueryPerformanceCounter(&before));
  EXPECT_EQ(GetTickCount(), 1000u);

  Sleep(500);
  Sleep(500);

  EXPECT_EQ(GetTickCount(), 2000u);
  ASSERT_TRUE(QueryPerformanceCounter(&after));
  EXPECT_EQ(after.QuadPart - before.QuadPart, frequency.QuadPart);  // exactly one second
  EXPECT_EQ(w32test::sleepCalls(), (std::vector<DWORD>{500, 500}));
}

TEST_F(DebugOutputAndClock, VirtualClockMovesOnlyWhenToldAndAcceptsMicroseconds) {
  w32test::enableVirtualClock();
  LARGE_INTEGER first, second;
  QueryPerformanceCounter(&first);
  QueryPerformanceCounter(&second);
  EXPECT_EQ(first.QuadPart, second.QuadPart);

  w32test::advanceClockMicroseconds(1500);
  EXPECT_EQ(GetTickCount(), 1u);
  EXPECT_EQ(w32test::clockMicroseconds(), 1500u);
  w32test::advanceClockMilliseconds(2);
  EXPECT_EQ(w32test::clockMilliseconds(), 3u);
}

TEST_F(DebugOutputAndClock, TickCountWrapsAfterFortyNineDays) {
  const uint64_t wrap = uint64_t(1) << 32;
  w32test::enableVirtualClock(wrap - 1);
  EXPECT_EQ(GetTickCount(), 0xFFFFFFFFu);
  Sleep(2);
  EXPECT_EQ(GetTickCount(), 1u);
  EXPECT_EQ(GetTickCount64(), wrap + 1);
}

// Sleep on the real clock is never recorded: a program that sleeps a frame at a time would
// otherwise grow the record without bound.
TEST_F(DebugOutputAndClock, RealClockIsMonotonicAndItsSleepsAreNotRecorded) {
  LARGE_INTEGER before, after;
  QueryPerformanceCounter(&before);
  Sleep(2);
  for (int i = 0; i < 1000; ++i) Sleep(0);
  QueryPerformanceCounter(&after);
  EXPECT_GE(after.QuadPart - before.QuadPart, 2 * 10000);  // at least 2 ms in 100 ns ticks
  EXPECT_TRUE(w32test::sleepCalls().empty());
  EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

uint64_t bootClockMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000;
}

// The tick counts count from system start, as on Windows, not from the process's: a program
// that takes 0 for "not set yet" must not meet it in its first millisecond.
TEST_F(DebugOutputAndClock, TickCountsCountFromSystemStart) {
  const uint64_t before = bootClockMilliseconds();
  const uint64_t ticks64 = GetTickCount64();
  const DWORD ticks = GetTickCount(), multimedia = timeGetTime();
  const uint64_t after = bootClockMilliseconds();
  EXPECT_GE(ticks64, before);
  EXPECT_LE(ticks64, after);
  // The 32-bit counts wrap after 49.7 days of running, so they are compared modulo 2^32.
  for (DWORD count : {ticks, multimedia}) EXPECT_LE(DWORD(count - DWORD(before)), DWORD(after - before));
}

}  // namespace

namespace {

// timeGetTime from mmsystem.h reads the same clock as GetTickCount.
TEST_F(DebugOutputAndClock, TimeGetTimeFollowsTheClock) {
  w32test::enableVirtualClock(5000);
  EXPECT_EQ(timeGetTime(), 5000u);
  Sleep(250);
  EXPECT_EQ(timeGetTime(), 5250u);
  EXPECT_EQ(timeGetTime(), GetTickCount());
}

// The small Win32 pieces a Direct3D 8 program takes for granted from windows.h.
TEST(Win32Types, LargeIntegerHalvesAndMemoryHelpers) {
  LARGE_INTEGER value;
  value.QuadPart = LONGLONG{-2} * 0x100000000LL + 0x89ABCDEF;
  EXPECT_EQ(value.LowPart, 0x89ABCDEFu);
  EXPECT_EQ(value.HighPart, -2);
  EXPECT_EQ(value.u.LowPart, value.LowPart);
  EXPECT_EQ(value.u.HighPart, value.HighPart);
  ULARGE_INTEGER unsignedValue;
  unsignedValue.QuadPart = 0xFFFFFFFE00000001ull;
  EXPECT_EQ(unsignedValue.HighPart, 0xFFFFFFFEu);
  EXPECT_EQ(unsignedValue.LowPart, 1u);

  unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ZeroMemory(bytes, 2);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[2], 3);
  FillMemory(bytes + 6, 2, 0xAB);
  EXPECT_EQ(bytes[7], 0xAB);
  const unsigned char source[2] = {9, 9};
  CopyMemory(bytes + 2, source, 2);
  EXPECT_EQ(bytes[3], 9);
  MoveMemory(bytes + 1, bytes, 4);  // overlapping
  const unsigned char expected[8] = {0, 0, 0, 9, 9, 6, 0xAB, 0xAB};
  EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);
}

}  // namespace
