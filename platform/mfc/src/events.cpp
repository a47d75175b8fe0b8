// Framework events, the headless switch and the message box of either mode.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

#include "mfc_testing.h"
#include "native_dialog.h"

namespace mfc {
namespace {

// Holds the process-wide state shared by the framework and its tests: the headless override, the
// event log, the dialog hook and a preset message box answer. The mfctest functions write it,
// while headless, reportEvent, showMessageBox and dialogHook consult it. Tests should therefore
// set it before running a dialog, and it persists from one dialog to the next until changed.
struct State {
  int headlessOverride = -1;  // -1: from the environment
  std::vector<std::string> events;
  std::function<void(CDialog&)> hook;
  int messageBoxAnswer = 0;  // 0: the first button
};

State& state() {
  // Allocated once and not deleted, so it stays usable while static objects are being destroyed.
  static State* instance = new State;
  return *instance;
}

bool environmentHeadless() {
  const char* value = std::getenv("KW_MFC_HEADLESS");
  // Empty or "0" does not force a window; it only leaves the decision to DISPLAY.
  if (value && *value && std::string(value) != "0") return true;
  const char* display = std::getenv("DISPLAY");
  if (display && *display) return false;
  static bool warned = false;
  // This function runs again for each reported event, so the warning is limited to one.
  if (!warned) {
    std::fprintf(stderr, "mfc: no display; running dialogs headless (KW_MFC_HEADLESS=1)\n");
    warned = true;
  }
  return true;
}

int firstButton(UINT type) {
  // The mask strips icon and default-button flags: MB_YESNO | MB_ICONQUESTION is 0x24, which masks
  // to 4 and answers IDYES.
  switch (type & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
      return IDYES;
    case MB_RETRYCANCEL:
      return IDRETRY;
    default:
      return IDOK;
  }
}

}  // namespace

bool headless() {
  int forced = state().headlessOverride;
  // An override of 0 or 1 decides alone; -1 asks the environment on each call.
  return forced >= 0 ? forced != 0 : environmentHeadless();
}

void reportEvent(const std::string& line) {
  state().events.push_back(line);
  // Tests read the events back; scripts and users see them printed.
  if (headless() && state().headlessOverride < 0) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
}

int showWindowMessageBox(const char* text, UINT type);  // fltk_dialog.cpp

int showMessageBox(const char* text, UINT type) {
  reportEvent(std::string("AfxMessageBox \"") + text + "\"");
  // A preset answer comes before the mode check, so no box appears even with a display.
  if (state().messageBoxAnswer) return state().messageBoxAnswer;
  if (headless()) return firstButton(type);
  return showWindowMessageBox(text, type);
}

const std::function<void(CDialog&)>& dialogHook() { return state().hook; }

}  // namespace mfc

namespace mfctest {

// Either value also stops reportEvent from printing, since it prints only while the override is
// negative.
void setHeadless(bool headless) { mfc::state().headlessOverride = headless ? 1 : 0; }
void setDialogHook(std::function<void(CDialog&)> hook) { mfc::state().hook = std::move(hook); }
void setMessageBoxAnswer(int answer) { mfc::state().messageBoxAnswer = answer; }
// Returns a copy, so a later clearEvents leaves the caller's list intact.
std::vector<std::string> events() { return mfc::state().events; }
void clearEvents() { mfc::state().events.clear(); }

std::vector<Button> buttons(const CDialog& dialog) {
  using mfc::DialogDriver;
  std::vector<Button> result;
  for (int i = 0; i < DialogDriver::controlCount(dialog); ++i) {
    const CWnd& control = DialogDriver::control(dialog, i);
    afxres::ControlKind kind = DialogDriver::resourceOf(control).kind;
    // Uses the same filter as DialogDriver::describe, so both list the same buttons in template
    // order.
    if (kind != afxres::ControlKind::PushButton && kind != afxres::ControlKind::DefPushButton) continue;
    int id = control.GetDlgCtrlID();
    result.push_back(
        {id, DialogDriver::nameOf(id), std::string(DialogDriver::textOf(control)), DialogDriver::enabledOf(control)});
  }
  return result;
}

std::string title(const CWnd& window) {
  CString text;
  window.GetWindowText(text);
  return std::string(text);
}

std::string describe(const CDialog& dialog) { return mfc::DialogDriver::describe(dialog); }
bool press(CDialog& dialog, int id) { return mfc::DialogDriver::press(dialog, id); }
void command(CDialog& dialog, int id) { mfc::DialogDriver::command(dialog, id); }

}  // namespace mfctest
