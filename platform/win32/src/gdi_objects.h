// The kinds of GDI object behind SelectObject and DeleteObject. Each kind keeps its own table
// and answers only for the handles it made; gdi_objects.cpp asks each in turn.
#pragma once

#include "windows.h"

namespace w32s {

// Bitmaps and palettes (gdi_dib.cpp). False when the handle is none of theirs.
bool selectDibObject(HDC dc, HGDIOBJ object, HGDIOBJ* previous);
bool deleteDibObject(HGDIOBJ object, BOOL* result);

// Fonts, when the font table answers through the shared entry points: the same contract
// as SelectObject and DeleteObject for font handles.
HGDIOBJ selectFontObject(HDC dc, HGDIOBJ object) __attribute__((weak));
BOOL deleteFontObject(HGDIOBJ object) __attribute__((weak));

}  // namespace w32s
