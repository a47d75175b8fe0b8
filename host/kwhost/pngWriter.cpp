#include "pngWriter.h"

#include <png.h>

#include <cstdio>

namespace {


std::vector<png_byte> rgbRow(const uint32_t* argb, int width) {
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  for (int x = 0; x < width; ++x) {
    row[size_t(x) * 3 + 0] = static_cast<png_byte>(argb[x] >> 16);
    row[size_t(x) * 3 + 1] = static_cast<png_byte>(argb[x] >> 8);
    row[size_t(x) * 3 + 2] = static_cast<png_byte>(argb[x]);
  }
  return row;
}

// libpng reports errors by longjmp; everything the jump skips over is
// plain data owned outside this function.
bool encode(std::FILE* file, int width, int height, const std::vector<uint32_t>& argb) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_byte> row;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    row = rgbRow(argb.data() + static_cast<size_t>(y) * width, width);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool writePng(const std::string& path, int width, int height, const std::vector<uint32_t>& argb) {
  if (width <= 0 || height <= 0 || argb.size() != static_cast<size_t>(width) * height) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool encoded = encode(file, width, height, argb);
  const bool closed = std::fclose(file) == 0;
  if (!(encoded && closed)) std::remove(path.c_str());
  return encoded && closed;
}
