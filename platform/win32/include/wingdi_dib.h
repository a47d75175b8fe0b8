// gdi32 of the Win32 stand-in: device-independent bitmaps (DIB sections), memory device
// contexts, logical palettes and bit-block transfers.
#pragma once

#include "windef.h"

#ifndef _PALETTEENTRY_DEFINED
#error "wingdi_dib.h is included from wingdi.h"
#endif

// Bitmap compressions
#define BI_RGB 0L
#define BI_RLE8 1L
#define BI_RLE4 2L
#define BI_BITFIELDS 3L

// How the colour table of a BITMAPINFO is read
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

// Raster operations of BitBlt
#define SRCCOPY 0x00CC0020
#define BLACKNESS 0x00000042
#define WHITENESS 0x00FF0062

#ifndef GDI_ERROR
#define GDI_ERROR ((DWORD)0xFFFFFFFF)
#endif

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD, *LPRGBQUAD;

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: the rows run from the top down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER, *PBITMAPINFOHEADER;

// With BI_BITFIELDS the first three colour entries hold the red, green and blue masks.
typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO, *PBITMAPINFO;

typedef struct tagLOGPALETTE {
  WORD palVersion;  // 0x300
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];
} LOGPALETTE, *PLOGPALETTE, *LPLOGPALETTE;

WIN32_BEGIN_EXTERN_C

// A memory device context. It starts with a 1 x 1 monochrome bitmap selected, which
// SelectObject hands back when a DIB section replaces it. The argument may be NULL (the screen).
HDC WINAPI CreateCompatibleDC(HDC dc);
// Deletes a memory device context; the bitmap selected into it is deselected, not deleted.
BOOL WINAPI DeleteDC(HDC dc);

// A DIB section of 1, 4, 8, 16, 24 or 32 bits per pixel (BI_RGB, or BI_BITFIELDS at 16 and
// 32 bits), its pixel memory handed out through *bits: rows padded to 4 bytes, zero at first.
// File mappings are not supported (section must be NULL). NULL, with *bits NULL, on failure.
HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);

// Selects a bitmap into a memory device context (a bitmap can be selected into one context at
// a time) and answers the bitmap selected before; fonts are selected as wingdi_fonts.h says.
// NULL for an object that cannot be selected there.
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
// Deletes a bitmap, palette or font. A bitmap still selected into a device context is not
// deleted (FALSE); a deleted palette is deselected from every context. Stock objects are
// accepted and kept; handles that are not live objects answer FALSE.
BOOL WINAPI DeleteObject(HGDIOBJ object);

// A logical palette of palNumEntries entries (1 to 1024, version 0x300).
HPALETTE WINAPI CreatePalette(const LOGPALETTE* palette);
// Selects a palette into any device context and answers the one selected before (the stock
// default palette at first); NULL for an unknown palette or context.
HPALETTE WINAPI SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
// Maps the selected palette into the system palette. The stand-in's screen has 32 bits per
// pixel and no system palette, so no entry is mapped: 0, or GDI_ERROR for an unknown context.
UINT WINAPI RealizePalette(HDC dc);
BOOL WINAPI UpdateColors(HDC dc);
UINT WINAPI GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries);

// Copies a rectangle between device contexts (SRCCOPY), or fills it with black or white
// (BLACKNESS, WHITENESS). Between DIB sections of memory contexts the pixels are copied,
// converted between 16, 24 and 32 bits per pixel, clipped to both bitmaps; a window or screen
// context shows nothing, but the transfer is recorded.
BOOL WINAPI BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                   DWORD rop);

WIN32_END_EXTERN_C
