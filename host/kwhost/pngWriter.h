#ifndef KW_HOST_PNG_WRITER_H
#define KW_HOST_PNG_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

// Writes 0xAARRGGBB pixels, row by row, as an opaque 8-bit RGB PNG. The file
// holds no time stamp or other varying data, so equal pixels give equal
// files. False when the file cannot be written.
bool writePng(const std::string& path, int width, int height, const std::vector<uint32_t>& argb);

#endif
