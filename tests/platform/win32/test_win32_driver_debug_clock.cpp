#include <gtest/gtest.h>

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

TEST_F(DebugOutputAndClock, RealClockIsMonotonicAndSleepIsRecorded) {
  LARGE_INTEGER before, after;
  QueryPerformanceCounter(&before);
  Sleep(2);
  QueryPerformanceCounter(&after);
  EXPECT_GE(after.QuadPart - before.QuadPart, 2 * 10000);  // at least 2 ms in 100 ns ticks
  EXPECT_EQ(w32test::sleepCalls(), (std::vector<DWORD>{2}));
  EXPECT_FALSE(QueryPerformanceCounter(nullptr));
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
