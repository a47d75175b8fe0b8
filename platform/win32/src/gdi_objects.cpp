// SelectObject and DeleteObject over every kind of GDI object: bitmaps and palettes first,
// then fonts.
//
// These entry points are weak while the font table still defines its own SelectObject and
// DeleteObject for fonts alone; once it answers through selectFontObject and deleteFontObject
// instead, these are the only ones and every kind of object is handled.
#include "gdi_objects.h"

extern "C" __attribute__((weak)) HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
  HGDIOBJ previous = nullptr;
  if (w32s::selectDibObject(dc, object, &previous)) return previous;
  return w32s::selectFontObject ? w32s::selectFontObject(dc, object) : nullptr;
}

extern "C" __attribute__((weak)) BOOL WINAPI DeleteObject(HGDIOBJ object) {
  BOOL result = FALSE;
  if (w32s::deleteDibObject(object, &result)) return result;
  return w32s::deleteFontObject ? w32s::deleteFontObject(object) : FALSE;
}
