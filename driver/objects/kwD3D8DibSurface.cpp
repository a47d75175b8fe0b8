// A GDI DIB section over a rectangle of a window, for drawing with GDI.
#include "kwD3D8DibSurface.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr WORD kLogPaletteVersion = 0x300;

// A rectangle's extent, kept within LONG for any corners.
LONG extent(LONG from, LONG to) {
  const int64_t size = int64_t(to) - int64_t(from);
  return static_cast<LONG>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, size)));
}

// DIB rows of 16-bit pixels start on 4-byte boundaries only when the width
// is even; a multiple of 4 keeps every row of the section aligned for 32-bit
// copies as well.
LONG roundedWidth(LONG width) {
  const int64_t rounded = (int64_t(width) + 3) & ~int64_t(3);
  return static_cast<LONG>(std::min<int64_t>(rounded, INT32_MAX & ~3));
}

// The DIB height of a top-down section over `height` rows. The negation is
// taken in 64 bits (INT_MIN has none in 32) and held to -INT32_MAX..INT32_MAX,
// so that no reader of the header meets INT_MIN either; sections that large
// are refused by CreateDIBSection.
LONG topDownHeight(LONG height) {
  return static_cast<LONG>(std::clamp<int64_t>(-int64_t(height), -int64_t(INT32_MAX), INT32_MAX));
}

}  // namespace

LONG kwCDibSurface::width() const { return extent(rect.left, rect.right); }
LONG kwCDibSurface::height() const { return extent(rect.top, rect.bottom); }

kwCDibSurface::kwCDibSurface(HWND window, const RECT* area) {
  // A failing GetClientRect leaves the zero rectangle, not an undefined one.
  RECT initial = {0, 0, 0, 0};
  if (area)
    initial = *area;
  else
    GetClientRect(window, &initial);
  create(window, initial);
}

kwCDibSurface::~kwCDibSurface() { destroy(); }

int kwCDibSurface::create(HWND window, const RECT& area) {
  rect = area;
  this->window = window;
  describeDib();
  memoryDC = CreateCompatibleDC(nullptr);
  dibSection =
      CreateDIBSection(memoryDC, reinterpret_cast<const BITMAPINFO*>(&dibInfo), DIB_RGB_COLORS, &bits, nullptr, 0);
  previousObject = SelectObject(memoryDC, dibSection);
  return buildGreyPalette();
}

void kwCDibSurface::describeDib() {
  BITMAPINFOHEADER& header = dibInfo.header;
  header = {};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = roundedWidth(width());
  // A negative height makes the rows run from the top down.
  header.biHeight = topDownHeight(height());
  header.biPlanes = 1;
  header.biBitCount = kBitsPerPixel;
  header.biCompression = BI_BITFIELDS;
  const DWORD masks[3] = {kRedMask, kGreenMask, kBlueMask};
  std::memcpy(dibInfo.colours, masks, sizeof masks);
}

int kwCDibSurface::buildGreyPalette() {
  // LOGPALETTE declares one entry; the other 255 follow it in the same block.
  alignas(LOGPALETTE) BYTE storage[offsetof(LOGPALETTE, palPalEntry) + kPaletteSize * sizeof(PALETTEENTRY)];
  LOGPALETTE* palette = reinterpret_cast<LOGPALETTE*>(storage);
  palette->palVersion = kLogPaletteVersion;
  palette->palNumEntries = kPaletteSize;
  BYTE* entries = storage + offsetof(LOGPALETTE, palPalEntry);
  for (int i = 0; i < kPaletteSize; ++i) {
    const PALETTEENTRY grey = {BYTE(i), BYTE(i), BYTE(i), 0};
    std::memcpy(entries + i * sizeof(PALETTEENTRY), &grey, sizeof grey);
  }

  if (greyPalette) DeleteObject(greyPalette);
  greyPalette = CreatePalette(palette);

  HDC screen = GetDC(nullptr);
  SelectPalette(screen, greyPalette, FALSE);
  RealizePalette(screen);
  UpdateColors(screen);
  return ReleaseDC(nullptr, screen);
}

void kwCDibSurface::destroy() {
  if (greyPalette) DeleteObject(greyPalette);
  greyPalette = nullptr;
  releaseDib();
}

void kwCDibSurface::releaseDib() {
  if (memoryDC) {
    SelectObject(memoryDC, previousObject);
    DeleteObject(dibSection);
    DeleteDC(memoryDC);
  }
  memoryDC = nullptr;
  dibSection = nullptr;
  bits = nullptr;  // the section's memory is gone with it
}

UINT kwCDibSurface::realizePalette(HDC dc) {
  SelectPalette(dc, greyPalette, FALSE);
  return RealizePalette(dc);
}

void kwCDibSurface::reservedA(uint32_t) {}

void kwCDibSurface::resize(const RECT& area) {
  destroy();
  create(window, area);
}

// After destroy there is nothing to copy from; painting then does nothing
// rather than blit from a null context.
void kwCDibSurface::paintWindow() {
  if (!memoryDC) return;
  HDC dc = GetDC(window);
  realizePalette(dc);
  BitBlt(dc, 0, 0, width(), height(), memoryDC, 0, 0, SRCCOPY);
  ReleaseDC(window, dc);
}

void kwCDibSurface::paintDC(HDC dc) {
  if (!memoryDC) return;
  realizePalette(dc);
  BitBlt(dc, rect.left, rect.top, width(), height(), memoryDC, 0, 0, SRCCOPY);
}
