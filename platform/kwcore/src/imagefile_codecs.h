#ifndef KW_IMAGEFILE_CODECS_H
#define KW_IMAGEFILE_CODECS_H

// File-format readers and the writer behind kwCImageFile. They work on plain bytes and a
// neutral decoded picture so that every size check sits in one place and no engine class
// is touched until a file has been read completely.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kwImageCodec {

// Kinds of decoded picture, as kwCImageFile reports them.
enum Kind : int32_t { kKindGrey = 0, kKindPalette = 1, kKindColour = 2 };

// Largest side and pixel count a file may declare; keeps every buffer size far from
// overflow and refuses absurd headers before anything is allocated.
constexpr int32_t kMaxSide = 16384;
constexpr uint64_t kMaxPixels = 64ull * 1024 * 1024;

// Largest file read from disk.
constexpr uint64_t kMaxFileBytes = 512ull * 1024 * 1024;

struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  int32_t kind = kKindGrey;
  // Rows from the top. Grey and palette pictures: one byte a pixel; colour pictures: four
  // bytes a pixel in the order alpha, blue, green, red.
  std::vector<uint8_t> raw;
  // Palette pictures: 256 entries 0xAARRGGBB (entries the file does not give are opaque black).
  std::vector<uint32_t> palette;
  // The file stored an alpha channel (rather than opaque pixels).
  bool storedAlpha = false;
};

// True when width and height are positive and within the limits above.
bool dimensionsAllowed(int64_t width, int64_t height);

// Each reader answers false, leaving `out` unspecified, when the bytes are not a complete,
// well-formed file of its format that it supports.
bool readTga(const uint8_t* data, size_t size, Picture& out);
bool readBmp(const uint8_t* data, size_t size, Picture& out);
bool readPng(const uint8_t* data, size_t size, Picture& out);

// Chooses the reader from the file's signature (PNG, BMP, otherwise TGA).
bool readAny(const uint8_t* data, size_t size, Picture& out);

// An uncompressed 32-bit TGA with top-left origin from `abgr` (width × height pixels of
// alpha, blue, green, red bytes).
std::vector<uint8_t> writeTga32(int32_t width, int32_t height, const uint8_t* abgr);

}  // namespace kwImageCodec

#endif
