// Placeholder: filled by the launcher-side Win32 work.
#pragma once
#include "windef.h"
