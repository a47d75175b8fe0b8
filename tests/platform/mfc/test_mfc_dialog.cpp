// Dialogs of the MFC stand-in run headless: templates, message maps, commands and scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "afxresdata.h"
#include "afxwin.h"
#include "mfc_testing.h"

namespace {

const UINT kDialogId = 300;
// kHidden has a symbol and a handler but no control in the template, so it can be reached by a
// command but not by a press.
const int kFirst = 2001, kSecond = 2002, kHidden = 2005;

const afxres::DialogControl kControls[] = {
    {afxres::ControlKind::PushButton, kFirst, "First", 15, 220, 105, 15, 0, true},
    {afxres::ControlKind::PushButton, kSecond, "Second", 195, 255, 155, 15, 0, true},
    {afxres::ControlKind::GroupBox, IDC_STATIC, "", 5, 210, 125, 90, 0, false},
};

// The last number passed to addDialog is the length of kControls and must change with it.
bool RegisterTestResources() {
  afxres::addDialog({kDialogId, "Test", "MS Sans Serif", 8, 362, 306, kControls, 3});
  afxres::addSymbol("IDC_FIRST", kFirst);
  afxres::addSymbol("IDC_SECOND", kSecond);
  afxres::addSymbol("IDC_HIDDEN", kHidden);
  return true;
}
// The initialiser exists for its side effect: it registers the resources once, before the tests
// run.
const bool g_registered = RegisterTestResources();

// Logs its handlers in the order they run, so that the tests can compare the whole path of a
// dialog.
class CTestDialog : public CDialog {
 public:
  explicit CTestDialog(UINT id = kDialogId) : CDialog(id) {}
  std::vector<std::string> calls;
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    calls.push_back("init");
    // The control is looked up by its id, so the controls must already exist when OnInitDialog
    // runs. From here on the second button is disabled.
    GetDlgItem(kSecond)->EnableWindow(FALSE);
    SetWindowText("Retitled");
    return TRUE;
  }

 protected:
  afx_msg void OnFirst() { calls.push_back("first"); }
  afx_msg void OnSecond() { calls.push_back("second"); }
  afx_msg void OnHidden() {
    calls.push_back("hidden");
    // The value passed here is what DoModal returns.
    EndDialog(42);
  }
  // The handle is a made-up number that is only compared, to show that a handler's result comes
  // back through SendMessage.
  afx_msg HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(0x77); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestDialog, CDialog)
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(kFirst, CTestDialog::OnFirst)
ON_BN_CLICKED(kSecond, CTestDialog::OnSecond)
ON_COMMAND(kHidden, CTestDialog::OnHidden)
END_MESSAGE_MAP()

class MfcDialogTest : public ::testing::Test {
 protected:
  // Events pile up across dialogs, so they are cleared for the tests that compare the whole list.
  void SetUp() override {
    mfctest::setHeadless(true);
    mfctest::clearEvents();
  }
  // The hook and the environment variable belong to the process, not the fixture, and would
  // otherwise drive the dialogs of later tests.
  void TearDown() override {
    mfctest::setDialogHook(nullptr);
    unsetenv("KW_MFC_SCRIPT");
  }
};

TEST_F(MfcDialogTest, RunsTheTemplateAndDispatchesThroughTheMessageMaps) {
  CTestDialog dialog;
  std::vector<mfctest::Button> buttons;
  // The hook runs inside DoModal, so the locals it captures by reference are still alive, and its
  // checks see the dialog after OnInitDialog.
  mfctest::setDialogHook([&](CDialog& shown) {
    buttons = mfctest::buttons(shown);
    EXPECT_EQ(mfctest::title(shown), "Retitled");
    EXPECT_TRUE(mfctest::press(shown, kFirst));
    EXPECT_FALSE(mfctest::press(shown, kSecond));  // disabled
    EXPECT_FALSE(mfctest::press(shown, kHidden));  // no control
    mfctest::command(shown, kSecond);  // a command reaches a disabled button's handler
    mfctest::command(shown, 9999);  // nobody handles it
    EXPECT_EQ(shown.SendMessage(WM_QUERYDRAGICON), 0x77);
    mfctest::command(shown, kHidden);
  });
  EXPECT_EQ(dialog.DoModal(), 42);
  // "second" appears once: the press was refused because the button is disabled, but the command
  // went straight to the handler.
  EXPECT_EQ(dialog.calls, (std::vector<std::string>{"init", "first", "second", "hidden"}));
  // The template has three controls, but the group box is not reported as a button.
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0].symbol, "IDC_FIRST");
  EXPECT_EQ(buttons[0].caption, "First");
  EXPECT_TRUE(buttons[0].enabled);
  EXPECT_FALSE(buttons[1].enabled);
  EXPECT_EQ(mfctest::events(), std::vector<std::string>{"EndDialog 42"});
}

TEST_F(MfcDialogTest, FrameworkKeysAndCloseEndTheDialog) {
  // CTestDialog has no entries for these messages, so the results come from the CDialog base
  // class.
  struct Case {
    UINT message;
    WPARAM command;
    INT_PTR result;
  } cases[] = {{WM_COMMAND, IDOK, IDOK}, {WM_COMMAND, IDCANCEL, IDCANCEL}, {WM_CLOSE, 0, IDCANCEL}};
  for (const Case& c : cases) {
    CTestDialog dialog;
    mfctest::setDialogHook([&](CDialog& shown) { shown.SendMessage(c.message, c.command, 0); });
    EXPECT_EQ(dialog.DoModal(), c.result);
  }
  CTestDialog untouched;
  mfctest::setDialogHook([](CDialog&) {});
  EXPECT_EQ(untouched.DoModal(), IDCANCEL);  // left alone, it is closed
  // No template is registered under 777, so DoModal returns -1 without reaching OnInitDialog.
  CTestDialog missing(777);
  EXPECT_EQ(missing.DoModal(), -1);
  EXPECT_TRUE(missing.calls.empty());
}

TEST_F(MfcDialogTest, ShowWindowAndMessageBoxesAreReported) {
  CTestDialog dialog;
  mfctest::setDialogHook([&](CDialog& shown) {
    shown.ShowWindow(SW_MINIMIZE);
    EXPECT_TRUE(shown.IsIconic());
    EXPECT_EQ(AfxMessageBox("File not found", MB_OK), IDOK);
    shown.ShowWindow(SW_RESTORE);
    EXPECT_FALSE(shown.IsIconic());
    mfctest::setMessageBoxAnswer(IDNO);
    EXPECT_EQ(AfxMessageBox("Sure?", MB_YESNO), IDNO);
    // An answer of 0 restores the default reply, which is IDYES for a yes/no box and IDOK for the
    // plain one above.
    mfctest::setMessageBoxAnswer(0);
    EXPECT_EQ(AfxMessageBox("Sure?", MB_YESNO), IDYES);
  });
  // The hook does not end the dialog, so it is closed with IDCANCEL, which is the 2 in the last
  // event.
  dialog.DoModal();
  EXPECT_EQ(mfctest::events(), (std::vector<std::string>{"ShowWindow SW_MINIMIZE", "AfxMessageBox \"File not found\"",
                                                         "ShowWindow SW_RESTORE", "AfxMessageBox \"Sure?\"",
                                                         "AfxMessageBox \"Sure?\"", "EndDialog 2"}));
}

TEST_F(MfcDialogTest, AScriptDrivesADialogByItsSymbols) {
  // Actions are separated by semicolons or line breaks, and a control is named by symbol or
  // number. The variable must be set before DoModal. Pressing the disabled second button fails,
  // command 2002 reaches its handler, the unknown word is skipped, and IDC_HIDDEN ends the dialog
  // before the last press.
  setenv("KW_MFC_SCRIPT",
         "press IDC_FIRST; press IDC_SECOND\n command 2002; bogus; command IDC_HIDDEN; press IDC_FIRST", 1);
  CTestDialog dialog;
  // Standard output is captured and thrown away, which keeps what the scripted run prints out of
  // the test log.
  testing::internal::CaptureStdout();
  EXPECT_EQ(dialog.DoModal(), 42);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(dialog.calls, (std::vector<std::string>{"init", "first", "second", "hidden"}));
  std::vector<std::string> events = mfctest::events();
  EXPECT_NE(std::find(events.begin(), events.end(), "press IDC_SECOND: no enabled button"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "script: unknown action \"bogus\""), events.end());
  EXPECT_EQ(events.back(), "EndDialog 42");  // nothing runs after the end
}

TEST_F(MfcDialogTest, DescribesTheDialogAsPrintWritesIt) {
  CTestDialog dialog;
  std::string text;
  // The description is copied while the dialog is up, so it shows the title and the disabled
  // button as OnInitDialog left them.
  mfctest::setDialogHook([&](CDialog& shown) { text = mfctest::describe(shown); });
  dialog.DoModal();
  EXPECT_EQ(text, "title \"Retitled\"\nbutton IDC_FIRST \"First\" enabled\nbutton IDC_SECOND \"Second\" disabled\n");
}

TEST(DialogUnitsTest, MapToThePixelsOfMsSansSerif8) {
  // One horizontal unit is 6/4 pixel and one vertical unit 13/8, with halves rounded up. The right
  // and bottom edges are converted as positions, not as sizes: x 15 and width 105 give 22.5, so
  // 23, and 120 * 1.5 = 180. Rounding the width by itself would give 23 + 158 = 181.
  struct Case {
    int x, y, w, h;
    RECT pixels;
  } cases[] = {
      {0, 0, 362, 306, {0, 0, 543, 497}},        {15, 220, 105, 15, {23, 358, 180, 382}},
      {195, 255, 155, 15, {293, 414, 525, 439}}, {195, 275, 155, 15, {293, 447, 525, 471}},
      {10, 10, 347, 194, {15, 16, 536, 332}},
  };
  for (const Case& c : cases) {
    RECT r = afxres::dialogUnitsToPixels(c.x, c.y, c.w, c.h);
    EXPECT_EQ(r.left, c.pixels.left);
    EXPECT_EQ(r.top, c.pixels.top);
    EXPECT_EQ(r.right, c.pixels.right);
    EXPECT_EQ(r.bottom, c.pixels.bottom);
  }
}

}  // namespace
