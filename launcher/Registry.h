// The launcher's registry keys and the one rule by which it reads their text values.
#pragma once

#include "StdAfx.h"

extern const char kProductKey[];
extern const char kArcadeKey[];

// Reads a REG_SZ value of at most 1000 bytes. FALSE when the key or value is missing, of
// another type, empty in size or too long; the text ends at its first zero and never runs
// past the bytes the registry returned.
BOOL ReadRegistryText(HKEY root, const char* keyName, const char* valueName, CString& text);
