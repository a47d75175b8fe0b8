// The kinds of GDI object behind SelectObject and DeleteObject. Each kind keeps its own table
// and answers only for the handles it made; gdi_objects.cpp asks each in turn.
#pragma once

#include "windows.h"

namespace w32s {

// Bitmaps and palettes (gdi_dib.cpp). False when the handle is none of theirs.
bool selectDibObject(HDC dc, HGDIOBJ object, HGDIOBJ* previous);
bool deleteDibObject(HGDIOBJ object, BOOL* result);

// Fonts and stock objects (gdi_fonts.cpp): the contract of SelectObject and DeleteObject for
// every handle that is not a bitmap or palette.
HGDIOBJ selectFontObject(HDC dc, HGDIOBJ object);
BOOL deleteFontObject(HGDIOBJ object);

}  // namespace w32s
