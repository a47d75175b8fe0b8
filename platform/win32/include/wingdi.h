// gdi32 of the Win32 stand-in, driver side: palette and region records, device contexts and
// their capabilities, stock objects.
#pragma once

#include "windef.h"

// Red sits in the lowest byte, then green, then blue, the reverse of the usual 0xRRGGBB notation.
typedef DWORD COLORREF;
typedef DWORD* LPCOLORREF;

// RGB(0x11, 0x22, 0x33) gives 0x332211. The BYTE casts keep the low 8 bits without clamping, so
// 256 becomes 0.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
// The WORD cast drops blue before the shift: 0x332211 becomes 0x2211, then 0x22.
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

#ifndef _PALETTEENTRY_DEFINED
#define _PALETTEENTRY_DEFINED
// Red comes first here but blue comes first in RGBQUAD, so entries must be converted field by
// field, not copied as memory.
typedef struct tagPALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
} PALETTEENTRY, *PPALETTEENTRY, *LPPALETTEENTRY;
#endif

#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04

#ifndef _RGNDATA_DEFINED
#define _RGNDATA_DEFINED
typedef struct _RGNDATAHEADER {
  DWORD dwSize;
  DWORD iType;
  DWORD nCount;
  DWORD nRgnSize;
  RECT rcBound;
} RGNDATAHEADER, *PRGNDATAHEADER;

// Variable-length record: Buffer marks where the data starts, and nRgnSize bytes follow the
// header. Two RECTs need 32 header bytes plus 32, so 64; sizeof(RGNDATA) would overcount because
// of padding.
typedef struct _RGNDATA {
  RGNDATAHEADER rdh;
  char Buffer[1];
} RGNDATA, *PRGNDATA, *LPRGNDATA;
#endif

#define RDH_RECTANGLES 1

// GetDeviceCaps indices
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMFONTS 22
#define NUMCOLORS 24
#define RASTERCAPS 38
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define VREFRESH 116
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118

#define DT_RASDISPLAY 1
// The RC_ values are bits of the RASTERCAPS answer, to be tested with &, not indices for
// GetDeviceCaps.
#define RC_BITBLT 0x0001
#define RC_PALETTE 0x0100
#define RC_DI_BITMAP 0x0080
#define RC_STRETCHBLT 0x0800

// Stock objects
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17

WIN32_BEGIN_EXTERN_C

// NULL gives the screen's device context.
HDC WINAPI GetDC(HWND window);
// Pairs with GetDC; a context from CreateCompatibleDC is ended with DeleteDC instead.
int WINAPI ReleaseDC(HWND window, HDC dc);
int WINAPI GetDeviceCaps(HDC dc, int index);
// The answer is an untyped handle, so C++ callers cast it to HBRUSH, HFONT or the like.
HGDIOBJ WINAPI GetStockObject(int object);

WIN32_END_EXTERN_C

// Logical fonts, their metrics and glyphs.
#include "wingdi_fonts.h"

// Device-independent bitmaps, memory device contexts, palettes and bit-block transfers.
#include "wingdi_dib.h"
