// Fuzzes D3DXLoadSurfaceFromMemory: format, pitch, rectangles, palette, filter and colour key
// come from the input, the source pixels are the rest of it, copied into a buffer of exactly
// the size the rectangle and pitch describe.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "d3dx8.h"
#include "memory_surface.h"

namespace {

// The input selects an entry by its position, so inserting or reordering entries changes what
// existing inputs mean.
const D3DFORMAT kFormats[] = {
    D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
    D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4, D3DFMT_R3G3B2, D3DFMT_A8R3G3B2, D3DFMT_A8,       D3DFMT_L8,
    D3DFMT_A8L8,     D3DFMT_A4L4,     D3DFMT_P8,     D3DFMT_A8P8,     D3DFMT_DXT1,     D3DFMT_DXT2,
    D3DFMT_DXT3,     D3DFMT_DXT4,     D3DFMT_DXT5,   D3DFMT_V8U8,     D3DFMT_UNKNOWN,
};
const DWORD kFilters[] = {D3DX_DEFAULT,
                          D3DX_FILTER_NONE,
                          D3DX_FILTER_POINT,
                          D3DX_FILTER_LINEAR | D3DX_FILTER_MIRROR,
                          D3DX_FILTER_TRIANGLE,
                          D3DX_FILTER_BOX,
                          0,
                          0x12345};

// Takes the input apart from the front. Once it runs out, byte() yields 0 instead of reading on,
// so even an empty input decodes to a full set of parameters; what is left after them serves as
// pixels.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return size_ ? (--size_, *data_++) : 0; }
  uint16_t word() { return uint16_t(byte() | byte() << 8); }
  int8_t signedByte() { return int8_t(byte()); }
  const uint8_t* rest() const { return data_; }
  size_t restSize() const { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
};

template <typename T, size_t N>
const T& pick(const T (&items)[N], uint8_t choice) {
  // The modulo makes any byte a valid choice: with the 23 formats, 25 selects index 2,
  // D3DFMT_R8G8B8.
  return items[choice % N];
}

bool isBlock(D3DFORMAT f) {
  return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5;
}

// Bytes per pixel, or per 4x4 block for the DXT formats. The default covers the 16-bit formats and
// also D3DFMT_UNKNOWN, which thereby still gets buffers of a definite size.
uint32_t unitBytes(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      return 4;
    case D3DFMT_R8G8B8:
      return 3;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_A4L4:
    case D3DFMT_P8:
      return 1;
    case D3DFMT_DXT1:
      return 8;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
      return 16;
    default:
      return 2;
  }
}

// Bytes from the image's start that a well-behaved reader of `rect` may touch: the last row (of
// blocks) up to the rectangle's right edge.
size_t sourceExtent(D3DFORMAT f, uint32_t pitch, const RECT& rect) {
  // Must come before the casts below, which would turn a negative edge into a huge unsigned
  // number.
  if (rect.right <= 0 || rect.bottom <= 0) return 0;
  uint64_t lastRow = uint64_t(rect.bottom - 1), columns = uint64_t(rect.right);
  if (isBlock(f)) {
    lastRow /= 4;
    columns = (columns + 3) / 4;
  }
  // For DXT1 with pitch 64, right 10 and bottom 9, the last block row is 8 / 4 = 2 and 13 / 4 = 3
  // blocks are needed across: 2 * 64 + 3 * 8 = 152 bytes.
  return size_t(lastRow * pitch + columns * unitBytes(f));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The order of the reads below is the layout of the input; moving one shifts the meaning of the
  // bytes after it.
  Input in(data, size);
  D3DFORMAT sourceFormat = pick(kFormats, in.byte());
  D3DFORMAT destinationFormat = pick(kFormats, in.byte());
  DWORD filter = pick(kFilters, in.byte());
  uint8_t flags = in.byte();
  // The key is opaque and varies only in its low 16 bits, green and blue. Zero turns colour keying
  // off.
  D3DCOLOR key = (flags & 1) ? 0xFF000000u | in.word() : 0;
  bool withPalettes = (flags & 2) != 0;
  bool withDestinationRect = (flags & 4) != 0;

  UINT destinationWidth = 1 + in.byte() % 64, destinationHeight = 1 + in.byte() % 64;
  // A tight row plus 0 to 7 spare bytes. A DXT1 surface 10 pixels wide has 3 blocks, so its pitch
  // is 24 to 31.
  UINT destinationPitch = UINT(unitBytes(destinationFormat)) *
                              (isBlock(destinationFormat) ? (destinationWidth + 3) / 4 : destinationWidth) +
                          in.byte() % 8;
  UINT destinationRows = isBlock(destinationFormat) ? (destinationHeight + 3) / 4 : destinationHeight;
  // Edges run from -128 to 127, so rectangles may be inverted, empty or partly outside the
  // surface.
  RECT destinationRect{in.signedByte(), in.signedByte(), in.signedByte(), in.signedByte()};
  RECT sourceRect{in.signedByte(), in.signedByte(), in.signedByte(), in.signedByte()};
  // From 0 to 1023 and independent of the rectangle, so rows may overlap or even coincide.
  UINT sourcePitch = in.word() % 1024;

  std::vector<PALETTEENTRY> palette(256);
  // Entries differ from one another, and the products wrap at 256: entry 100 is {100, 44, 188,
  // 155}.
  for (size_t i = 0; i < palette.size(); ++i)
    palette[i] = PALETTEENTRY{uint8_t(i), uint8_t(i * 3), uint8_t(i * 7), uint8_t(255 - i)};

  // The source holds exactly what the rectangle and pitch describe (zeros past the input).
  size_t extent = sourceExtent(sourceFormat, sourcePitch, sourceRect);
  if (extent > (1u << 20)) return 0;
  std::vector<uint8_t> source(extent);
  size_t copied = std::min(extent, in.restSize());
  // An empty vector may hand out a null pointer, which memcpy must not get even for zero bytes.
  if (copied) std::memcpy(source.data(), in.rest(), copied);

  MemorySurface destination(destinationFormat, destinationWidth, destinationHeight, destinationPitch, destinationRows);
  // The result is ignored because refusing bad parameters is a valid outcome.
  D3DXLoadSurfaceFromMemory(&destination, withPalettes ? palette.data() : nullptr,
                            withDestinationRect ? &destinationRect : nullptr, source.empty() ? nullptr : source.data(),
                            sourceFormat, sourcePitch, withPalettes ? palette.data() : nullptr, &sourceRect, filter,
                            key);
  if (destination.locked()) __builtin_trap();  // every lock must be undone
  return 0;
}
