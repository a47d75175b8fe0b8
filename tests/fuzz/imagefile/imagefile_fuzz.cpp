// Feeds arbitrary bytes to the image-file reader and reads back every pixel of whatever it
// accepts, so that a header promising more than the data holds shows up as a bad access.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kwImageFile.h"
#include "kwPalette.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;  // keeps a compressed picture from growing past memory
  // An exact-size copy: the reader must not look beyond it.
  std::vector<unsigned char> bytes(data, data + size);
  kwCImageFile file;
  if (!file.loadMemory(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()))) return 0;

  uint32_t sum = 0;
  for (int32_t y = 0; y < file.height; ++y)
    for (int32_t x = 0; x < file.width; ++x) sum += file.getPixel(x, y).getValue();
  const unsigned char* raw = file.getRaw();
  const size_t rawBytes = size_t(file.width) * size_t(file.height) * size_t(file.getRawBPP());
  for (size_t i = 0; i < rawBytes; ++i) sum += raw[i];
  if (file.palette != nullptr) sum += file.palette->getColour(255).getValue();
  sum += file.hasAlpha() + file.emptyAlpha();
  volatile uint32_t sink = sum;
  (void)sink;
  return 0;
}
