// Window class table of the Win32 stand-in (see window_classes.cpp).
#pragma once

#include <string>

#include "window_state.h"

namespace w32s {

// The class name behind a name or an atom given as MAKEINTATOM; empty when unknown.
std::string classNameOf(LPCSTR nameOrAtom);
// nullptr when no such class exists. Needs stateMutex(); the entry stays valid while held.
const WindowClass* findClass(const std::string& name);
ATOM registerClass(const WindowClass& entry);
bool unregisterClass(const std::string& name);
void resetClasses();

}  // namespace w32s
