// SelectObject and DeleteObject over every kind of GDI object: bitmaps and palettes first,
// then fonts. Each kind answers only for the handles it made.
#include "gdi_objects.h"

extern "C" HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
  HGDIOBJ previous = nullptr;
  if (w32s::selectDibObject(dc, object, &previous)) return previous;
  return w32s::selectFontObject(dc, object);
}

extern "C" BOOL WINAPI DeleteObject(HGDIOBJ object) {
  BOOL result = FALSE;
  if (w32s::deleteDibObject(object, &result)) return result;
  return w32s::deleteFontObject(object);
}
