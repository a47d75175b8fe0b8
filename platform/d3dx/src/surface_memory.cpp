/*
 * Copies rectangles between locked surface memory and either decoded images or packed raw bytes.
 * The texel rectangle is first turned into a span of storage units, whose addresses follow from
 * the pitch. Texel formats then go a row at a time through the pixel converters, block formats one
 * block at a time through the block codec, where a partly covered block is decoded, patched and
 * encoded again. The area is not checked on the way in: callers need containsArea to hold first,
 * and isBlockAligned too before raw copies of a block format.
 */
#include "surface_memory.h"

#include <algorithm>
#include <cstring>

#include "dxt_codec.h"
#include "pixel_format.h"

namespace d3dx {
namespace {

// The rows and columns of storage units (texels, or 4x4 blocks) that an area touches.
struct UnitSpan {
  uint32_t firstColumn, columnCount;
  uint32_t firstRow, rowCount;
};

// Expects a contained, non-empty area: a negative edge would become huge in the casts. For blocks
// the last unit is found from the last texel inside, since right and bottom are exclusive: left 3
// and right 9 give first column 0 and last column 8 / 4 = 2, so three columns.
UnitSpan unitSpan(const SurfaceLayout& layout, const RECT& area) {
  uint32_t left = uint32_t(area.left), top = uint32_t(area.top);
  uint32_t right = uint32_t(area.right), bottom = uint32_t(area.bottom);
  if (!isBlockFormat(layout.format)) return UnitSpan{left, right - left, top, bottom - top};
  uint32_t firstColumn = left / kBlockEdge, firstRow = top / kBlockEdge;
  return UnitSpan{firstColumn, (right - 1) / kBlockEdge + 1 - firstColumn, firstRow,
                  (bottom - 1) / kBlockEdge + 1 - firstRow};
}

// Byte is uint8_t or const uint8_t, for writing or reading.
template <typename Byte>
Byte* unitAddress(Byte* bits, const SurfaceLayout& layout, uint32_t column, uint32_t row, uint32_t unitBytes) {
  return bits + row * layout.pitch + uint64_t(column) * unitBytes;
}

Image readTexelArea(const uint8_t* bits, const SurfaceLayout& layout, const RECT& area, const FormatInfo& info) {
  UnitSpan span = unitSpan(layout, area);
  Image image(span.columnCount, span.rowCount);
  for (uint32_t y = 0; y < span.rowCount; ++y) {
    const uint8_t* row = unitAddress(bits, layout, span.firstColumn, span.firstRow + y, info.bytesPerPixel);
    decodeTexels(info, row, span.columnCount, layout.palette, image.row(y));
  }
  return image;
}

// The image has the size of the area, not of the blocks touched, so each decoded texel is placed
// by its surface position and dropped when it falls outside.
Image readBlockArea(const uint8_t* bits, const SurfaceLayout& layout, const RECT& area, const FormatInfo& info) {
  UnitSpan span = unitSpan(layout, area);
  Image image(uint32_t(area.right - area.left), uint32_t(area.bottom - area.top));
  D3DCOLOR texels[kBlockTexels];
  for (uint32_t by = span.firstRow; by < span.firstRow + span.rowCount; ++by) {
    for (uint32_t bx = span.firstColumn; bx < span.firstColumn + span.columnCount; ++bx) {
      decodeBlock(layout.format, unitAddress(bits, layout, bx, by, info.bytesPerPixel), texels);
      for (uint32_t i = 0; i < kBlockTexels; ++i) {
        // Texels run row by row inside a block: in block column 1, i = 6 is column 2 of row 1, so
        // x = 4 + 2 = 6.
        int64_t x = int64_t(bx) * kBlockEdge + i % kBlockEdge;
        int64_t y = int64_t(by) * kBlockEdge + i / kBlockEdge;
        if (x < area.left || x >= area.right || y < area.top || y >= area.bottom) continue;
        image.at(uint32_t(x - area.left), uint32_t(y - area.top)) = texels[i];
      }
    }
  }
  return image;
}

void writeTexelArea(uint8_t* bits, const SurfaceLayout& layout, const RECT& area, const Image& image,
                    const FormatInfo& info) {
  UnitSpan span = unitSpan(layout, area);
  for (uint32_t y = 0; y < span.rowCount; ++y) {
    uint8_t* row = unitAddress(bits, layout, span.firstColumn, span.firstRow + y, info.bytesPerPixel);
    encodeTexels(info, image.row(y), span.columnCount, layout.palette, row);
  }
}

// One block of the area: texels inside the area come from the image, the other texels of the
// surface keep what the block held, texels beyond the surface are left out of the fit.
void writeBlock(uint8_t* block, const SurfaceLayout& layout, const RECT& area, const Image& image, uint32_t bx,
                uint32_t by) {
  D3DCOLOR texels[kBlockTexels];
  bool decoded = false;
  uint32_t validMask = 0;
  for (uint32_t i = 0; i < kBlockTexels; ++i) {
    int64_t x = int64_t(bx) * kBlockEdge + i % kBlockEdge;
    int64_t y = int64_t(by) * kBlockEdge + i / kBlockEdge;
    if (x >= layout.width || y >= layout.height) continue;
    validMask |= 1u << i;
    if (x >= area.left && x < area.right && y >= area.top && y < area.bottom) {
      texels[i] = image.at(uint32_t(x - area.left), uint32_t(y - area.top));
      continue;
    }
    // Decoding waits for the first surface texel outside the area, so a block the area fully
    // covers is written without reading its old contents.
    if (!decoded) {
      D3DCOLOR previous[kBlockTexels];
      decodeBlock(layout.format, block, previous);
      // One pass restores all the texels outside the area, because later ones will not trigger
      // another decode; those already taken from the image stay.
      for (uint32_t j = 0; j < kBlockTexels; ++j) {
        int64_t px = int64_t(bx) * kBlockEdge + j % kBlockEdge;
        int64_t py = int64_t(by) * kBlockEdge + j / kBlockEdge;
        bool inArea = px >= area.left && px < area.right && py >= area.top && py < area.bottom;
        if (!inArea) texels[j] = previous[j];
      }
      decoded = true;
    }
  }
  // The encoder receives all sixteen entries, so those beyond the surface, either unset or filled
  // from the old block, get a fixed value.
  for (uint32_t i = 0; i < kBlockTexels; ++i)
    if (!(validMask & (1u << i))) texels[i] = 0;
  encodeBlock(layout.format, texels, validMask, block);
}

void writeBlockArea(uint8_t* bits, const SurfaceLayout& layout, const RECT& area, const Image& image,
                    const FormatInfo& info) {
  UnitSpan span = unitSpan(layout, area);
  for (uint32_t by = span.firstRow; by < span.firstRow + span.rowCount; ++by) {
    for (uint32_t bx = span.firstColumn; bx < span.firstColumn + span.columnCount; ++bx) {
      uint8_t* block = unitAddress(bits, layout, bx, by, info.bytesPerPixel);
      writeBlock(block, layout, area, image, bx, by);
    }
  }
}

// For block formats bytesPerPixel is the size of a block, so three columns of 16-byte blocks make
// 48 bytes.
uint64_t rawRowBytes(const SurfaceLayout& layout, const UnitSpan& span) {
  return uint64_t(span.columnCount) * describeFormat(layout.format).bytesPerPixel;
}

}  // namespace

// The sign and order tests come first, so right and bottom are known to be positive when they are
// cast to unsigned.
bool containsArea(const SurfaceLayout& layout, const RECT& area) {
  return area.left >= 0 && area.top >= 0 && area.left < area.right && area.top < area.bottom &&
         uint32_t(area.right) <= layout.width && uint32_t(area.bottom) <= layout.height;
}

// A surface 10 texels wide accepts an area from 8 to 10, whose last block is cut by the edge, but
// not one from 4 to 9.
bool isBlockAligned(const SurfaceLayout& layout, const RECT& area) {
  if (!isBlockFormat(layout.format)) return true;
  auto onBoundary = [](LONG v) { return v % LONG(kBlockEdge) == 0; };
  return onBoundary(area.left) && onBoundary(area.top) &&
         (onBoundary(area.right) || uint32_t(area.right) == layout.width) &&
         (onBoundary(area.bottom) || uint32_t(area.bottom) == layout.height);
}

Image readArea(const uint8_t* bits, const SurfaceLayout& layout, const RECT& area) {
  FormatInfo info = describeFormat(layout.format);
  if (info.layout == PixelLayout::Block) return readBlockArea(bits, layout, area, info);
  return readTexelArea(bits, layout, area, info);
}

void writeArea(uint8_t* bits, const SurfaceLayout& layout, const RECT& area, const Image& image) {
  FormatInfo info = describeFormat(layout.format);
  if (info.layout == PixelLayout::Block) {
    writeBlockArea(bits, layout, area, image, info);
  } else {
    writeTexelArea(bits, layout, area, image, info);
  }
}

// Rows are packed without the pitch's padding, so the result can be written to a surface with
// another pitch.
std::vector<uint8_t> readRawArea(const uint8_t* bits, const SurfaceLayout& layout, const RECT& area) {
  UnitSpan span = unitSpan(layout, area);
  uint32_t unitBytes = describeFormat(layout.format).bytesPerPixel;
  uint64_t rowBytes = rawRowBytes(layout, span);
  std::vector<uint8_t> bytes(rowBytes * span.rowCount);
  for (uint32_t y = 0; y < span.rowCount; ++y)
    std::memcpy(&bytes[y * rowBytes], unitAddress(bits, layout, span.firstColumn, span.firstRow + y, unitBytes),
                rowBytes);
  return bytes;
}

void writeRawArea(uint8_t* bits, const SurfaceLayout& layout, const RECT& area, const std::vector<uint8_t>& bytes) {
  UnitSpan span = unitSpan(layout, area);
  uint32_t unitBytes = describeFormat(layout.format).bytesPerPixel;
  uint64_t rowBytes = rawRowBytes(layout, span);
  // Stops at the last whole row the buffer holds: with 48-byte rows, 100 bytes fill two rows and
  // the last 4 bytes are ignored.
  for (uint32_t y = 0; y < span.rowCount && (y + 1) * rowBytes <= bytes.size(); ++y)
    std::memcpy(unitAddress(bits, layout, span.firstColumn, span.firstRow + y, unitBytes), &bytes[y * rowBytes],
                rowBytes);
}

}  // namespace d3dx
