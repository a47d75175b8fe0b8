/*
 * Checks the life of simulated windows: class registration, creation, geometry, ownership, window
 * data, show states and frame presentation. Most tests create a window, call Win32 functions on it
 * and read back its rectangles or state. Windows of the fixture's class also log each message in a
 * shared list, which shows the order of creation, resizing and destruction. The fixture resets the
 * simulation and registers that class before each test, so tests share no windows.
 */
#include <gtest/gtest.h>

#include <vector>

#include "w32s_display.h"
#include "win32_testing.h"
#include "windows.h"

namespace {

struct Received {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// This log and the creation answer live outside the fixture because the window procedure is a
// plain function. The log mixes the messages of several windows in order of arrival.
std::vector<Received> received;
LRESULT answerToCreate = 0;

LRESULT CALLBACK recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  received.push_back({window, message, wParam, lParam});
  // WM_CREATE is answered here and never reaches DefWindowProcA; an answer of -1 makes the
  // creation fail.
  if (message == WM_CREATE) return answerToCreate;
  if (message == WM_DESTROY) PostQuitMessage(7);
  return DefWindowProcA(window, message, wParam, lParam);
}

// Picks one window's messages out of the shared log and keeps their order. It compares handles
// only, so it also works for a window already destroyed.
std::vector<UINT> messagesTo(HWND window) {
  std::vector<UINT> messages;
  for (const Received& r : received)
    if (r.window == window) messages.push_back(r.message);
  return messages;
}

class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    w32test::reset();
    received.clear();
    answerToCreate = 0;
    WNDCLASSEXA windowClass{};
    // RegisterClassExA expects the structure's size to be set before the call.
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = recordingProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = "GameWindow";
    classAtom = RegisterClassExA(&windowClass);
    ASSERT_NE(classAtom, 0);
  }
  void TearDown() override { w32test::reset(); }

  // A window as a windowed game makes it: the frame sized so the client area is 640 x 480.
  HWND createGameWindow(DWORD style = WS_OVERLAPPEDWINDOW) {
    RECT rect = {0, 0, 640, 480};
    // The call moves the edges outwards, making left and top negative, so the outer size has to be
    // computed as right - left and bottom - top.
    AdjustWindowRect(&rect, style, FALSE);
    return CreateWindowA("GameWindow", "Game", style, 100, 50, rect.right - rect.left, rect.bottom - rect.top, nullptr,
                         nullptr, GetModuleHandleA(nullptr), nullptr);
  }

  ATOM classAtom = 0;
};

TEST_F(Windows, RegisteredClassWindowHearsItsCreationAndHasTheAdjustedClientArea) {
  HWND window = createGameWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(messagesTo(window), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
  // Index 2 is the WM_SIZE from the sequence just checked. Its lParam packs the client width in
  // the low word and the height in the high word.
  EXPECT_EQ(received[2].lParam, MAKELONG(640, 480));

  RECT client, outer;
  ASSERT_TRUE(GetClientRect(window, &client));
  EXPECT_EQ(client.left, 0);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  ASSERT_TRUE(GetWindowRect(window, &outer));
  EXPECT_EQ(outer.left, 100);
  EXPECT_EQ(outer.top, 50);

  // The client area's corners on the screen lie inside the frame, below the caption.
  POINT topLeft = {0, 0}, bottomRight = {640, 480};
  ClientToScreen(window, &topLeft);
  ClientToScreen(window, &bottomRight);
  EXPECT_GT(topLeft.x, outer.left);
  EXPECT_GT(topLeft.y - outer.top, topLeft.x - outer.left);  // caption above the client area
  EXPECT_EQ(bottomRight.x - topLeft.x, 640);
  EXPECT_EQ(bottomRight.y - topLeft.y, 480);
  // The side borders are equally thick, so the client area is centred horizontally in the frame.
  EXPECT_EQ(outer.right - bottomRight.x, topLeft.x - outer.left);
}

TEST_F(Windows, ClassNamesAreCaseInsensitiveAndAtomsWork) {
  EXPECT_EQ(RegisterClassA(nullptr), 0);
  WNDCLASSA duplicate{};
  duplicate.lpfnWndProc = DefWindowProcA;
  duplicate.lpszClassName = "GAMEWINDOW";
  // Clearing the error first proves that the code read afterwards comes from the failing call.
  SetLastError(0);
  EXPECT_EQ(RegisterClassA(&duplicate), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));

  HWND byAtom =
      CreateWindowExA(0, MAKEINTATOM(classAtom), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(byAtom, nullptr);
  SetLastError(0);
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_DOES_NOT_EXIST));
  EXPECT_FALSE(UnregisterClassA("gamewindow", nullptr));  // a window of it still exists
  // Once the last window of the class is gone, the same unregistration that failed above succeeds,
  // again whatever the letter case.
  DestroyWindow(byAtom);
  EXPECT_TRUE(UnregisterClassA("gamewindow", nullptr));
}

TEST_F(Windows, PredefinedStaticClassMakesAPopupWhoseClientAreaIsTheWholeWindow) {
  HWND window = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "device", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 800);
  EXPECT_EQ(client.bottom, 600);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  EXPECT_EQ(origin.x, 0);
  EXPECT_EQ(origin.y, 0);
  EXPECT_TRUE(IsWindowVisible(window));
  // WS_VISIBLE shows the window during creation, and that also brings it to the foreground without
  // a ShowWindow call.
  EXPECT_EQ(GetForegroundWindow(), window);
  char title[16];
  // The returned length leaves out the terminating null: "device" gives 6.
  EXPECT_EQ(GetWindowTextA(window, title, sizeof(title)), 6);
  EXPECT_STREQ(title, "device");
}

TEST_F(Windows, CreationRefusedByTheProcedureFailsAndLeavesNoWindow) {
  answerToCreate = -1;
  EXPECT_EQ(createGameWindow(), nullptr);
  EXPECT_EQ(w32test::windowCount(), 0);
  // Refusing WM_NCCREATE fails the creation before WM_CREATE is sent.
  WNDCLASSA refusing{};
  // A lambda converts to a window procedure only if it captures nothing; it can still use the log,
  // which is at namespace scope.
  refusing.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    received.push_back({window, message, wParam, lParam});
    return message == WM_NCCREATE ? FALSE : 0;
  };
  refusing.lpszClassName = "Refusing";
  ASSERT_NE(RegisterClassA(&refusing), 0);
  received.clear();
  EXPECT_EQ(CreateWindowExA(0, "Refusing", "", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr), nullptr);
  // Only WM_NCCREATE and WM_NCDESTROY arrive. WM_DESTROY is not sent either, since the window
  // never got as far as WM_CREATE.
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1].message, UINT(WM_NCDESTROY));
  EXPECT_EQ(w32test::windowCount(), 0);
  // A child window without a parent is refused as well.
  EXPECT_EQ(CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(Windows, TestResizeChangesTheClientAreaBetweenFramesAndSendsWmSize) {
  HWND window = createGameWindow();
  received.clear();
  ASSERT_TRUE(w32test::setClientSize(window, 320, 200));
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 320);
  EXPECT_EQ(client.bottom, 200);
  std::vector<UINT> messages = messagesTo(window);
  ASSERT_FALSE(messages.empty());
  // Only the last message is fixed, so others may come before WM_SIZE during a resize.
  EXPECT_EQ(messages.back(), UINT(WM_SIZE));
  EXPECT_EQ(received.back().lParam, MAKELONG(320, 200));
  // The top-left corner stays where it was.
  RECT outer;
  GetWindowRect(window, &outer);
  EXPECT_EQ(outer.left, 100);
  EXPECT_EQ(outer.top, 50);
  EXPECT_FALSE(w32test::setClientSize(nullptr, 1, 1));
}

TEST_F(Windows, MoveWindowAndSetWindowPosMoveTheClientArea) {
  HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(MoveWindow(window, 30, 40, 200, 150, TRUE));
  POINT origin = {0, 0};
  // A plain popup has no frame, so its client origin is the window position itself.
  ClientToScreen(window, &origin);
  EXPECT_EQ(origin.x, 30);
  EXPECT_EQ(origin.y, 40);
  // SWP_NOMOVE and SWP_NOSIZE make the call ignore the four zeros; without them the window would
  // jump to the corner and shrink to nothing.
  ASSERT_TRUE(SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW));
  EXPECT_TRUE(IsWindowVisible(window));
  ASSERT_TRUE(SetWindowPos(window, nullptr, 5, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
  RECT outer;
  GetWindowRect(window, &outer);
  EXPECT_EQ(outer.left, 5);
  // SWP_NOSIZE keeps the width of 200 set by MoveWindow, so the right edge is 5 + 200 = 205.
  EXPECT_EQ(outer.right, 205);
  EXPECT_FALSE(MoveWindow(nullptr, 0, 0, 1, 1, TRUE));
}

TEST_F(Windows, OwnerChainIsReadThroughGwlpHwndParent) {
  HWND top = createGameWindow();
  HWND child = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 10, 20, 50, 50, top, nullptr, nullptr, nullptr);
  // A window created with a child as parent is owned by the child's top-level window.
  HWND owned = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 50, 50, child, nullptr, nullptr, nullptr);
  ASSERT_NE(owned, nullptr);
  // The same index gives the owner of a popup and the parent of a child window, and 0 for a window
  // that has neither.
  EXPECT_EQ(HWND(GetWindowLongPtrA(owned, GWLP_HWNDPARENT)), top);
  EXPECT_EQ(HWND(GetWindowLongPtrA(child, GWLP_HWNDPARENT)), top);
  EXPECT_EQ(GetWindowLongPtrA(top, GWLP_HWNDPARENT), 0);

  // Child windows sit in the parent's client area.
  POINT childOrigin = {0, 0}, topOrigin = {0, 0};
  ClientToScreen(child, &childOrigin);
  ClientToScreen(top, &topOrigin);
  EXPECT_EQ(childOrigin.x - topOrigin.x, 10);
  EXPECT_EQ(childOrigin.y - topOrigin.y, 20);

  // Destroying the owner takes owned and child windows with it.
  received.clear();
  DestroyWindow(top);
  EXPECT_FALSE(IsWindow(owned));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_EQ(w32test::windowCount(), 0);
  // The handle serves only as a key into the log here, as the window itself no longer exists.
  // WM_NCDESTROY is the last message a window gets.
  EXPECT_EQ(messagesTo(top).back(), UINT(WM_NCDESTROY));
}

TEST_F(Windows, ExtremeCoordinatesAreLimitedWithoutOverflow) {
  // This is the largest 32-bit signed value, so adding a position to a size or a frame width would
  // overflow unless it is limited.
  const int huge = 0x7FFFFFFF;
  HWND window =
      CreateWindowA("GameWindow", "", WS_OVERLAPPEDWINDOW, huge, huge, huge, huge, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  RECT client, outer;
  GetClientRect(window, &client);
  GetWindowRect(window, &outer);
  EXPECT_GT(client.right, 0);
  EXPECT_GT(outer.right, outer.left);
  EXPECT_TRUE(w32test::setClientSize(window, huge, -5));
  GetClientRect(window, &client);
  // A negative height is limited to 0 instead of being refused.
  EXPECT_EQ(client.bottom, 0);
  POINT far = {huge, huge};
  EXPECT_TRUE(ClientToScreen(window, &far));  // wraps as LONG arithmetic does on Windows
  // The left edge is the smallest 32-bit value and the right edge the largest, so moving either
  // outwards by the frame leaves the range. Only success is checked, not the resulting edges.
  RECT edge = {-huge - 1, 0, huge, 0};
  EXPECT_TRUE(AdjustWindowRect(&edge, WS_OVERLAPPEDWINDOW, FALSE));
}

TEST_F(Windows, WindowDataAndExtraBytes) {
  WNDCLASSA withExtra{};
  withExtra.lpfnWndProc = DefWindowProcA;
  // Eight bytes hold two LONG values, at offsets 0 and 4. A read at offset 8 starts past the end
  // and gives 0.
  withExtra.cbWndExtra = 8;
  withExtra.lpszClassName = "WithExtra";
  ASSERT_NE(RegisterClassA(&withExtra), 0);
  HWND window = CreateWindowExA(0, "WithExtra", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  SetWindowLongA(window, 4, 0x12345678);
  EXPECT_EQ(GetWindowLongA(window, 4), 0x12345678);
  EXPECT_EQ(GetWindowLongA(window, 8), 0);  // past the extra bytes
  // The value needs more than 32 bits, so it survives only if the user data is stored at full
  // pointer width.
  SetWindowLongPtrA(window, GWLP_USERDATA, LONG_PTR(0x1234567890));
  EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), LONG_PTR(0x1234567890));
  // WS_POPUP is the top bit and makes the LONG negative; the cast to DWORD keeps the comparison
  // unsigned.
  EXPECT_EQ(DWORD(GetWindowLongA(window, GWL_STYLE)) & WS_POPUP, DWORD(WS_POPUP));
  EXPECT_EQ(GetWindowLongPtrA(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&DefWindowProcA));
}

TEST_F(Windows, ShowWindowMinimisesMaximisesAndRestores) {
  HWND window = createGameWindow();
  // ShowWindow returns whether the window was visible before the call, not whether the call
  // worked.
  EXPECT_FALSE(ShowWindow(window, SW_SHOWNORMAL));  // was hidden
  EXPECT_TRUE(ShowWindow(window, SW_MAXIMIZE));
  RECT client;
  GetClientRect(window, &client);
  // The maximised client area is expected to be the whole default screen, with nothing taken off
  // for the caption or frame.
  EXPECT_EQ(client.right, 1024);
  EXPECT_EQ(client.bottom, 768);
  EXPECT_TRUE(IsZoomed(window));
  ShowWindow(window, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(window));
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 0);
  ShowWindow(window, SW_RESTORE);
  GetClientRect(window, &client);
  // The window was maximised before it was minimised, yet one SW_RESTORE is expected to bring back
  // the normal 640 x 480 client area.
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
}

TEST_F(Windows, PresentedFramesAreCountedWithoutADisplay) {
  HWND window = createGameWindow();
  EXPECT_FALSE(w32test::hasRealWindow(window));
  uint32_t pixels[4 * 2] = {};
  // The last argument is the row pitch in bytes: 4 pixels of 4 bytes each make 16.
  w32sPresentFrame(window, pixels, 4, 2, 16);
  w32sPresentFrame(window, pixels, 4, 2, 16);
  int frames = 0, width = 0, height = 0;
  ASSERT_TRUE(w32test::presentedFrames(window, &frames, &width, &height));
  EXPECT_EQ(frames, 2);
  // The recorded size is that of the presented frame, 4 x 2, and not the window's 640 x 480 client
  // area.
  EXPECT_EQ(width, 4);
  EXPECT_EQ(height, 2);
  w32sPresentFrame(nullptr, pixels, 4, 2, 16);  // no window: nothing happens
}

}  // namespace
