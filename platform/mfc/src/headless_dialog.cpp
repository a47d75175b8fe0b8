// A dialog without a window: it keeps no pixels, and its user is a script or a test.
#include <chrono>
#include <functional>
#include <cstdio>
#include <thread>

#include "native_dialog.h"

namespace mfc {

// Chooses between a windowed and a headless dialog, and implements the headless one. Its runModal
// lets a test hook or, failing that, a script act on the dialog, synchronously on the calling
// thread.
const std::function<void(CDialog&)>& dialogHook();  // events.cpp
std::unique_ptr<NativeDialog> createWindowDialog(CDialog& dialog, const afxres::DialogTemplate& resource);

namespace {

class HeadlessDialog : public NativeDialog {
 public:
  explicit HeadlessDialog(CDialog& dialog) : dialog_(dialog) {}

  void titleChanged() override {}
  void controlChanged(CWnd&) override {}
  void iconChanged() override {}
  void iconify() override {}
  void restore() override {}
  // Nothing to stop: the script loop notices the end through DialogDriver::ended.
  void endModal() override {}

  void runModal() override {
    if (const auto& hook = dialogHook()) {
      hook(dialog_);
    } else {
      DialogScript script;
      if (script.empty()) std::fputs(DialogDriver::describe(dialog_).c_str(), stdout);
      while (script.step(dialog_, *this)) std::this_thread::sleep_for(std::chrono::milliseconds(script.pendingSleep()));
    }
    // Closes a dialog its user left open, so DoModal can return.
    if (!DialogDriver::ended(dialog_)) dialog_.SendMessage(WM_CLOSE);
  }

 private:
  CDialog& dialog_;
};

}  // namespace

std::unique_ptr<NativeDialog> NativeDialog::create(CDialog& dialog, const afxres::DialogTemplate& resource) {
  if (headless()) return std::make_unique<HeadlessDialog>(dialog);
  return createWindowDialog(dialog, resource);
}

}  // namespace mfc
