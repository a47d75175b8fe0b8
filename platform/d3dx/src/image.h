// An uncompressed ARGB picture: the common form every load converts through.
#pragma once

#include <cstdint>
#include <vector>

#include "d3d8.h"

namespace d3dx {

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<D3DCOLOR> texels;  // row-major, width * height

  Image() = default;
  Image(uint32_t w, uint32_t h, D3DCOLOR fill = 0) : width(w), height(h), texels(size_t(w) * h, fill) {}

  D3DCOLOR& at(uint32_t x, uint32_t y) { return texels[size_t(y) * width + x]; }
  D3DCOLOR at(uint32_t x, uint32_t y) const { return texels[size_t(y) * width + x]; }
  D3DCOLOR* row(uint32_t y) { return &texels[size_t(y) * width]; }
  const D3DCOLOR* row(uint32_t y) const { return &texels[size_t(y) * width]; }
};

}  // namespace d3dx
