// ID3DXFont: text measured and drawn through the GDI font it was made over. Glyph coverage
// comes from GetGlyphOutline's grey bitmaps and is blended straight into the locked render
// target, so the font needs no texture of its own.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "d3dx8.h"
#include "device_child.h"
#include "pixel_format.h"

namespace {

// GGO_GRAY8_BITMAP answers coverage from 0 to 64 inclusive, so dividing by 64 lets a fully covered
// texel keep the colour's whole alpha: 64 * 255 / 64 = 255.
constexpr int kGreyLevels = 64;

struct Line {
  std::u16string text;
  int width = 0;
};

// A clip rectangle in pixels: [left, right) x [top, bottom).
struct Clip {
  LONG left, top, right, bottom;
};

class Font final : public d3dx::DeviceChild<ID3DXFont> {
 public:
  Font(IDirect3DDevice8* device, HFONT font, bool ownsFont)
      : DeviceChild(device), font_(font), ownsFont_(ownsFont), dc_(GetDC(nullptr)) {}

  HRESULT WINAPI GetLogFont(LOGFONTA* logFont) override {
    if (!logFont) return D3DERR_INVALIDCALL;
    *logFont = LOGFONTA{};
    return D3D_OK;
  }
  HRESULT WINAPI Begin() override { return D3D_OK; }
  HRESULT WINAPI End() override { return D3D_OK; }
  HRESULT WINAPI OnLostDevice() override { return D3D_OK; }
  HRESULT WINAPI OnResetDevice() override { return D3D_OK; }

  // The first conversion call measures and the second fills. Empty text skips both but still goes
  // to draw, which counts it as one line and answers that line's height.
  INT WINAPI DrawTextA(LPCSTR text, INT count, LPRECT rect, DWORD format, D3DCOLOR colour) override {
    if (!text) return 0;
    const int bytes = count < 0 ? static_cast<int>(std::strlen(text)) : count;
    std::u16string wide;
    if (bytes > 0) {
      const int needed = MultiByteToWideChar(CP_ACP, 0, text, bytes, nullptr, 0);
      if (needed <= 0) return 0;
      wide.resize(static_cast<size_t>(needed));
      MultiByteToWideChar(CP_ACP, 0, text, bytes, reinterpret_cast<LPWSTR>(&wide[0]), needed);
    }
    return draw(wide, rect, format, colour);
  }

  // A count of 0 or more is taken as it stands, without looking for a terminator, so the text must
  // hold at least that many units.
  INT WINAPI DrawTextW(LPCWSTR text, INT count, LPRECT rect, DWORD format, D3DCOLOR colour) override {
    if (!text) return 0;
    size_t length = 0;
    if (count < 0)
      while (text[length]) ++length;
    else
      length = static_cast<size_t>(count);
    // WCHAR is a UTF-16 unit everywhere, but its C++ type differs between header sets.
    static_assert(sizeof(WCHAR) == sizeof(char16_t), "WCHAR must be a UTF-16 code unit");
    return draw(std::u16string(reinterpret_cast<const char16_t*>(text), length), rect, format, colour);
  }

 private:
  // Runs before the base class lets the device go. No Selection outlives a draw call, so the font
  // is no longer selected in dc_ when DeleteObject gets it.
  ~Font() override {
    ReleaseDC(nullptr, dc_);
    if (ownsFont_) DeleteObject(font_);
  }

  // Selects the GDI font for the length of one call.
  struct Selection {
    Selection(HDC dc, HFONT font) : dc(dc), previous(SelectObject(dc, font)) {}
    ~Selection() {
      if (previous) SelectObject(dc, previous);
    }
    HDC dc;
    HGDIOBJ previous;
  };

  // Starts with one line, so empty text still has a height. A line feed opens a new line and a
  // carriage return is dropped, so a trailing line feed adds an empty line. Under DT_SINGLELINE
  // both characters stay in the text. Widths are measured through dc_, so the caller must have
  // selected the font.
  std::vector<Line> splitLines(const std::u16string& text, DWORD format) {
    std::vector<Line> lines(1);
    for (char16_t c : text) {
      if (!(format & DT_SINGLELINE) && c == u'\n') {
        lines.emplace_back();
      } else if (c != u'\r' || (format & DT_SINGLELINE)) {
        lines.back().text.push_back(c);
      }
    }
    for (Line& line : lines) {
      SIZE size{};
      GetTextExtentPoint32W(dc_, reinterpret_cast<LPCWSTR>(line.text.data()), static_cast<int>(line.text.size()),
                            &size);
      line.width = size.cx;
    }
    return lines;
  }

  // The font must be selected before the metrics and line widths are read. The height is the line
  // count times tmHeight: 3 lines of 16 give 48. It is answered even when render could not draw to
  // the target.
  INT draw(const std::u16string& text, LPRECT rect, DWORD format, D3DCOLOR colour) {
    if (!rect) return 0;
    Selection selection(dc_, font_);
    if (!selection.previous) return 0;
    TEXTMETRICA tm{};
    if (!GetTextMetricsA(dc_, &tm)) return 0;
    const std::vector<Line> lines = splitLines(text, format);
    int widest = 0;
    for (const Line& line : lines) widest = std::max(widest, line.width);
    const int height = static_cast<int>(lines.size()) * tm.tmHeight;

    if (format & DT_CALCRECT) {
      rect->right = rect->left + widest;
      rect->bottom = rect->top + height;
      return height;
    }
    render(lines, *rect, format, colour, tm, height);
    return height;
  }

  void render(const std::vector<Line>& lines, const RECT& rect, DWORD format, D3DCOLOR colour, const TEXTMETRICA& tm,
              int height) {
    IDirect3DSurface8* target = nullptr;
    if (device_->GetRenderTarget(&target) != D3D_OK || !target) return;
    D3DSURFACE_DESC desc{};
    D3DVIEWPORT8 viewport{};
    D3DLOCKED_RECT locked{};
    const d3dx::FormatInfo info =
        target->GetDesc(&desc) == D3D_OK ? d3dx::describeFormat(desc.Format) : d3dx::FormatInfo{};
    // The lock comes last, so a failed earlier test leaves nothing to unlock. Only masked layouts
    // pass, which is why blendGlyph can give the texel converters a null palette.
    if (info.layout == d3dx::PixelLayout::Masked && device_->GetViewport(&viewport) == D3D_OK &&
        target->LockRect(&locked, nullptr, 0) == D3D_OK) {
      // Capping at the surface's size stops writes past its right and bottom edges: a viewport at
      // X 600 that is 100 wide ends at 640 on a 640-wide target.
      Clip clip{static_cast<LONG>(viewport.X), static_cast<LONG>(viewport.Y),
                static_cast<LONG>(std::min<UINT>(viewport.X + viewport.Width, desc.Width)),
                static_cast<LONG>(std::min<UINT>(viewport.Y + viewport.Height, desc.Height))};
      if (!(format & DT_NOCLIP)) {
        clip.left = std::max(clip.left, rect.left);
        clip.top = std::max(clip.top, rect.top);
        clip.right = std::min(clip.right, rect.right);
        clip.bottom = std::min(clip.bottom, rect.bottom);
      }
      // DT_BOTTOM wins over DT_VCENTER. For a rectangle from 10 to 110 and a height of 40, text
      // starts at 70 with DT_BOTTOM and at 40 with DT_VCENTER.
      LONG y = rect.top;
      if (format & DT_BOTTOM)
        y = rect.bottom - height;
      else if (format & DT_VCENTER)
        y = rect.top + (rect.bottom - rect.top - height) / 2;
      Surface surface{static_cast<uint8_t*>(locked.pBits), locked.Pitch, info, clip};
      for (const Line& line : lines) {
        LONG x = rect.left;
        if (format & DT_RIGHT)
          x = rect.right - line.width;
        else if (format & DT_CENTER)
          x = rect.left + (rect.right - rect.left - line.width) / 2;
        drawLine(surface, line.text, x, y + tm.tmAscent, colour);
        y += tm.tmHeight;
      }
      target->UnlockRect();
    }
    target->Release();
  }

  struct Surface {
    uint8_t* bits;
    INT pitch;
    d3dx::FormatInfo info;
    Clip clip;
  };

  void drawLine(Surface& surface, const std::u16string& text, LONG x, LONG baseline, D3DCOLOR colour) {
    // FIXED stores the fraction first and the whole part second, so {0, 1} is 1.0 and this matrix
    // leaves glyphs unscaled.
    const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    std::vector<BYTE> coverage;
    for (char16_t c : text) {
      GLYPHMETRICS gm{};
      // Asks for the buffer size and fills gm. A glyph without ink, such as a space, answers 0:
      // nothing is blended, but the pen still advances by gmCellIncX. A failed call leaves the pen
      // where it is.
      const DWORD size = GetGlyphOutlineW(dc_, c, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &identity);
      if (size != GDI_ERROR && size > 0) {
        coverage.resize(size);
        // gmptGlyphOrigin.y counts upwards from the baseline while y grows downwards, hence the
        // subtraction: baseline 50 with an origin of 12 puts the top row at 38.
        if (GetGlyphOutlineW(dc_, c, GGO_GRAY8_BITMAP, &gm, size, coverage.data(), &identity) == size)
          blendGlyph(surface, coverage.data(), gm, x + gm.gmptGlyphOrigin.x, baseline - gm.gmptGlyphOrigin.y, colour);
      }
      if (size != GDI_ERROR) x += gm.gmCellIncX;
    }
  }

  static void blendGlyph(Surface& surface, const BYTE* coverage, const GLYPHMETRICS& gm, LONG left, LONG top,
                         D3DCOLOR colour) {
    // GDI pads each bitmap row to four bytes: a glyph 5 wide has rows of 8.
    const UINT rowBytes = (gm.gmBlackBoxX + 3u) & ~3u;
    const uint32_t texelBytes = surface.info.bytesPerPixel;
    for (UINT row = 0; row < gm.gmBlackBoxY; ++row) {
      const LONG y = top + static_cast<LONG>(row);
      if (y < surface.clip.top || y >= surface.clip.bottom) continue;
      for (UINT column = 0; column < gm.gmBlackBoxX; ++column) {
        const LONG x = left + static_cast<LONG>(column);
        const unsigned level = coverage[row * rowBytes + column];
        if (x < surface.clip.left || x >= surface.clip.right || level == 0) continue;
        uint8_t* texel =
            surface.bits + static_cast<ptrdiff_t>(y) * surface.pitch + static_cast<ptrdiff_t>(x) * texelBytes;
        // Mixing is done in 8-bit ARGB, so one formula serves the different masked formats. Half
        // coverage (32) of an opaque colour gives weight 32 * 255 / 64 = 127.
        D3DCOLOR below = 0;
        d3dx::decodeTexels(surface.info, texel, 1, nullptr, &below);
        const D3DCOLOR blended = blend(colour, below, level * ((colour >> 24) & 0xFF) / kGreyLevels);
        d3dx::encodeTexels(surface.info, &blended, 1, nullptr, texel);
      }
    }
  }

  // source over destination with weight 0-255, alpha channel included.
  static D3DCOLOR blend(D3DCOLOR source, D3DCOLOR destination, unsigned weight) {
    // Adding 127 rounds to nearest, and the ends are exact: weight 255 gives the source, 0 the
    // destination. Opaque white at weight 127 over 0 gives (255 * 127 + 127) / 255 = 127 in all
    // four channels.
    D3DCOLOR result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const unsigned s = (source >> shift) & 0xFF;
      const unsigned d = (destination >> shift) & 0xFF;
      const unsigned channel = (s * weight + d * (255 - weight) + 127) / 255;
      result |= static_cast<D3DCOLOR>(channel) << shift;
    }
    return result;
  }

  HFONT font_;
  // True for fonts made by D3DXCreateFontIndirect; only then does the destructor delete font_.
  bool ownsFont_;
  HDC dc_;
};

}  // namespace

extern "C" HRESULT WINAPI D3DXCreateFont(IDirect3DDevice8* device, HFONT font, LPD3DXFONT* result) {
  if (result) *result = nullptr;
  if (!device || !font || !result) return D3DERR_INVALIDCALL;
  // The GDI font must be one a context can select.
  HDC dc = GetDC(nullptr);
  // A trial selection: null means the handle cannot be selected. The old font goes back before the
  // context is released.
  HGDIOBJ previous = SelectObject(dc, font);
  if (previous) SelectObject(dc, previous);
  ReleaseDC(nullptr, dc);
  if (!previous) return D3DERR_INVALIDCALL;
  *result = new Font(device, font, false);
  return D3D_OK;
}

extern "C" HRESULT WINAPI D3DXCreateFontIndirect(IDirect3DDevice8* device, const LOGFONTA* logFont,
                                                 LPD3DXFONT* result) {
  if (result) *result = nullptr;
  if (!device || !logFont || !result) return D3DERR_INVALIDCALL;
  HFONT font = CreateFontIndirectA(logFont);
  if (!font) return D3DERR_INVALIDCALL;
  *result = new Font(device, font, true);
  return D3D_OK;
}
