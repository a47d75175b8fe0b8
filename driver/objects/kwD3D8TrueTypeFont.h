#ifndef KW_D3D8_TRUETYPEFONT_H
#define KW_D3D8_TRUETYPEFONT_H

#include <d3d8.h>
#include <d3dx8.h>
#include <windows.h>

#include <cstdint>

#include "kwArray.h"
#include "kwFontCommon.h"

class kwCD3D8Context;

// One cell of the glyph cache.
struct TrueTypeGlyph {
  float x = 0.0f;  // top-left corner of the cell in the texture, in pixels
  float y = 0.0f;
  float width = 0.0f;  // size of the rendered glyph
  float height = 0.0f;
  float texLeft = 0.0f;
  float texTop = 0.0f;
  float texRight = 0.0f;
  float texBottom = 0.0f;
  uint16_t code = 0;  // its byte, or lead byte + 256 x trail byte
  int32_t lastUsedFrame = 0;
  bool rendered = false;
};

// A font whose glyphs are rendered from a GDI font into a square cache
// texture of equal cells: characters not yet in the cache are queued by the
// text that meets them and rendered after the frame's scene (flushGlyphs),
// so that they are drawn from the next frame on.
class kwCD3D8TrueTypeFont final : public kwCD3D8Font {
 public:
  kwCD3D8TrueTypeFont(kwCD3D8Context* context, const kwCName& name);
  ~kwCD3D8TrueTypeFont();
  kwCD3D8TrueTypeFont(const kwCD3D8TrueTypeFont&) = delete;
  kwCD3D8TrueTypeFont& operator=(const kwCD3D8TrueTypeFont&) = delete;

  bool create(const char* name, int32_t width, int32_t height, bool proportional) override;
  // Text of one- or two-byte characters.
  void drawTextW(int32_t x, int32_t y, const void* text, bool scaled, bool showAmpersand) override;
  void drawText(int32_t x, int32_t y, const char* text, bool scaled, bool showAmpersand) override;
  void getTextSizeW(const uint16_t* text, int32_t* width, int32_t* height) override;
  void getTextSize(const char* text, int32_t* width, int32_t* height) override;
  void getCharSizeW(uint16_t character, int32_t* width, int32_t* height) override;
  void getCharSize(char character, int32_t* width, int32_t* height) override;
  void select() override;
  void setTranslation(bool enabled) override;

  // Renders the queued glyphs into their cells; endFrame calls it after the
  // scene has ended.
  void flushGlyphs();
  // Queues the characters of a multibyte text that the cache lacks.
  bool queueGlyphs(const char* text);
  // The same with every byte one character.
  bool queueGlyphsSingleByte(const char* text);

  // The glyph cache and the objects create made, for tests that read them;
  // nothing in the driver goes through it.
  struct TestingView {
    const int32_t& glyphTexelBytes;
    const float& texelSize;
    const int16_t& cellsPerRow;
    ID3DXFont* const& d3dxFont;
    const LOGFONTA& logFont;
    const kwCArray<TrueTypeGlyph*>& glyphs;
    const kwCArray<TrueTypeGlyph*>& pendingGlyphs;
    IDirect3DTexture8* const& glyphTexture;
    IDirect3DTexture8* const& alphaTexture;
    const D3DVIEWPORT8& glyphViewport;
  };
  TestingView testing() const {
    return {glyphTexelBytes, texelSize,     cellsPerRow,  d3dxFont,     logFont,
            glyphs,          pendingGlyphs, glyphTexture, alphaTexture, glyphViewport};
  }

 private:
  int32_t glyphTexelBytes = 0;
  float texelSize = 0.0f;
  float cellHeight = 0.0f;
  int16_t cellsPerRow = 8;
  HFONT gdiFont = nullptr;
  RECT drawRect = {0, 0, 0, 0};
  ID3DXFont* d3dxFont = nullptr;
  LOGFONTA logFont = {};
  kwCArray<TrueTypeGlyph*> glyphs;
  kwCArray<TrueTypeGlyph*> pendingGlyphs;
  ID3DXRenderToSurface* renderToSurface = nullptr;
  IDirect3DSurface8* glyphSurface = nullptr;
  IDirect3DTexture8* glyphTexture = nullptr;
  IDirect3DTexture8* alphaTexture = nullptr;
  D3DVIEWPORT8 glyphViewport = {};

  // Everything create made, and the cache records.
  void releaseObjects();
  bool canRender() const { return glyphTexture && glyphSurface && renderToSurface && d3dxFont; }
  TrueTypeGlyph* findGlyph(uint16_t code) const;
  void queueCharacter(uint16_t code);
  void clearPendingCells(IDirect3DSurface8* target);
  void renderPendingGlyphs();
  void convertPendingToAlpha();
  // Bits of the green channel of the 16-bit glyph format whose top four
  // give a texel's coverage.
  int32_t coverageShift() const;
};

#endif
