// Test fixture for the software renderer: a pipeline state at the Direct3D 8 defaults, a small
// render target in memory, and helpers to draw vertices straight from user memory.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "default_states.h"
#include "renderer.h"

namespace swr_test {

inline DWORD floatBits(float f) {
  DWORD d;
  std::memcpy(&d, &f, 4);
  return d;
}

inline D3DMATRIX identityMatrix() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// Every render and stage state at its documented default.
inline swr::PipelineState defaultState() { return swr::defaultPipelineState(); }

// A colour target (and optionally a depth buffer) in plain memory.
struct Target {
  std::vector<uint8_t> color, depth;
  int width, height;
  swr::Surface colorSurface, depthSurface;

  Target(int w, int h, D3DFORMAT format = D3DFMT_A8R8G8B8, D3DFORMAT depthFormat = D3DFMT_UNKNOWN)
      : width(w), height(h) {
    int bpp = (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) ? 4 : 2;
    color.assign(static_cast<size_t>(w) * h * bpp, 0);
    colorSurface = {color.data(), w, h, w * bpp, format};
    if (depthFormat != D3DFMT_UNKNOWN) {
      int dbpp = (depthFormat == D3DFMT_D16 || depthFormat == D3DFMT_D16_LOCKABLE) ? 2 : 4;
      depth.assign(static_cast<size_t>(w) * h * dbpp, 0);
      depthSurface = {depth.data(), w, h, w * dbpp, depthFormat};
    }
  }
  void attach(swr::PipelineState& s) const {
    s.colorTarget = colorSurface;
    s.depthStencil = depthSurface;
    s.viewport = {0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0.0f, 1.0f};
  }
  uint32_t pixel(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, color.data() + (static_cast<size_t>(y) * width + x) * 4, 4);
    return v;
  }
  uint16_t pixel16(int x, int y) const {
    uint16_t v;
    std::memcpy(&v, color.data() + (static_cast<size_t>(y) * width + x) * 2, 2);
    return v;
  }
  uint16_t depth16(int x, int y) const {
    uint16_t v;
    std::memcpy(&v, depth.data() + (static_cast<size_t>(y) * width + x) * 2, 2);
    return v;
  }
  void fill(uint32_t v) {
    for (int i = 0; i < width * height; ++i) std::memcpy(color.data() + i * 4, &v, 4);
  }
  int countPixels(uint32_t value) const {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) n += pixel(x, y) == value;
    return n;
  }
  // Rows as text, '#' where the pixel differs from `background`.
  std::string mask(uint32_t background, int w, int h) const {
    std::string out;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) out += pixel(x, y) == background ? '.' : '#';
      out += '\n';
    }
    return out;
  }
};

// Pretransformed vertex with diffuse, specular and one coordinate set (FVF 0x1C4).
struct ScreenVertex {
  float x = 0, y = 0, z = 0, rhw = 1;
  D3DCOLOR diffuse = 0, specular = 0;
  float u = 0, v = 0;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

// Untransformed lit vertex: position, normal, one coordinate set (FVF 0x112).
struct LitVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

template <typename V>
HRESULT drawUP(swr::Renderer& r, swr::PipelineState s, DWORD fvf, D3DPRIMITIVETYPE type, UINT count,
               const std::vector<V>& vertices) {
  s.fvf = fvf;
  swr::VertexSource src{reinterpret_cast<const uint8_t*>(vertices.data()), vertices.size() * sizeof(V), sizeof(V)};
  swr::DrawCall call{type, count, false, 0, 0, 0, 0, 0};
  HRESULT hr = r.draw(s, src, swr::IndexSource{}, call);
  r.finish();
  return hr;
}

// A quad (x0, y0)-(x1, y1) as two pretransformed triangles, uv 0..1 (or as given).
inline std::vector<ScreenVertex> quad(float x0, float y0, float x1, float y1, D3DCOLOR color, float z = 0.5f,
                                      float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1, D3DCOLOR specular = 0) {
  ScreenVertex a{x0, y0, z, 1, color, specular, u0, v0}, b{x1, y0, z, 1, color, specular, u1, v0};
  ScreenVertex c{x1, y1, z, 1, color, specular, u1, v1}, d{x0, y1, z, 1, color, specular, u0, v1};
  return {a, b, c, a, c, d};
}

// A texture in plain memory.
struct TestTexture {
  std::vector<std::vector<uint8_t>> storage;
  swr::Texture texture;
  void addLevel(int w, int h, D3DFORMAT format, int pitch, const void* data, size_t bytes) {
    storage.emplace_back(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    swr::Surface& s = texture.levels[texture.levelCount++];
    s = {storage.back().data(), w, h, pitch, format};
  }
  void addArgb(int w, int h, const std::vector<uint32_t>& texels) {
    addLevel(w, h, D3DFMT_A8R8G8B8, w * 4, texels.data(), texels.size() * 4);
  }
};

}  // namespace swr_test
