#ifndef KW_IMAGE_FILE_H
#define KW_IMAGE_FILE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kwColour.h"

class kwCPalette;

// Pixel kinds of an image file.
enum kwImageFileFormat : int32_t {
  kwImageFileGrey8 = 0,  // one byte a pixel
  kwImageFilePalette8 = 1,  // one byte a pixel, indices into the palette
  kwImageFileColour32 = 2,  // four bytes a pixel: A, B, G, R in memory
};

// An image file of the engine, read from disk or memory (TGA at least) and
// written as an uncompressed 32-bit TGA. Rows run from the top.
class kwCImageFile {
 public:
  kwCImageFile();
  virtual ~kwCImageFile();
  kwCImageFile(const kwCImageFile&) = delete;
  kwCImageFile& operator=(const kwCImageFile&) = delete;

  // luminanceAlpha: the caller asks for grey with alpha; kept in the field of
  // that name.
  bool load(const char* fileName, bool luminanceAlpha);
  bool loadMemory(unsigned char* data, int32_t size);
  bool save(const char* fileName);

  // Bytes per pixel of the raw data: 1 for grey and palette files, 4 for colour
  // files, 0 while the file holds no pixels.
  int32_t getRawBPP() const;
  // width × height pixels of getRawBPP bytes, rows from the top; null when empty.
  unsigned char* getRaw();
  kwCColour getPixel(int32_t x, int32_t y) const;
  void setSize(int32_t newWidth, int32_t newHeight, kwImageFileFormat format);
  void setPixel(int32_t x, int32_t y, const kwCColour& colour);
  // A 32-bit file with alpha bits.
  bool hasAlpha() const;
  // A 32-bit file whose every alpha value is 0.
  bool emptyAlpha() const;

  // Public fields, in the engine's order.
  int32_t width = 0;
  int32_t height = 0;
  int32_t kind = kwImageFileColour32;  // kwImageFileFormat
  kwCPalette* palette = nullptr;  // null when the file has none
  uint32_t unread = 0;
  bool luminanceAlpha = false;

 private:
  bool loadBytes(const unsigned char* data, size_t size);
  void clear();

  std::vector<unsigned char> raw;
  bool storedAlpha = false;
};

#endif
