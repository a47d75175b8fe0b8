// The maker's web address that the web-site command opens: $KW_LAUNCHER_WEB_ADDRESS when set,
// else the address the launcher was built with (CMake option LAUNCHER_WEB_ADDRESS, empty by
// default: then the command does nothing).
#pragma once

#include "StdAfx.h"

CString LauncherWebAddress();
