#ifndef KW_PIXEL_FORMAT_H
#define KW_PIXEL_FORMAT_H

// Pixel formats of the driver's images: one table row describing each kwImagePixelFormat,
// the decoder and encoder between one stored pixel and a kwCColour for every format, and
// the bulk conversion of whole pixel stores through one static 32-bit staging buffer.
//
// Formats are passed as plain integers because images hold them as signed 32-bit values
// and any value outside the enumeration must behave like kwPixelFormatNone.

#include <cstddef>
#include <cstdint>

#include "kwColour.h"
#include "kwImagePixelFormat.h"
#include "kwPalette.h"

// ---- The format table -------------------------------------------------------------------

// What the driver knows of one kwImagePixelFormat; the table holds one row per format.
struct kwPixelFormatDescription {
  int format;  // the kwImagePixelFormat described
  uint32_t bytes;  // bytes of one stored pixel: 0 (no codec), 1, 2 or 4
  bool hasAlpha;  // what an image in the format answers to hasAlpha
  bool alphaBits;  // the pixels carry alpha bits of their own
  bool magentaRule;  // staged pixels pass through the magenta rule
  bool palette;  // pixels are palette indices: an image in the format holds a palette
  uint32_t d3dFormat;  // the D3DFORMAT of the same layout, 0 (D3DFMT_UNKNOWN) for none
  bool backBuffer;  // a back-buffer format the driver draws into
};

// The row of a format; values outside the enumeration get kwPixelFormatNone's row.
const kwPixelFormatDescription& kwDescribePixelFormat(int format);

// The format whose row names the Direct3D format; kwPixelFormatNone for none. The second
// form looks at back-buffer formats only.
int32_t kwPixelFormatOfD3DFormat(uint32_t d3dFormat);
int32_t kwPixelFormatOfBackBuffer(uint32_t d3dFormat);

// ---- Per-pixel codecs -------------------------------------------------------------------

// Bytes of one stored pixel in an image's pixel buffer: 0, 1, 2 or 4.
uint32_t kwGetBytesPerPixel(int format);

// What an image in this format answers to hasAlpha (yes for X8R8G8B8 too, although its
// decoder forces alpha to 255).
bool kwPixelFormatHasAlpha(int format);

// Formats whose pixels carry alpha bits of their own: X8R8G8B8 is not one.
bool kwPixelFormatHasAlphaBits(int format);

// The image's colour key as the codecs apply it.
struct kwColourKey {
  bool on = false;
  kwCColour colour = kwCColour::fromValue(0xFFFFFFFFu);
};

// Colour of one stored pixel (its bytes zero-extended to 32 bits). Palette formats without
// a palette decode to transparent black; formats without a decoder give opaque white.
kwCColour kwDecodePixel(int format, uint32_t stored, const kwCPalette* palette);

// Stored value for a colour; the caller keeps its low kwGetBytesPerPixel bytes. A colour
// whose red, green and blue match an active key is encoded as transparent black. Palette
// formats without a palette encode to index 0; formats without an encoder give 0.
uint32_t kwEncodePixel(int format, const kwCColour& colour, const kwCPalette* palette, const kwColourKey& key);

// Reads and writes a stored pixel of 0-4 bytes, least significant byte first.
uint32_t kwReadStoredPixel(const uint8_t* pixel, uint32_t bytes);
void kwWriteStoredPixel(uint8_t* pixel, uint32_t bytes, uint32_t value);

// ---- Staging conversion -----------------------------------------------------------------

// The staging buffer holds 1600 × 1200 pixels of red, green, blue, alpha bytes, rows packed.
constexpr int32_t kStagingWidth = 1600;
constexpr int32_t kStagingHeight = 1200;
constexpr uint32_t kStagingPixelCount = uint32_t(kStagingWidth) * uint32_t(kStagingHeight);

// Read access to the staging buffer (kStagingPixelCount × 4 bytes), for inspection.
const uint8_t* kwGetStagingBuffer();

// An image's pixel store as the conversion reads or writes it: width × height packed rows of
// the format's pixel size. Only the first byteSize bytes are ever touched.
struct kwPixelStore {
  uint8_t* pixels = nullptr;
  size_t byteSize = 0;
  int32_t width = 0;
  int32_t height = 0;
  int format = kwPixelFormatNone;
  const kwCPalette* palette = nullptr;
};

// Packs staged pixels into A4R4G4B4 the way the device does (the Direct3D route of the
// format). `a8r8g8b8` holds width × rows little-endian A8R8G8B8 pixels; the packer writes
// width × rows × 2 bytes, never more than destinationBytes, and answers false when it could
// not (the destination is then left as it was).
class kwA4R4G4B4Packer {
 public:
  virtual bool pack(const uint8_t* a8r8g8b8, int32_t width, int32_t rows, uint8_t* destination,
                    size_t destinationBytes) = 0;

 protected:
  ~kwA4R4G4B4Packer() = default;
};

// Most rows of a width that fit the staging buffer at once (0 when one row does not fit).
int32_t kwStagingBandRows(int32_t width);

// Decodes rows [firstRow, firstRow + rowCount) of the source into the staging buffer from
// its first pixel, then applies the magenta rule and the colour key of the image that runs
// the conversion. Answers false, staging nothing, when the band does not fit the buffer or
// lies outside the source. Pixels beyond the source's byte size stage as 0.
bool kwToStaging(const kwPixelStore& source, int32_t firstRow, int32_t rowCount, const kwColourKey& key);

// Encodes the staged band into rows [firstRow, firstRow + rowCount) of the destination,
// in the destination's format. A4R4G4B4 goes through `packer`; without one nothing is
// written. Formats without a pixel size or staging encoder write nothing.
void kwFromStaging(const kwPixelStore& destination, int32_t firstRow, int32_t rowCount, kwA4R4G4B4Packer* packer);

// Converts every pixel of the source into the destination (of the same width) band by band,
// so sources larger than the staging buffer convert as well. Answers false when nothing
// could be converted (a row wider than the staging buffer or different widths).
bool kwConvertPixels(const kwPixelStore& source, const kwColourKey& key, const kwPixelStore& destination,
                     kwA4R4G4B4Packer* packer);

#endif
