// The message queue: posted messages in order, then WM_PAINT for windows that need it, then
// WM_QUIT once PostQuitMessage asked for it. One queue serves the process, as the programs
// this stand-in runs keep their windows on one thread.
#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <deque>
#include <vector>

#include "sdl_display.h"
#include "window_state.h"

namespace w32s {
namespace {

// Keeps the process's posted messages and hands them to PeekMessageA and GetMessageA, which pump
// the display's events and then try posted messages, paint requests and the quit request in turn.
// Posting stamps a message and wakes a waiting reader; dispatching passes it to the window's
// procedure, while SendMessageA calls the procedure without the queue. The queue's mutex guards
// the messages and quit fields and stateMutex() guards the windows; the functions here lock them
// one after the other, not nested. DefWindowProcA gives the fallback answers.
struct MessageQueue {
  std::mutex mutex;
  std::condition_variable posted;
  std::deque<MSG> messages;
  bool quitRequested = false;
  int quitCode = 0;
};

MessageQueue& queue() {
  static MessageQueue instance;
  return instance;
}

// Time and cursor position are taken at this call, so a queued message tells where the cursor was
// when it was posted, not when it is read. GetCursorPos locks stateMutex(), so build the message
// before taking the queue's mutex, as post's callers do.
MSG makeMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG entry{handle, message, wParam, lParam, GetTickCount(), {0, 0}};
  GetCursorPos(&entry.pt);
  return entry;
}

void post(const MSG& entry) {
  MessageQueue& q = queue();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.messages.push_back(entry);
  }
  q.posted.notify_all();
}

// Window filter of PeekMessage/GetMessage: NULL takes everything, (HWND)-1 only messages
// posted to no window, anything else that window's messages and its child windows'.
class WindowFilter {
 public:
  // Resolves the window tree once, under stateMutex(), so that matches() needs no lock and can run
  // while takePosted holds the queue's mutex. takeMessage builds a new filter each time, so
  // windows created between two looks are seen by the second.
  explicit WindowFilter(HWND filter) : filter_(filter) {
    if (filter == nullptr || filter == reinterpret_cast<HWND>(-1)) return;
    std::lock_guard<std::recursive_mutex> lock(stateMutex());
    for (HWND handle : allWindows())
      if (isWithin(handle, filter)) accepted_.push_back(handle);
  }

  bool matches(HWND target) const {
    if (filter_ == nullptr) return true;
    if (filter_ == reinterpret_cast<HWND>(-1)) return target == nullptr;
    return std::find(accepted_.begin(), accepted_.end(), target) != accepted_.end();
  }

 private:
  // The window itself or one of its descendants. Needs stateMutex().
  static bool isWithin(HWND handle, HWND ancestor) {
    for (Window* window = findWindow(handle); window != nullptr; window = findWindow(window->parent)) {
      if (window->handle == ancestor) return true;
      // A window without WS_CHILD ends the climb: a popup whose parent is the filter window does
      // not count as inside it, while a button on a child panel of that window is found two steps
      // up.
      if (!(window->style & WS_CHILD)) return false;
    }
    return false;
  }

  HWND filter_;
  std::vector<HWND> accepted_;
};

bool rangeMatches(UINT low, UINT high, UINT message) {
  // Two zeros mean no range at all. Otherwise both ends are included: 0x100 to 0x109 takes 0x109
  // and refuses 0x10A.
  if (low == 0 && high == 0) return true;
  return message >= low && message <= high;
}

bool takePosted(MSG& out, const WindowFilter& filter, UINT low, UINT high, bool remove) {
  MessageQueue& q = queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
    // Messages that do not match stay in place, so a later, wider read still gets them in posting
    // order.
    if (!filter.matches(it->hwnd) || !rangeMatches(low, high, it->message)) continue;
    out = *it;
    if (remove) q.messages.erase(it);
    return true;
  }
  return false;
}

// WM_PAINT is not queued: it is made when nothing else waits and a window needs painting.
bool takePaint(MSG& out, const WindowFilter& filter, UINT low, UINT high, bool remove) {
  if (!rangeMatches(low, high, WM_PAINT)) return false;
  // Stays locked across makeMessage, whose GetCursorPos locks stateMutex() again; that works only
  // because the mutex is recursive.
  std::lock_guard<std::recursive_mutex> lock(stateMutex());
  for (HWND handle : allWindows()) {
    Window* window = findWindow(handle);
    if (!window->needsPaint || !(window->style & WS_VISIBLE) || !filter.matches(handle)) continue;
    // Delivering it counts as painting, so a procedure that ignores WM_PAINT does not keep
    // the queue busy for ever.
    if (remove) window->needsPaint = false;
    out = makeMessage(handle, WM_PAINT, 0, 0);
    return true;
  }
  return false;
}

// WM_QUIT is retrieved whatever the filters say, once nothing else matches.
bool takeQuit(MSG& out, bool remove) {
  MessageQueue& q = queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  if (!q.quitRequested) return false;
  // A removing read clears the request, so WM_QUIT comes out once; a mere peek leaves it for the
  // next read.
  if (remove) q.quitRequested = false;
  out = MSG{nullptr, WM_QUIT, WPARAM(q.quitCode), 0, GetTickCount(), {0, 0}};
  return true;
}

bool takeMessage(MSG& out, HWND window, UINT low, UINT high, bool remove) {
  WindowFilter filter(window);
  // The || chain stops at the first source that yields something, so an early quit request still
  // lets matching posted messages and paints out first.
  return takePosted(out, filter, low, high, remove) || takePaint(out, filter, low, high, remove) ||
         takeQuit(out, remove);
}

bool validFilter(HWND filter) {
  if (filter == nullptr || filter == reinterpret_cast<HWND>(-1) || IsWindow(filter)) return true;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

// How long GetMessage waits between looks at the display's events.
constexpr auto kDisplayPollInterval = std::chrono::milliseconds(10);

}  // namespace

void discardMessagesFor(HWND handle) {
  MessageQueue& q = queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  for (auto it = q.messages.begin(); it != q.messages.end();) it = it->hwnd == handle ? q.messages.erase(it) : it + 1;
}

void postFromSystem(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  post(makeMessage(handle, message, wParam, lParam));
}

void resetMessages() {
  MessageQueue& q = queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  q.messages.clear();
  q.quitRequested = false;
  q.quitCode = 0;
}

}  // namespace w32s

extern "C" BOOL WINAPI PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT remove) {
  if (message == nullptr || !w32s::validFilter(window)) return FALSE;
  // Runs before the scan so that anything it posts can be returned by this same call.
  w32s::display::pumpEvents();
  return w32s::takeMessage(*message, window, filterMin, filterMax, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

extern "C" BOOL WINAPI GetMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
  // -1 marks an error, unlike the FALSE of WM_QUIT; a loop that tests only for non-zero takes it
  // for a message.
  if (message == nullptr || !w32s::validFilter(window)) return -1;
  w32s::MessageQueue& q = w32s::queue();
  for (;;) {
    w32s::display::pumpEvents();
    if (w32s::takeMessage(*message, window, filterMin, filterMax, true))
      return message->message == WM_QUIT ? FALSE : TRUE;
    // Wait for another thread to post, looking at the display's events now and then.
    std::unique_lock<std::mutex> lock(q.mutex);
    // The mutex is taken only after takeMessage, which locks it itself and would deadlock
    // otherwise. A post that lands between that look and this wait is picked up when the interval
    // runs out, and a wake-up without a message just goes round again.
    q.posted.wait_for(lock, w32s::kDisplayPollInterval);
  }
}

extern "C" BOOL WINAPI TranslateMessage(const MSG* message) {
  if (message == nullptr || message->message != WM_KEYDOWN) return FALSE;
  // Keys whose character the display does not report as text.
  WPARAM key = message->wParam;
  // These key codes equal ASCII control characters (VK_RETURN is 13, carriage return), so the key
  // serves as the character. The WM_CHAR joins the end of the queue, behind what is already
  // posted.
  if (key == VK_RETURN || key == VK_ESCAPE || key == VK_BACK || key == VK_TAB) {
    w32s::postFromSystem(message->hwnd, WM_CHAR, key, message->lParam);
    return TRUE;
  }
  return FALSE;
}

extern "C" LRESULT WINAPI DispatchMessageA(const MSG* message) {
  if (message == nullptr || message->hwnd == nullptr) return 0;
  if (!IsWindow(message->hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return w32s::callWindowProcedure(message->hwnd, message->message, message->wParam, message->lParam);
}

extern "C" LRESULT WINAPI CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
}

extern "C" LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == HWND_BROADCAST) {
    // The handles are copied under the lock and the procedures called after its release, so this
    // loop does not hold stateMutex() while they run.
    for (HWND target : [] {
           std::lock_guard<std::recursive_mutex> lock(w32s::stateMutex());
           return w32s::allWindows();
         }()) {
      if (!(GetWindowLongA(target, GWL_STYLE) & WS_CHILD)) w32s::callWindowProcedure(target, message, wParam, lParam);
    }
    return 0;
  }
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return w32s::callWindowProcedure(window, message, wParam, lParam);
}

extern "C" BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null window is allowed: the message is queued without a target, is read through a NULL or
  // (HWND)-1 filter, and is ignored by DispatchMessageA.
  if (window != nullptr && window != HWND_BROADCAST && !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (window == HWND_BROADCAST) {
    std::vector<HWND> targets;
    {
      std::lock_guard<std::recursive_mutex> lock(w32s::stateMutex());
      targets = w32s::allWindows();
    }
    for (HWND target : targets)
      if (!(GetWindowLongA(target, GWL_STYLE) & WS_CHILD)) w32s::postFromSystem(target, message, wParam, lParam);
    return TRUE;
  }
  w32s::postFromSystem(window, message, wParam, lParam);
  return TRUE;
}

extern "C" void WINAPI PostQuitMessage(int exitCode) {
  w32s::MessageQueue& q = w32s::queue();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    // Sets only a flag and a code; a second call before WM_QUIT is read replaces the code.
    q.quitRequested = true;
    q.quitCode = exitCode;
  }
  q.posted.notify_all();
}

namespace {
constexpr WPARAM kAltF4Key = VK_F1 + 3;
}

extern "C" LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SYSCOMMAND:
      // Windows keeps the low four bits for itself, hence the mask: 0xF063 & 0xFFF0 gives 0xF060,
      // SC_CLOSE. WM_CLOSE goes through the window's own procedure, which can keep the window open
      // by not passing it on.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(window, WM_CLOSE, 0, 0);
      if ((wParam & 0xFFF0) == SC_MINIMIZE) ShowWindow(window, SW_MINIMIZE);
      if ((wParam & 0xFFF0) == SC_MAXIMIZE) ShowWindow(window, SW_MAXIMIZE);
      if ((wParam & 0xFFF0) == SC_RESTORE) ShowWindow(window, SW_RESTORE);
      return 0;
    case WM_PAINT: {
      std::lock_guard<std::recursive_mutex> lock(w32s::stateMutex());
      // takePaint leaves the flag set when it only peeks; clearing it here stops the same paint
      // from being offered again.
      if (w32s::Window* target = w32s::findWindow(window)) target->needsPaint = false;
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_GETTEXT: {
      return GetWindowTextA(window, reinterpret_cast<LPSTR>(lParam), int(wParam));
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::recursive_mutex> lock(w32s::stateMutex());
      w32s::Window* target = w32s::findWindow(window);
      return target != nullptr ? LRESULT(target->title.size()) : 0;
    }
    case WM_SETTEXT:
      return SetWindowTextA(window, reinterpret_cast<LPCSTR>(lParam));
    case WM_NCACTIVATE:
      return TRUE;
    case WM_SYSKEYDOWN:
      // Alt+F4 closes the window, as the system menu's accelerator does.
      if (wParam == kAltF4Key) SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    default:
      return 0;
  }
}
