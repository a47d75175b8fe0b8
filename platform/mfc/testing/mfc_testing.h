// Test-only extension of the MFC stand-in: run dialogs without a window, drive them as a user
// would, and read back the framework events (minimising, restoring, message boxes, ends).
// Launcher code never includes this header.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "afxwin.h"

namespace mfctest {

// Overrides KW_MFC_HEADLESS for this process.
void setHeadless(bool headless);
// Called by a headless DoModal once OnInitDialog has run, in place of a script. The dialog is
// closed as by its close box afterwards, unless the hook has ended it. An empty hook removes it.
void setDialogHook(std::function<void(CDialog& dialog)> hook);
// The answer of every message box from now on (default: the first button, IDOK or IDYES).
void setMessageBoxAnswer(int answer);

// Framework events in order: "ShowWindow SW_MINIMIZE", "ShowWindow SW_RESTORE",
// "AfxMessageBox \"text\"", "EndDialog 1".
std::vector<std::string> events();
void clearEvents();

struct Button {
  int id;
  std::string symbol;
  std::string caption;
  bool enabled;
};
std::vector<Button> buttons(const CDialog& dialog);
std::string title(const CWnd& window);
// The text the script action "print" writes.
std::string describe(const CDialog& dialog);
// Clicks a push button; false when it does not exist or is disabled.
bool press(CDialog& dialog, int id);
// Sends WM_COMMAND for the identifier, whether or not a control has it.
void command(CDialog& dialog, int id);

}  // namespace mfctest
