// user32 of the Win32 stand-in.
#pragma once

#include "windef.h"
#include "winuser_windows.h"  // window classes and windows, messages, metrics, cursor
#include "winuser_icons.h"  // icons, painting, message boxes
