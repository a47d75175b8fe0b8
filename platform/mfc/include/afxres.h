// MFC 4.2 stand-in: the standard command and control identifiers used by resource scripts.
#pragma once

#include <windows.h>

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
#define ID_HELP 0xE146
#define ID_CONTEXT_HELP 0xE145
#define ID_APP_ABOUT 0xE140
#define ID_APP_EXIT 0xE141
