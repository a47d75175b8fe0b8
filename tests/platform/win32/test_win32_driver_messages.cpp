#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "win32_testing.h"
#include "windows.h"

namespace {

std::vector<UINT> dispatched;

LRESULT CALLBACK gameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  dispatched.push_back(message);
  switch (message) {
    case WM_USER:
      return LRESULT(wParam + 1);
    case WM_DESTROY:
      PostQuitMessage(3);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

class MessagePump : public ::testing::Test {
 protected:
  void SetUp() override {
    w32test::reset();
    dispatched.clear();
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = gameProcedure;
    windowClass.lpszClassName = "Pump";
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    window = CreateWindowA("Pump", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                           nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    dispatched.clear();
  }
  void TearDown() override { w32test::reset(); }

  // The loop of a game: drain the queue, stop at WM_QUIT.
  int runUntilQuit() {
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    return int(message.wParam);
  }

  HWND window = nullptr;
};

TEST_F(MessagePump, PostedMessagesArriveInOrderThenQuit) {
  MSG message;
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  PostMessageA(window, WM_USER + 1, 1, 0);
  PostMessageA(window, WM_USER + 2, 2, 0);
  PostQuitMessage(0);
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(message.message, UINT(WM_USER + 1));
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, UINT(WM_USER + 1));
  EXPECT_EQ(message.hwnd, window);
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, UINT(WM_USER + 2));
  // WM_QUIT comes last, once, and regardless of the range filter.
  ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
  EXPECT_EQ(message.message, UINT(WM_QUIT));
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessagePump, FiltersSelectByWindowAndRange) {
  PostMessageA(nullptr, WM_USER, 0, 0);  // a thread message
  PostMessageA(window, WM_KEYDOWN, VK_SPACE, 0);
  PostMessageA(window, WM_MOUSEMOVE, 0, 0);
  MSG message;
  ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
  EXPECT_EQ(message.message, UINT(WM_MOUSEMOVE));
  ASSERT_TRUE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, UINT(WM_KEYDOWN));
  EXPECT_FALSE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PeekMessageA(&message, HWND(-1), 0, 0, PM_REMOVE));
  EXPECT_EQ(message.hwnd, nullptr);
  // A window's filter takes its child windows' messages too, but not another window's.
  HWND child = CreateWindowA("STATIC", "", WS_CHILD, 0, 0, 10, 10, window, nullptr, nullptr,
                             nullptr);
  HWND other = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                             nullptr);
  PostMessageA(other, WM_USER + 1, 0, 0);
  PostMessageA(child, WM_USER + 2, 0, 0);
  ASSERT_TRUE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.hwnd, child);
  EXPECT_FALSE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PostMessageA(HWND(ULONG_PTR(0x7777)), WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(MessagePump, ShownWindowGetsOnePaint) {
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  EXPECT_EQ(std::count(dispatched.begin(), dispatched.end(), UINT(WM_PAINT)), 1);
  MSG message;
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));  // painted already
  EXPECT_TRUE(w32test::setClientSize(window, 400, 300));           // grew: paint again
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, UINT(WM_PAINT));
  DispatchMessageA(&message);
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessagePump, CloseDestroysTheWindowAndTheLoopEndsWithTheQuitCode) {
  EXPECT_EQ(SendMessageA(window, WM_USER, 41, 0), 42);
  PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(runUntilQuit(), 3);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(dispatched, (std::vector<UINT>{WM_USER, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(MessagePump, SystemCloseCommandAndMessagesToDestroyedWindows) {
  SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(window));
  dispatched.clear();
  EXPECT_EQ(SendMessageA(window, WM_USER, 1, 0), 0);
  EXPECT_TRUE(dispatched.empty());
}

TEST_F(MessagePump, GetMessageWaitsForAMessageFromAnotherThread) {
  std::thread poster([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostMessageA(window, WM_USER, 5, 0);
  });
  MSG message;
  EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), TRUE);
  poster.join();
  EXPECT_EQ(message.message, UINT(WM_USER));
  EXPECT_EQ(DispatchMessageA(&message), 6);
}

TEST_F(MessagePump, DestroyedWindowsQueuedMessagesAreDropped) {
  PostMessageA(window, WM_USER, 0, 0);
  DestroyWindow(window);
  MSG message;
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, UINT(WM_QUIT));  // from WM_DESTROY; the WM_USER is gone
  EXPECT_EQ(GetMessageA(&message, HWND(ULONG_PTR(0x7777)), 0, 0), -1);
}

}  // namespace
