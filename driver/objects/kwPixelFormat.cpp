// The format table, the per-pixel codecs and the staging conversion of the driver's images.
#include "kwPixelFormat.h"

#include <d3d8.h>

#include <algorithm>
#include <cstring>

#include "kwEngineCodes.h"

namespace {

// ORed into 32-bit values whose top byte is padding, so that such a pixel reads as opaque whatever
// that byte holds.
constexpr uint32_t kAlphaFull = 0xFF000000u;
// The buffer's size, the clearing in kwToStaging and the step from pixel to pixel all rest on this
// value, and putStaging writes exactly this many bytes.
constexpr uint32_t kStagingPixelBytes = 4;

// The staging buffer is static so that a conversion never allocates the size of an image.
uint8_t stagingBuffer[kStagingPixelCount * kStagingPixelBytes];

// One pixel's channels, each expected in 0..255 but held in 32 unsigned bits, so that shifts up to
// bit 24 lose nothing. The member order matters: the brace initialisers below fill red, green,
// blue, alpha by position.
struct Channels {
  uint32_t red, green, blue, alpha;
};

// Nothing is masked here: an argument above 255 would spill into the channel above it. (255, 128,
// 0, 255) gives 0xFFFF8000.
uint32_t packColour(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
  return (alpha << 24) | (red << 16) | (green << 8) | blue;
}

Channels channelsOf(const kwCColour& c) {
  return {uint32_t(c.getRed()), uint32_t(c.getGreen()), uint32_t(c.getBlue()), uint32_t(c.getAlpha())};
}

// Widening for the decoder: the top bits repeat into the low bits, so a full field becomes 255.
uint32_t widen5(uint32_t v) { return (v * 8) + (v / 4); }
// Six bits have two low bits to fill: 63 gives 252 + 3 = 255, and 32 gives 128 + 2 = 130.
uint32_t widen6(uint32_t v) { return (v * 4) + (v / 16); }
// Multiplying by 17 writes the four bits twice: 0xA becomes 0xAA.
uint32_t widen4(uint32_t v) { return v * 17; }

// Only the low byte of the index counts, so a stored Palette8Alpha8 value can be passed whole,
// with its alpha still in the high byte. Without a palette the colour is transparent black.
uint32_t paletteColour(const kwCPalette* palette, uint32_t index) {
  return palette ? palette->getColour(int(index & 0xFF)).getValue() : 0u;
}

// The mask holds the result to one byte; callers add alpha * 256 to it, and a larger index would
// run into that alpha. Without a palette the index is 0.
uint32_t nearestIndex(const kwCPalette* palette, const kwCColour& colour) {
  return palette ? uint32_t(palette->findColourNearest(colour)) & 0xFF : 0u;
}

// Goes through kwCColour so that staged pixels get their luminance from the same getIntensity that
// kwEncodePixel uses.
uint32_t intensityOf(uint32_t red, uint32_t green, uint32_t blue) {
  return uint32_t(kwCColour(int(red), int(green), int(blue)).getIntensity());
}

// ---- Staging pixels: red, green, blue, alpha from the lowest address ----

uint8_t* stagingPixel(uint32_t index) { return stagingBuffer + size_t(index) * kStagingPixelBytes; }

void putStaging(uint8_t* p, const Channels& c) {
  p[0] = uint8_t(c.red);
  p[1] = uint8_t(c.green);
  p[2] = uint8_t(c.blue);
  p[3] = uint8_t(c.alpha);
}

Channels getStaging(const uint8_t* p) { return {p[0], p[1], p[2], p[3]}; }

// The inverse of packColour; alpha needs no mask because the shift leaves only eight bits.
Channels channelsOfValue(uint32_t argb) { return {(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24}; }

// Formats whose staged pixels pass through the magenta rule.
bool followsMagentaRule(int format) { return kwDescribePixelFormat(format).magentaRule; }

// One stored pixel as staging channels; false for formats without a staging step. The
// 16-bit channels are shifted up without widening, so a full 5-bit channel stages as 248.
bool stageChannels(int format, uint32_t v, const kwCPalette* palette, Channels& out) {
  switch (format) {
    case kwPixelFormatPalette8:
      out = channelsOfValue(paletteColour(palette, v));
      return true;
    case kwPixelFormatPalette8Alpha8:
      out = channelsOfValue(paletteColour(palette, v));
      // The second stored byte replaces the palette entry's own alpha. Without a palette alpha is
      // 0 as well, so the whole pixel is transparent black.
      out.alpha = palette ? (v >> 8) & 0xFF : 0;
      return true;
    case kwPixelFormatLuminance8:
      out = {v & 0xFF, v & 0xFF, v & 0xFF, 255};
      return true;
    case kwPixelFormatLuminance8Alpha8:
      out = {v & 0xFF, v & 0xFF, v & 0xFF, (v >> 8) & 0xFF};
      return true;
    case kwPixelFormatR5G6B5:
      // A full pixel 0xFFFF stages as 248, 252, 248, while kwDecodePixel widens the same value to
      // 255 in each channel.
      out = {((v >> 11) & 0x1F) * 8, ((v >> 5) & 0x3F) * 4, (v & 0x1F) * 8, 255};
      return true;
    case kwPixelFormatA1R5G5B5:
    case kwPixelFormatX1R5G5B5:
      out = {((v >> 10) & 0x1F) * 8, ((v >> 5) & 0x1F) * 8, (v & 0x1F) * 8, 255};
      // Both formats share the colour layout, but only A1R5G5B5 reads the top bit as alpha: 0x7FFF
      // stages with alpha 0 there and with 255 as X1R5G5B5.
      if (format == kwPixelFormatA1R5G5B5 && !(v & 0x8000)) out.alpha = 0;
      return true;
    case kwPixelFormatA4R4G4B4:
      out = {((v >> 8) & 0xF) * 16, ((v >> 4) & 0xF) * 16, (v & 0xF) * 16, ((v >> 12) & 0xF) * 16};
      return true;
    case kwPixelFormatX8R8G8B8Second:
    case kwPixelFormatX8R8G8B8:
      out = channelsOfValue(v | kAlphaFull);
      return true;
    case kwPixelFormatR8G8B8A8:  // memory: alpha, blue, green, red
      // The value was read lowest address first, so the first byte in memory is the low byte of v:
      // here that is alpha, and red is at the top.
      out = {v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF};
      return true;
    case kwPixelFormatA8R8G8B8Reversed:  // memory: alpha, red, green, blue
      out = {(v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24, v & 0xFF};
      return true;
    case kwPixelFormatA8B8G8R8:  // memory: red, green, blue, alpha
      out = {v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24};
      return true;
    case kwPixelFormatA8R8G8B8:  // memory: blue, green, red, alpha
      out = channelsOfValue(v);
      return true;
    default:
      // R5G5B5 and X8B8G8R8 end here too although they have a pixel size: kwDecodePixel reads
      // them, staging does not.
      return false;
  }
}

// Magenta (red and blue at least 248, no green) is the engine's transparency marker.
void applyMagentaRule(int format, Channels& c) {
  // 248 is a full five-bit channel as staged (31 * 8), so magenta from a 16-bit format passes the
  // test just as 255 from a 32-bit format does.
  if (!followsMagentaRule(format) || c.red < 248 || c.green != 0 || c.blue < 248) return;
  // A format without alpha cannot show transparency, so there magenta becomes opaque black.
  c = format == kwPixelFormatX1R5G5B5 ? Channels{0, 0, 0, 255} : Channels{0, 0, 0, 0};
}

// Compares the staged values, alpha included, whereas kwEncodePixel leaves alpha out of its
// comparison. Full red in R5G6B5 stages as 248, 0, 0, 255, so only a key of exactly those values
// matches it.
void applyColourKey(const kwColourKey& key, Channels& c) {
  if (!key.on) return;
  const Channels k = channelsOf(key.colour);
  if (c.red == k.red && c.green == k.green && c.blue == k.blue && c.alpha == k.alpha) c = {0, 0, 0, 0};
}

// A staged pixel as the destination format stores it; false when the format has no
// staging encoder (and for A4R4G4B4, which goes through the packer).
bool encodeStaged(int format, const Channels& c, const kwCPalette* palette, uint32_t& stored) {
  switch (format) {
    case kwPixelFormatPalette8:
      stored = nearestIndex(palette, kwCColour(int(c.red), int(c.green), int(c.blue), int(c.alpha)));
      return true;
    case kwPixelFormatPalette8Alpha8:
      // Index in the low byte, alpha in the high byte, the layout that stageChannels reads back.
      stored = nearestIndex(palette, kwCColour(int(c.red), int(c.green), int(c.blue), int(c.alpha))) + c.alpha * 256;
      return true;
    case kwPixelFormatLuminance8:
      stored = intensityOf(c.red, c.green, c.blue);
      return true;
    case kwPixelFormatLuminance8Alpha8:
      // Red alone is stored as the luminance; a grey pixel, whose three colours are equal, comes
      // back unchanged.
      stored = c.red | (c.alpha << 8);
      return true;
    case kwPixelFormatR5G6B5:
      // The divisions undo the shifts of stageChannels exactly: 248, 252, 248 gives 31, 63, 31, so
      // a 16-bit pixel passes through staging without loss.
      stored = ((c.red / 8) << 11) | ((c.green / 4) << 5) | (c.blue / 8);
      return true;
    case kwPixelFormatA1R5G5B5:
      // Alpha keeps one bit: 128 and above gives 1, anything lower gives 0.
      stored = ((c.alpha / 128) << 15) | ((c.red / 8) << 10) | ((c.green / 8) << 5) | (c.blue / 8);
      return true;
    case kwPixelFormatX1R5G5B5:
      // The unused top bit is written as 1, as kwEncodePixel does for this format.
      stored = 0x8000 | ((c.red / 8) << 10) | ((c.green / 8) << 5) | (c.blue / 8);
      return true;
    case kwPixelFormatX8R8G8B8Second:
      stored = packColour(c.red, c.green, c.blue, 255);
      return true;
    case kwPixelFormatX8R8G8B8:
    case kwPixelFormatA8R8G8B8:
      // X8R8G8B8 keeps the staged alpha in its top byte here, so a pixel cleared by the magenta
      // rule is stored as 0; the Second variant above stores 0xFF000000 for it.
      stored = packColour(c.red, c.green, c.blue, c.alpha);
      return true;
    case kwPixelFormatR8G8B8A8:
      stored = (c.red << 24) | (c.green << 16) | (c.blue << 8) | c.alpha;
      return true;
    case kwPixelFormatA8R8G8B8Reversed:
      stored = (c.blue << 24) | (c.green << 16) | (c.red << 8) | c.alpha;
      return true;
    case kwPixelFormatA8B8G8R8:  // the staging bytes as they are
      stored = c.red | (c.green << 8) | (c.blue << 16) | (c.alpha << 24);
      return true;
    case kwPixelFormatR5G5B5:
      // Unlike X1R5G5B5, the top bit stays 0.
      stored = ((c.red / 8) << 10) | ((c.green / 8) << 5) | (c.blue / 8);
      return true;
    default:
      return false;
  }
}

// True when rows [firstRow, firstRow + rowCount) exist in a store and fit the staging buffer.
bool bandFits(const kwPixelStore& store, int32_t firstRow, int32_t rowCount) {
  if (store.width <= 0 || firstRow < 0 || rowCount <= 0) return false;
  // Added in 64 bits, because firstRow + rowCount could pass the 32-bit range and wrap to a
  // negative number that looks small enough.
  if (int64_t(firstRow) + rowCount > store.height) return false;
  // This keeps width * rowCount within the staging buffer, which the loops over staged pixels rely
  // on. A width larger than the whole buffer allows 0 rows and is refused here.
  return rowCount <= kwStagingBandRows(store.width);
}

// The stored pixel at linear index `pixel` of a store, or false when it lies beyond its bytes.
bool storedPixelAt(const kwPixelStore& store, size_t pixel, uint32_t bytes, size_t& offset) {
  offset = pixel * bytes;
  // The offset is compared first so that the unsigned subtraction cannot wrap. The whole pixel
  // must fit: in a store of 7 bytes, two-byte pixel 3 starts at 6, has one byte left and is
  // refused.
  return store.pixels != nullptr && offset <= store.byteSize && store.byteSize - offset >= bytes;
}

// Expects a band that bandFits has accepted. It rewrites the staging buffer in place, so
// afterwards the buffer no longer holds pixels in staging order and needs a new kwToStaging before
// it is read as such.
void packA4R4G4B4(const kwPixelStore& destination, int32_t firstRow, int32_t rowCount, kwA4R4G4B4Packer* packer) {
  if (packer == nullptr || destination.pixels == nullptr) return;
  const uint32_t count = uint32_t(destination.width) * uint32_t(rowCount);
  // Each staged pixel becomes a little-endian A8R8G8B8 value in place, the packer's input.
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* p = stagingPixel(i);
    // Copied out before the writes below, which swap red and blue within the same four bytes.
    const Channels c = getStaging(p);
    p[0] = uint8_t(c.blue);
    p[1] = uint8_t(c.green);
    p[2] = uint8_t(c.red);
    p[3] = uint8_t(c.alpha);
  }
  const size_t offset = size_t(firstRow) * size_t(destination.width) * 2;
  // Without this return the subtraction in the next line could wrap to a huge size.
  if (offset >= destination.byteSize) return;
  packer->pack(stagingBuffer, destination.width, rowCount, destination.pixels + offset, destination.byteSize - offset);
}

}  // namespace

// ---- The format table -------------------------------------------------------------------

namespace {

// Marks the rows without a Direct3D counterpart. Many rows share it, so it cannot serve as a
// search key.
constexpr uint32_t kNoD3DFormat = D3DFMT_UNKNOWN;

// One row per kwImagePixelFormat, in the enumeration's order.
// clang-format off
constexpr kwPixelFormatDescription kFormatTable[] = {
  // format                        bytes  hasAlpha alphaBits magenta palette d3dFormat         backBuffer
  {kwPixelFormatKeep,               0,    false,   false,    false,  false,  kNoD3DFormat,     false},
  {kwPixelFormatFromSource,         0,    false,   false,    false,  false,  kNoD3DFormat,     false},
  {kwPixelFormatPalette8,           1,    false,   false,    true,   true,   kNoD3DFormat,     false},
  {kwPixelFormatPalette8Alpha8,     2,    true,    true,     false,  true,   kNoD3DFormat,     false},
  {kwPixelFormatLuminance8,         1,    false,   false,    false,  false,  kNoD3DFormat,     false},
  {kwPixelFormatLuminance8Alpha8,   2,    true,    true,     false,  false,  kNoD3DFormat,     false},
  {kwPixelFormatR5G6B5,             2,    false,   false,    true,   false,  D3DFMT_R5G6B5,    true},
  {kwPixelFormatA1R5G5B5,           2,    true,    true,     true,   false,  D3DFMT_A1R5G5B5,  false},
  {kwPixelFormatX1R5G5B5,           2,    false,   false,    true,   false,  D3DFMT_X1R5G5B5,  true},
  {kwPixelFormatA4R4G4B4,           2,    true,    true,     true,   false,  D3DFMT_A4R4G4B4,  false},
  {kwPixelFormatX8R8G8B8Second,     4,    false,   false,    true,   false,  kNoD3DFormat,     false},
  // X8R8G8B8 answers hasAlpha although its decoder forces alpha to 255.
  {kwPixelFormatX8R8G8B8,           4,    true,    false,    true,   false,  D3DFMT_X8R8G8B8,  true},
  {kwPixelFormatR8G8B8A8,           4,    true,    true,     true,   false,  kNoD3DFormat,     false},
  {kwPixelFormatA8R8G8B8Reversed,   4,    true,    true,     true,   false,  kNoD3DFormat,     false},
  {kwPixelFormatA8B8G8R8,           4,    true,    true,     true,   false,  kNoD3DFormat,     false},
  {kwPixelFormatA8R8G8B8,           4,    true,    true,     true,   false,  D3DFMT_A8R8G8B8,  false},
  {kwPixelFormatR5G5B5,             2,    false,   false,    false,  false,  kNoD3DFormat,     false},
  {kwPixelFormatB5G5R5,             0,    false,   false,    false,  false,  kNoD3DFormat,     false},
  {kwPixelFormatNoCodec16,          0,    false,   false,    false,  false,  kNoD3DFormat,     false},
  {kwPixelFormatX8B8G8R8,           4,    false,   false,    false,  false,  kNoD3DFormat,     false},
  {kwPixelFormatNone,               0,    false,   false,    false,  false,  kNoD3DFormat,     false},
};
// clang-format on
constexpr int kFormatCount = sizeof kFormatTable / sizeof kFormatTable[0];

// kwDescribePixelFormat uses the format number as the row index, which holds only while row i
// describes format i.
constexpr bool rowsFollowTheEnumeration() {
  for (int i = 0; i < kFormatCount; ++i)
    if (kFormatTable[i].format != i) return false;
  // The loop alone would not notice rows missing from the end, so the count is checked too; it
  // also makes kwPixelFormatNone the last row.
  return kFormatCount == kwPixelFormatNone + 1;
}
// A format added to the enumeration without its row, or a row out of place, stops the build here.
static_assert(rowsFollowTheEnumeration(), "one row per format, in the enumeration's order");

}  // namespace

// Negative and unknown numbers get the kwPixelFormatNone row, with 0 bytes and every flag false,
// so callers can use the result without checking the format first.
const kwPixelFormatDescription& kwDescribePixelFormat(int format) {
  const bool known = format >= 0 && format < kFormatCount;
  return kFormatTable[known ? format : kwPixelFormatNone];
}

int32_t kwPixelFormatOfD3DFormat(uint32_t d3dFormat) {
  // Without this exit the loop would stop at the first row marked kNoD3DFormat and answer
  // kwPixelFormatKeep.
  if (d3dFormat == kNoD3DFormat) return kwPixelFormatNone;
  for (const kwPixelFormatDescription& row : kFormatTable)
    if (row.d3dFormat == d3dFormat) return row.format;
  return kwPixelFormatNone;
}

int32_t kwPixelFormatOfBackBuffer(uint32_t d3dFormat) {
  const int32_t format = kwPixelFormatOfD3DFormat(d3dFormat);
  // A format can be in the table and still not serve as a back buffer: A8R8G8B8 is found by the
  // search but answers kwPixelFormatNone here.
  return kwDescribePixelFormat(format).backBuffer ? format : kwPixelFormatNone;
}

// ---- Per-pixel codecs -------------------------------------------------------------------

uint32_t kwGetBytesPerPixel(int format) { return kwDescribePixelFormat(format).bytes; }

bool kwPixelFormatHasAlpha(int format) { return kwDescribePixelFormat(format).hasAlpha; }

// Differs from kwPixelFormatHasAlpha for X8R8G8B8 alone, which answers true there and false here.
bool kwPixelFormatHasAlphaBits(int format) { return kwDescribePixelFormat(format).alphaBits; }

kwCColour kwDecodePixel(int format, uint32_t v, const kwCPalette* palette) {
  // Stays in force for formats without a case below, such as kwPixelFormatNone, so they decode as
  // opaque white.
  uint32_t argb = kOpaqueWhite;
  switch (format) {
    case kwPixelFormatPalette8:
      argb = paletteColour(palette, v);
      break;
    case kwPixelFormatPalette8Alpha8:
      // The palette gives the colour and the second byte the alpha. A missing palette gives 0 for
      // the whole pixel, so the stored alpha is dropped too.
      argb = palette ? (paletteColour(palette, v) & 0x00FFFFFFu) | (((v >> 8) & 0xFF) << 24) : 0u;
      break;
    case kwPixelFormatLuminance8:
      argb = packColour(v & 0xFF, v & 0xFF, v & 0xFF, 255);
      break;
    case kwPixelFormatLuminance8Alpha8:
      argb = packColour(v & 0xFF, v & 0xFF, v & 0xFF, (v >> 8) & 0xFF);
      break;
    case kwPixelFormatR5G6B5:
      // Widened, unlike staging: 0xF800 decodes to red 255, where stageChannels gives 248.
      argb = packColour(widen5((v >> 11) & 0x1F), widen6((v >> 5) & 0x3F), widen5(v & 0x1F), 255);
      break;
    case kwPixelFormatA1R5G5B5:
      argb = packColour(widen5((v >> 10) & 0x1F), widen5((v >> 5) & 0x1F), widen5(v & 0x1F), (v & 0x8000) ? 255 : 0);
      break;
    case kwPixelFormatX1R5G5B5:
    case kwPixelFormatR5G5B5:
      argb = packColour(widen5((v >> 10) & 0x1F), widen5((v >> 5) & 0x1F), widen5(v & 0x1F), 255);
      break;
    case kwPixelFormatA4R4G4B4:
      argb = packColour(widen4((v >> 8) & 0xF), widen4((v >> 4) & 0xF), widen4(v & 0xF), widen4((v >> 12) & 0xF));
      break;
    case kwPixelFormatX8R8G8B8Second:
    case kwPixelFormatX8R8G8B8:
      argb = v | kAlphaFull;
      break;
    case kwPixelFormatR8G8B8A8:
      argb = packColour(v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
      break;
    case kwPixelFormatA8R8G8B8Reversed:
      // Reverses the four bytes: 0x11223344 becomes 0x44332211.
      argb = (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
      break;
    case kwPixelFormatA8B8G8R8:
      argb = packColour(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
      break;
    case kwPixelFormatA8R8G8B8:
      argb = v;
      break;
    case kwPixelFormatX8B8G8R8:
      argb = packColour(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, 255);
      break;
    default:
      break;
  }
  return kwCColour::fromValue(argb);
}

uint32_t kwEncodePixel(int format, const kwCColour& colour, const kwCPalette* palette, const kwColourKey& key) {
  kwCColour c = colour;
  // Alpha is masked off on both sides, so a pixel of the key's colour matches at any opacity. The
  // replacement comes before the channels are split, so palette formats store the index nearest to
  // transparent black.
  if (key.on && (c.getValue() & 0x00FFFFFFu) == (key.colour.getValue() & 0x00FFFFFFu))
    c = kwCColour::fromValue(0);  // keyed colours become transparent black
  const uint32_t r = uint32_t(c.getRed()), g = uint32_t(c.getGreen()), b = uint32_t(c.getBlue()),
                 a = uint32_t(c.getAlpha());
  // Masked-off bits are truncated, never rounded.
  switch (format) {
    case kwPixelFormatPalette8:
      return nearestIndex(palette, c);
    case kwPixelFormatPalette8Alpha8:
      return nearestIndex(palette, c) + a * 256;
    case kwPixelFormatLuminance8:
      return uint32_t(c.getIntensity());
    case kwPixelFormatLuminance8Alpha8:
      return uint32_t(c.getIntensity()) + a * 256;
    case kwPixelFormatR5G6B5:
      // Each mask keeps the bits that survive and the factor moves them into place: 255, 128, 64
      // gives 0xF800 + 0x0400 + 0x0008 = 0xFC08.
      return (r & 0xF8) * 256 + (g & 0xFC) * 8 + b / 8;
    case kwPixelFormatA1R5G5B5:
      // Alpha 128 and above sets the top bit, the same threshold as in encodeStaged.
      return (a >= 128 ? 0x8000u : 0u) + (r & 0xF8) * 128 + (g & 0xF8) * 4 + b / 8;
    case kwPixelFormatX1R5G5B5:
      return 0x8000u + (r & 0xF8) * 128 + (g & 0xF8) * 4 + b / 8;
    case kwPixelFormatA4R4G4B4:
      // The high four bits of each channel are kept: alpha 0x80, red 0xFF, green 0x40, blue 0x10
      // gives 0x8F41.
      return (a & 0xF0) * 256 + (r & 0xF0) * 16 + (g & 0xF0) + b / 16;
    case kwPixelFormatX8R8G8B8Second:
    case kwPixelFormatX8R8G8B8:
      return packColour(r, g, b, 255);
    case kwPixelFormatR8G8B8A8:
      return (r << 24) | (g << 16) | (b << 8) | a;
    case kwPixelFormatA8R8G8B8Reversed:
      return (b << 24) | (g << 16) | (r << 8) | a;
    case kwPixelFormatA8B8G8R8:
      return (a << 24) | (b << 16) | (g << 8) | r;
    case kwPixelFormatA8R8G8B8:
      return c.getValue();
    // These two have a pixel size and a decoder; their encoders mirror the decoders so that
    // setting a colour stores that colour rather than the low bits of its 32-bit value.
    case kwPixelFormatR5G5B5:
      return ((r / 8) << 10) | ((g / 8) << 5) | (b / 8);
    case kwPixelFormatX8B8G8R8:
      // The top byte is left 0; the decoder ignores it and answers alpha 255.
      return r | (g << 8) | (b << 16);
    default:
      return 0;
  }
}

// Builds the value byte by byte, lowest address first, so neither alignment nor the processor's
// byte order matters: bytes 0x1F, 0xF8 give 0xF81F. The limit of 4 keeps the shift below 32 bits.
// The caller makes sure the bytes exist.
uint32_t kwReadStoredPixel(const uint8_t* pixel, uint32_t bytes) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < bytes && i < 4; ++i) v |= uint32_t(pixel[i]) << (8 * i);
  return v;
}

// The mirror of kwReadStoredPixel; bits of the value above the pixel's size are dropped.
void kwWriteStoredPixel(uint8_t* pixel, uint32_t bytes, uint32_t value) {
  for (uint32_t i = 0; i < bytes && i < 4; ++i) pixel[i] = uint8_t(value >> (8 * i));
}

// ---- Staging conversion -----------------------------------------------------------------

const uint8_t* kwGetStagingBuffer() { return stagingBuffer; }

// How many whole rows of this width fit the staging buffer; 0 means that not even one does, and
// callers must not step by it. A buffer of 1000 pixels would take 3 rows of 300.
int32_t kwStagingBandRows(int32_t width) {
  if (width <= 0 || uint32_t(width) > kStagingPixelCount) return 0;
  return int32_t(kStagingPixelCount / uint32_t(width));
}

// Fills the buffer from its start, whatever firstRow is. False means that the band was refused and
// the buffer left as it was; a source that runs out of bytes or has no staging step still answers
// true.
bool kwToStaging(const kwPixelStore& source, int32_t firstRow, int32_t rowCount, const kwColourKey& key) {
  if (!bandFits(source, firstRow, rowCount)) return false;
  const uint32_t count = uint32_t(source.width) * uint32_t(rowCount);
  // Cleared first because the loop may stop early: the pixels it does not reach are then
  // transparent black, not remains of the previous band.
  std::memset(stagingBuffer, 0, size_t(count) * kStagingPixelBytes);

  const uint32_t bytes = kwGetBytesPerPixel(source.format);
  if (bytes == 0) return true;  // no staging step: every staged pixel stays 0
  const size_t first = size_t(firstRow) * size_t(source.width);
  for (uint32_t i = 0; i < count; ++i) {
    size_t offset;
    if (!storedPixelAt(source, first + i, bytes, offset)) break;
    Channels c;
    if (!stageChannels(source.format, kwReadStoredPixel(source.pixels + offset, bytes), source.palette, c)) break;
    // The magenta rule runs before the key, so the key sees its result: magenta in X1R5G5B5 has
    // become opaque black, and a key of opaque black then clears it.
    applyMagentaRule(source.format, c);
    applyColourKey(key, c);
    putStaging(stagingPixel(i), c);
  }
  return true;
}

// Writes what the last kwToStaging left in the shared buffer, so that call must come first, with
// the same width and row count. firstRow places the band in the destination only.
void kwFromStaging(const kwPixelStore& destination, int32_t firstRow, int32_t rowCount, kwA4R4G4B4Packer* packer) {
  if (!bandFits(destination, firstRow, rowCount)) return;
  const uint32_t bytes = kwGetBytesPerPixel(destination.format);
  if (bytes == 0 || destination.pixels == nullptr) return;  // nothing to write into
  if (destination.format == kwPixelFormatA4R4G4B4) {
    packA4R4G4B4(destination, firstRow, rowCount, packer);
    return;
  }
  const uint32_t count = uint32_t(destination.width) * uint32_t(rowCount);
  const size_t first = size_t(firstRow) * size_t(destination.width);
  for (uint32_t i = 0; i < count; ++i) {
    size_t offset;
    // Stops at the end of the destination's bytes; the pixels written before it stay.
    if (!storedPixelAt(destination, first + i, bytes, offset)) return;
    uint32_t stored;
    if (!encodeStaged(destination.format, getStaging(stagingPixel(i)), destination.palette, stored)) return;
    kwWriteStoredPixel(destination.pixels + offset, bytes, stored);
  }
}

// Takes the images through the static staging buffer in bands, one kwToStaging and one
// kwFromStaging at a time. Since all conversions share that buffer, two of them must not overlap.
bool kwConvertPixels(const kwPixelStore& source, const kwColourKey& key, const kwPixelStore& destination,
                     kwA4R4G4B4Packer* packer) {
  // Staged pixels lie one after another without row marks, so a different width would shift each
  // row against the one before.
  if (source.width != destination.width) return false;
  const int32_t band = kwStagingBandRows(source.width);
  // A band of 0 rows would also keep the loop below from advancing.
  if (band == 0) return false;
  // Only the rows both images have are converted; further destination rows are left untouched.
  const int32_t rows = std::min(source.height, destination.height);
  for (int32_t first = 0; first < rows; first += band) {
    // The last band may be shorter: 250 rows in bands of 100 go as 100, 100 and 50. Without the
    // limit bandFits would refuse that band and its rows would be lost.
    const int32_t count = std::min(band, rows - first);
    kwToStaging(source, first, count, key);
    kwFromStaging(destination, first, count, packer);
  }
  return true;
}
