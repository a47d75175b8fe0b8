// The TrueType font: glyphs rendered on demand from a GDI font into the
// cells of a cache texture, drawn as textured quads from the shared text
// buffer.
#include "kwD3D8TrueTypeFont.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kwD3D8Context.h"
#include "kwD3D8SheetFont.h"
#include "kwD3D8Texture.h"
#include "kwDeviceGlobals.h"
#include "kwEngineCodes.h"
#include "kwEngineStatics.h"
#include "kwReleaseInterface.h"

namespace {

constexpr int32_t kMinimumCellHeight = 12;
// create starts from this grid and takes away one cell per row at a time until the texture fits
// the device.
constexpr int16_t kCellsPerRow = 16;
// Reaching this count ends the search in create as a failure, even if a 2 x 2 grid would fit.
constexpr int16_t kFewestCellsPerRow = 2;  // a grid of at least 3 x 3 cells is needed
constexpr UINT kChineseCodePage = 950;
// Both conversion calls in getTextSize must use the same flags, or the length asked for first
// might not match the text written second.
constexpr DWORD kMeasureConversion = MB_COMPOSITE | MB_USEGLYPHCHARS;
// Measuring differs from kRenderGlyph only by DT_CALCRECT, which computes the rectangle and draws
// nothing. Keep the other flags equal so that the measured rectangle suits the drawn glyph.
constexpr DWORD kMeasureGlyph = DT_CALCRECT | DT_SINGLELINE | DT_RTLREADING;
constexpr DWORD kRenderGlyph = DT_SINGLELINE | DT_RTLREADING;
constexpr uint16_t kWhiteTexel = 0x0FFF;  // A4R4G4B4 white, alpha left to the coverage
// A cell may be taken over only when its last use lies more than this many frames back: in frame
// 10, last use in frame 7 or earlier.
constexpr int32_t kFramesBeforeReuse = 2;

// Reads one character of a multibyte text: a byte above 0x80 followed by a
// byte of at least 0x40 makes one two-byte character. Answers 0 at the end.
uint16_t nextCharacter(const unsigned char*& text) {
  // Looking at text[1] stays inside the string: the lead byte is not the terminator, and a
  // terminator in second place is below 0x40, so the lead then counts as a single character.
  const unsigned char lead = text[0];
  if (lead == 0) return 0;
  if (lead > 0x80 && text[1] >= 0x40) {
    // The lead byte goes into the low half: bytes 0xA4 0x40 give 0x40A4. renderPendingGlyphs
    // splits the code in the same order, so both places must change together.
    const uint16_t code = static_cast<uint16_t>(lead + 256 * text[1]);
    text += 2;
    return code;
  }
  text += 1;
  return lead;
}

int32_t countCharacters(const char* text) {
  int32_t n = 0;
  if (!text) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (nextCharacter(p) != 0) ++n;
  return n;
}

// Edge of the square texture for a grid of such cells. With 16 cells per row of 10 x 20 texels,
// the larger product is 320 and the edge becomes 512. The products are formed in 64 bits so that
// large sizes do not overflow.
int32_t gridEdge(int16_t cellsPerRow, int32_t width, int32_t height) {
  return powerOfTwoAtLeast(std::max<int64_t>(int64_t(cellsPerRow) * width, int64_t(cellsPerRow) * height));
}

}  // namespace

kwCD3D8TrueTypeFont::kwCD3D8TrueTypeFont(kwCD3D8Context* context, const kwCName& name) : kwCD3D8Font(context, name) {}

kwCD3D8TrueTypeFont::~kwCD3D8TrueTypeFont() { releaseObjects(); }

// Brings the font back to its empty state; used by the destructor, at the start of create and on
// each of its failure paths. The glyph records belong to glyphs, while pendingGlyphs only points
// at the same records, so it is cleared without deleting.
void kwCD3D8TrueTypeFont::releaseObjects() {
  while (glyphs.getCount() > 0) {
    delete glyphs[0];
    glyphs.removeAt(0);
  }
  pendingGlyphs.clear();
  releaseInterface(glyphSurface);
  releaseInterface(glyphTexture);
  releaseInterface(alphaTexture);
  releaseInterface(renderToSurface);
  releaseInterface(d3dxFont);
  if (gdiFont) DeleteObject(gdiFont);
  gdiFont = nullptr;
}

// ---- create -------------------------------------------------------------------------------

bool kwCD3D8TrueTypeFont::create(const char*, int32_t width, int32_t height, bool proportional) {
  kwCD3D8Context* context = driverContext();
  // Lets create be called again on a font that already holds objects.
  releaseObjects();
  if (height < kMinimumCellHeight) height = kMinimumCellHeight;
  cellHeight = static_cast<float>(height);
  cellsPerRow = kCellsPerRow;

  logFont = LOGFONTA{};
  // A positive height asks GDI for a font by cell height, not by character height. A width of 0
  // leaves GDI to choose the width that suits the height.
  logFont.lfHeight = height;
  logFont.lfWidth = proportional ? 0 : width;
  logFont.lfQuality = PROOF_QUALITY;
  std::strcpy(logFont.lfFaceName, "Stencil");
  IDirect3DDevice8* device = context->activeDevice();
  gdiFont = CreateFontIndirectA(&logFont);
  // The tests run left to right, so D3DXCreateFont is reached only with a device and a GDI font.
  if (!device || !gdiFont || context->logResult(D3DXCreateFont(device, gdiFont, &d3dxFont)) != D3D_OK) {
    releaseObjects();
    return false;
  }

  const int32_t largest = context->getMaxTextureSize();
  int32_t edge = gridEdge(cellsPerRow, width, height);
  // With cells of 40 x 40 and a largest texture of 256, 16 cells need 640 texels and so an edge of
  // 1024. The count falls to 6, where 240 texels fit an edge of 256.
  while (edge > largest && cellsPerRow > kFewestCellsPerRow) {
    --cellsPerRow;
    edge = gridEdge(cellsPerRow, width, height);
  }
  if (cellsPerRow <= kFewestCellsPerRow) {
    releaseObjects();
    return false;
  }
  // The size of one texel in texture coordinates, which turns cell positions into the coordinates
  // of the quads.
  texelSize = 1.0f / static_cast<float>(edge);

  // A 32-bit back buffer lets the glyph texture carry its own alpha. Any other format renders the
  // glyphs in the 16-bit format and needs the separate alpha texture made below.
  const bool trueColour = deviceGlobals.presentParameters.BackBufferFormat == D3DFMT_X8R8G8B8;
  const D3DFORMAT format = trueColour ? D3DFMT_A8R8G8B8 : deviceGlobals.sixteenBitFormat;
  glyphTexelBytes = trueColour ? 4 : 2;
  const UINT side = static_cast<UINT>(edge);
  // The first failure skips the remaining steps, and the common exit below releases whatever was
  // made.
  bool made =
      context->logResult(
          D3DXCreateRenderToSurface(device, side, side, format, FALSE, D3DFMT_UNKNOWN, &renderToSurface)) == D3D_OK &&
      context->logResult(device->CreateTexture(side, side, 1, 0, format, D3DPOOL_MANAGED, &glyphTexture)) == D3D_OK;
  // Whether alphaTexture exists later decides two things: flushGlyphs converts the new cells into
  // it, and drawTextW binds it instead of glyphTexture.
  if (made && !trueColour)
    made = context->logResult(
               device->CreateTexture(side, side, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &alphaTexture)) == D3D_OK;
  if (made) made = context->logResult(glyphTexture->GetSurfaceLevel(0, &glyphSurface)) == D3D_OK;
  D3DLOCKED_RECT locked = {};
  if (made) made = context->logResult(glyphSurface->LockRect(&locked, nullptr, 0)) == D3D_OK && locked.pBits;
  if (!made) {
    releaseObjects();
    return false;
  }
  // The viewport covers the whole texture. Its width and height also serve as the edge from which
  // the cell positions and sizes are worked out.
  glyphViewport = {0, 0, side, side, 0.0f, 1.0f};
  // Cleared row by row, since the pitch may be larger than the bytes of a row.
  for (int32_t row = 0; row < edge; ++row)
    std::memset(static_cast<uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(row) * locked.Pitch, 0,
                static_cast<size_t>(glyphTexelBytes) * edge);
  glyphSurface->UnlockRect();
  return true;
}

// ---- the cache ----------------------------------------------------------------------------

TrueTypeGlyph* kwCD3D8TrueTypeFont::findGlyph(uint16_t code) const {
  // Also finds glyphs that are queued but not rendered yet, so callers must check rendered before
  // using the size or texture coordinates.
  for (TrueTypeGlyph* glyph : glyphs)
    if (glyph->code == code) return glyph;
  return nullptr;
}

// Makes sure the character has a cell and is queued if it still needs rendering. The path is
// queueCharacter, then flushGlyphs, which renders the queue, then drawTextW, which draws only
// rendered glyphs.
void kwCD3D8TrueTypeFont::queueCharacter(uint16_t code) {
  const int32_t frame = kwCAnimator::getFrameCount();
  if (TrueTypeGlyph* known = findGlyph(code)) {
    // Marking the use keeps the cell from being given to another character while texts still show
    // it.
    known->lastUsedFrame = frame;
    // A glyph whose rendering was dropped is queued again.
    if (!known->rendered && !pendingGlyphs.contains(known)) pendingGlyphs.append(known);
    return;
  }
  TrueTypeGlyph* cell = nullptr;
  if (glyphs.getCount() < int32_t(cellsPerRow) * cellsPerRow) {
    cell = new (std::nothrow) TrueTypeGlyph();
    if (!cell) return;
    // Records are added but not removed until releaseObjects, so the count is the index of the
    // next free cell. With 16 cells per row and an edge of 512, k = 20 gives column 4 and row 1,
    // which is x = 128 and y = 32.
    const int32_t k = glyphs.getCount();
    cell->x = static_cast<float>(k % cellsPerRow) * static_cast<float>(glyphViewport.Width) / cellsPerRow;
    cell->y = static_cast<float>(k / cellsPerRow) * static_cast<float>(glyphViewport.Height) / cellsPerRow;
    if (!glyphs.append(cell)) {
      delete cell;
      return;
    }
  } else {
    // Takes the first cell that is old enough, not the oldest. Unrendered glyphs are passed over
    // because they may still be in pendingGlyphs, and reusing one would queue the same record
    // twice.
    for (TrueTypeGlyph* candidate : glyphs)
      if (candidate->rendered && candidate->lastUsedFrame < frame - kFramesBeforeReuse) {
        cell = candidate;
        break;
      }
    if (!cell) return;  // every cell is in use: queued by a later text
  }
  // The record keeps its cell position. Its size and texture coordinates still describe the former
  // character until renderPendingGlyphs sets them, so rendered must be false from here on.
  cell->code = code;
  cell->rendered = false;
  pendingGlyphs.append(cell);
}

// Answers true in every case, including null text or a font that cannot render, so the result does
// not tell whether anything was queued.
bool kwCD3D8TrueTypeFont::queueGlyphs(const char* text) {
  if (!text || !canRender()) return true;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (uint16_t code = nextCharacter(p); code != 0; code = nextCharacter(p)) queueCharacter(code);
  return true;
}

bool kwCD3D8TrueTypeFont::queueGlyphsSingleByte(const char* text) {
  if (!text || !canRender()) return true;
  // Each byte is a character of its own here; pairs that queueGlyphs would join into one code stay
  // apart.
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) queueCharacter(*p);
  return true;
}

// ---- drawing ------------------------------------------------------------------------------

void kwCD3D8TrueTypeFont::drawTextW(int32_t x, int32_t y, const void* textPointer, bool, bool) {
  kwCD3D8Context* context = driverContext();
  const char* text = static_cast<const char*>(textPointer);
  // The text is read as multibyte characters, as in queueGlyphs, not as 16-bit units.
  const int32_t n = countCharacters(text);
  // Characters new to the cache are only queued here; they show up in a draw that follows a
  // successful flushGlyphs.
  queueGlyphs(text);
  IDirect3DDevice8* device = context->activeDevice();
  if (n == 0 || !glyphTexture || !device) return;
  context->setDrawMode(kDrawModeTextured2d);
  device->SetTexture(0, alphaTexture ? alphaTexture : glyphTexture);

  kwCTextQuadWriter writer(context, glyphQuadCount, shadowEnabled);
  writer.restart(n);
  const float sx = context->scaleX;
  const float sy = context->scaleY;
  float X = static_cast<float>(x) * sx;
  const float Y = static_cast<float>(y) * sy;
  // Half a texel in texture coordinates, 1/1024 for an edge of 512. Only the path without a shadow
  // shifts its coordinates by it.
  const float s = texelSize / 2.0f;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (uint16_t code = nextCharacter(p); code != 0; code = nextCharacter(p)) {
    const TrueTypeGlyph* g = findGlyph(code);
    // A skipped glyph does not advance X, so the characters after it move up until it has been
    // rendered.
    if (!g || !g->rendered) continue;  // drawn once its glyph is in the cache
    const float X1 = X + sx * g->width;
    const float Y1 = Y + sy * g->height;
    writer.nextGlyph();
    // The shadow quad is added before the text quad so that the text lies on top. Its offset is
    // one unit of the context's scale to the right and down.
    if (shadowEnabled) {
      writer.addQuad(X + sx, Y + sy, X1 + sx, Y1 + sy, shadowColour.getValue(), g->texLeft, g->texTop, g->texRight,
                     g->texBottom);
      writer.addQuad(X, Y, X1, Y1, textColour.getValue(), g->texLeft, g->texTop, g->texRight, g->texBottom);
    } else {
      writer.addQuad(X, Y, X1, Y1, textColour.getValue(), g->texLeft - s, g->texTop - s, g->texRight - s,
                     g->texBottom - s);
    }
    X = X1;
  }
  writer.flush();
}

void kwCD3D8TrueTypeFont::drawText(int32_t x, int32_t y, const char* text, bool, bool) {
  // Null and empty texts end here, before anything is queued or any draw state changes.
  if (text && text[0]) static_cast<kwCDeviceFont*>(this)->drawTextW(x, y, text, true, false);
}

// ---- rendering the queued glyphs ----------------------------------------------------------

void kwCD3D8TrueTypeFont::flushGlyphs() {
  glyphQuadCount = kTextQuadCapacity;  // the next TrueType text discards the buffer
  if (pendingGlyphs.isEmpty()) return;
  kwCD3D8Context* context = driverContext();
  IDirect3DDevice8* device = context->activeDevice();
  // Dropped glyphs keep rendered false, so the next text that uses them queues them again.
  if (!device || !canRender()) {
    pendingGlyphs.clear();
    return;
  }
  context->setDrawMode(kDrawModeTextured2d);
  // Inside an open scene nothing can be rendered: the glyphs stay queued.
  if (context->logResult(renderToSurface->BeginScene(glyphSurface, &glyphViewport)) != D3D_OK) {
    device->SetRenderTarget(deviceGlobals.backBuffer, deviceGlobals.depthSurface);
    return;
  }
  IDirect3DSurface8* target = nullptr;
  // GetRenderTarget adds a reference to the surface, which is given back after the queue has been
  // handled.
  device->GetRenderTarget(&target);
  if (target) clearPendingCells(target);
  // clearPendingCells empties the queue when the target cannot be locked, hence the second look at
  // it.
  if (target && !pendingGlyphs.isEmpty()) renderPendingGlyphs();
  // Ends the scene even when no target was obtained, since BeginScene has succeeded by now.
  renderToSurface->EndScene();
  // The conversion locks glyphSurface, so it waits until the scene rendering into it has ended. It
  // walks the pending list, which therefore is cleared only afterwards.
  if (alphaTexture && !pendingGlyphs.isEmpty()) convertPendingToAlpha();
  pendingGlyphs.clear();
  releaseInterface(target);
  device->SetRenderTarget(deviceGlobals.backBuffer, deviceGlobals.depthSurface);
}

// Only the pending glyphs' cells are cleared; the rest of the cache stays.
// A target that cannot be locked drops the pending glyphs unrendered.
void kwCD3D8TrueTypeFont::clearPendingCells(IDirect3DSurface8* target) {
  D3DLOCKED_RECT locked = {};
  if (target->LockRect(&locked, nullptr, 0) != D3D_OK || !locked.pBits) {
    pendingGlyphs.clear();
    return;
  }
  // Cell sizes are cut to whole texels: an edge of 512 with 15 cells per row gives 34, not 34.13.
  // Positions are cut the same way, so a cleared cell does not reach into its neighbour.
  // renderPendingGlyphs and convertPendingToAlpha use the same calculation and must keep matching
  // it.
  const int32_t cellWidth = static_cast<int32_t>(static_cast<float>(glyphViewport.Width) / cellsPerRow);
  const int32_t cellRows = static_cast<int32_t>(static_cast<float>(glyphViewport.Height) / cellsPerRow);
  for (TrueTypeGlyph* g : pendingGlyphs)
    for (int32_t r = 0; r < cellRows; ++r)
      std::memset(static_cast<uint8_t*>(locked.pBits) +
                      static_cast<ptrdiff_t>(static_cast<int32_t>(g->y) + r) * locked.Pitch +
                      static_cast<ptrdiff_t>(glyphTexelBytes) * static_cast<int32_t>(g->x),
                  0, static_cast<size_t>(cellWidth) * glyphTexelBytes);
  target->UnlockRect();
}

// Measures each queued glyph, draws it into its cell and fills in the record. The cells must have
// been cleared first, because a narrower glyph would leave parts of the former one standing.
void kwCD3D8TrueTypeFont::renderPendingGlyphs() {
  kwCD3D8Context* context = driverContext();
  context->setColour(kwCColour(0, 0, 0, 0));
  const LONG cellWidth = static_cast<LONG>(static_cast<float>(glyphViewport.Width) / cellsPerRow);
  const LONG cellRows = static_cast<LONG>(static_cast<float>(glyphViewport.Height) / cellsPerRow);
  const int32_t frame = kwCAnimator::getFrameCount();
  d3dxFont->Begin();
  for (TrueTypeGlyph* g : pendingGlyphs) {
    const LONG left = static_cast<LONG>(g->x);
    const LONG top = static_cast<LONG>(g->y);
    // The rectangle starts empty at the corner of the cell; the measuring call extends it to the
    // right and downwards.
    drawRect = {left, top, left, top};
    // Code 0x40A4 becomes the bytes 0xA4 0x40. For a single-byte character the high half is 0 and
    // ends the string early.
    const char text[3] = {static_cast<char>(g->code & 0xFF), static_cast<char>(g->code >> 8), 0};
    d3dxFont->DrawTextA(text, -1, &drawRect, kMeasureGlyph, kOpaqueWhite);
    // A glyph larger than its cell is cut to the cell.
    drawRect.right = std::min(drawRect.right, left + cellWidth);
    drawRect.bottom = std::min(drawRect.bottom, top + cellRows);
    d3dxFont->DrawTextA(text, -1, &drawRect, kRenderGlyph, kOpaqueWhite);
    // Sizes are kept in texels without the context's scale; drawTextW applies the scale when it
    // places the quads.
    g->width = static_cast<float>(drawRect.right - drawRect.left);
    g->height = static_cast<float>(drawRect.bottom - drawRect.top);
    // For x = 128 and an edge of 512 the left coordinate is 0.25; a glyph 20 texels wide ends at
    // 148/512.
    g->texLeft = g->x * texelSize;
    g->texTop = g->y * texelSize;
    g->texRight = (g->x + g->width) * texelSize;
    g->texBottom = (g->y + g->height) * texelSize;
    // A newly queued cell gets its first frame mark here, so its time until reuse counts from the
    // rendering.
    g->lastUsedFrame = frame;
    g->rendered = true;
  }
  d3dxFont->End();
}

// The left shift that brings the top four green bits of a rendered texel into the alpha bits
// 15-12. Glyphs are drawn in white on cleared cells, so green alone tells the coverage.
int32_t kwCD3D8TrueTypeFont::coverageShift() const {
  switch (deviceGlobals.sixteenBitFormat) {
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      return 6;  // green bits 9-6
    default:
      return 5;  // R5G6B5: green bits 10-7
  }
}

// On 16-bit back buffers the cells become white A4R4G4B4 texels whose alpha
// is the rendered coverage.
void kwCD3D8TrueTypeFont::convertPendingToAlpha() {
  IDirect3DSurface8* alphaSurface = nullptr;
  if (alphaTexture->GetSurfaceLevel(0, &alphaSurface) != D3D_OK || !alphaSurface) return;
  D3DLOCKED_RECT from = {}, to = {};
  // The locks are nested so that each unlock runs only for a lock that succeeded.
  if (glyphSurface->LockRect(&from, nullptr, D3DLOCK_READONLY) == D3D_OK && from.pBits) {
    if (alphaSurface->LockRect(&to, nullptr, 0) == D3D_OK && to.pBits) {
      const int32_t cellWidth = static_cast<int32_t>(static_cast<float>(glyphViewport.Width) / cellsPerRow);
      const int32_t cellRows = static_cast<int32_t>(static_cast<float>(glyphViewport.Height) / cellsPerRow);
      const int32_t shift = coverageShift();
      for (const TrueTypeGlyph* g : pendingGlyphs) {
        const int32_t gx = static_cast<int32_t>(g->x);
        const int32_t gy = static_cast<int32_t>(g->y);
        for (int32_t r = 0; r < cellRows; ++r) {
          const auto* source = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(from.pBits) +
                                                                 static_cast<ptrdiff_t>(gy + r) * from.Pitch) +
                               gx;
          auto* destination =
              reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(to.pBits) + static_cast<ptrdiff_t>(gy + r) * to.Pitch) +
              gx;
          // In R5G6B5, a texel with green 32 is 0x0400; shifted by 5 it is 0x8000, and with the
          // white bits 0x8FFF, about half opaque. An empty texel becomes 0x0FFF, white with alpha
          // 0. The cast drops the bits shifted beyond 16.
          for (int32_t c = 0; c < cellWidth; ++c)
            destination[c] = static_cast<uint16_t>(static_cast<uint16_t>(source[c] << shift) | kWhiteTexel);
        }
      }
      alphaSurface->UnlockRect();
    }
    glyphSurface->UnlockRect();
  }
  alphaSurface->Release();
}

// ---- measuring ----------------------------------------------------------------------------

void kwCD3D8TrueTypeFont::getTextSize(const char* text, int32_t* width, int32_t* height) {
  // When something is missing, the outputs keep the values the caller put there.
  if (!glyphTexture || !d3dxFont || !text || !width || !height) return;
  // The wide buffer is as long as the text needs.
  const int needed = MultiByteToWideChar(kChineseCodePage, kMeasureConversion, text, -1, nullptr, 0);
  // The length includes the terminator, because the source length is given as -1. If the
  // conversion fails, one zero element remains and is measured as an empty text.
  std::vector<WCHAR> wideText(static_cast<size_t>(std::max(needed, 1)), 0);
  if (needed > 0) MultiByteToWideChar(kChineseCodePage, kMeasureConversion, text, -1, wideText.data(), needed);
  RECT rect = {0, 0, 0, 0};
  // Measures with the font itself, so the glyphs need not be in the cache. Without DT_SINGLELINE,
  // line breaks in the text add to the height.
  d3dxFont->DrawTextW(wideText.data(), -1, &rect, DT_CALCRECT, kOpaqueWhite);
  *width = rect.right - rect.left;
  *height = rect.bottom - rect.top;
}

// Measures from the cache alone and queues nothing. Characters not rendered yet count as squares
// of cellHeight: rendered widths 10 and 12 plus one unknown at height 24 give 46. An empty text
// leaves the height at 0.
void kwCD3D8TrueTypeFont::getTextSizeW(const uint16_t* text, int32_t* width, int32_t* height) {
  if (!glyphTexture || !text || !width || !height) return;
  *height = 0;
  const int32_t cell = static_cast<int32_t>(cellHeight);
  // Summed in 64 bits so that a long text cannot overflow before the width is narrowed.
  int64_t sum = 0;
  for (; *text; ++text) {
    const TrueTypeGlyph* g = findGlyph(*text);
    const bool known = g && g->rendered;
    sum += known ? static_cast<int32_t>(g->width) : cell;
    *height = std::max(*height, known ? static_cast<int32_t>(g->height) : cell);
  }
  *width = saturatedTextWidth(sum);
}

void kwCD3D8TrueTypeFont::getCharSizeW(uint16_t character, int32_t* width, int32_t* height) {
  if (!width || !height) return;
  const TrueTypeGlyph* g = findGlyph(character);
  // An unrendered glyph has no valid size yet, so the cell height stands in for both, as in
  // getTextSizeW.
  if (g && g->rendered) {
    *width = static_cast<int32_t>(g->width);
    *height = static_cast<int32_t>(g->height);
  } else {
    *width = *height = static_cast<int32_t>(cellHeight);
  }
}

void kwCD3D8TrueTypeFont::getCharSize(char character, int32_t* width, int32_t* height) {
  // Going through unsigned char keeps bytes from 0x80 up positive: 0xE9 looks up code 0x00E9,
  // where a signed char would give 0xFFE9.
  getCharSizeW(static_cast<unsigned char>(character), width, height);
}

// ---- settings -----------------------------------------------------------------------------

void kwCD3D8TrueTypeFont::select() {
  // Does nothing before a successful create. The texture is not bound here; drawTextW sets both
  // the draw mode and the texture itself.
  if (glyphTexture) driverContext()->setDrawMode(kDrawModeTextured2d);
}

// The setting has no effect on this font.
void kwCD3D8TrueTypeFont::setTranslation(bool) {}
