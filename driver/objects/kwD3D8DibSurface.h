// A GDI DIB section over a rectangle of a window, for drawing with GDI.
#ifndef KW_D3D8_DIB_SURFACE_H
#define KW_D3D8_DIB_SURFACE_H

#include <windows.h>

#include <cstdint>

// A GDI drawing surface over a rectangle of a window: a 16-bit R5G6B5 DIB
// section selected into a memory device context, with a 256-entry grey
// palette, that can be copied onto its window or onto any device context.
// Direct3D does all of the driver's own drawing; nothing in the driver makes
// one of these.
class kwCDibSurface {
 public:
  // With a rectangle the surface covers it; without one, the window's client
  // area. Then creates the DIB.
  kwCDibSurface(HWND window, const RECT* area);
  // What destroy does. Not virtual: the owner deletes the surface as this class.
  ~kwCDibSurface();
  kwCDibSurface(const kwCDibSurface&) = delete;
  kwCDibSurface& operator=(const kwCDibSurface&) = delete;

  // Makes the memory device context, the DIB section and the grey palette;
  // answers the result of buildGreyPalette.
  virtual int create(HWND window, const RECT& area);  // 0
  // Deletes the palette, the DIB section and the memory device context.
  virtual void destroy();  // 1
  // Selects the grey palette into the device context and realises it.
  virtual UINT realizePalette(HDC dc);  // 2
  virtual void reservedA(uint32_t);  // 3
  // Makes the grey palette anew and realises it on the screen; answers the
  // result of releasing the screen's device context.
  virtual int buildGreyPalette();  // 4

  // The DIB half of destroy: the palette is kept.
  void releaseDib();
  // Destroys the DIB and creates it again over the new rectangle.
  void resize(const RECT& area);
  // Copies the surface to the top-left corner of its window.
  void paintWindow();
  // Copies the surface to the device context at the surface's own position.
  void paintDC(HDC dc);

  // R5G6B5 at 16 bits per pixel, rows from the top down.
  static constexpr WORD kBitsPerPixel = 16;
  static constexpr DWORD kRedMask = 0xF800;
  static constexpr DWORD kGreenMask = 0x07E0;
  static constexpr DWORD kBlueMask = 0x001F;
  static constexpr int kPaletteSize = 256;

  // The DIB header and, after it, room for a full colour table; the first
  // three colour entries hold the bit masks.
  struct DibInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[kPaletteSize];
  };

  // Fields in this order.
  RECT rect = {0, 0, 0, 0};  // in the window's client coordinates
  HWND window = nullptr;
  HDC memoryDC = nullptr;
  HGDIOBJ dibSection = nullptr;
  HGDIOBJ previousObject = nullptr;  // put back into memoryDC on release
  DibInfo dibInfo = {};
  void* bits = nullptr;  // the section's pixels, as CreateDIBSection hands them out
  HPALETTE greyPalette = nullptr;

 private:
  void describeDib();
  LONG width() const;
  LONG height() const;
};

#endif
