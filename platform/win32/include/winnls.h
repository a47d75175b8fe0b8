// Placeholder: filled by the Direct3D 8 stand-in work (driver-side Win32).
#pragma once
#include "windef.h"
