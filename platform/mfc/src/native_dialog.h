// The window behind a modal dialog: an FLTK window, or a headless stand-in that prints what
// a user would see. CDialog drives it; it reports the user's actions back as messages.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "afxresdata.h"
#include "afxwin.h"

namespace mfc {

class NativeDialog {
 public:
  virtual ~NativeDialog() = default;
  static std::unique_ptr<NativeDialog> create(CDialog& dialog, const afxres::DialogTemplate& resource);

  virtual void titleChanged() = 0;
  virtual void controlChanged(CWnd& control) = 0;
  virtual void iconChanged() = 0;
  virtual void iconify() = 0;
  virtual void restore() = 0;
  // Shows the dialog and returns once EndDialog has been called.
  virtual void runModal() = 0;
  virtual void endModal() = 0;
  // Default painting, asked for by CWnd::Default while WM_PAINT is handled.
  virtual void paintDefault() {}
  virtual void drawIcon(int /*x*/, int /*y*/, HICON /*icon*/) {}
  // Saves the client area as PNG; false when there is nothing drawn (headless).
  virtual bool screenshot(const std::string& /*fileName*/) { return false; }

 protected:
  // The icon a window shows, for the window implementations.
  static HICON iconOf(const CWnd& wnd) { return wnd.m_hIconBig ? wnd.m_hIconBig : wnd.m_hIconSmall; }
};

// True when dialogs run without a window (KW_MFC_HEADLESS, the test switch, or no display).
bool headless();
// Records a framework event for tests, and prints it when running headless.
void reportEvent(const std::string& line);
// The message box of the current mode; answers the button pressed.
int showMessageBox(const char* text, UINT type);
// The image behind an icon made from the program's resources, or null.
const afxres::Image* iconImage(HICON icon);

// What scripts and tests do to a dialog, as a user would (see afxwin.h for the script).
class DialogDriver {
 public:
  // The title, then one line per push button: symbol, caption in quotes, enabled/disabled.
  static std::string describe(const CDialog& dialog);
  // Clicks an existing, enabled push button; false otherwise.
  static bool press(CDialog& dialog, int id);
  static void command(CDialog& dialog, int id);
  static int controlCount(const CDialog& dialog) { return dialog.m_nControls; }
  static CWnd& control(const CDialog& dialog, int index) { return *dialog.m_controls[index]; }
  static const afxres::DialogControl& resourceOf(const CWnd& control) { return *control.m_pResource; }
  static const CString& textOf(const CWnd& wnd) { return wnd.m_strText; }
  static bool enabledOf(const CWnd& wnd) { return wnd.m_bEnabled != FALSE; }
  static bool ended(const CDialog& dialog) { return dialog.m_bModalEnded != FALSE; }
  // The symbol of an identifier, else its number.
  static std::string nameOf(int id);
  // An identifier from a symbol or a number; false when it is neither.
  static bool parseId(const std::string& name, int& id);
};

// Runs the script of KW_MFC_SCRIPT / KW_MFC_SCRIPT_FILE against a shown dialog, one action
// per call of `step`; answers false once no action is left or the dialog has ended.
class DialogScript {
 public:
  DialogScript();
  bool empty() const { return actions_.empty(); }
  bool step(CDialog& dialog, NativeDialog& native);
  // The sleep asked for by the last action, in milliseconds.
  int pendingSleep() const { return sleep_; }

 private:
  std::vector<std::string> actions_;
  size_t next_ = 0;
  int sleep_ = 0;
};

}  // namespace mfc
