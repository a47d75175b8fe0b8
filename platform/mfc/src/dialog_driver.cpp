// Driving a dialog as a user would: for scripts (KW_MFC_SCRIPT) and tests.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "native_dialog.h"

namespace mfc {
namespace {

// Turns script text into user actions on a dialog. DialogScript splits the text once when
// constructed, and each step call carries out one action, mostly by sending the dialog the message
// a real click or key would cause. The DialogDriver functions beneath it resolve names, describe
// the buttons and press them, and can be used without a script. Output goes through reportEvent,
// except for the printed description.
bool isPushButton(const CWnd& control) {
  afxres::ControlKind kind = DialogDriver::resourceOf(control).kind;
  return kind == afxres::ControlKind::PushButton || kind == afxres::ControlKind::DefPushButton;
}

std::string trim(const std::string& text) {
  size_t start = text.find_first_not_of(" \t\r");
  // Without this check a blank text would make substr start at npos and throw.
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

std::vector<std::string> splitActions(const std::string& text) {
  std::vector<std::string> actions;
  std::string action;
  // The appended ';' closes the last action. For example "print; ;close" gives "print" and
  // "close", as blank pieces are dropped.
  for (char c : text + ";") {
    if (c == ';' || c == '\n') {
      if (!trim(action).empty()) actions.push_back(trim(action));
      action.clear();
    } else {
      action += c;
    }
  }
  return actions;
}

std::string scriptText() {
  // A named file takes precedence over KW_MFC_SCRIPT; if it cannot be read the script is empty,
  // with no fallback to the variable.
  if (const char* file = std::getenv("KW_MFC_SCRIPT_FILE"); file && *file) {
    std::ifstream input(file);
    std::ostringstream text;
    text << input.rdbuf();
    return text.str();
  }
  const char* script = std::getenv("KW_MFC_SCRIPT");
  return script ? script : "";
}

void report(const std::string& line) { reportEvent(line); }

}  // namespace

std::string DialogDriver::nameOf(int id) {
  const char* symbol = afxres::symbolName(id);
  return symbol ? symbol : std::to_string(id);
}

bool DialogDriver::parseId(const std::string& name, int& id) {
  // Registered symbols win over the two built-in names, and numbers come last. Base 0 accepts
  // "1001" and "0x3E9" alike, both giving 1001.
  if (afxres::symbolValue(name.c_str(), id)) return true;
  if (name == "IDOK") return id = IDOK, true;
  if (name == "IDCANCEL") return id = IDCANCEL, true;
  char* end = nullptr;
  long value = std::strtol(name.c_str(), &end, 0);
  // The whole name must be a number, so "12ab" is refused.
  if (name.empty() || *end) return false;
  id = int(value);
  return true;
}

std::string DialogDriver::describe(const CDialog& dialog) {
  std::string text = "title \"" + std::string(textOf(dialog)) + "\"\n";
  for (int i = 0; i < controlCount(dialog); ++i) {
    const CWnd& item = control(dialog, i);
    if (!isPushButton(item)) continue;
    text += "button " + nameOf(item.GetDlgCtrlID()) + " \"" + std::string(textOf(item)) + "\" " +
            (enabledOf(item) ? "enabled" : "disabled") + "\n";
  }
  return text;
}

bool DialogDriver::press(CDialog& dialog, int id) {
  CWnd* item = dialog.GetDlgItem(id);
  // Refuses what a user could not click, and sends no message in that case.
  if (!item || !isPushButton(*item) || !enabledOf(*item)) return false;
  dialog.SendMessage(WM_COMMAND, MAKELONG(id, BN_CLICKED), reinterpret_cast<LPARAM>(item->m_hWnd));
  return true;
}

void DialogDriver::command(CDialog& dialog, int id) { dialog.SendMessage(WM_COMMAND, MAKELONG(id, 0), 0); }

DialogScript::DialogScript() : actions_(splitActions(scriptText())) {}

bool DialogScript::step(CDialog& dialog, NativeDialog& native) {
  sleep_ = 0;
  // Once the dialog has ended, the remaining actions are dropped.
  if (next_ >= actions_.size() || DialogDriver::ended(dialog)) return false;
  std::string action = actions_[next_++];
  size_t blank = action.find_first_of(" \t");
  // Without a blank, find_first_of gives npos and substr returns the whole action.
  std::string verb = action.substr(0, blank);
  std::string argument = blank == std::string::npos ? "" : trim(action.substr(blank));
  int id = 0;
  if (verb == "print") {
    std::string text = DialogDriver::describe(dialog);
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
  } else if ((verb == "press" || verb == "command") && DialogDriver::parseId(argument, id)) {
    report(verb + " " + argument);
    if (verb == "command") {
      DialogDriver::command(dialog, id);
    } else if (!DialogDriver::press(dialog, id)) {
      report("press " + argument + ": no enabled button");
    }
  } else if (verb == "enter") {
    dialog.SendMessage(WM_COMMAND, IDOK, 0);
  } else if (verb == "escape") {
    dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
  } else if (verb == "close") {
    dialog.SendMessage(WM_CLOSE);
  } else if (verb == "sleep") {
    // Only recorded here; the caller waits after step returns. Text that is not a number gives 0.
    sleep_ = std::atoi(argument.c_str());
  } else if (verb == "screenshot") {
    if (!native.screenshot(argument)) report("screenshot " + argument + ": failed");
  } else {
    // Also reached by "press" or "command" when parseId cannot resolve the name.
    report("script: unknown action \"" + action + "\"");
  }
  return true;
}

}  // namespace mfc
