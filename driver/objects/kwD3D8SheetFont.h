#ifndef KW_D3D8_SHEETFONT_H
#define KW_D3D8_SHEETFONT_H

#include <cstdint>

#include "kwDriverTypes.h"
#include "kwFontCommon.h"

class kwCD3D8Context;
class kwCD3D8Image;
class kwCD3D8Texture;

// One glyph of a sheet font: its rectangle in its page texture (the width is
// also the advance) and the texture coordinates of its corners.
struct SheetGlyph {
  float x;
  float y;
  float width;
  float height;
  float texLeft;
  float texTop;
  float texRight;
  float texBottom;
  int32_t page;  // 0: page0Texture, otherwise page1Texture
  uint8_t code;
};

// Glyph code of each 8-bit character, shared by every sheet font: the sheets
// are laid out in code page 850, the text arrives in Windows-1252.
extern uint8_t glyphTranslation[256];
extern bool translationBuilt;
// (character, glyph code) pairs, ended by a zero byte.
extern const uint8_t glyphTranslationPairs[];

// Writes glyph quads into the shared text buffer behind one of the text
// counters, in locks of at most the buffer's capacity: a text longer than
// the buffer is drawn in several locks and draws, and a shadow pair is never
// split. A lock that fails draws nothing for its part of the text and leaves
// the counter alone.
class kwCTextQuadWriter {
 public:
  kwCTextQuadWriter(kwCD3D8Context* context, int32_t& counter, bool shadow);
  ~kwCTextQuadWriter() { flush(); }
  kwCTextQuadWriter(const kwCTextQuadWriter&) = delete;
  kwCTextQuadWriter& operator=(const kwCTextQuadWriter&) = delete;

  // Draws what is queued and reserves room for up to `characters` more
  // glyphs (one lock's worth at a time).
  void restart(int32_t characters);
  // Makes room for the next glyph's quads, continuing in a new lock when the
  // current one is full.
  void nextGlyph();
  void addQuad(float left, float top, float right, float bottom, uint32_t colour, float u0, float v0, float u1,
               float v1);
  // Unlocks the buffer and draws the quads written into the current lock.
  void flush();

 private:
  void lockChunk();

  kwCD3D8Context* context;
  int32_t& counter;
  int32_t quadsPerGlyph;
  int32_t charactersLeft = 0;
  ScreenVertex* memory = nullptr;
  bool locked = false;
  int32_t capacity = 0;
  int32_t written = 0;
};

// A font whose glyphs are cut from glyph-sheet images: the file given (codes
// 32 to 255) and a second sheet (codes 128 to 255) named after it.
class kwCD3D8SheetFont final : public kwCD3D8Font {
 public:
  kwCD3D8SheetFont(kwCD3D8Context* context, const kwCName& name);
  ~kwCD3D8SheetFont();
  kwCD3D8SheetFont(const kwCD3D8SheetFont&) = delete;
  kwCD3D8SheetFont& operator=(const kwCD3D8SheetFont&) = delete;

  bool create(const char* name, int32_t width, int32_t height, bool proportional) override;
  void drawTextW(int32_t x, int32_t y, const void* text, bool scaled, bool showAmpersand) override;
  void drawText(int32_t x, int32_t y, const char* text, bool scaled, bool showAmpersand) override;
  void getTextSizeW(const uint16_t* text, int32_t* width, int32_t* height) override;
  void getTextSize(const char* text, int32_t* width, int32_t* height) override;
  void getCharSizeW(uint16_t character, int32_t* width, int32_t* height) override;
  void getCharSize(char character, int32_t* width, int32_t* height) override;
  void select() override;
  void setTranslation(bool enabled) override;

  // Cuts the glyphs firstCode to firstCode + count - 1 from the image onto
  // the given page and loads the page texture with the picture.
  void buildGlyphs(kwCD3D8Image* image, kwCD3D8Texture* texture, int32_t page, int32_t width, int32_t height,
                   int32_t firstCode, int32_t count, bool proportional);
  // The driver's shutdown frees every image, the sheet image included: the
  // font must then forget it, so that it never destroys an image made later
  // at the same address.
  void forgetSheetImage() { sheetImage = nullptr; }

  // The font's pages and glyphs, for tests that read and set them; nothing
  // in the driver goes through it.
  struct TestingView {
    kwCD3D8Texture*& page0Texture;
    kwCD3D8Texture*& page1Texture;
    SheetGlyph (&glyphs)[256];
  };
  TestingView testing() { return {page0Texture, page1Texture, glyphs}; }

 private:
  kwCD3D8Texture* page0Texture = nullptr;
  kwCD3D8Texture* page1Texture = nullptr;
  kwCD3D8Image* sheetImage = nullptr;
  SheetGlyph glyphs[256] = {};

  kwCD3D8Texture* pageTexture(int32_t page) const { return page ? page1Texture : page0Texture; }
  // The scale of a text and the position of its next glyph, on the screen.
  struct TextPen {
    float scaleX;
    float scaleY;
    float x;
    float y;
  };
  // The set-up both text forms share: false when nothing can be drawn (no
  // frame, no page); else textured 2D is in force with page 0 selected, and
  // the pen starts at the text's position.
  bool beginText(int32_t x, int32_t y, bool scaled, TextPen& pen);
  // Draws the glyphs queued from the current page and selects the next one.
  void turnToPage(kwCTextQuadWriter& writer, int32_t& page, int32_t next, int32_t charactersLeft);
  void destroyPages();
  // Line height: the height of the glyph of 'B'.
  int32_t lineHeight() const;
};

// Fills glyphTranslation: identity, then the pairs when enabled.
void buildGlyphTranslation(bool enabled);

#endif
