// Window classes: registered by the program, or one of the predefined system classes.
// Class names compare without regard to case, as on Windows.
#include <algorithm>
#include <cctype>
#include <map>

#include "window_classes.h"
#include "window_state.h"

namespace w32s {
namespace {

// Atoms of registered classes come from the range Windows uses for them.
constexpr ATOM kFirstClassAtom = 0xC000;

// The cast to unsigned char matters because std::tolower is undefined for negative values, which a
// plain char above 0x7F may have.
std::string foldCase(const std::string& name) {
  std::string folded = name;
  std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return folded;
}

// Each name is folded before it is used as a key, so "Button" and "BUTTON" share one entry, while
// the entry itself keeps the spelling it was registered with. The predefined atoms all lie below
// 0xC000 and so cannot clash with those counted up from nextAtom.
struct ClassTable {
  std::map<std::string, WindowClass> byName;  // key: folded name
  ATOM nextAtom = kFirstClassAtom;
};

// Predefined classes add no behaviour of their own here; their messages get the default handling.
LRESULT CALLBACK predefinedProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// Fields not set here keep the defaults of WindowClass. The predefined flag lets registerClass()
// replace the entry and stops unregisterClass() from removing it.
void addPredefined(ClassTable& table, const char* name, ATOM atom) {
  WindowClass entry;
  entry.name = name;
  entry.atom = atom;
  entry.procedure = predefinedProcedure;
  entry.predefined = true;
  table.byName[foldCase(name)] = entry;
}

// The system's control classes, with the atoms Windows gives them.
void addPredefinedClasses(ClassTable& table) {
  addPredefined(table, "BUTTON", 0x0080);
  addPredefined(table, "EDIT", 0x0081);
  addPredefined(table, "STATIC", 0x0082);
  addPredefined(table, "LISTBOX", 0x0083);
  addPredefined(table, "SCROLLBAR", 0x0084);
  addPredefined(table, "COMBOBOX", 0x0085);
  addPredefined(table, "#32770", 0x8002);  // dialog boxes
}

// The table is built on first use, already holding the system classes; C++ runs this initialiser
// once even when several threads arrive together.
ClassTable& classTable() {
  static ClassTable table = [] {
    ClassTable initial;
    addPredefinedClasses(initial);
    return initial;
  }();
  return table;
}

}  // namespace

// Accepts what the API allows in a class name argument: a string, returned as it is without
// checking that it is registered, or an atom packed into the pointer. 0x0081, for example, is
// looked up by value and gives "EDIT" while that predefined entry stands. Null and unknown atoms
// give an empty string.
std::string classNameOf(LPCSTR nameOrAtom) {
  if (nameOrAtom == nullptr) return std::string();
  if (IS_INTRESOURCE(nameOrAtom)) {
    ATOM atom = ATOM(reinterpret_cast<ULONG_PTR>(nameOrAtom));
    for (const auto& entry : classTable().byName)
      if (entry.second.atom == atom) return entry.second.name;
    return std::string();
  }
  return nameOrAtom;
}

// The pointer leads into the table. Adding other classes leaves it valid, but removing the class
// or resetting the table does not, so the GetClassInfo functions hold stateMutex() while they use
// it.
const WindowClass* findClass(const std::string& name) {
  auto found = classTable().byName.find(foldCase(name));
  return found == classTable().byName.end() ? nullptr : &found->second;
}

ATOM registerClass(const WindowClass& requested) {
  std::lock_guard<std::recursive_mutex> lock(stateMutex());
  ClassTable& table = classTable();
  std::string key = foldCase(requested.name);
  auto existing = table.byName.find(key);
  // A program may take over a system class name, which replaces that entry and its atom, but may
  // not register the same name twice.
  if (existing != table.byName.end() && !existing->second.predefined) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  WindowClass entry = requested;
  // The first class gets 0xC000 and the next 0xC001; unregistering a class does not free its atom
  // for reuse.
  entry.atom = table.nextAtom++;
  table.byName[key] = entry;
  return entry.atom;
}

bool unregisterClass(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(stateMutex());
  ClassTable& table = classTable();
  auto found = table.byName.find(foldCase(name));
  // A system class is reported as not existing, just like an unknown name.
  if (found == table.byName.end() || found->second.predefined) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return false;
  }
  // A class stays registered while a window still uses it. Window names are folded here because
  // found->first is a folded key.
  for (HWND handle : allWindows()) {
    Window* window = findWindow(handle);
    if (window != nullptr && foldCase(window->className) == found->first) {
      SetLastError(1412);  // ERROR_CLASS_HAS_WINDOWS
      return false;
    }
  }
  table.byName.erase(found);
  return true;
}

// Drops the program's classes and restores system classes it had replaced. Atoms start again at
// 0xC000, so one handed out earlier may later stand for a different class.
void resetClasses() {
  std::lock_guard<std::recursive_mutex> lock(stateMutex());
  ClassTable& table = classTable();
  table.byName.clear();
  table.nextAtom = kFirstClassAtom;
  addPredefinedClasses(table);
}

}  // namespace w32s

using w32s::WindowClass;

namespace {

// The IS_INTRESOURCE test comes before className[0] because an atom is a small number, not an
// address that can be read.
bool validClassRecord(WNDPROC procedure, LPCSTR className, int classExtra, int windowExtra) {
  if (procedure == nullptr || className == nullptr || classExtra < 0 || windowExtra < 0 ||
      (!IS_INTRESOURCE(className) && className[0] == '\0')) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// Checks a WNDCLASSA or WNDCLASSEXA and registers the class it describes.
template <class Record>
ATOM registerRecord(const Record& record, HICON smallIcon) {
  // Registration needs a real string, so an atom is refused here although validClassRecord() would
  // let it pass; null is caught by the same test.
  if (IS_INTRESOURCE(record.lpszClassName) ||
      !validClassRecord(record.lpfnWndProc, record.lpszClassName, record.cbClsExtra, record.cbWndExtra)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WindowClass entry;
  entry.name = record.lpszClassName;
  entry.style = record.style;
  entry.procedure = record.lpfnWndProc;
  entry.classExtraBytes = record.cbClsExtra;
  entry.windowExtraBytes = record.cbWndExtra;
  entry.instance = record.hInstance;
  entry.icon = record.hIcon;
  entry.smallIcon = smallIcon;
  entry.cursor = record.hCursor;
  entry.background = record.hbrBackground;
  return w32s::registerClass(entry);
}

}  // namespace

extern "C" ATOM WINAPI RegisterClassA(const WNDCLASSA* record) {
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // WNDCLASSA has no field for a small icon, so none is recorded.
  return registerRecord(*record, nullptr);
}

extern "C" ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* record) {
  // cbSize has to match exactly; it is checked before the other fields are read.
  if (record == nullptr || record->cbSize != sizeof(WNDCLASSEXA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return registerRecord(*record, record->hIconSm);
}

// The instance is ignored, as classes are kept in one table for the whole process. The name may
// also be an atom from registration, which classNameOf() turns back into the name.
extern "C" BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE) {
  std::string name = w32s::classNameOf(className);
  if (name.empty()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  return w32s::unregisterClass(name) ? TRUE : FALSE;
}

namespace {

// Sets the last error when nothing is found, and returns a pointer into the table that is to be
// used under stateMutex().
const WindowClass* lookUpClass(LPCSTR className) {
  const WindowClass* found = w32s::findClass(w32s::classNameOf(className));
  if (found == nullptr) SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return found;
}

}  // namespace

extern "C" BOOL WINAPI GetClassInfoA(HINSTANCE, LPCSTR className, WNDCLASSA* record) {
  // Held from the look-up until the fields are copied, so the entry cannot be unregistered in
  // between. The class name handed back is the caller's own pointer, which may be an atom, and the
  // menu name is null.
  std::lock_guard<std::recursive_mutex> lock(w32s::stateMutex());
  const WindowClass* found = lookUpClass(className);
  if (found == nullptr || record == nullptr) return FALSE;
  *record = WNDCLASSA{found->style,    found->procedure, found->classExtraBytes, found->windowExtraBytes,
                      found->instance, found->icon,      found->cursor,          found->background,
                      nullptr,         className};
  return TRUE;
}

// Works as GetClassInfoA does, but also fills in cbSize and the small icon.
extern "C" BOOL WINAPI GetClassInfoExA(HINSTANCE, LPCSTR className, WNDCLASSEXA* record) {
  std::lock_guard<std::recursive_mutex> lock(w32s::stateMutex());
  const WindowClass* found = lookUpClass(className);
  if (found == nullptr || record == nullptr) return FALSE;
  *record = WNDCLASSEXA{sizeof(WNDCLASSEXA),     found->style,    found->procedure, found->classExtraBytes,
                        found->windowExtraBytes, found->instance, found->icon,      found->cursor,
                        found->background,       nullptr,         className,        found->smallIcon};
  return TRUE;
}
