// On-screen windows through SDL2. SDL is started only when a window is first made with a
// display present, never in test runs, so headless use costs nothing.
#include "sdl_display.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include "window_state.h"

namespace w32s::display {
namespace {

// Gives windows an on-screen counterpart made of an SDL window, renderer and streaming texture,
// handed to callers as an opaque pointer, and turns SDL input back into window messages.
// createWindow() starts SDL through available() on first use, and showFrame() uploads a finished
// frame and presents it. In the other direction pumpEvents() drains SDL's queue, handleOf() finds
// the HWND behind each event, and the result is queued with postFromSystem(). Window state read
// here is shared with the rest of the window code and guarded by stateMutex().
struct Screen {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int textureWidth = 0;
  int textureHeight = 0;
};

// allowed may be switched at any time, while started records the outcome of the single start
// attempt guarded by startOnce.
std::atomic<bool> allowed{true};
std::once_flag startOnce;
std::atomic<bool> started{false};

// A variable set to the empty string counts as not set.
bool environmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// Test programs never open windows: GoogleTest runs carry --gtest_ arguments.
bool isTestRun() {
  // Arguments in this file are separated by NUL bytes, so it is read whole into a std::string,
  // whose find() does not stop at them. If it cannot be opened the string is empty and the run
  // does not count as a test.
  std::ifstream commandLine("/proc/self/cmdline", std::ios::binary);
  std::string arguments((std::istreambuf_iterator<char>(commandLine)), std::istreambuf_iterator<char>());
  return arguments.find("--gtest_") != std::string::npos;
}

// Only the exact value "1" forces headless mode; "0" or "true" leaves the decision to the display
// variables and the test check.
bool displayWanted() {
  const char* headless = std::getenv("KW_HEADLESS");
  if (headless != nullptr && std::strcmp(headless, "1") == 0) return false;
  if (!environmentSet("DISPLAY") && !environmentSet("WAYLAND_DISPLAY")) return false;
  return !isTestRun();
}

// Runs once, through available(). An early return leaves started false for the rest of the
// process, as call_once does not try again.
void startVideo() {
  if (!displayWanted()) return;
  // Ctrl+C in the terminal should end the program as usual, not become an SDL event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // SDL looks at the signal hint while it initialises, so the hint has to be set before this call.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
  started = true;
  // Closes the display connection at exit; windows still open go with it.
  std::atexit([] {
    // SDL_Quit() comes last because SDL objects must not be used after it. With started cleared, a
    // later createWindow() or pumpEvents() returns at once.
    releaseDisplays();
    started = false;
    SDL_Quit();
  });
}

Screen* screenOf(void* window) { return static_cast<Screen*>(window); }

// Searches the window table for the HWND whose Screen holds this SDL window. An id SDL no longer
// knows gives a null target, which matches nothing because a Screen is only made with a real SDL
// window; callers drop events for which this returns null.
HWND handleOf(Uint32 sdlWindowId) {
  std::lock_guard<std::recursive_mutex> lock(stateMutex());
  SDL_Window* target = SDL_GetWindowFromID(sdlWindowId);
  for (HWND handle : allWindows()) {
    Window* window = findWindow(handle);
    if (window->display != nullptr && screenOf(window->display)->window == target) return handle;
  }
  return nullptr;
}

// Letters map to their upper-case ASCII code, so SDLK_c gives 'A' + 2 = 'C'; digits have the same
// code on both sides. 0 means no mapping, and onEvent() then sends no key message; typed
// characters still arrive separately through SDL_TEXTINPUT.
WPARAM virtualKeyOf(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return WPARAM('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return WPARAM(key);
  if (key >= SDLK_F1 && key <= SDLK_F12) return WPARAM(VK_F1 + (key - SDLK_F1));
  switch (key) {
    // clang-format off
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return VK_PAUSE;
    default: return 0;
  }
  // clang-format on
}

// Builds the MK_ flags from the button and modifier state SDL holds at the time of the call, not
// from the event being handled.
WPARAM mouseKeys() {
  Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
  SDL_Keymod mod = SDL_GetModState();
  WPARAM keys = 0;
  if (buttons & SDL_BUTTON_LMASK) keys |= MK_LBUTTON;
  if (buttons & SDL_BUTTON_RMASK) keys |= MK_RBUTTON;
  if (buttons & SDL_BUTTON_MMASK) keys |= MK_MBUTTON;
  if (mod & KMOD_SHIFT) keys |= MK_SHIFT;
  if (mod & KMOD_CTRL) keys |= MK_CONTROL;
  return keys;
}

// Returns 0 for other buttons, which onEvent() takes as a sign to ignore the click.
UINT buttonMessage(Uint8 button, bool down) {
  switch (button) {
    // clang-format off
    case SDL_BUTTON_LEFT: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case SDL_BUTTON_RIGHT: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case SDL_BUTTON_MIDDLE: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default: return 0;
  }
  // clang-format on
}

// Mouse coordinates arrive in client coordinates; the cursor is kept in screen ones.
void trackCursor(HWND handle, int x, int y) {
  POINT point{x, y};
  ClientToScreen(handle, &point);
  setCursorPosition(point.x, point.y);
}

void onWindowEvent(HWND handle, const SDL_WindowEvent& event) {
  switch (event.event) {
    // Closing is only a request: WM_CLOSE is posted and the SDL window stays until destroyWindow()
    // is called.
    case SDL_WINDOWEVENT_CLOSE:
      postFromSystem(handle, WM_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      RECT insets;
      {
        // The lock covers just the reads of the window; the insets are copied out so that
        // resizeWindow() is called after this scope has released it.
        std::lock_guard<std::recursive_mutex> lock(stateMutex());
        Window* window = findWindow(handle);
        if (window == nullptr) return;
        SIZE size = clientSize(*window);
        // A resize made through setGeometry() is reported by SDL as well. Stopping when the client
        // size already matches keeps that echo from starting another resize.
        if (size.cx == event.data1 && size.cy == event.data2) return;
        insets = frameInsets(window->style, window->exStyle, hasMenuBar(*window));
      }
      // SDL reports the client size but resizeWindow() is given the size with the frame. With
      // insets of 4 left, 4 right, 23 top and 4 bottom, an 800x600 event asks for 808x627.
      resizeWindow(handle, event.data1 + insets.left + insets.right, event.data2 + insets.top + insets.bottom);
      break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      postFromSystem(handle, WM_ACTIVATEAPP, TRUE, 0);
      postFromSystem(handle, WM_ACTIVATE, WA_ACTIVE, 0);
      break;
    // Losing focus posts the pair in the reverse order of gaining it: the window is deactivated
    // before the application.
    case SDL_WINDOWEVENT_FOCUS_LOST:
      postFromSystem(handle, WM_ACTIVATE, WA_INACTIVE, 0);
      postFromSystem(handle, WM_ACTIVATEAPP, FALSE, 0);
      break;
    case SDL_WINDOWEVENT_EXPOSED: {
      std::lock_guard<std::recursive_mutex> lock(stateMutex());
      // No message is posted here; the flag only marks the window as due for painting.
      if (Window* window = findWindow(handle)) window->needsPaint = true;
      break;
    }
    default:
      break;
  }
}

void onEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if (HWND handle = handleOf(event.window.windowID)) onWindowEvent(handle, event.window);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      HWND handle = handleOf(event.key.windowID);
      WPARAM key = virtualKeyOf(event.key.keysym.sym);
      if (handle == nullptr || key == 0) break;
      bool down = event.type == SDL_KEYDOWN;
      bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
      UINT message = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
      // lParam: repeat count 1, bit 30 previous state, bit 31 transition (up).
      LPARAM flags = 1 | (event.key.repeat ? (1 << 30) : 0) | (down ? 0 : (3u << 30));
      // A first press carries 0x00000001, an auto-repeated one 0x40000001 and a release
      // 0xC0000001; the scan code bits stay zero.
      postFromSystem(handle, message, key, flags);
      break;
    }
    case SDL_TEXTINPUT: {
      HWND handle = handleOf(event.text.windowID);
      if (handle == nullptr) break;
      // SDL2 holds the text in 32 bytes including the terminator, and UTF-8 never yields more
      // UTF-16 units than it has bytes, so 32 units are enough.
      WCHAR wide[32];
      int count = MultiByteToWideChar(CP_UTF8, 0, event.text.text, -1, wide, 32);
      char ansi[64];
      // The length -1 above makes count include the terminator: 1 means empty text and 0 a failed
      // conversion, and count - 1 leaves the terminator out.
      int bytes = count > 1 ? WideCharToMultiByte(CP_ACP, 0, wide, count - 1, ansi, sizeof(ansi), nullptr, nullptr) : 0;
      // One WM_CHAR goes out per byte, so a multi-byte character takes several. The cast through
      // unsigned char keeps a byte such as 0xE9 from being sign-extended.
      for (int i = 0; i < bytes; ++i) postFromSystem(handle, WM_CHAR, WPARAM((unsigned char)ansi[i]), 1);
      break;
    }
    case SDL_MOUSEMOTION: {
      HWND handle = handleOf(event.motion.windowID);
      if (handle == nullptr) break;
      trackCursor(handle, event.motion.x, event.motion.y);
      postFromSystem(handle, WM_MOUSEMOVE, mouseKeys(), MAKELONG(event.motion.x, event.motion.y));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      HWND handle = handleOf(event.button.windowID);
      UINT message = buttonMessage(event.button.button, event.type == SDL_MOUSEBUTTONDOWN);
      if (handle == nullptr || message == 0) break;
      trackCursor(handle, event.button.x, event.button.y);
      postFromSystem(handle, message, mouseKeys(), MAKELONG(event.button.x, event.button.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      HWND handle = handleOf(event.wheel.windowID);
      if (handle == nullptr) break;
      POINT cursor;
      GetCursorPos(&cursor);
      // The high word holds the signed distance: one notch towards the user is -120, stored as
      // 0xFF88. The position sent with it is in screen coordinates, unlike the client coordinates
      // of the other mouse messages.
      WPARAM wParam = MAKELONG(mouseKeys(), WORD(SHORT(event.wheel.y * WHEEL_DELTA)));
      postFromSystem(handle, WM_MOUSEWHEEL, wParam, MAKELONG(cursor.x, cursor.y));
      break;
    }
    default:
      break;
  }
}

// The texture is reused while the frame size stays the same, since SDL textures cannot be resized.
void ensureTexture(Screen& screen, int width, int height) {
  if (screen.texture != nullptr && screen.textureWidth == width && screen.textureHeight == height) return;
  if (screen.texture != nullptr) SDL_DestroyTexture(screen.texture);
  // ARGB8888 is a packed 32-bit format: in memory on this machine, blue comes first.
  screen.texture =
      SDL_CreateTexture(screen.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  // After a failed creation the size is recorded as 0x0 and the texture is null, so the next frame
  // tries again.
  screen.textureWidth = screen.texture != nullptr ? width : 0;
  screen.textureHeight = screen.texture != nullptr ? height : 0;
}

}  // namespace

// allowed is tested before call_once, so a call made while windows are forbidden does not use up
// the one start attempt.
bool available() {
  if (!allowed) return false;
  std::call_once(startOnce, startVideo);
  return started;
}

void setAllowed(bool allow) { allowed = allow; }

// The caller owns the returned Screen and gives it back through destroyWindow(). Null means that
// there is no display or that SDL failed, and the other functions here accept it and do nothing.
void* createWindow(const char* title, int x, int y, int width, int height, bool visible, bool resizable) {
  if (!available()) return nullptr;
  Uint32 flags = (visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN) | (resizable ? SDL_WINDOW_RESIZABLE : 0);
  SDL_Window* window = SDL_CreateWindow(title, x, y, std::max(1, width), std::max(1, height), flags);
  if (window == nullptr) return nullptr;
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  // Falls back to software drawing where no accelerated renderer can be made; if that fails too,
  // the window is removed so nothing is left half built.
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer == nullptr) {
    SDL_DestroyWindow(window);
    return nullptr;
  }
  return new Screen{window, renderer, nullptr, 0, 0};
}

void destroyWindow(void* window) {
  Screen* screen = screenOf(window);
  if (screen == nullptr) return;
  // Released in the reverse order of creation, as the texture belongs to the renderer and the
  // renderer draws into the window.
  if (screen->texture != nullptr) SDL_DestroyTexture(screen->texture);
  SDL_DestroyRenderer(screen->renderer);
  SDL_DestroyWindow(screen->window);
  delete screen;
}

void setTitle(void* window, const char* title) {
  if (Screen* screen = screenOf(window)) SDL_SetWindowTitle(screen->window, title);
}

void setVisible(void* window, bool visible) {
  Screen* screen = screenOf(window);
  if (screen == nullptr) return;
  if (visible)
    SDL_ShowWindow(screen->window);
  else
    SDL_HideWindow(screen->window);
}

void setGeometry(void* window, int x, int y, int width, int height) {
  Screen* screen = screenOf(window);
  if (screen == nullptr) return;
  SDL_SetWindowPosition(screen->window, x, y);
  SDL_SetWindowSize(screen->window, std::max(1, width), std::max(1, height));
}

// The whole frame is uploaded each time, with pitchBytes as the distance between rows, and is
// stretched if area differs in size from width by height.
void showFrame(void* window, const uint32_t* bgra, int width, int height, int pitchBytes, const RECT& area) {
  Screen* screen = screenOf(window);
  if (screen == nullptr || bgra == nullptr || width <= 0 || height <= 0) return;
  ensureTexture(*screen, width, height);
  if (screen->texture == nullptr) return;
  SDL_UpdateTexture(screen->texture, nullptr, bgra, pitchBytes);
  // Clearing to black first covers the parts of the window outside area.
  SDL_SetRenderDrawColor(screen->renderer, 0, 0, 0, 255);
  SDL_RenderClear(screen->renderer);
  SDL_Rect target{int(area.left), int(area.top), int(area.right - area.left), int(area.bottom - area.top)};
  SDL_RenderCopy(screen->renderer, screen->texture, nullptr, &target);
  SDL_RenderPresent(screen->renderer);
}

// SDL expects polling on the thread that started its video system, which is the one whose
// available() call ran startVideo().
void pumpEvents() {
  if (!started) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) onEvent(event);
}

}  // namespace w32s::display
