// DIB sections, memory device contexts, logical palettes and BitBlt.
//
// A DIB section owns real pixel memory in the documented layout (rows padded to 4 bytes, bottom
// row first unless the height is negative), so a client writes pixels through the pointer it is
// handed and BitBlt between memory contexts copies them. Window and screen contexts (GetDC)
// show nothing; transfers onto them are only recorded.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gdi_objects.h"
#include "win32_gdi_testing.h"

namespace {

// Lies above the first values of GetDC and the stock objects, so madeHere can judge a handle by
// its number. The value one step below, 0x0400000C, is the shared initial bitmap.
constexpr uintptr_t kFirstHandle = 0x04000010;
constexpr uintptr_t kHandleStep = 4;
constexpr WORD kPaletteVersion = 0x300;
constexpr WORD kMaxPaletteEntries = 1024;
// Larger sections than this are refused rather than allocated.
constexpr uint64_t kMaxSectionBytes = uint64_t(1) << 30;

// The section owns its pixels. Moving the struct into the map moves the pointer, not the memory,
// so the address given to the client holds until the section is erased.
struct DibSection {
  BITMAPINFOHEADER header{};
  DWORD masks[3] = {0, 0, 0};  // colour masks at 16, 24 and 32 bits per pixel
  std::vector<RGBQUAD> colours;  // colour table at 8 bits per pixel and less
  std::unique_ptr<BYTE[]> bits;
  // Bytes from one stored row to the next, padding included: 5 pixels at 24 bits fill 15 bytes and
  // take a stride of 16.
  uint32_t stride = 0;
  // The one context that holds this bitmap, or null. It mirrors MemoryContext::bitmap, so
  // selectDibObject and DeleteDC must change both sides together.
  HDC selectedInto = nullptr;

  int width() const { return header.biWidth; }
  int height() const { return header.biHeight < 0 ? -header.biHeight : header.biHeight; }
  // y counts from the top of the picture. In a bottom-up section of height 3, y = 0 is stored row
  // 2.
  BYTE* row(int y) const {
    const int stored = header.biHeight < 0 ? y : height() - 1 - y;
    return bits.get() + size_t(stored) * stride;
  }
};

struct MemoryContext {
  HGDIOBJ bitmap = nullptr;  // the initial bitmap or a DIB section
};

struct GdiTable {
  // Guards all the fields below. It is held while isContext calls GetDeviceCaps, which takes
  // stateMutex, so code that already holds stateMutex must not wait for this one.
  std::recursive_mutex mutex;
  // One counter for contexts, sections and palettes, so a number names one object of one kind. It
  // is not set back on a reset, so old handles are not given out again.
  uintptr_t next = kFirstHandle;
  std::map<HDC, MemoryContext> contexts;
  std::map<HBITMAP, DibSection> sections;
  std::map<HPALETTE, std::vector<PALETTEENTRY>> palettes;
  // A context without an entry has the default palette.
  std::map<HDC, HPALETTE> selectedPalettes;  // of any context
  std::vector<std::string> calls;
  std::vector<std::string> errors;
  std::vector<w32test::BlitRecord> blits;
};

GdiTable& table() {
  static GdiTable* instance = new GdiTable();  // lives as long as the process
  return *instance;
}

using Lock = std::lock_guard<std::recursive_mutex>;

// The 1 x 1 monochrome bitmap every memory context starts with: one for all, never deleted.
HGDIOBJ initialBitmap() { return reinterpret_cast<HGDIOBJ>(kFirstHandle - kHandleStep); }
HGDIOBJ defaultPalette() { return GetStockObject(DEFAULT_PALETTE); }

template <typename Handle>
Handle newHandle(GdiTable& t) {
  const uintptr_t value = t.next;
  t.next += kHandleStep;
  return reinterpret_cast<Handle>(value);
}

// Holds for every number given out so far, deleted objects included. Whether the object still
// lives is for the maps to say.
bool madeHere(const GdiTable& t, const void* handle) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  return value >= kFirstHandle && value < t.next;
}

bool isMemoryContext(GdiTable& t, HDC dc) { return t.contexts.count(dc) != 0; }

// Window and screen contexts are the ones GetDC hands out; they answer GetDeviceCaps.
bool isContext(GdiTable& t, HDC dc) { return dc && (isMemoryContext(t, dc) || GetDeviceCaps(dc, TECHNOLOGY) != 0); }

// Null for window and screen contexts, for unknown handles and for a memory context that still
// holds the initial bitmap.
DibSection* sectionSelectedInto(GdiTable& t, HDC dc) {
  auto context = t.contexts.find(dc);
  if (context == t.contexts.end()) return nullptr;
  auto section = t.sections.find(static_cast<HBITMAP>(context->second.bitmap));
  return section == t.sections.end() ? nullptr : &section->second;
}

// ---- section creation -----------------------------------------------------------------------

bool validBitCount(WORD bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

bool validHeader(const BITMAPINFOHEADER& h) {
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) return false;
  // A top-down height of LONG's least value has no positive counterpart.
  if (h.biHeight == std::numeric_limits<LONG>::min()) return false;
  if (!validBitCount(h.biBitCount)) return false;
  // Masks make sense only where a pixel is one 16-bit or 32-bit value; the compressed formats are
  // refused below.
  if (h.biCompression == BI_BITFIELDS) return h.biBitCount == 16 || h.biBitCount == 32;
  return h.biCompression == BI_RGB;
}

// The masks are kept in the order red, green, blue. At 8 bits and less they stay 0, because a
// pixel there is an index into the colour table.
void setMasks(DibSection& dib, const BITMAPINFO& info) {
  const BITMAPINFOHEADER& h = dib.header;
  if (h.biCompression == BI_BITFIELDS) {
    // With BI_BITFIELDS the three masks stand where a colour table would otherwise begin.
    std::memcpy(dib.masks, info.bmiColors, sizeof dib.masks);
  } else if (h.biBitCount == 16) {
    dib.masks[0] = 0x7C00;  // BI_RGB at 16 bits is X1R5G5B5
    dib.masks[1] = 0x03E0;
    dib.masks[2] = 0x001F;
  } else if (h.biBitCount >= 24) {
    dib.masks[0] = 0xFF0000;
    dib.masks[1] = 0x00FF00;
    dib.masks[2] = 0x0000FF;
  }
}

void setColourTable(DibSection& dib, const BITMAPINFO& info) {
  const BITMAPINFOHEADER& h = dib.header;
  if (h.biBitCount > 8) return;
  // At 4 bits full is 16: a biClrUsed of 0 or 20 copies 16 entries, while 5 copies 5 and leaves
  // the other 11 black. The table has an entry for every possible pixel value, so rgbOf can index
  // it without a check.
  const DWORD full = DWORD(1) << h.biBitCount;
  const DWORD used = (h.biClrUsed == 0 || h.biClrUsed > full) ? full : h.biClrUsed;
  dib.colours.assign(full, RGBQUAD{0, 0, 0, 0});
  std::copy(info.bmiColors, info.bmiColors + used, dib.colours.begin());
}

// ---- pixels -------------------------------------------------------------------------------

uint32_t rawPixel(const DibSection& dib, int x, int y) {
  // There is no bounds check here: x and y must already have passed inside().
  const BYTE* row = dib.row(y);
  switch (dib.header.biBitCount) {
    case 1:
      // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
      // An even x is the high half of its byte.
      return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    case 8:
      return row[x];
    case 16:
      return uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
    case 24:
      return uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16;
    default: {
      uint32_t value;
      std::memcpy(&value, row + 4 * x, 4);
      return value;
    }
  }
}

// The counterpart of rawPixel, with the same need for a checked position. Below 8 bits several
// pixels share a byte, so the neighbours' bits are masked and written back.
void setRawPixel(DibSection& dib, int x, int y, uint32_t value) {
  BYTE* row = dib.row(y);
  switch (dib.header.biBitCount) {
    case 1: {
      const BYTE bit = BYTE(0x80 >> (x & 7));
      row[x >> 3] = BYTE((row[x >> 3] & ~bit) | ((value & 1) ? bit : 0));
      break;
    }
    case 4: {
      const int shift = (x & 1) ? 0 : 4;
      row[x >> 1] = BYTE((row[x >> 1] & ~(0xF << shift)) | ((value & 0xF) << shift));
      break;
    }
    case 8:
      row[x] = BYTE(value);
      break;
    case 16:
      row[2 * x] = BYTE(value);
      row[2 * x + 1] = BYTE(value >> 8);
      break;
    case 24:
      row[3 * x] = BYTE(value);
      row[3 * x + 1] = BYTE(value >> 8);
      row[3 * x + 2] = BYTE(value >> 16);
      break;
    default:
      std::memcpy(row + 4 * x, &value, 4);
      break;
  }
}

// Gives 32 for an empty mask, which is no valid shift for a 32-bit value; both callers therefore
// test the mask first.
int lowestBit(DWORD mask) {
  int shift = 0;
  while (shift < 32 && !(mask & (DWORD(1) << shift))) ++shift;
  return shift;
}

// Scales a channel to 0..255 so that its full value gives 255: under mask 0x03E0 a field of 16
// becomes 16 * 255 / 31 = 131. The set bits of the mask must be adjacent.
uint32_t expandChannel(uint32_t pixel, DWORD mask) {
  if (!mask) return 0;
  const int shift = lowestBit(mask);
  const uint32_t maximum = mask >> shift;
  return ((pixel & mask) >> shift) * 255 / maximum;
}

// Adding 127 rounds to the nearest step, so a 5-bit field survives expanding and packing: 131
// gives (131 * 31 + 127) / 255 = 16 again.
uint32_t packChannel(uint32_t value, DWORD mask) {
  if (!mask) return 0;
  const int shift = lowestBit(mask);
  const uint32_t maximum = mask >> shift;
  return ((value * maximum + 127) / 255) << shift;
}

// 0x00RRGGBB of a pixel.
uint32_t rgbOf(const DibSection& dib, uint32_t raw) {
  if (dib.header.biBitCount <= 8) {
    const RGBQUAD& c = dib.colours[raw];
    return uint32_t(c.rgbRed) << 16 | uint32_t(c.rgbGreen) << 8 | c.rgbBlue;
  }
  // Bits outside the masks, such as the fourth byte at 32 bits, are dropped here.
  return expandChannel(raw, dib.masks[0]) << 16 | expandChannel(raw, dib.masks[1]) << 8 |
         expandChannel(raw, dib.masks[2]);
}

// Compares squared distances in red, green and blue. The test is strict, so among equal colours
// the lowest index wins. The largest distance, 3 * 255 * 255 = 195075, fits an int.
uint32_t nearestColourIndex(const DibSection& dib, uint32_t rgb) {
  uint32_t best = 0;
  int bestDistance = INT32_MAX;
  for (size_t i = 0; i < dib.colours.size(); ++i) {
    const RGBQUAD& c = dib.colours[i];
    const int dr = int(c.rgbRed) - int((rgb >> 16) & 0xFF);
    const int dg = int(c.rgbGreen) - int((rgb >> 8) & 0xFF);
    const int db = int(c.rgbBlue) - int(rgb & 0xFF);
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = uint32_t(i);
    }
  }
  return best;
}

// Goes back from 0x00RRGGBB to the section's own format. The colour is only approximated where the
// table or the masks cannot express it, and bits outside the masks come out 0.
uint32_t rawOf(const DibSection& dib, uint32_t rgb) {
  if (dib.header.biBitCount <= 8) return nearestColourIndex(dib, rgb);
  return packChannel((rgb >> 16) & 0xFF, dib.masks[0]) | packChannel((rgb >> 8) & 0xFF, dib.masks[1]) |
         packChannel(rgb & 0xFF, dib.masks[2]);
}

// Size and row order are left out on purpose, since row() deals with them. The empty test keeps
// memcmp away from the null pointers that empty vectors may have.
bool sameLayout(const DibSection& a, const DibSection& b) {
  return a.header.biBitCount == b.header.biBitCount && std::memcmp(a.masks, b.masks, sizeof a.masks) == 0 &&
         a.colours.size() == b.colours.size() &&
         (a.colours.empty() ||
          std::memcmp(a.colours.data(), b.colours.data(), a.colours.size() * sizeof(RGBQUAD)) == 0);
}

bool inside(const DibSection& dib, int x, int y) { return x >= 0 && y >= 0 && x < dib.width() && y < dib.height(); }

// Copies a rectangle pixel by pixel, clipped to both sections. The source is read in full
// first, so a transfer within one section may overlap itself.
void copyPixels(DibSection& to, int x, int y, int width, int height, const DibSection& from, int sourceX, int sourceY) {
  struct Pixel {
    int x, y;
    uint32_t value;
  };
  // Equal layouts copy pixel values unchanged. A trip through RGB would lose the fourth byte at 32
  // bits and could swap an index for an earlier one of the same colour.
  const bool raw = sameLayout(to, from);
  std::vector<Pixel> pixels;
  for (int dy = 0; dy < height; ++dy) {
    for (int dx = 0; dx < width; ++dx) {
      // A pixel is skipped when either end lies outside, and the rest keep their places: a copy to
      // x = -2 loses its first two columns.
      if (!inside(to, x + dx, y + dy) || !inside(from, sourceX + dx, sourceY + dy)) continue;
      const uint32_t value = rawPixel(from, sourceX + dx, sourceY + dy);
      pixels.push_back({x + dx, y + dy, raw ? value : rawOf(to, rgbOf(from, value))});
    }
  }
  for (const Pixel& p : pixels) setRawPixel(to, p.x, p.y, p.value);
}

void fillPixels(DibSection& to, int x, int y, int width, int height, uint32_t rgb) {
  // The colour is converted once, as the nearest-colour search would give the same answer for each
  // pixel.
  const uint32_t value = rawOf(to, rgb);
  for (int dy = 0; dy < height; ++dy)
    for (int dx = 0; dx < width; ++dx)
      if (inside(to, x + dx, y + dy)) setRawPixel(to, x + dx, y + dy, value);
}

std::string describe(const void* handle) {
  char text[32];
  std::snprintf(text, sizeof text, "%#lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle)));
  return text;
}

}  // namespace

// ---- the shared object entry points ---------------------------------------------------------

namespace w32s {

// The result tells whether the object belongs to this module, not whether the selection worked. A
// refused selection returns true with *previous left null.
bool selectDibObject(HDC dc, HGDIOBJ object, HGDIOBJ* previous) {
  Lock lock(table().mutex);
  GdiTable& t = table();
  HBITMAP bitmap = static_cast<HBITMAP>(object);
  const bool isSection = t.sections.count(bitmap) != 0;
  if (!isSection && object != initialBitmap() && !madeHere(t, object)) return false;
  t.calls.push_back("SelectObject");
  *previous = nullptr;
  // Palettes go through SelectPalette; contexts and deleted objects select nothing.
  if (!isSection && object != initialBitmap()) return true;
  auto context = t.contexts.find(dc);
  if (context == t.contexts.end()) {
    t.errors.push_back("SelectObject of a bitmap into " + describe(dc) + ", which is no memory context");
    return true;
  }
  if (isSection) {
    DibSection& section = t.sections[bitmap];
    // Selecting it again into the same context is allowed and returns the bitmap itself as the
    // previous one.
    if (section.selectedInto && section.selectedInto != dc) return true;  // one context at a time
    section.selectedInto = dc;
  }
  HGDIOBJ before = context->second.bitmap;
  auto old = t.sections.find(static_cast<HBITMAP>(before));
  // The old section becomes free for other contexts. Without the comparison, selecting the same
  // bitmap again would clear the mark set just above.
  if (old != t.sections.end() && before != object) old->second.selectedInto = nullptr;
  context->second.bitmap = object;
  *previous = before;
  return true;
}

// As in selectDibObject, the return value says whose object it is; success or failure goes to
// *result.
bool deleteDibObject(HGDIOBJ object, BOOL* result) {
  Lock lock(table().mutex);
  GdiTable& t = table();
  if (object == initialBitmap()) {
    *result = TRUE;  // shared by every memory context: never deleted
    return true;
  }
  if (!madeHere(t, object)) return false;
  t.calls.push_back("DeleteObject");
  *result = FALSE;
  auto section = t.sections.find(static_cast<HBITMAP>(object));
  if (section != t.sections.end()) {
    // Erasing it now would free pixels that the context still draws with. The client first selects
    // another bitmap or deletes the context.
    if (section->second.selectedInto) {
      t.errors.push_back("DeleteObject of bitmap " + describe(object) + " still selected");
      return true;
    }
    t.sections.erase(section);
    *result = TRUE;
    return true;
  }
  auto palette = t.palettes.find(static_cast<HPALETTE>(object));
  if (palette != t.palettes.end()) {
    // Contexts that still use the palette fall back to the default one, since a missing entry
    // means just that. erase hands back the next iterator, so the loop must not advance a second
    // time.
    for (auto it = t.selectedPalettes.begin(); it != t.selectedPalettes.end();)
      it = it->second == palette->first ? t.selectedPalettes.erase(it) : std::next(it);
    t.palettes.erase(palette);
    *result = TRUE;
    return true;
  }
  // Reached for objects deleted before and for memory contexts, which go through DeleteDC.
  t.errors.push_back("DeleteObject of " + describe(object) + ", which is not a live object");
  return true;
}

}  // namespace w32s

// ---- memory contexts and sections -----------------------------------------------------------

extern "C" HDC WINAPI CreateCompatibleDC(HDC dc) {
  Lock lock(table().mutex);
  GdiTable& t = table();
  t.calls.push_back("CreateCompatibleDC");
  // Null is accepted. Another handle must be a live context, but nothing is taken over from it.
  if (dc && !isContext(t, dc)) return nullptr;
  HDC memory = newHandle<HDC>(t);
  t.contexts[memory].bitmap = initialBitmap();
  return memory;
}

extern "C" BOOL WINAPI DeleteDC(HDC dc) {
  Lock lock(table().mutex);
  GdiTable& t = table();
  t.calls.push_back("DeleteDC");
  auto context = t.contexts.find(dc);
  // Contexts from GetDC end here too; they are given back with ReleaseDC.
  if (context == t.contexts.end()) {
    t.errors.push_back("DeleteDC of " + describe(dc) + ", which is no memory context");
    return FALSE;
  }
  // Must run before the context is erased, because the section is found through it. The bitmap
  // outlives the context and can then be selected elsewhere or deleted.
  if (DibSection* section = sectionSelectedInto(t, dc)) section->selectedInto = nullptr;
  t.selectedPalettes.erase(dc);
  t.contexts.erase(context);
  return TRUE;
}

extern "C" HBITMAP WINAPI CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                           DWORD) {
  Lock lock(table().mutex);
  GdiTable& t = table();
  t.calls.push_back("CreateDIBSection");
  // Cleared before the checks, so each refusal below leaves the client a null pointer.
  if (bits) *bits = nullptr;
  if (!info || !bits || section || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) return nullptr;
  if (!validHeader(info->bmiHeader)) return nullptr;
  DibSection dib;
  dib.header = info->bmiHeader;
  const uint64_t rowBits = uint64_t(dib.header.biWidth) * dib.header.biBitCount;
  dib.stride = uint32_t(((rowBits + 31) / 32) * 4);
  const uint64_t bytes = uint64_t(dib.stride) * uint64_t(dib.height());
  if (bytes > kMaxSectionBytes) return nullptr;
  // The trailing parentheses zero the memory, so a new section starts with all pixel values 0.
  // When memory runs out, nothrow gives null instead of an exception.
  dib.bits.reset(new (std::nothrow) BYTE[bytes]());
  if (!dib.bits) return nullptr;
  setMasks(dib, *info);
  setColourTable(dib, *info);
  // The address must be read before the move on the next step, which leaves dib.bits null.
  HBITMAP handle = newHandle<HBITMAP>(t);
  *bits = dib.bits.get();
  t.sections.emplace(handle, std::move(dib));
  return handle;
}

// ---- palettes -------------------------------------------------------------------------------

extern "C" HPALETTE WINAPI CreatePalette(const LOGPALETTE* palette) {
  Lock lock(table().mutex);
  GdiTable& t = table();
  t.calls.push_back("CreatePalette");
  if (!palette || palette->palVersion != kPaletteVersion || palette->palNumEntries == 0 ||
      palette->palNumEntries > kMaxPaletteEntries)
    return nullptr;
  HPALETTE handle = newHandle<HPALETTE>(t);
  // The entries run on past the one that LOGPALETTE declares.
  const BYTE* entries = reinterpret_cast<const BYTE*>(palette) + offsetof(LOGPALETTE, palPalEntry);
  std::vector<PALETTEENTRY>& stored = t.palettes[handle];
  stored.resize(palette->palNumEntries);
  // The entries are copied, so the client may free or change its LOGPALETTE afterwards.
  std::memcpy(stored.data(), entries, stored.size() * sizeof(PALETTEENTRY));
  return handle;
}

// Returns the palette selected before, or the default one if there was none; null means failure.
// Unlike a section, a palette may be selected into several contexts at once.
extern "C" HPALETTE WINAPI SelectPalette(HDC dc, HPALETTE palette, BOOL) {
  Lock lock(table().mutex);
  GdiTable& t = table();
  t.calls.push_back("SelectPalette");
  const bool stock = palette == static_cast<HPALETTE>(defaultPalette());
  if (!isContext(t, dc) || (!stock && t.palettes.count(palette) == 0)) return nullptr;
  auto found = t.selectedPalettes.find(dc);
  HPALETTE before = found != t.selectedPalettes.end() ? found->second : static_cast<HPALETTE>(defaultPalette());
  if (stock)
    t.selectedPalettes.erase(dc);
  else
    t.selectedPalettes[dc] = palette;
  return before;
}

// 0 is success here: no entries had to be mapped. Failure is GDI_ERROR.
extern "C" UINT WINAPI RealizePalette(HDC dc) {
  Lock lock(table().mutex);
  GdiTable& t = table();
  t.calls.push_back("RealizePalette");
  return isContext(t, dc) ? 0 : GDI_ERROR;
}

extern "C" BOOL WINAPI UpdateColors(HDC dc) {
  Lock lock(table().mutex);
  GdiTable& t = table();
  t.calls.push_back("UpdateColors");
  return isContext(t, dc) ? TRUE : FALSE;
}

extern "C" UINT WINAPI GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries) {
  Lock lock(table().mutex);
  auto found = table().palettes.find(palette);
  if (found == table().palettes.end()) return 0;
  const std::vector<PALETTEENTRY>& all = found->second;
  // Without a buffer the call asks for the size of the whole palette; start and count are ignored.
  if (!entries) return UINT(all.size());
  if (start >= all.size()) return 0;
  // Cut at the end of the palette: of 256 entries, start 250 and count 10 copy 6. The check of
  // start above keeps the subtraction from wrapping round.
  const UINT copied = std::min<UINT>(count, UINT(all.size()) - start);
  std::copy(all.begin() + start, all.begin() + start + copied, entries);
  return copied;
}

// ---- transfers --------------------------------------------------------------------------------

extern "C" BOOL WINAPI BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
                              int sourceY, DWORD rop) {
  Lock lock(table().mutex);
  GdiTable& t = table();
  t.calls.push_back("BitBlt");
  const bool usesSource = rop == SRCCOPY;
  // Other raster operations fail without an entry in the error list.
  if (!usesSource && rop != BLACKNESS && rop != WHITENESS) return FALSE;
  if (!isContext(t, destination)) {
    t.errors.push_back("BitBlt onto " + describe(destination) + ", which is no device context");
    return FALSE;
  }
  if (usesSource && !isContext(t, source)) {
    t.errors.push_back("BitBlt from " + describe(source) + ", which is no device context");
    return FALSE;
  }
  // Recorded as requested, before any clipping, so empty rectangles and transfers onto windows
  // appear as well; refused calls do not.
  t.blits.push_back({destination, x, y, width, height, source, sourceX, sourceY, rop});
  DibSection* to = sectionSelectedInto(t, destination);
  // A target without pixels of its own, such as a window, still counts as success.
  if (!to || width <= 0 || height <= 0) return TRUE;
  if (!usesSource) {
    // Given as RGB and converted for the target, so with a colour table white becomes the nearest
    // entry, not simply the highest index.
    fillPixels(*to, x, y, width, height, rop == WHITENESS ? 0xFFFFFF : 0);
  } else if (const DibSection* from = sectionSelectedInto(t, source)) {
    copyPixels(*to, x, y, width, height, *from, sourceX, sourceY);
  }
  return TRUE;
}

// ---- test extension -------------------------------------------------------------------------

namespace w32test {

std::vector<std::string> gdiCalls() {
  Lock lock(table().mutex);
  return table().calls;
}

void clearGdiCalls() {
  Lock lock(table().mutex);
  table().calls.clear();
}

std::vector<std::string> gdiErrors() {
  Lock lock(table().mutex);
  return table().errors;
}

// Contexts from GetDC, stock objects and the shared initial bitmap are not counted.
int liveGdiObjectCount() {
  Lock lock(table().mutex);
  const GdiTable& t = table();
  return int(t.contexts.size() + t.sections.size() + t.palettes.size());
}

bool isLiveGdiObject(HGDIOBJ object) {
  Lock lock(table().mutex);
  GdiTable& t = table();
  return t.contexts.count(static_cast<HDC>(object)) || t.sections.count(static_cast<HBITMAP>(object)) ||
         t.palettes.count(static_cast<HPALETTE>(object));
}

// A fresh memory context answers with the initial bitmap, so null means that dc is no memory
// context.
HGDIOBJ selectedBitmap(HDC dc) {
  Lock lock(table().mutex);
  auto context = table().contexts.find(dc);
  return context == table().contexts.end() ? nullptr : context->second.bitmap;
}

// Null stands for the default palette as well as for an unknown context, whereas SelectPalette
// returns the default palette's handle.
HPALETTE selectedPalette(HDC dc) {
  Lock lock(table().mutex);
  auto found = table().selectedPalettes.find(dc);
  return found == table().selectedPalettes.end() ? nullptr : found->second;
}

// Either output may be null when it is not wanted; for an unknown bitmap both stay untouched.
bool dibSectionHeader(HBITMAP bitmap, BITMAPINFOHEADER* header, DWORD masks[3]) {
  Lock lock(table().mutex);
  auto found = table().sections.find(bitmap);
  if (found == table().sections.end()) return false;
  if (header) *header = found->second.header;
  if (masks) std::memcpy(masks, found->second.masks, sizeof found->second.masks);
  return true;
}

std::vector<BlitRecord> blits() {
  Lock lock(table().mutex);
  return table().blits;
}

// Frees the pixels of every section, so pointers from CreateDIBSection become invalid. Handles
// from before still count as made here, and deleting one is recorded as an error.
void resetGdiObjects() {
  Lock lock(table().mutex);
  GdiTable& t = table();
  t.contexts.clear();
  t.sections.clear();
  t.palettes.clear();
  t.selectedPalettes.clear();
  t.calls.clear();
  t.errors.clear();
  t.blits.clear();
}

}  // namespace w32test
