/*
 * Exercises the thread's message queue with one hidden window whose procedure records what reaches
 * it. Posted messages wait in the queue until they are peeked or fetched and then dispatched,
 * while sent ones go straight to the procedure; both end up in the same record. Destroying the
 * window makes the procedure post the quit message that ends the fixture's loop. The fixture
 * empties the record after creating the window, so a test sees only the messages it causes. A
 * separate test at the end needs no window and compares virtual-key constants with their numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "win32_testing.h"
#include "windows.h"

namespace {

// Kept outside the fixture because a window procedure is a plain function with no access to the
// test object. It has no lock: the one test with a second thread only posts from there, so the
// procedure still runs on the test's own thread.
std::vector<UINT> dispatched;

LRESULT CALLBACK gameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  dispatched.push_back(message);
  switch (message) {
    case WM_USER:
      // Answering wParam + 1 lets a test tell that a result really came from this procedure: 41
      // gives 42, while an unhandled message would give 0.
      return LRESULT(wParam + 1);
    case WM_DESTROY:
      // A nonzero exit code can't be confused with a wParam that was merely left at zero.
      PostQuitMessage(3);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

class MessagePump : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test registers "Pump" anew, and a class name can't be registered twice, so the class of
    // the test before has to be gone by now.
    w32test::reset();
    dispatched.clear();
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = gameProcedure;
    windowClass.lpszClassName = "Pump";
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    window = CreateWindowA("Pump", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // Creating the window already sent messages to the procedure; dropping them lets tests compare
    // the record exactly.
    dispatched.clear();
  }
  void TearDown() override { w32test::reset(); }

  // The loop of a game: drain the queue, stop at WM_QUIT.
  int runUntilQuit() {
    MSG message;
    // GetMessageA returns 0 for WM_QUIT and -1 for an error such as a bad window handle. Comparing
    // with > 0 stops on both, where a plain truth test would spin on -1.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    // The wParam of WM_QUIT carries the code given to PostQuitMessage.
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
  // PM_NOREMOVE leaves the message queued, so the next peek must return the same one.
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
  // The range filter reaches past the two messages posted earlier, and they stay queued in their
  // order.
  ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
  EXPECT_EQ(message.message, UINT(WM_MOUSEMOVE));
  ASSERT_TRUE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, UINT(WM_KEYDOWN));
  // The thread message is still queued, but it belongs to no window and so fails a window filter.
  EXPECT_FALSE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
  // A filter of HWND(-1) takes only messages posted without a window.
  ASSERT_TRUE(PeekMessageA(&message, HWND(-1), 0, 0, PM_REMOVE));
  EXPECT_EQ(message.hwnd, nullptr);
  // A window's filter takes its child windows' messages too, but not another window's.
  HWND child = CreateWindowA("STATIC", "", WS_CHILD, 0, 0, 10, 10, window, nullptr, nullptr, nullptr);
  HWND other = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  PostMessageA(other, WM_USER + 1, 0, 0);
  PostMessageA(child, WM_USER + 2, 0, 0);
  ASSERT_TRUE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.hwnd, child);
  // The message for the other window was posted first and is still waiting, yet this filter
  // doesn't see it.
  EXPECT_FALSE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PostMessageA(HWND(ULONG_PTR(0x7777)), WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(MessagePump, ShownWindowGetsOnePaint) {
  ShowWindow(window, SW_SHOW);
  // UpdateWindow sends WM_PAINT directly to the procedure instead of queueing it, which is why the
  // record holds one although nothing was dispatched.
  UpdateWindow(window);
  EXPECT_EQ(std::count(dispatched.begin(), dispatched.end(), UINT(WM_PAINT)), 1);
  MSG message;
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));  // painted already
  EXPECT_TRUE(w32test::setClientSize(window, 400, 300));  // grew: paint again
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, UINT(WM_PAINT));
  // DefWindowProcA validates the window while handling WM_PAINT. Without that the paint would stay
  // due and the next peek would return it again.
  DispatchMessageA(&message);
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessagePump, CloseDestroysTheWindowAndTheLoopEndsWithTheQuitCode) {
  EXPECT_EQ(SendMessageA(window, WM_USER, 41, 0), 42);
  PostMessageA(window, WM_CLOSE, 0, 0);
  // The loop dispatches WM_CLOSE, DefWindowProcA answers by destroying the window, and WM_DESTROY
  // posts the quit code 3. WM_QUIT ends the loop before it is dispatched, so it is missing from
  // the record below.
  EXPECT_EQ(runUntilQuit(), 3);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(dispatched, (std::vector<UINT>{WM_USER, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(MessagePump, SystemCloseCommandAndMessagesToDestroyedWindows) {
  SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(window));
  dispatched.clear();
  // A live window would answer 2 here; a destroyed one gives 0 and its procedure is not called.
  EXPECT_EQ(SendMessageA(window, WM_USER, 1, 0), 0);
  EXPECT_TRUE(dispatched.empty());
}

TEST_F(MessagePump, GetMessageWaitsForAMessageFromAnotherThread) {
  std::thread poster([this] {
    // The delay gives the main thread time to be waiting inside GetMessageA before the message is
    // posted.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostMessageA(window, WM_USER, 5, 0);
  });
  MSG message;
  EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), TRUE);
  // No ASSERT may come before the join: its early return would destroy a joinable thread and
  // terminate the program.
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

namespace {

// A program's key handling compiles against the documented virtual-key codes and gets their
// documented values: runs of keys in order, and the codes whose values stand alone.
TEST(VirtualKeyCodes, HaveTheirDocumentedValues) {
  const int functionKeys[] = {VK_F1,  VK_F2,  VK_F3,  VK_F4,  VK_F5,  VK_F6,  VK_F7,  VK_F8,
                              VK_F9,  VK_F10, VK_F11, VK_F12, VK_F13, VK_F14, VK_F15, VK_F16,
                              VK_F17, VK_F18, VK_F19, VK_F20, VK_F21, VK_F22, VK_F23, VK_F24};
  // The run has no gaps, so F24 at index 23 must be 0x70 + 23 = 0x87.
  for (int i = 0; i < 24; ++i) EXPECT_EQ(functionKeys[i], 0x70 + i) << "F" << i + 1;
  // The order follows the codes, not the layout of the keys: VK_SEPARATOR sits between VK_ADD and
  // VK_SUBTRACT, and VK_DIVIDE ends the run at 0x6F.
  const int keypad[] = {VK_NUMPAD0,   VK_NUMPAD1,  VK_NUMPAD2, VK_NUMPAD3, VK_NUMPAD4,  VK_NUMPAD5,
                        VK_NUMPAD6,   VK_NUMPAD7,  VK_NUMPAD8, VK_NUMPAD9, VK_MULTIPLY, VK_ADD,
                        VK_SEPARATOR, VK_SUBTRACT, VK_DECIMAL, VK_DIVIDE};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(keypad[i], 0x60 + i) << "keypad key " << i;
  const int modifiers[] = {VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(modifiers[i], 0xA0 + i) << "modifier " << i;
  // This run starts right after the modifiers, which end at 0xA5, and goes up to 0xA6 + 17 = 0xB7.
  const int media[] = {VK_BROWSER_BACK,   VK_BROWSER_FORWARD,   VK_BROWSER_REFRESH,  VK_BROWSER_STOP,
                       VK_BROWSER_SEARCH, VK_BROWSER_FAVORITES, VK_BROWSER_HOME,     VK_VOLUME_MUTE,
                       VK_VOLUME_DOWN,    VK_VOLUME_UP,         VK_MEDIA_NEXT_TRACK, VK_MEDIA_PREV_TRACK,
                       VK_MEDIA_STOP,     VK_MEDIA_PLAY_PAUSE,  VK_LAUNCH_MAIL,      VK_LAUNCH_MEDIA_SELECT,
                       VK_LAUNCH_APP1,    VK_LAUNCH_APP2};
  for (int i = 0; i < 18; ++i) EXPECT_EQ(media[i], 0xA6 + i) << "browser, volume or media key " << i;
  // The name is carried along only to label a failure. Two names may share a code, as VK_KANA and
  // VK_HANGUL do at 0x15.
  struct Code {
    const char* name;
    int value, documented;
  } codes[] = {
      {"VK_CANCEL", VK_CANCEL, 0x03},
      {"VK_XBUTTON1", VK_XBUTTON1, 0x05},
      {"VK_XBUTTON2", VK_XBUTTON2, 0x06},
      {"VK_CLEAR", VK_CLEAR, 0x0C},
      {"VK_KANA", VK_KANA, 0x15},
      {"VK_HANGUL", VK_HANGUL, 0x15},
      {"VK_IME_ON", VK_IME_ON, 0x16},
      {"VK_JUNJA", VK_JUNJA, 0x17},
      {"VK_FINAL", VK_FINAL, 0x18},
      {"VK_KANJI", VK_KANJI, 0x19},
      {"VK_IME_OFF", VK_IME_OFF, 0x1A},
      {"VK_MODECHANGE", VK_MODECHANGE, 0x1F},
      {"VK_SELECT", VK_SELECT, 0x29},
      {"VK_PRINT", VK_PRINT, 0x2A},
      {"VK_EXECUTE", VK_EXECUTE, 0x2B},
      {"VK_HELP", VK_HELP, 0x2F},
      {"VK_LWIN", VK_LWIN, 0x5B},
      {"VK_RWIN", VK_RWIN, 0x5C},
      {"VK_APPS", VK_APPS, 0x5D},
      {"VK_SLEEP", VK_SLEEP, 0x5F},
      {"VK_NUMLOCK", VK_NUMLOCK, 0x90},
      {"VK_SCROLL", VK_SCROLL, 0x91},
      {"VK_OEM_1", VK_OEM_1, 0xBA},
      {"VK_OEM_PLUS", VK_OEM_PLUS, 0xBB},
      {"VK_OEM_COMMA", VK_OEM_COMMA, 0xBC},
      {"VK_OEM_MINUS", VK_OEM_MINUS, 0xBD},
      {"VK_OEM_PERIOD", VK_OEM_PERIOD, 0xBE},
      {"VK_OEM_2", VK_OEM_2, 0xBF},
      {"VK_OEM_3", VK_OEM_3, 0xC0},
      {"VK_OEM_4", VK_OEM_4, 0xDB},
      {"VK_OEM_7", VK_OEM_7, 0xDE},
      {"VK_OEM_8", VK_OEM_8, 0xDF},
      {"VK_OEM_102", VK_OEM_102, 0xE2},
      {"VK_PROCESSKEY", VK_PROCESSKEY, 0xE5},
      {"VK_PACKET", VK_PACKET, 0xE7},
      {"VK_ATTN", VK_ATTN, 0xF6},
      {"VK_EREOF", VK_EREOF, 0xF9},
      {"VK_ZOOM", VK_ZOOM, 0xFB},
      {"VK_PA1", VK_PA1, 0xFD},
      {"VK_OEM_CLEAR", VK_OEM_CLEAR, 0xFE},
  };
  for (const Code& code : codes) EXPECT_EQ(code.value, code.documented) << code.name;
}

}  // namespace
