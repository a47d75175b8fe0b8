// GDI logical fonts over FreeType, faces found through fontconfig.
//
// Face rule: lfFaceName is handed to fontconfig as a family name and the best match is opened,
// so a face that is not installed (such as "Stencil") falls back to fontconfig's substitute for
// it, normally the default sans face. An empty name asks for that default directly.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gdi_objects.h"
#include "windows.h"

namespace {

// Replaces an lfHeight of 0 in openFont and, being positive, is then read as a cell height rather
// than an em height.
constexpr LONG kDefaultCellHeight = 16;
constexpr int kGreyLevels = 64;  // GGO_GRAY8_BITMAP coverage runs 0-64

// One opened face with its size, transform and metrics already set. Destroying the struct does not
// release the FT_Face, so a finished font must go through closeFont.
struct FontState {
  LOGFONTA logFont{};
  FT_Face face = nullptr;
  bool monochrome = false;
  // Horizontal factor still to be applied to advances. openFont puts it back to 1 once the face
  // has a transform, otherwise advances would be scaled twice.
  float widthScale = 1.0f;
  TEXTMETRICA metrics{};
};

// The mutex guards every other member. The fonts map owns each state under a handle that is the
// state's own address.
struct FontTable {
  std::recursive_mutex mutex;
  FT_Library library = nullptr;
  bool libraryFailed = false;
  std::map<HFONT, std::unique_ptr<FontState>> fonts;
  // Holds only contexts with a created font selected; a context without an entry uses the stock
  // font.
  std::map<HDC, HFONT> selected;
  std::unique_ptr<FontState> stockFont;
};

FontTable& table() {
  static FontTable* instance = new FontTable();  // lives as long as the process
  return *instance;
}

using Lock = std::lock_guard<std::recursive_mutex>;

// Starts FreeType on first use. A failed start is remembered and not tried again. Callers hold the
// table lock.
FT_Library library() {
  FontTable& t = table();
  if (!t.library && !t.libraryFailed) t.libraryFailed = FT_Init_FreeType(&t.library) != 0;
  return t.library;
}

// The font file fontconfig picks for a family name.
bool matchFace(const char* family, std::string& file, int& index) {
  // Fontconfig's configuration is released at exit, so that its memory is
  // not left behind.
  static const bool releasedAtExit = std::atexit(FcFini) == 0;
  (void)releasedAtExit;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  if (family && family[0]) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  // Bitmap-only faces are ruled out because openFont asks for arbitrary sizes and may stretch the
  // glyphs.
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitutions have to run before FcFontMatch: the first applies the configured aliases,
  // the second fills in what the pattern leaves open.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* path = nullptr;
  int faceIndex = 0;
  bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
  if (found) {
    // The path belongs to the match pattern, so it is copied before that pattern is destroyed
    // below.
    file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &faceIndex) != FcResultMatch) faceIndex = 0;
    index = faceIndex;
  }
  FcPatternDestroy(match);
  return found;
}

// Rounds a 26.6 fixed-point value, 64 units to the pixel, to the nearest pixel: 840 (13.125) gives
// 872 >> 6 = 13, and 864 (13.5) gives 14.
LONG roundedPixels(FT_Pos value) { return static_cast<LONG>((value + 32) >> 6); }

// Advance of a glyph in whole pixels, with the font's horizontal scale.
int advanceOf(FontState& font, FT_UInt glyph) {
  // Overwrites the face's single glyph slot. A glyph that fails to load counts as zero pixels wide
  // instead of failing the whole measurement.
  if (FT_Load_Glyph(font.face, glyph, FT_LOAD_DEFAULT) != 0) return 0;
  return static_cast<int>(std::lround(font.face->glyph->advance.x / 64.0 * font.widthScale));
}

// A character the face lacks maps to glyph 0, so the width of the missing-glyph shape is counted
// for it.
int advanceOfCharacter(FontState& font, UINT character) {
  return advanceOf(font, FT_Get_Char_Index(font.face, character));
}

// Average advance of the face at its natural width, for the horizontal scale.
float naturalAverageWidth(FontState& font) {
  // The OS/2 average is in font units and is scaled to pixels: 1024 units in an em of 2048 at 16
  // pixels per em give 8. Without a usable table the advance of 'x' stands in.
  const TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(font.face, FT_SFNT_OS2));
  if (os2 && os2->xAvgCharWidth > 0 && font.face->units_per_EM > 0)
    return static_cast<float>(os2->xAvgCharWidth) * font.face->size->metrics.x_ppem / font.face->units_per_EM;
  return static_cast<float>(advanceOfCharacter(font, 'x'));
}

// Needs the face's size to be set already, since the vertical figures come from its scaled size
// metrics.
void fillMetrics(FontState& font) {
  const FT_Size_Metrics& size = font.face->size->metrics;
  TEXTMETRICA& tm = font.metrics;
  tm = TEXTMETRICA{};
  tm.tmAscent = roundedPixels(size.ascender);
  // FreeType gives the descender as negative below the baseline, while tmDescent is a positive
  // distance. The height is the sum of the two rounded parts, so ascent plus descent always equals
  // it.
  tm.tmDescent = roundedPixels(-size.descender);
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  // The part of the cell beyond the em: a height of 19 at 16 pixels per em leaves 3. It is held at
  // 0 when the em is taller than the cell.
  tm.tmInternalLeading = tm.tmHeight - static_cast<LONG>(size.y_ppem);
  if (tm.tmInternalLeading < 0) tm.tmInternalLeading = 0;
  tm.tmAveCharWidth = static_cast<LONG>(std::lround(naturalAverageWidth(font) * font.widthScale));
  tm.tmMaxCharWidth = static_cast<LONG>(std::lround(size.max_advance / 64.0 * font.widthScale));
  // Reports the weight that was asked for, not one read from the face; 0 means no preference and
  // is reported as normal.
  tm.tmWeight = font.logFont.lfWeight ? font.logFont.lfWeight : FW_NORMAL;
  tm.tmDigitizedAspectX = 96;
  tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFF;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmCharSet = font.logFont.lfCharSet;
  tm.tmPitchAndFamily = 0x06;  // variable pitch, TrueType
}

// Finds, opens and sizes a face, then stretches it if a width was asked for. Returns null if any
// of the required steps fails. Callers hold the table lock.
std::unique_ptr<FontState> openFont(const LOGFONTA& logFont) {
  FT_Library ft = library();
  if (!ft) return nullptr;
  // One byte longer than the field, so a name that fills all of lfFaceName still ends in a zero.
  char family[LF_FACESIZE + 1] = {};
  std::memcpy(family, logFont.lfFaceName, LF_FACESIZE);
  std::string file;
  int index = 0;
  if (!matchFace(family, file, index)) return nullptr;

  auto font = std::make_unique<FontState>();
  font->logFont = logFont;
  if (FT_New_Face(ft, file.c_str(), index, &font->face) != 0) return nullptr;
  FT_Select_Charmap(font->face, FT_ENCODING_UNICODE);

  FT_Size_RequestRec request{};
  const LONG height = logFont.lfHeight == 0 ? kDefaultCellHeight : logFont.lfHeight;
  // A positive height covers ascent plus descent, a negative one the em alone. So 16 fits the
  // whole cell into 16 pixels, while -16 makes the em 16 pixels and the cell usually taller.
  request.type = height > 0 ? FT_SIZE_REQUEST_TYPE_CELL : FT_SIZE_REQUEST_TYPE_NOMINAL;
  // The size is in 26.6 units, so 16 pixels become 1024. The request's width stays 0, which makes
  // FreeType scale the width in step with the height.
  request.height = static_cast<FT_Long>(std::labs(height)) << 6;
  if (FT_Request_Size(font->face, &request) != 0) {
    FT_Done_Face(font->face);
    return nullptr;
  }
  font->monochrome = logFont.lfQuality == NONANTIALIASED_QUALITY;
  if (logFont.lfWidth > 0) {
    // Must be measured before the transform is set, because the ratio is taken against the natural
    // width: lfWidth 6 over a natural 8 gives 0.75.
    const float natural = naturalAverageWidth(*font);
    if (natural > 0.0f) font->widthScale = static_cast<float>(logFont.lfWidth) / natural;
  }
  if (font->widthScale != 1.0f) {
    // Matrix entries are 16.16 fixed point: 0.75 becomes 49152 horizontally, and 0x10000 keeps the
    // vertical scale at 1.
    FT_Matrix scale{static_cast<FT_Fixed>(font->widthScale * 65536.0f), 0, 0, 0x10000};
    FT_Set_Transform(font->face, &scale, nullptr);
    font->widthScale = 1.0f;  // the transform scales advances from now on
    fillMetrics(*font);
    // The average advance is measured before the transform: state it as asked.
    font->metrics.tmAveCharWidth = logFont.lfWidth;
  } else {
    fillMetrics(*font);
  }
  return font;
}

// Releases the face first, because resetting the pointer frees only the struct and would lose the
// last reference to it.
void closeFont(std::unique_ptr<FontState>& font) {
  if (font && font->face) FT_Done_Face(font->face);
  font.reset();
}

// The font selected into a context, or the stock font.
FontState* fontOf(HDC dc) {
  // The caller holds the table lock and keeps it while using the result, since deleting the font
  // frees the state.
  FontTable& t = table();
  auto selected = t.selected.find(dc);
  if (selected != t.selected.end()) {
    auto font = t.fonts.find(selected->second);
    if (font != t.fonts.end()) return font->second.get();
  }
  if (!t.stockFont) {
    // All zeros means the default cell height and an empty family name. If opening fails the
    // pointer stays null, and the next call tries again.
    LOGFONTA stock{};
    t.stockFont = openFont(stock);
  }
  return t.stockFont.get();
}

HGDIOBJ stockSystemFont() { return GetStockObject(SYSTEM_FONT); }

bool isStockObject(HGDIOBJ object) {
  // Compares with each stock index in turn. The null test keeps a null object from matching an
  // index that yields null.
  for (int i = WHITE_BRUSH; i <= DEFAULT_GUI_FONT; ++i)
    if (object && GetStockObject(i) == object) return true;
  return false;
}

std::u16string wideFromAnsi(LPCSTR text, int count) {
  if (!text || count <= 0) return std::u16string();
  // The first call only measures, the second fills the string. The count is explicit, so the text
  // need not be zero-terminated.
  const int needed = MultiByteToWideChar(CP_ACP, 0, text, count, nullptr, 0);
  if (needed <= 0) return std::u16string();
  std::u16string wide(static_cast<size_t>(needed), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, count, reinterpret_cast<LPWSTR>(&wide[0]), needed);
  return wide;
}

// Adds up advances already rounded to whole pixels: two of 7.4 give 14, not 15. A count of 0
// succeeds with width 0 and the full font height. The caller holds the table lock.
BOOL extentOf(HDC dc, const WCHAR* text, int count, LPSIZE size) {
  if (!dc || !size || count < 0 || (count > 0 && !text)) return FALSE;
  FontState* font = fontOf(dc);
  if (!font) return FALSE;
  LONG width = 0;
  for (int i = 0; i < count; ++i) width += advanceOfCharacter(*font, static_cast<UINT>(text[i]));
  size->cx = width;
  size->cy = font->metrics.tmHeight;
  return TRUE;
}

// Fixed-point 1 is value 1 with fract 0. A null matrix does not count as identity.
bool isIdentity(const MAT2* m) {
  return m && m->eM11.value == 1 && m->eM11.fract == 0 && m->eM12.value == 0 && m->eM12.fract == 0 &&
         m->eM21.value == 0 && m->eM21.fract == 0 && m->eM22.value == 1 && m->eM22.fract == 0;
}

}  // namespace

extern "C" HFONT WINAPI CreateFontIndirectA(const LOGFONTA* logFont) {
  if (!logFont) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Lock lock(table().mutex);
  std::unique_ptr<FontState> font = openFont(*logFont);
  if (!font) return nullptr;
  // The address is taken before the pointer moves into the map; moving the unique_ptr leaves the
  // state where it is, so the handle stays valid.
  HFONT handle = reinterpret_cast<HFONT>(font.get());
  table().fonts[handle] = std::move(font);
  return handle;
}

extern "C" HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                                    DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                                    DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName) {
  LOGFONTA logFont{};
  logFont.lfHeight = height;
  logFont.lfWidth = width;
  logFont.lfEscapement = escapement;
  logFont.lfOrientation = orientation;
  logFont.lfWeight = weight;
  logFont.lfItalic = static_cast<BYTE>(italic);
  logFont.lfUnderline = static_cast<BYTE>(underline);
  logFont.lfStrikeOut = static_cast<BYTE>(strikeOut);
  logFont.lfCharSet = static_cast<BYTE>(charSet);
  logFont.lfOutPrecision = static_cast<BYTE>(outPrecision);
  logFont.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  logFont.lfQuality = static_cast<BYTE>(quality);
  logFont.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // Longer names are cut. The zeroed struct keeps the last byte as terminator, and a null name
  // leaves the field empty, which selects the default face.
  if (faceName) std::strncpy(logFont.lfFaceName, faceName, LF_FACESIZE - 1);
  return CreateFontIndirectA(&logFont);
}

// SelectObject and DeleteObject (gdi_objects.cpp) hand font handles here.
namespace w32s {

HGDIOBJ selectFontObject(HDC dc, HGDIOBJ object) {
  if (!dc || !object) return nullptr;
  Lock lock(table().mutex);
  FontTable& t = table();
  HFONT font = static_cast<HFONT>(object);
  const bool stock = object == stockSystemFont();
  if (!stock && t.fonts.count(font) == 0) return nullptr;
  auto previous = t.selected.find(dc);
  // A context without an entry reports the stock font, so the caller can later pass the returned
  // handle back to restore it.
  HGDIOBJ before = previous != t.selected.end() ? static_cast<HGDIOBJ>(previous->second) : stockSystemFont();
  // Selecting the stock font removes the entry, which keeps the rule that no entry means stock.
  if (stock)
    t.selected.erase(dc);
  else
    t.selected[dc] = font;
  return before;
}

BOOL deleteFontObject(HGDIOBJ object) {
  if (!object) return FALSE;
  // Stock objects are left alone, yet deleting one reports success.
  if (isStockObject(object)) return TRUE;
  Lock lock(table().mutex);
  FontTable& t = table();
  auto found = t.fonts.find(static_cast<HFONT>(object));
  if (found == t.fonts.end()) return FALSE;
  // Contexts still using this font fall back to the stock font. This has to come before the font's
  // entry is erased, because the loop reads its key.
  for (auto it = t.selected.begin(); it != t.selected.end();)
    it = it->second == found->first ? t.selected.erase(it) : std::next(it);
  closeFont(found->second);
  t.fonts.erase(found);
  return TRUE;
}

}  // namespace w32s

extern "C" BOOL WINAPI GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics) {
  if (!dc || !metrics) return FALSE;
  Lock lock(table().mutex);
  FontState* font = fontOf(dc);
  if (!font) return FALSE;
  *metrics = font->metrics;
  return TRUE;
}

extern "C" BOOL WINAPI GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size) {
  Lock lock(table().mutex);
  return extentOf(dc, text, count, size);
}

extern "C" BOOL WINAPI GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, LPSIZE size) {
  // Checked before the conversion, which turns bad input into an empty string that would then be
  // measured successfully as width 0.
  if (count < 0 || (count > 0 && !text)) return FALSE;
  const std::u16string wide = wideFromAnsi(text, count);
  Lock lock(table().mutex);
  // Uses the converted length, since several ANSI bytes may form one character.
  return extentOf(dc, wide.data(), static_cast<int>(wide.size()), size);
}

extern "C" DWORD WINAPI GetGlyphOutlineW(HDC dc, UINT character, UINT format, LPGLYPHMETRICS metrics, DWORD bufferSize,
                                         LPVOID buffer, const MAT2* transform) {
  if (!dc || !metrics || !isIdentity(transform)) return GDI_ERROR;
  if (format != GGO_METRICS && format != GGO_GRAY8_BITMAP) return GDI_ERROR;
  // Held until the pixels are copied out, because the rendered bitmap lives in the face's shared
  // glyph slot.
  Lock lock(table().mutex);
  FontState* font = fontOf(dc);
  if (!font) return GDI_ERROR;
  const FT_UInt glyph = FT_Get_Char_Index(font->face, character);
  if (FT_Load_Glyph(font->face, glyph, FT_LOAD_DEFAULT) != 0) return GDI_ERROR;
  FT_GlyphSlot slot = font->face->glyph;
  if (FT_Render_Glyph(slot, font->monochrome ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return GDI_ERROR;
  const FT_Bitmap& bitmap = slot->bitmap;
  // A glyph without pixels, such as a space, reports a 1 by 1 black box and returns 0, but its
  // advance is still filled in.
  const bool empty = bitmap.width == 0 || bitmap.rows == 0;
  metrics->gmBlackBoxX = empty ? 1 : bitmap.width;
  metrics->gmBlackBoxY = empty ? 1 : bitmap.rows;
  metrics->gmptGlyphOrigin.x = slot->bitmap_left;
  metrics->gmptGlyphOrigin.y = slot->bitmap_top;
  metrics->gmCellIncX = static_cast<short>(std::lround(slot->advance.x / 64.0 * font->widthScale));
  metrics->gmCellIncY = 0;
  if (format == GGO_METRICS || empty) return 0;

  // Rows are padded to a multiple of 4 bytes: a width of 13 takes 16.
  const DWORD rowBytes = (bitmap.width + 3u) & ~3u;
  const DWORD needed = rowBytes * bitmap.rows;
  // Without a buffer the call is a size query; the caller allocates this many bytes and calls
  // again.
  if (!buffer || bufferSize == 0) return needed;
  if (bufferSize < needed) return GDI_ERROR;
  auto* out = static_cast<BYTE*>(buffer);
  std::memset(out, 0, needed);
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    const unsigned char* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
    for (unsigned column = 0; column < bitmap.width; ++column) {
      unsigned level;
      // Mono bitmaps pack eight pixels to a byte, highest bit first: column 10 is mask 0x20 in
      // byte 1, and a set bit becomes full coverage. Grey bitmaps scale 0-255 down to 0-64 with
      // rounding, so 255 gives 64 and 128 gives 32.
      if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
        level = (source[column >> 3] & (0x80u >> (column & 7))) ? kGreyLevels : 0;
      else
        level = (source[column] * kGreyLevels + 127u) / 255u;
      out[row * rowBytes + column] = static_cast<BYTE>(level);
    }
  }
  return needed;
}
