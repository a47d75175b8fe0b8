// The glyph-sheet font: glyphs cut from one or two sheet images, drawn as
// textured quads from the shared text buffer.
#include "kwD3D8SheetFont.h"

#include <d3d8.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "kwD3D8Context.h"
#include "kwD3D8Image.h"
#include "kwD3D8Texture.h"
#include "kwDeviceGlobals.h"
#include "kwEngineCodes.h"

uint8_t glyphTranslation[256];
bool translationBuilt = false;

// Windows-1252 characters onto their places in code page 850, the layout of
// the sheets. C0 and FD appear twice: the later pair wins.
const uint8_t glyphTranslationPairs[] = {
    0xC7, 0x80, 0xE7, 0x87, 0xDC, 0x9A, 0xFC, 0x81, 0xC9, 0x90, 0xE9, 0x82, 0xC2, 0xB6, 0xE2, 0x83, 0xC4, 0x8E, 0xE4,
    0x84, 0xC0, 0xB7, 0xE0, 0x85, 0xC5, 0x8F, 0xE5, 0x86, 0xCA, 0xD2, 0xEA, 0x88, 0xCB, 0xD3, 0xEB, 0x89, 0xC8, 0xD4,
    0xE8, 0x8A, 0xCF, 0xD8, 0xEF, 0x8B, 0xCE, 0xD7, 0xEE, 0x8C, 0xCC, 0xDE, 0xA5, 0xBE, 0xA2, 0xBD, 0xB5, 0xE6, 0xEC,
    0x8D, 0xC9, 0x90, 0xE9, 0x82, 0xC6, 0x92, 0xE6, 0x91, 0xD4, 0xE2, 0xF4, 0x93, 0xD6, 0x99, 0xF6, 0x94, 0xD2, 0xE3,
    0xF2, 0x95, 0xDB, 0xEA, 0xFB, 0x96, 0xD9, 0xEB, 0xF9, 0x97, 0xDF, 0xE1, 0xFF, 0x98, 0xD8, 0x9D, 0xF8, 0x9B, 0xC0,
    0x9F, 0xC1, 0xB5, 0xE1, 0xA0, 0x9A, 0xB8, 0xAE, 0xA9, 0xA7, 0x15, 0xCD, 0xD6, 0xED, 0xA1, 0xD3, 0xE0, 0xF3, 0xA2,
    0xDA, 0xE9, 0xFA, 0xA3, 0xD1, 0xA5, 0xF1, 0xA4, 0xBF, 0xA8, 0xA1, 0xAD, 0xAB, 0xAE, 0xAC, 0xAF, 0xD5, 0xE5, 0xF5,
    0xE4, 0xDD, 0xED, 0xFD, 0xEC, 0xC3, 0xC7, 0xE3, 0xC6, 0xDE, 0xE8, 0xFD, 0xE7, 0x92, 0x27, 0x00};

void buildGlyphTranslation(bool enabled) {
  for (int i = 0; i < 256; ++i) glyphTranslation[i] = static_cast<uint8_t>(i);
  if (enabled)
    for (const uint8_t* pair = glyphTranslationPairs; pair[0] != 0; pair += 2) glyphTranslation[pair[0]] = pair[1];
  translationBuilt = true;
}

namespace {

constexpr float kTextDepth = 0.00000001f;
constexpr int32_t kFirstSheetCode = 32;
constexpr int32_t kSecondSheetCode = 128;
constexpr int32_t kSpace = 32;
constexpr int32_t kDoubleQuote = 34;
constexpr int32_t kLineHeightCode = 66;  // 'B'
constexpr int32_t kPackedGlyphGap = 2;  // rows between packed bands

float nearest(float value) { return std::nearbyint(value); }
int32_t nearestInt(float value) { return static_cast<int32_t>(std::nearbyint(value)); }

// Row gap and space width of a sheet whose glyph rows are `height` high.
void rowMetrics(int32_t height, int32_t& gap, int32_t& spaceWidth) {
  switch (height) {
    case 8:
    case 9:
    case 12:
    case 16:
      gap = 1, spaceWidth = 4;
      break;
    case 24:
      gap = 1, spaceWidth = 6;
      break;
    case 32:
      gap = 1, spaceWidth = 8;
      break;
    default:
      gap = 0, spaceWidth = 0;
  }
}

// Walks a sheet row band by row band, telling ink from background.
class SheetScanner {
 public:
  SheetScanner(kwCD3D8Image* image, int32_t rowHeight, int32_t rowGap, int32_t startY)
      : image(image),
        width(image->getWidth()),
        height(image->getHeight()),
        rowHeight(rowHeight),
        rowGap(rowGap),
        alphaInk(kwPixelFormatHasAlphaBits(image->getPixelFormat())),
        key(image->getColour(0, 0).getValue()),
        y(startY) {}

  // Pixels outside the sheet are never ink.
  bool isInk(int32_t px, int32_t py) {
    if (px < 0 || py < 0 || px >= width || py >= height) return false;
    const kwCColour colour = image->getColour(px, py);
    return alphaInk ? colour.getAlpha() != 0 : colour.getValue() != key;
  }
  bool isBlank(int32_t column) {
    for (int32_t row = 0; row < rowHeight; ++row)
      if (isInk(column, y + row)) return false;
    return true;
  }
  void nextRow() {
    y += rowHeight + rowGap;
    x = 0;
    // Rows of no height never leave the sheet: they end the scan at once.
    if (y + rowHeight > height || rowHeight + rowGap <= 0) {
      y = 0;
      wrapped = true;  // every band has been scanned once
    }
  }
  void advance() {
    ++x;
    if (x > width) nextRow();
  }
  // The searches of the packed layout run over the bands once at most.
  bool skipBlank() {
    while (!wrapped && isBlank(x)) advance();
    return !wrapped;
  }
  bool skipInk() {
    while (!wrapped && !isBlank(x)) advance();
    return !wrapped;
  }
  // Blank columns inside a glyph, searched in the glyph's own band only:
  // the search stops at the blank column past the sheet's edge, so that a
  // glyph never spans two bands (nor gets a negative width).
  void skipBlankInBand() {
    while (x < width && isBlank(x)) ++x;
  }

  kwCD3D8Image* image;
  int32_t width;
  int32_t height;
  int32_t rowHeight;
  int32_t rowGap;
  // Ink is told by alpha in formats that carry it, otherwise by the colour key
  // (the colour of the sheet's top-left pixel).
  bool alphaInk;
  uint32_t key;
  int32_t x = 0;
  int32_t y = 0;
  bool wrapped = false;
};

void copyPixels(kwCD3D8Image* from, int32_t fromX, int32_t fromY, kwCD3D8Image* to, int32_t toX, int32_t toY,
                int32_t width, int32_t height) {
  for (int32_t j = 0; j < height; ++j)
    for (int32_t i = 0; i < width; ++i) to->setColour(toX + i, toY + j, from->getColour(fromX + i, fromY + j));
}

void writeQuad(ScreenVertex* v, float left, float top, float right, float bottom, uint32_t colour, float u0, float v0,
               float u1, float v1) {
  const float xs[4] = {left, right, right, left};
  const float ys[4] = {top, top, bottom, bottom};
  const float us[4] = {u0, u1, u1, u0};
  const float vs[4] = {v0, v0, v1, v1};
  for (int corner = 0; corner < 4; ++corner) {
    v[corner].x = xs[corner];
    v[corner].y = ys[corner];
    v[corner].z = kTextDepth;
    v[corner].rhw = 1.0f;
    v[corner].diffuse = colour;
    v[corner].u = us[corner];
    v[corner].v = vs[corner];
  }
}

}  // namespace

// ---- the text quad writer -----------------------------------------------------------------

kwCTextQuadWriter::kwCTextQuadWriter(kwCD3D8Context* context, int32_t& counter, bool shadow)
    : context(context), counter(counter), quadsPerGlyph(shadow ? 2 : 1) {}

void kwCTextQuadWriter::restart(int32_t characters) {
  flush();
  charactersLeft = characters;
  lockChunk();
}

void kwCTextQuadWriter::lockChunk() {
  const int32_t chunkCharacters = std::max(1, std::min(charactersLeft, kTextQuadCapacity / quadsPerGlyph));
  capacity = chunkCharacters * quadsPerGlyph;
  written = 0;
  memory = context->lockTextQuads(capacity, counter, nullptr);
  locked = memory != nullptr;
}

void kwCTextQuadWriter::nextGlyph() {
  if (written + quadsPerGlyph > capacity) {
    flush();
    lockChunk();
  }
  charactersLeft = std::max(0, charactersLeft - 1);
}

void kwCTextQuadWriter::addQuad(float left, float top, float right, float bottom, uint32_t colour, float u0, float v0,
                                float u1, float v1) {
  if (written >= capacity) return;
  if (memory) writeQuad(memory + written * kVerticesPerQuad, left, top, right, bottom, colour, u0, v0, u1, v1);
  ++written;
}

void kwCTextQuadWriter::flush() {
  if (!locked) return;
  locked = false;
  memory = nullptr;
  context->textQuadBuffer->Unlock();
  IDirect3DDevice8* device = context->activeDevice();
  if (written > 0 && device) {
    device->SetVertexShader(kScreenVertexFvf);
    device->SetStreamSource(0, context->textQuadBuffer, sizeof(ScreenVertex));
    device->SetIndices(context->quadIndexBuffer, 0);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, static_cast<UINT>(4 * counter), static_cast<UINT>(4 * written),
                                 static_cast<UINT>(6 * counter), static_cast<UINT>(2 * written));
    counter += written;
  }
  written = 0;
}

// ---- construction -------------------------------------------------------------------------

kwCD3D8SheetFont::kwCD3D8SheetFont(kwCD3D8Context* context, const kwCName& name) : kwCD3D8Font(context, name) {
  if (!translationBuilt) buildGlyphTranslation(true);
}

kwCD3D8SheetFont::~kwCD3D8SheetFont() {
  destroyPages();
  if (sheetImage) driverContext()->destroyImage(sheetImage);
  sheetImage = nullptr;
}

void kwCD3D8SheetFont::destroyPages() {
  kwCD3D8Context* context = driverContext();
  if (page0Texture) context->destroyTexture(page0Texture);
  if (page1Texture) context->destroyTexture(page1Texture);
  page0Texture = nullptr;
  page1Texture = nullptr;
}

// ---- create -------------------------------------------------------------------------------

bool kwCD3D8SheetFont::create(const char* name, int32_t width, int32_t height, bool proportional) {
  kwCD3D8Context* context = driverContext();
  if (sheetImage) context->destroyImage(sheetImage);
  sheetImage = nullptr;
  if (!name) return true;
  sheetImage = static_cast<kwCD3D8Image*>(context->createImage(kwCName(name)));
  if (!sheetImage) return false;
  // A first sheet that cannot be read leaves the font as it was.
  if (!sheetImage->load(name, kwPixelFormatFromSource, false)) return true;

  // A font made again lets go of its earlier pages.
  destroyPages();
  page0Texture = static_cast<kwCD3D8Texture*>(context->createTexture(kwCName(""), false));
  if (page0Texture)
    buildGlyphs(sheetImage, page0Texture, 0, width, height, kFirstSheetCode, 256 - kFirstSheetCode, proportional);

  // The second sheet: the name up to its first '.', then "b.tga".
  const std::string given(name);
  const std::string secondName = given.substr(0, given.find('.')) + "b.tga";
  if (!sheetImage->load(secondName.c_str(), kwPixelFormatFromSource, false)) return true;
  page1Texture = static_cast<kwCD3D8Texture*>(context->createTexture(kwCName(""), false));
  if (page1Texture)
    buildGlyphs(sheetImage, page1Texture, 1, width, height, kSecondSheetCode, 256 - kSecondSheetCode, proportional);
  return true;
}

namespace {

// What every layout of a page needs: the page, the cell width the engine
// gave, the height of a glyph row, and the row metrics of that height.
struct PageLayout {
  int32_t page;
  int32_t cellWidth;
  int32_t rowHeight;
  int32_t spaceWidth;
};

// Places glyph g at the scanner's position in a cell of the given width and
// moves on by one cell.
void placeInCell(SheetGlyph& g, SheetScanner& scan, const PageLayout& layout) {
  g.x = static_cast<float>(scan.x);
  g.y = static_cast<float>(scan.y);
  g.height = static_cast<float>(layout.rowHeight);
  g.page = layout.page;
  scan.x += layout.cellWidth;
  if (scan.x + layout.cellWidth > scan.width) scan.nextRow();
}

// Fixed layout: every glyph fills its cell.
void layOutFixed(SheetGlyph* glyphs, SheetScanner& scan, const PageLayout& layout, int32_t firstCode,
                 int32_t lastCode) {
  for (int32_t code = firstCode; code < lastCode; ++code) {
    glyphs[code].width = static_cast<float>(layout.cellWidth);
    placeInCell(glyphs[code], scan, layout);
  }
}

// Proportional cells: a glyph is as wide as the ink in its cell, searched
// from the cell's right edge, and one column more.
void layOutProportional(SheetGlyph* glyphs, SheetScanner& scan, const PageLayout& layout, int32_t firstCode,
                        int32_t lastCode) {
  const int32_t width = layout.cellWidth;
  for (int32_t code = firstCode; code < lastCode; ++code) {
    int32_t k = width - 1;
    while (k > 0 && !scan.isBlank(scan.x + k)) --k;
    glyphs[code].width = static_cast<float>(k == 0 ? width / 2 : std::min(width, k + 2));
    placeInCell(glyphs[code], scan, layout);
  }
}

// Finds the next glyph of the packed layout on the sheet; false when the
// sheet holds no more.
bool findPackedGlyph(SheetGlyph& g, SheetScanner& scan, const PageLayout& layout, int32_t code) {
  bool found = scan.skipBlank();
  const int32_t startX = scan.x;
  const int32_t startY = scan.y;
  // The double quote's two marks are one glyph; a first mark that ends the
  // band is the whole quote.
  if (found && code == kDoubleQuote) {
    found = scan.skipInk();
    scan.skipBlankInBand();
  }
  if (found) found = scan.skipInk();
  if (!found) return false;
  g.x = static_cast<float>(startX);
  g.y = static_cast<float>(startY);
  g.height = static_cast<float>(layout.rowHeight);
  g.page = layout.page;
  g.width = static_cast<float>(scan.x + 1 - startX);  // the blank column counts
  scan.x += 1;
  if (scan.x > scan.width) scan.nextRow();
  return true;
}

// Packed layout: glyphs are found by their ink wherever they lie on the
// sheet and copied side by side, in bands, into the packed image.
void layOutPacked(SheetGlyph* glyphs, SheetScanner& scan, const PageLayout& layout, kwCD3D8Image* sheet,
                  kwCD3D8Image* packed, int32_t firstCode, int32_t lastCode) {
  int32_t packX = 0;
  int32_t packY = 0;
  for (int32_t code = firstCode; code < lastCode; ++code) {
    SheetGlyph& g = glyphs[code];
    if (code == kSpace) {
      g = SheetGlyph{};
      g.width = static_cast<float>(layout.spaceWidth);
      g.height = 1.0f;
    } else if (!findPackedGlyph(g, scan, layout, code)) {
      g = SheetGlyph{};  // not on the sheet: nothing to draw
      continue;
    }
    if (packed->getWidth() < packX + static_cast<int32_t>(g.width) + 1) {
      const int32_t nextBand = packY + layout.rowHeight + kPackedGlyphGap;
      if (nextBand > packed->getHeight()) continue;  // no room: the glyph stays on the sheet
      packX = 0;
      packY = nextBand;
    }
    copyPixels(sheet, static_cast<int32_t>(g.x), static_cast<int32_t>(g.y), packed, packX, packY,
               static_cast<int32_t>(std::ceil(g.width)), static_cast<int32_t>(std::ceil(g.height)));
    g.x = static_cast<float>(packX);
    g.y = static_cast<float>(packY);
    packX += static_cast<int32_t>(g.width) + 1;
  }
}

// Texture coordinates of the glyphs on a page of the given edge; the space
// draws nothing.
void setTextureCoordinates(SheetGlyph* glyphs, int32_t page, int32_t edge, int32_t firstCode, int32_t lastCode) {
  const float texel = 1.0f / static_cast<float>(edge);
  const float halfTexel = texel / 2.0f;
  for (int32_t code = firstCode; code < lastCode; ++code) {
    SheetGlyph& g = glyphs[code];
    g.code = static_cast<uint8_t>(code);
    g.page = page;
    g.texLeft = texel * g.x;
    g.texTop = texel * g.y;
    g.texRight = g.texLeft + texel * g.width - halfTexel;
    g.texBottom = g.texTop + texel * g.height - halfTexel;
  }
  SheetGlyph& space = glyphs[kSpace];
  space.texLeft = space.texTop = space.texRight = space.texBottom = 0.0f;
}

// The page texture's picture: the source on an opaque black square.
void loadPagePicture(kwCD3D8Context* context, kwCD3D8Texture* texture, kwCD3D8Image* source, int32_t edge) {
  kwCScopedImage staging(context, "");
  if (!staging) return;
  staging->setSize(edge, edge);
  staging->setPixelFormat(source->getPixelFormat(), source->getPalette());
  staging->fill(kwCColour(0, 0, 0, 255));
  copyPixels(source, 0, 0, staging.get(), 0, 0, std::min(edge, source->getWidth()),
             std::min(edge, source->getHeight()));
  texture->load(staging.get(), false);
}

}  // namespace

void kwCD3D8SheetFont::buildGlyphs(kwCD3D8Image* image, kwCD3D8Texture* texture, int32_t page, int32_t width,
                                   int32_t height, int32_t firstCode, int32_t count, bool proportional) {
  kwCD3D8Context* context = driverContext();
  const bool packed = proportional && width == 0;
  const int32_t lastCode = std::min(firstCode + count, 256);

  // The packed layout copies its glyphs into an image of the sheet's size.
  kwCScopedImage packedImage(context);
  if (packed) {
    packedImage.reset(context->createImage(kwCName("")));
    if (!packedImage) return;
    packedImage->setPixelFormat(image->getPixelFormat(), image->getPalette());
    packedImage->setSize(image->getWidth(), image->getHeight());
    packedImage->fill(kwCColour(0, 0, 0, 0));
  }

  const int32_t edge = powerOfTwoAtLeast(std::max(image->getWidth(), image->getHeight()));
  if (edge > context->getMaxTextureSize()) return;
  // No glyph is larger than its page or smaller than nothing: sizes the
  // engine gives beyond that are clamped, so every glyph width, position and
  // sum of widths stays in range.
  PageLayout layout = {page, std::clamp(width, 0, edge), std::clamp(height, 0, edge), 0};
  int32_t rowGap = 0;
  rowMetrics(layout.rowHeight, rowGap, layout.spaceWidth);

  SheetScanner scan(image, layout.rowHeight, rowGap, packed ? 1 : 0);
  if (!proportional)
    layOutFixed(glyphs, scan, layout, firstCode, lastCode);
  else if (!packed)
    layOutProportional(glyphs, scan, layout, firstCode, lastCode);
  else
    layOutPacked(glyphs, scan, layout, image, packedImage.get(), firstCode, lastCode);

  setTextureCoordinates(glyphs, page, edge, firstCode, lastCode);
  loadPagePicture(context, texture, packed ? packedImage.get() : image, edge);
}

// ---- drawing ------------------------------------------------------------------------------

bool kwCD3D8SheetFont::beginText(int32_t x, int32_t y, bool scaled, TextPen& pen) {
  kwCD3D8Context* context = driverContext();
  if (!context->insideFrame || !page0Texture || page0Texture->getSize() <= 0) return false;
  context->setDrawMode(kDrawModeTextured2d);
  page0Texture->select();
  pen.scaleX = scaled ? context->scaleX : 1.0f;
  pen.scaleY = scaled ? context->scaleY : 1.0f;
  pen.x = static_cast<float>(x) * pen.scaleX;
  pen.y = static_cast<float>(y) * pen.scaleY;
  return true;
}

void kwCD3D8SheetFont::drawText(int32_t x, int32_t y, const char* text, bool scaled, bool showAmpersand) {
  TextPen pen;
  if (!text || !text[0] || !beginText(x, y, scaled, pen)) return;
  const int32_t pageSize = page0Texture->getSize();
  int32_t page = 0;

  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const int32_t n = static_cast<int32_t>(std::strlen(text));
  kwCTextQuadWriter writer(driverContext(), textQuadCount, shadowEnabled);
  writer.restart(n);
  auto [sx, sy, X, Y] = pen;
  const float o = sx == 1.0f ? 0.5f / static_cast<float>(pageSize) : 0.0f;
  int32_t drawn = 0;

  for (int32_t i = 0; i < n; ++i) {
    const unsigned char c = bytes[i];
    if (c < 32) continue;
    if (c == '&' && bytes[i + 1] != '&' && !showAmpersand) continue;
    const SheetGlyph& g = glyphs[glyphTranslation[c]];
    if (g.page != page) turnToPage(writer, page, g.page, n - drawn);
    writer.nextGlyph();
    const float u0 = g.texLeft + o, v0 = g.texTop + o, u1 = g.texRight + o, v1 = g.texBottom + o;
    if (!shadowEnabled) {
      const float w = nearest(g.width * sx);
      const float h = nearest(g.height * sy);
      writer.addQuad(X, Y, X + w, Y + h, textColour.getValue(), u0, v0, u1, v1);
      X += w;
    } else {
      const float X0 = nearest(X);
      const float Y0 = nearest(Y);
      X += nearest(sx * g.width);
      const float X1 = nearest(X);
      const float Y1 = nearest(nearest(sy * g.height) + Y);
      writer.addQuad(X0 + sx, Y0 + sy, X1 + sx, Y1 + sy, shadowColour.getValue(), u0, v0, u1, v1);
      writer.addQuad(X0, Y0, X1, Y1, textColour.getValue(), u0, v0, u1, v1);
    }
    ++drawn;
  }
  writer.flush();
}

void kwCD3D8SheetFont::turnToPage(kwCTextQuadWriter& writer, int32_t& page, int32_t next, int32_t charactersLeft) {
  writer.flush();
  pageTexture(next)->select();
  page = next;
  writer.restart(charactersLeft);
}

// The 16-bit form: positions are not rounded and texture coordinates come
// from the glyph's rectangle; characters above 255 have no glyph.
void kwCD3D8SheetFont::drawTextW(int32_t x, int32_t y, const void* textPointer, bool scaled, bool showAmpersand) {
  const auto* text = static_cast<const uint16_t*>(textPointer);
  TextPen pen;
  if (!text || !text[0] || !beginText(x, y, scaled, pen)) return;
  int32_t page = 0;

  int32_t n = 0;
  while (text[n]) ++n;
  kwCTextQuadWriter writer(driverContext(), textQuadCount, shadowEnabled);
  writer.restart(n);
  auto [sx, sy, X, Y] = pen;
  int32_t drawn = 0;

  for (int32_t i = 0; i < n; ++i) {
    if (text[i] > 255) continue;
    const uint8_t t = glyphTranslation[text[i]];
    if (t < 32) continue;
    if (t == '&' && text[i + 1] != '&' && !showAmpersand) continue;
    const SheetGlyph& g = glyphs[t];
    if (g.page != page) turnToPage(writer, page, g.page, n - drawn);
    const int32_t size = pageTexture(page)->getSize();
    if (size <= 0) continue;
    const float t0 = 1.0f / static_cast<float>(size);
    const float u0 = g.x * t0, v0 = g.y * t0, u1 = (g.x + g.width) * t0, v1 = (g.y + g.height) * t0;
    const float X1 = X + sx * g.width;
    const float Y1 = Y + sy * g.height;
    writer.nextGlyph();
    if (shadowEnabled) writer.addQuad(X + sx, Y + sy, X1 + sx, Y1 + sy, shadowColour.getValue(), u0, v0, u1, v1);
    writer.addQuad(X, Y, X1, Y1, textColour.getValue(), u0, v0, u1, v1);
    X = X1;
    ++drawn;
  }
  writer.flush();
}

// ---- measuring ----------------------------------------------------------------------------

int32_t kwCD3D8SheetFont::lineHeight() const { return nearestInt(glyphs[kLineHeightCode].height); }

void kwCD3D8SheetFont::getTextSize(const char* text, int32_t* width, int32_t* height) {
  if (!page0Texture || !width || !height) return;
  *width = 0;
  *height = lineHeight();
  if (!text) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  int64_t sum = 0;
  for (size_t i = 0; bytes[i]; ++i) {
    if (bytes[i] == '&' && bytes[i + 1] != '&') continue;
    sum += nearestInt(glyphs[glyphTranslation[bytes[i]]].width);
  }
  *width = saturatedTextWidth(sum);
}

void kwCD3D8SheetFont::getTextSizeW(const uint16_t* text, int32_t* width, int32_t* height) {
  if (!page0Texture || !width || !height) return;
  *width = 0;
  *height = lineHeight();
  if (!text) return;
  int64_t sum = 0;
  for (size_t i = 0; text[i]; ++i) {
    if (text[i] > 255 || (text[i] == '&' && text[i + 1] != '&')) continue;
    sum += nearestInt(glyphs[glyphTranslation[text[i]]].width);
  }
  *width = saturatedTextWidth(sum);
}

void kwCD3D8SheetFont::getCharSize(char character, int32_t* width, int32_t* height) {
  if (!width || !height) return;
  if (!page0Texture) {
    *width = 0;
    *height = 0;
    return;
  }
  *width = static_cast<int32_t>(glyphs[glyphTranslation[static_cast<unsigned char>(character)]].width);
  *height = lineHeight();
}

void kwCD3D8SheetFont::getCharSizeW(uint16_t character, int32_t* width, int32_t* height) {
  if (!width || !height) return;
  if (!page0Texture) {
    *width = 0;
    *height = 0;
    return;
  }
  *width = nearestInt(glyphs[glyphTranslation[character & 0xFF]].width);
  *height = lineHeight();
}

void kwCD3D8SheetFont::select() {
  if (page0Texture) driverContext()->setDrawMode(kDrawModeTextured2d);
}

void kwCD3D8SheetFont::setTranslation(bool enabled) { buildGlyphTranslation(enabled); }
