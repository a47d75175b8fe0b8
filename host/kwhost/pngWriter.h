#ifndef KW_HOST_PNG_WRITER_H
#define KW_HOST_PNG_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

// The bytes of an opaque 8-bit RGB PNG of 0xAARRGGBB pixels given row by
// row (alpha is dropped). The encoder is self-contained and holds no time
// stamp or other varying data, so equal pixels give equal bytes on every
// platform. Empty when the size does not match the pixels.
std::vector<uint8_t> encodePng(int width, int height, const std::vector<uint32_t>& argb);

// Writes encodePng's bytes to `path`; false (and no file left) when it
// cannot.
bool writePng(const std::string& path, int width, int height, const std::vector<uint32_t>& argb);

#endif
