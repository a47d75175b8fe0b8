/*
 * Loads, holds, edits and saves pictures in one pixel buffer whose rows run from the top. Loading
 * takes a file or a memory block, has the codec functions recognise and decode it into a temporary
 * picture, and only then replaces the object's size, kind, pixels and palette. The kind sets the
 * bytes per pixel and how getPixel and setPixel read them, so it must match the buffer. Saving
 * gives colour pixels straight to the TGA writer and converts the other kinds through getPixel
 * first. An empty buffer means that there is no picture.
 */
#include "kwImageFile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "imagefile_codecs.h"
#include "kwPalette.h"

namespace kwImageCodec {

bool dimensionsAllowed(int64_t width, int64_t height) {
  // The sides are tested first, so the product is formed only from values between 1 and 16384 and
  // cannot overflow. 16384 by 4096 gives exactly 67108864 pixels and passes; 16384 by 4097 is
  // refused.
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
         uint64_t(width) * uint64_t(height) <= kMaxPixels;
}

bool readAny(const uint8_t* data, size_t size, Picture& out) {
  static const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (data == nullptr) return false;
  // The length is tested before the compare, so shorter input is not read past its end.
  if (size >= sizeof pngSignature && std::memcmp(data, pngSignature, sizeof pngSignature) == 0)
    return readPng(data, size, out);
  // A TGA cannot begin so: its second byte, the colour-map type, is 0 or 1.
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return readBmp(data, size, out);
  return readTga(data, size, out);
}

}  // namespace kwImageCodec

namespace {

constexpr int32_t kColourBytes = 4;

// Only regular files are read: opening a FIFO waits for a writer, and a device or a
// folder has no size to read.
bool isRegularFile(const char* fileName) {
  std::error_code error;
  // The overload with an error_code answers false on failure instead of throwing, so a missing
  // file simply counts as not regular.
  return std::filesystem::is_regular_file(fileName, error);
}

// Reads a whole file, refusing anything larger than the readers accept.
bool readWholeFile(const char* fileName, std::vector<unsigned char>& bytes) {
  if (!isRegularFile(fileName)) return false;
  std::FILE* file = std::fopen(fileName, "rb");
  if (file == nullptr) return false;
  // Closes the file on every return below.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
  if (std::fseek(file, 0, SEEK_END) != 0) return false;
  const long size = std::ftell(file);
  // ftell answers -1 on failure, which the sign test catches before the cast could turn it into a
  // huge number.
  if (size <= 0 || uint64_t(size) > kwImageCodec::kMaxFileBytes) return false;
  if (std::fseek(file, 0, SEEK_SET) != 0) return false;
  bytes.resize(size_t(size));
  return std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

bool writeWholeFile(const char* fileName, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(fileName, "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Buffered data may reach the disk only on closing, so a full disk can show up here first. The
  // file is closed even when the write failed.
  const bool closed = std::fclose(file) == 0;
  if (written && closed) return true;
  std::remove(fileName);  // leave no half-written picture behind
  return false;
}

int32_t bytesPerPixelOf(int32_t kind) {
  switch (kind) {
    case kwImageFileGrey8:
    case kwImageFilePalette8:
      return 1;
    case kwImageFileColour32:
      return kColourBytes;
    default:
      // Zero marks an unknown format, which setSize takes as a refusal.
      return 0;
  }
}

}  // namespace

kwCImageFile::kwCImageFile() = default;

kwCImageFile::~kwCImageFile() { delete palette; }

// Nulling the palette pointer after the delete keeps the destructor, or a second clear, from
// freeing it twice. kind and luminanceAlpha keep their values.
void kwCImageFile::clear() {
  width = 0;
  height = 0;
  delete palette;
  palette = nullptr;
  raw.clear();
  raw.shrink_to_fit();
  storedAlpha = false;
}

bool kwCImageFile::load(const char* fileName, bool luminanceAlphaRequest) {
  if (fileName == nullptr) return false;
  std::vector<unsigned char> bytes;
  if (!readWholeFile(fileName, bytes)) return false;
  if (!loadBytes(bytes.data(), bytes.size())) return false;
  // Set only after a successful load, so a failed one keeps the old flag too. loadMemory does not
  // touch it.
  luminanceAlpha = luminanceAlphaRequest;
  return true;
}

bool kwCImageFile::loadMemory(unsigned char* data, int32_t size) {
  if (data == nullptr || size <= 0) return false;
  return loadBytes(data, size_t(size));
}

// Decodes completely before touching the object, so a failed load leaves it as it was.
bool kwCImageFile::loadBytes(const unsigned char* data, size_t size) {
  kwImageCodec::Picture picture;
  if (!kwImageCodec::readAny(data, size, picture)) return false;
  // Frees the old palette before a new one may be assigned below.
  clear();
  width = picture.width;
  height = picture.height;
  // The codec's kind numbers are compared with the kwImageFile constants from here on, so the two
  // sets must stay numerically equal.
  kind = picture.kind;
  raw = std::move(picture.raw);
  storedAlpha = picture.storedAlpha;
  if (kind == kwImageFilePalette8) {
    palette = new kwCPalette(kwCPalette::kMaxEntries);
    for (size_t i = 0; i < picture.palette.size() && i < size_t(kwCPalette::kMaxEntries); ++i)
      palette->setColour(int(i), kwCColour::fromValue(picture.palette[i]));
  }
  return true;
}

bool kwCImageFile::save(const char* fileName) {
  if (fileName == nullptr || raw.empty()) return false;
  if (kind == kwImageFileColour32) return writeWholeFile(fileName, kwImageCodec::writeTga32(width, height, raw.data()));
  // Grey and palette pictures are written as the colours they show.
  std::vector<uint8_t> abgr(size_t(width) * size_t(height) * kColourBytes);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const kwCColour c = getPixel(x, y);
      // Pixel (3, 2) of a picture 10 wide starts at byte (2 * 10 + 3) * 4 = 92.
      uint8_t* p = abgr.data() + (size_t(y) * size_t(width) + size_t(x)) * kColourBytes;
      p[0] = uint8_t(c.getAlpha());
      p[1] = uint8_t(c.getBlue());
      p[2] = uint8_t(c.getGreen());
      p[3] = uint8_t(c.getRed());
    }
  }
  return writeWholeFile(fileName, kwImageCodec::writeTga32(width, height, abgr.data()));
}

int32_t kwCImageFile::getRawBPP() const { return raw.empty() ? 0 : bytesPerPixelOf(kind); }

// The pointer goes stale as soon as a load, setSize or clear replaces the buffer.
unsigned char* kwCImageFile::getRaw() { return raw.empty() ? nullptr : raw.data(); }

kwCColour kwCImageFile::getPixel(int32_t x, int32_t y) const {
  // Coordinates outside the picture give the colour of value 0 instead of an error, and setPixel
  // ignores them.
  if (raw.empty() || x < 0 || y < 0 || x >= width || y >= height) return kwCColour::fromValue(0);
  const size_t index = size_t(y) * size_t(width) + size_t(x);
  switch (kind) {
    case kwImageFileGrey8: {
      const int grey = raw[index];
      return kwCColour(grey, grey, grey, 255);
    }
    case kwImageFilePalette8:
      return palette ? palette->getColour(raw[index]) : kwCColour::fromValue(0);
    case kwImageFileColour32: {
      const unsigned char* p = &raw[index * kColourBytes];  // alpha, blue, green, red
      return kwCColour(p[3], p[2], p[1], p[0]);
    }
    default:
      return kwCColour::fromValue(0);
  }
}

void kwCImageFile::setSize(int32_t newWidth, int32_t newHeight, kwImageFileFormat format) {
  // The old picture goes before the new size is checked, so a refused size or format leaves the
  // object empty.
  clear();
  kind = format;
  const int32_t bytes = bytesPerPixelOf(format);
  if (bytes == 0 || !kwImageCodec::dimensionsAllowed(newWidth, newHeight)) return;
  width = newWidth;
  height = newHeight;
  raw.assign(size_t(width) * size_t(height) * size_t(bytes), 0);
  if (format == kwImageFilePalette8) palette = new kwCPalette(kwCPalette::kMaxEntries);
  // A new colour picture counts as having alpha although its bytes start at 0, so hasAlpha and
  // emptyAlpha are both true until a pixel gets a nonzero alpha.
  storedAlpha = format == kwImageFileColour32;
}

void kwCImageFile::setPixel(int32_t x, int32_t y, const kwCColour& colour) {
  if (raw.empty() || x < 0 || y < 0 || x >= width || y >= height) return;
  const size_t index = size_t(y) * size_t(width) + size_t(x);
  switch (kind) {
    case kwImageFileGrey8:
      raw[index] = uint8_t(colour.getIntensity());
      break;
    case kwImageFilePalette8:
      // Stores the index of the nearest existing entry; the palette is not extended, so the colour
      // read back may differ from the one given.
      raw[index] = palette ? uint8_t(palette->findColourNearest(colour)) : 0;
      break;
    case kwImageFileColour32: {
      unsigned char* p = &raw[index * kColourBytes];
      p[0] = uint8_t(colour.getAlpha());
      p[1] = uint8_t(colour.getBlue());
      p[2] = uint8_t(colour.getGreen());
      p[3] = uint8_t(colour.getRed());
      break;
    }
    default:
      break;
  }
}

// Palette pictures answer false even if their entries are translucent.
bool kwCImageFile::hasAlpha() const { return kind == kwImageFileColour32 && !raw.empty() && storedAlpha; }

bool kwCImageFile::emptyAlpha() const {
  if (kind != kwImageFileColour32 || raw.empty()) return false;
  // Steps from one alpha byte to the next, as alpha comes first in each pixel; a single nonzero
  // one settles the answer.
  for (size_t i = 0; i < raw.size(); i += kColourBytes)
    if (raw[i] != 0) return false;
  return true;
}
