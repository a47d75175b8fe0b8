// Umbrella header of the Win32 stand-in, as <windows.h> is on Windows.
#pragma once

#include "windef.h"
#include "winerror.h"
#include "errhandlingapi.h"
#include "winbase.h"
#include "winnls.h"
#include "wingdi.h"
#include "winuser.h"
#include "handleapi.h"
#include "synchapi.h"
#include "processthreadsapi.h"
#include "processenv.h"
#include "fileapi.h"
#include "winreg.h"
#include "shellapi.h"
#include "mmsystem.h"
