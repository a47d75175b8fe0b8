// A dialog as an FLTK window: the template's controls at their pixel positions, the pictures
// of the program's bitmaps, the window icon, and the framework's keys.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_ask.H>
#include <png.h>

#include <map>
#include <vector>

#include "native_dialog.h"

namespace mfc {
namespace {

// Shows a dialog in an FLTK window and turns the user's actions into Windows messages. Button
// clicks, Enter, Escape and the close box reach the CDialog as WM_COMMAND or WM_CLOSE; when the
// dialog ends, endModal sets the flag that stops the loop in runModal. Painting goes the same way
// round: FLTK's draw sends WM_PAINT, and its handling comes back through paintDefault and
// drawIcon. A script runs from FLTK timers inside the same loop.
constexpr double kScriptStartSeconds = 0.5;  // lets the window manager map and draw it first
constexpr double kScriptStepSeconds = 0.1;
constexpr int kLabelSize = 12;  // close to MS Sans Serif 8 on a 96-dpi screen
// FLTK keeps red, green and blue in the upper three bytes and leaves the lowest 0 for a direct
// colour; D4 D0 C8 is the 212, 208, 200 given to Fl::background below.
constexpr Fl_Color kFaceColour = 0xD4D0C800;  // the classic three-dimensional face grey

// RGBA bytes that FLTK images keep pointing at; they live as long as the window.
struct Picture {
  // Declared before `image` so that it is destroyed after it.
  std::vector<unsigned char> rgba;
  std::unique_ptr<Fl_RGB_Image> image;
};

std::unique_ptr<Picture> makePicture(const afxres::Image& source) {
  auto picture = std::make_unique<Picture>();
  picture->rgba.reserve(source.argb.size() * 4);
  for (uint32_t pixel : source.argb) {
    // Reorders each ARGB value into the byte order FLTK reads: 0x80112233 becomes 11 22 33 80.
    picture->rgba.push_back((unsigned char)(pixel >> 16));
    picture->rgba.push_back((unsigned char)(pixel >> 8));
    picture->rgba.push_back((unsigned char)pixel);
    picture->rgba.push_back((unsigned char)(pixel >> 24));
  }
  // Made only after the last push_back, because the image keeps the address of the bytes and a
  // growing vector could move them.
  picture->image = std::make_unique<Fl_RGB_Image>(picture->rgba.data(), source.width, source.height, 4);
  return picture;
}

bool writePng(const std::string& fileName, const unsigned char* rgb, int width, int height, int depth) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = depth == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  // The row stride counts components, not pixels: 100 pixels at depth 3 make 300.
  return png_image_write_to_file(&image, fileName.c_str(), 0, rgb, width * depth, nullptr) != 0;
}

class DialogWindow;

class WindowDialog : public NativeDialog {
 public:
  WindowDialog(CDialog& dialog, const afxres::DialogTemplate& resource);
  ~WindowDialog() override;

  void titleChanged() override;
  void controlChanged(CWnd& control) override;
  void iconChanged() override;
  void iconify() override;
  void restore() override;
  void runModal() override;
  void endModal() override;
  void paintDefault() override;
  void drawIcon(int x, int y, HICON icon) override;
  bool screenshot(const std::string& fileName) override;

  void paint();
  void windowClosed();
  void enterPressed() { dialog_.SendMessage(WM_COMMAND, IDOK, 0); }
  void buttonClicked(int id, Fl_Widget* widget);

 private:
  static void scriptStep(void* self);
  void addControl(CWnd& control, const afxres::DialogControl& resource);

  CDialog& dialog_;
  std::unique_ptr<DialogWindow> window_;
  // Holds the push buttons only, the widgets whose caption and enabled state are updated later.
  std::map<CWnd*, Fl_Widget*> widgets_;
  std::vector<std::unique_ptr<Picture>> pictures_;
  std::unique_ptr<Picture> icon_;
  DialogScript script_;
  bool ended_ = false;
  // True only while paint has WM_PAINT in progress; drawing requests at other times are ignored.
  bool painting_ = false;
};

class DialogWindow : public Fl_Double_Window {
 public:
  DialogWindow(WindowDialog& owner, int width, int height) : Fl_Double_Window(width, height), owner_(owner) {}
  // Gives paintDefault a way to FLTK's own drawing, since the overridden draw leads back to the
  // dialog.
  void drawDefault() { Fl_Double_Window::draw(); }

 protected:
  void draw() override { owner_.paint(); }
  int handle(int event) override {
    // Enter ends the dialog with IDOK whichever control has the focus, as in a Windows dialog.
    if (event == FL_SHORTCUT && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
      owner_.enterPressed();
      // Marks the key as used, so that FLTK does not offer it elsewhere.
      return 1;
    }
    return Fl_Double_Window::handle(event);
  }

 private:
  WindowDialog& owner_;
};

// An FLTK callback carries a single pointer, so the owner and the identifier travel together.
// addControl allocates one per button and the WindowDialog destructor frees it.
struct ButtonTarget {
  WindowDialog* owner;
  int id;
};

WindowDialog::WindowDialog(CDialog& dialog, const afxres::DialogTemplate& resource) : dialog_(dialog) {
  Fl::background(212, 208, 200);
  // With the origin at 0, right and bottom are the pixel size: 200 by 100 units give 300 by 163.
  RECT client = afxres::dialogUnitsToPixels(0, 0, resource.width, resource.height);
  window_ = std::make_unique<DialogWindow>(*this, client.right, client.bottom);
  window_->color(kFaceColour);
  // Widgets created between begin and end become children of the window, which then deletes them.
  window_->begin();
  for (int i = 0; i < DialogDriver::controlCount(dialog); ++i) {
    CWnd& control = DialogDriver::control(dialog, i);
    addControl(control, DialogDriver::resourceOf(control));
  }
  window_->end();
  // A dialog has a fixed size.
  window_->size_range(window_->w(), window_->h(), window_->w(), window_->h());
  // FLTK takes a plain function pointer, so the lambda captures nothing and gets the object as its
  // data.
  window_->callback([](Fl_Widget*, void* self) { static_cast<WindowDialog*>(self)->windowClosed(); }, this);
  titleChanged();
}

WindowDialog::~WindowDialog() {
  // A timer still pending would otherwise call scriptStep on a destroyed object.
  Fl::remove_timeout(scriptStep, this);
  // Has to happen here, while the widgets that hold these pointers still exist; they go with
  // `window_` after this body.
  for (auto& [control, widget] : widgets_) delete static_cast<ButtonTarget*>(widget->user_data());
  window_->hide();
  Fl::flush();
}

void WindowDialog::addControl(CWnd& control, const afxres::DialogControl& resource) {
  RECT r = afxres::dialogUnitsToPixels(resource.x, resource.y, resource.width, resource.height);
  int x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
  switch (resource.kind) {
    case afxres::ControlKind::PushButton:
    case afxres::ControlKind::DefPushButton: {
      auto* button = new Fl_Button(x, y, w, h);
      button->labelsize(kLabelSize);
      button->color(kFaceColour);
      button->callback(
          [](Fl_Widget* widget, void* data) {
            auto* target = static_cast<ButtonTarget*>(data);
            target->owner->buttonClicked(target->id, widget);
          },
          new ButtonTarget{this, resource.id});
      // Entered before controlChanged runs, which looks the button up here to give it its caption
      // and state.
      widgets_[&control] = button;
      controlChanged(control);
      break;
    }
    case afxres::ControlKind::GroupBox: {
      auto* frame = new Fl_Box(FL_ENGRAVED_FRAME, x, y, w, h, nullptr);
      frame->copy_label(resource.text);
      frame->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
      break;
    }
    case afxres::ControlKind::Picture: {
      // A picture control takes the size of its bitmap.
      const afxres::Image* bitmap = afxres::findBitmap(resource.imageId);
      // A picture whose bitmap is not registered gets no widget.
      if (!bitmap) break;
      pictures_.push_back(makePicture(*bitmap));
      auto* box = new Fl_Box(FL_NO_BOX, x, y, bitmap->width, bitmap->height, nullptr);
      box->image(pictures_.back()->image.get());
      break;
    }
    case afxres::ControlKind::Text: {
      auto* text = new Fl_Box(FL_NO_BOX, x, y, w, h, nullptr);
      text->copy_label(resource.text);
      text->labelsize(kLabelSize);
      text->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
      break;
    }
  }
}

void WindowDialog::titleChanged() { window_->copy_label(DialogDriver::textOf(dialog_)); }

void WindowDialog::controlChanged(CWnd& control) {
  auto it = widgets_.find(&control);
  if (it == widgets_.end()) return;
  // The widget keeps its own copy, so later changes to the CString's buffer do not affect it.
  it->second->copy_label(DialogDriver::textOf(control));
  if (DialogDriver::enabledOf(control)) {
    it->second->activate();
  } else {
    it->second->deactivate();
  }
}

void WindowDialog::iconChanged() {
  const afxres::Image* image = iconImage(iconOf(dialog_));
  // Without an image the window keeps the icon it had.
  if (!image) return;
  icon_ = makePicture(*image);
  window_->icon(icon_->image.get());
}

void WindowDialog::iconify() {
  // FLTK would show a hidden window as an icon, so one that is not up yet is left alone.
  if (!window_->shown()) return;
  window_->iconize();
  // Carries out the change now, since the caller may work for a while before the event loop runs
  // again.
  Fl::flush();
  Fl::check();
}

void WindowDialog::restore() {
  window_->show();
  Fl::flush();
  Fl::check();
}

void WindowDialog::runModal() {
  window_->show();
  if (!script_.empty()) Fl::add_timeout(kScriptStartSeconds, scriptStep, this);
  while (!ended_) {
    // With no FLTK window left, no user action could end the loop any more.
    if (!Fl::first_window()) break;
    // Returns after a tenth of a second at the latest, so `ended_` is looked at regularly even
    // without events.
    Fl::wait(0.1);
  }
  // Reached when the windows vanished without EndDialog; the dialog is then told to close as by
  // its close box.
  if (!ended_) dialog_.SendMessage(WM_CLOSE);
}

void WindowDialog::endModal() {
  ended_ = true;
  window_->hide();
}

void WindowDialog::scriptStep(void* data) {
  auto* self = static_cast<WindowDialog*>(data);
  if (!self->script_.step(self->dialog_, *self)) return;
  // FLTK timers fire once, so every step sets the next. A sleep of 500 ms gives 0.1 + 0.5 = 0.6
  // seconds.
  double delay = kScriptStepSeconds + self->script_.pendingSleep() / 1000.0;
  // The action just run may have ended the dialog, and then no further step is wanted.
  if (!self->ended_) Fl::add_timeout(delay, scriptStep, self);
}

void WindowDialog::paint() {
  painting_ = true;
  // The controls appear only if the handling reaches CWnd::Default, which calls paintDefault. A
  // handler that skips it leaves them undrawn.
  dialog_.SendMessage(WM_PAINT);
  painting_ = false;
}

void WindowDialog::paintDefault() {
  if (painting_) window_->drawDefault();
}

void WindowDialog::drawIcon(int x, int y, HICON icon) {
  const afxres::Image* image = iconImage(icon);
  if (!painting_ || !image) return;
  // Needed for this one draw only, so it is not kept in `pictures_`.
  auto picture = makePicture(*image);
  picture->image->draw(x, y);
}

// Does not hide the window itself: the dialog decides what the message means, and endModal hides
// it.
void WindowDialog::windowClosed() {
  // FLTK calls the window's callback for the close box and for Escape.
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) {
    dialog_.SendMessage(WM_COMMAND, IDCANCEL, 0);
  } else {
    dialog_.SendMessage(WM_CLOSE);
  }
}

void WindowDialog::buttonClicked(int id, Fl_Widget* widget) {
  // Packed as Windows does it, with the identifier in the low word and the notification code in
  // the high word, where OnCommand takes them apart.
  dialog_.SendMessage(WM_COMMAND, MAKELONG(id, BN_CLICKED), reinterpret_cast<LPARAM>(widget));
}

bool WindowDialog::screenshot(const std::string& fileName) {
  if (!window_->shown()) return false;
  Fl::flush();
  Fl_Image_Surface surface(window_->w(), window_->h());
  // Sends all drawing to the off-screen surface. The display has to be made current again before
  // any return, or later painting would miss the window.
  surface.set_current();
  surface.draw(window_.get(), 0, 0);
  // The surface hands over a new image that the caller must delete.
  std::unique_ptr<Fl_RGB_Image> image(surface.image());
  Fl_Display_Device::display_device()->set_current();
  if (!image || !image->data() || !image->data()[0]) return false;
  return writePng(fileName, reinterpret_cast<const unsigned char*>(image->data()[0]), image->w(), image->h(),
                  image->d());
}

}  // namespace

std::unique_ptr<NativeDialog> createWindowDialog(CDialog& dialog, const afxres::DialogTemplate& resource) {
  return std::make_unique<WindowDialog>(dialog, resource);
}

int showWindowMessageBox(const char* text, UINT type) {
  CWinApp* application = AfxGetApp();
  fl_message_title(application && application->m_pszAppName ? application->m_pszAppName : "");
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      // fl_choice answers the button's index, 0 for the first, and also 0 for Escape, so
      // dismissing the box counts as Cancel. The "%s" keeps percent signs in the text from being
      // read as a format.
      return fl_choice("%s", "Cancel", "OK", nullptr, text) ? IDOK : IDCANCEL;
    case MB_YESNO:
    case MB_YESNOCANCEL:
      return fl_choice("%s", "No", "Yes", nullptr, text) ? IDYES : IDNO;
    default:
      if ((type & MB_ICONMASK) == MB_ICONERROR || (type & MB_ICONMASK) == MB_ICONWARNING) {
        fl_alert("%s", text);
      } else {
        fl_message("%s", text);
      }
      return IDOK;
  }
}

}  // namespace mfc
