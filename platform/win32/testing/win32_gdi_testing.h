// Test-only extension of the Win32 stand-in for DIB sections, memory device contexts and
// palettes: the calls made, misuses detected and the state real GDI keeps inside the system.
// Driver and launcher code never include this header.
#pragma once

#include <string>
#include <vector>

#include "windows.h"

namespace w32test {

// Names of the GDI calls on DIB sections, memory contexts and palettes, in order:
// CreateCompatibleDC, DeleteDC, CreateDIBSection, SelectObject, DeleteObject (for bitmaps and
// palettes), CreatePalette, SelectPalette, RealizePalette, UpdateColors, BitBlt.
std::vector<std::string> gdiCalls();
void clearGdiCalls();
// Misuses, one text each: deleting a handle that is not live (twice, or never made), deleting
// a bitmap still selected, selecting into or blitting from a context that does not exist.
std::vector<std::string> gdiErrors();

// Memory contexts, DIB sections and palettes alive now.
int liveGdiObjectCount();
bool isLiveGdiObject(HGDIOBJ object);

// The bitmap selected into a memory context (its initial 1 x 1 bitmap at first); NULL for
// another context.
HGDIOBJ selectedBitmap(HDC dc);
// The palette selected into a context; NULL when none was selected.
HPALETTE selectedPalette(HDC dc);
// The header and, at BI_BITFIELDS, the three masks a DIB section was made with.
bool dibSectionHeader(HBITMAP bitmap, BITMAPINFOHEADER* header, DWORD masks[3]);

struct BlitRecord {
  HDC destination;
  int x, y, width, height;
  HDC source;
  int sourceX, sourceY;
  DWORD rop;
};
// Every BitBlt call that was accepted, in order.
std::vector<BlitRecord> blits();

// Frees every memory context, DIB section and palette and clears the records.
void resetGdiObjects();

}  // namespace w32test
