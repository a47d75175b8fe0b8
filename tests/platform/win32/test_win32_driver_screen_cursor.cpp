/*
 * Checks the simulated screen and cursor: metrics, device contexts, the clip rectangle, the show
 * counter and module handles. Each test starts and ends with a reset, so the 1024 x 768 default
 * holds unless a test changes it. Control calls from w32test expose what the Win32 calls recorded.
 */
#include <gtest/gtest.h>

#include "win32_testing.h"
#include "windows.h"

namespace {

class ScreenAndCursor : public ::testing::Test {
 protected:
  void SetUp() override { w32test::reset(); }
  void TearDown() override { w32test::reset(); }
};

TEST_F(ScreenAndCursor, ScreenSizeDefaultsAndIsConfigurable) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  w32test::setScreenSize(1600, 1200);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1600);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1200);
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 1600);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 0);  // released already
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 0);
}

TEST_F(ScreenAndCursor, MetricsAgreeWithAdjustWindowRect) {
  RECT rect = {0, 0, 100, 100};
  AdjustWindowRectEx(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0);
  // The rectangle grows outwards from 0, so its negated left and top edges are the thicknesses of
  // the frame.
  EXPECT_EQ(-rect.left, GetSystemMetrics(SM_CXFRAME));
  EXPECT_EQ(-rect.top, GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION));
  RECT popup = {0, 0, 100, 100};
  AdjustWindowRect(&popup, WS_POPUP, FALSE);
  EXPECT_EQ(popup.left, 0);
  EXPECT_EQ(popup.bottom, 100);
}

TEST_F(ScreenAndCursor, ClipCursorRecordsTheRectangleAndConfinesTheCursor) {
  // The cursor starts outside the coming rectangle, so ClipCursor itself has to move it.
  ASSERT_TRUE(SetCursorPos(900, 700));
  const RECT backBuffer = {1, 1, 639, 479};
  ASSERT_TRUE(ClipCursor(&backBuffer));
  RECT recorded;
  ASSERT_TRUE(w32test::cursorClipRect(&recorded));
  EXPECT_EQ(recorded.right, 639);
  EXPECT_EQ(recorded.bottom, 479);
  POINT position;
  GetCursorPos(&position);
  // Right and bottom edges are exclusive: with 639 and 479 the last allowed position is (638,
  // 478).
  EXPECT_EQ(position.x, 638);
  EXPECT_EQ(position.y, 478);
  SetCursorPos(-5, 0);
  GetCursorPos(&position);
  EXPECT_EQ(position.x, 1);

  ClipCursor(nullptr);
  EXPECT_FALSE(w32test::cursorClipRect(nullptr));
  // The releasing call with nullptr counts too.
  EXPECT_EQ(w32test::clipCursorCalls(), 2);
  RECT free;
  GetClipCursor(&free);
  EXPECT_EQ(free.right, 1024);
}

TEST_F(ScreenAndCursor, ClipRectangleLargerThanTheScreenIsLimitedToIt) {
  const RECT large = {1, 1, 1279, 1023};
  ClipCursor(&large);
  RECT effective;
  GetClipCursor(&effective);
  EXPECT_EQ(effective.right, 1024);
  EXPECT_EQ(effective.bottom, 768);
  RECT recorded;
  w32test::cursorClipRect(&recorded);
  // The record keeps the rectangle as requested, while GetClipCursor reports the part that fits
  // the screen.
  EXPECT_EQ(recorded.right, 1279);
}

TEST_F(ScreenAndCursor, ShowCursorKeepsACounter) {
  // The counter starts at 0, and ShowCursor returns its new value.
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(ShowCursor(FALSE), -2);
  EXPECT_EQ(ShowCursor(TRUE), -1);
  EXPECT_EQ(w32test::cursorShowCount(), -1);
}

TEST_F(ScreenAndCursor, ModuleHandleOfTheProgramAndSystemLibraries) {
  EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
  EXPECT_NE(GetModuleHandleA("USER32.DLL"), nullptr);
  EXPECT_EQ(GetModuleHandleA("not-loaded.dll"), nullptr);
}

}  // namespace
