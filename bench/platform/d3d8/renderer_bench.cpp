// Renderer benchmarks, driven through swr::Renderer with hand-built state:
//  - fill rate of a full-screen textured, blended quad (pixels per second; all cores and one), also
//    on a texture whose size is not a power of two under MIRROR (LINEAR and POINT);
//  - lit-vertex throughput of a 10,000-triangle mesh (triangles per second);
//  - cost of a small draw call after one state change.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "default_states.h"
#include "renderer.h"

namespace {

swr::PipelineState defaults() { return swr::defaultPipelineState(); }

// Holds the colour and depth memory, the texture and the state that points at them. The state
// keeps raw pointers into the vectors and to the texture member, so a Frame must stay where it was
// built: a copy's state would still point into the original, and resizing a vector would leave its
// pointer dangling.
struct Frame {
  std::vector<uint32_t> color;
  std::vector<uint16_t> depth;
  swr::PipelineState state = defaults();
  std::vector<uint32_t> texels;
  swr::Texture texture;

  Frame(int w, int h, int textureSize = 256)
      : color(static_cast<size_t>(w) * h, 0xFF202020), depth(static_cast<size_t>(w) * h, 0xFFFF) {
    // The targets are plain memory described by width, height and bytes per row: 4 bytes a pixel
    // for A8R8G8B8 and 2 for D16. The depth values start at 0xFFFF, the farthest a D16 buffer
    // holds.
    state.colorTarget = {reinterpret_cast<uint8_t*>(color.data()), w, h, w * 4, D3DFMT_A8R8G8B8};
    state.depthStencil = {reinterpret_cast<uint8_t*>(depth.data()), w, h, w * 2, D3DFMT_D16};
    state.viewport = {0, 0, static_cast<DWORD>(w), static_cast<DWORD>(h), 0.0f, 1.0f};
    const int n = textureSize;
    // Each texel has alpha 0x80, so a quad with opaque diffuse blends at about half strength and
    // the pixels below it show through. Red is x ^ y, green x and blue y, which makes neighbouring
    // texels differ.
    texels.resize(static_cast<size_t>(n) * n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        texels[y * n + x] = 0x80000000u | static_cast<uint32_t>((x ^ y) & 0xFF) << 16 |
                            static_cast<uint32_t>(x & 0xFF) << 8 | static_cast<uint32_t>(y & 0xFF);
    texture.levelCount = 1;
    texture.levels[0] = {reinterpret_cast<uint8_t*>(texels.data()), n, n, n * 4, D3DFMT_A8R8G8B8};
    state.textures[0] = &texture;
  }
};

// The field order is the one Direct3D fixes for kTLFvf: position with rhw, then diffuse, then
// texture coordinates, 28 bytes in all. Changing one means changing the other.
struct TLVertex {
  float x, y, z, rhw;
  D3DCOLOR diffuse;
  float u, v;
};
constexpr DWORD kTLFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// How the quad's texture is addressed and filtered.
struct Texturing {
  int size = 256;
  DWORD address = D3DTADDRESS_WRAP, filter = D3DTEXF_LINEAR;
};

// Full-screen quad, textured (bilinear unless told otherwise, MODULATE with diffuse) and alpha blended
// over the frame.
void fillRate(benchmark::State& bench, int width, int height, int threads, Texturing texturing = {}) {
  Frame frame(width, height, texturing.size);
  // The frame is declared before the renderer, so the renderer is destroyed first, while the
  // memory its targets point to still exists.
  swr::Renderer renderer(threads);
  swr::PipelineState& s = frame.state;
  s.stageState[0][D3DTSS_ADDRESSU] = s.stageState[0][D3DTSS_ADDRESSV] = texturing.address;
  s.fvf = kTLFvf;
  s.renderState[D3DRS_LIGHTING] = FALSE;
  s.renderState[D3DRS_ZENABLE] = FALSE;
  s.renderState[D3DRS_CULLMODE] = D3DCULL_NONE;
  s.renderState[D3DRS_ALPHABLENDENABLE] = TRUE;
  s.renderState[D3DRS_SRCBLEND] = D3DBLEND_SRCALPHA;
  s.renderState[D3DRS_DESTBLEND] = D3DBLEND_INVSRCALPHA;
  // Both filters are set because the window size decides which one applies. Three repeats of 256
  // texels put 768 texels across the quad: 1.2 per pixel at a width of 640 (minified), but 0.75 at
  // 1024 (magnified).
  s.stageState[0][D3DTSS_MAGFILTER] = s.stageState[0][D3DTSS_MINFILTER] = texturing.filter;
  float w = static_cast<float>(width), h = static_cast<float>(height);
  std::vector<TLVertex> v{{0, 0, 0.5f, 1, 0xFFFFC0A0, 0, 0},    {w, 0, 0.5f, 1, 0xFFA0C0FF, 3, 0},
                          {w, h, 0.5f, 1, 0xFFFFFFFF, 3, 2.5f}, {0, 0, 0.5f, 1, 0xFFFFC0A0, 0, 0},
                          {w, h, 0.5f, 1, 0xFFFFFFFF, 3, 2.5f}, {0, h, 0.5f, 1, 0xFFC0FFC0, 0, 2.5f}};
  // The source points into v, so v must not grow or go away while draws use it.
  swr::VertexSource src{reinterpret_cast<const uint8_t*>(v.data()), v.size() * sizeof(TLVertex), sizeof(TLVertex)};
  swr::DrawCall call{D3DPT_TRIANGLELIST, 2, false, 0, 0, 0, 0, 0};
  constexpr int kQuadsPerIteration = 8;
  for (auto _ : bench) {
    // finish() is inside the timed loop because rasterising goes on in the workers after draw()
    // returns; without it the loop would time little more than the submission of eight quads.
    for (int i = 0; i < kQuadsPerIteration; ++i) renderer.draw(s, src, swr::IndexSource{}, call);
    renderer.finish();
  }
  // The value is the work of one iteration; the library multiplies it by the iteration count and
  // divides by the time. At 640 x 480 that is 640 * 480 * 8 = 2,457,600 pixels, each blended quad
  // counted in full.
  bench.counters["pixels/s"] = benchmark::Counter(static_cast<double>(width) * height * kQuadsPerIteration,
                                                  benchmark::Counter::kIsIterationInvariantRate);
  bench.counters["threads"] = renderer.threadCount();
}

void BM_FillRate640x480(benchmark::State& s) { fillRate(s, 640, 480, 0); }
void BM_FillRate1024x768(benchmark::State& s) { fillRate(s, 1024, 768, 0); }
void BM_FillRate1024x768SingleThread(benchmark::State& s) { fillRate(s, 1024, 768, 1); }
void BM_FillRate640x480SingleThread(benchmark::State& s) { fillRate(s, 640, 480, 1); }
// Wall-clock time is needed here: the default CPU time covers the calling thread and would miss
// what the workers spend.
BENCHMARK(BM_FillRate640x480)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillRate1024x768)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillRate640x480SingleThread)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillRate1024x768SingleThread)->UseRealTime()->Unit(benchmark::kMillisecond);
// MIRROR on 200 texels: addressed by division rather than by masks.
void BM_FillRateMirrored200Texels640x480SingleThread(benchmark::State& s) {
  fillRate(s, 640, 480, 1, {200, D3DTADDRESS_MIRROR, D3DTEXF_LINEAR});
}
void BM_FillRateMirrored200TexelsPoint640x480SingleThread(benchmark::State& s) {
  fillRate(s, 640, 480, 1, {200, D3DTADDRESS_MIRROR, D3DTEXF_POINT});
}
BENCHMARK(BM_FillRateMirrored200Texels640x480SingleThread)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillRateMirrored200TexelsPoint640x480SingleThread)->UseRealTime()->Unit(benchmark::kMillisecond);

// 32 bytes in the order the mesh's FVF demands: position, normal, texture coordinates.
struct MeshVertex {
  float x, y, z, nx, ny, nz, u, v;
};

// A lit, textured, depth-tested grid mesh of 10,000 triangles (a wavy sheet), one directional and
// one point light, drawn indexed. Counts triangles per second, rasterisation included.
void BM_LitMesh10kTriangles(benchmark::State& bench) {
  Frame frame(1024, 768);
  swr::Renderer renderer(0);
  // LIGHTING and ZENABLE are not set here, so the lighting and the depth test of this benchmark
  // rest on what defaults() gives.
  swr::PipelineState& s = frame.state;
  s.fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
  s.renderState[D3DRS_CULLMODE] = D3DCULL_NONE;
  s.renderState[D3DRS_AMBIENT] = 0x00202020;
  s.material.Diffuse = {1, 1, 1, 1};
  s.material.Ambient = {1, 1, 1, 1};
  s.stageState[0][D3DTSS_MAGFILTER] = s.stageState[0][D3DTSS_MINFILTER] = D3DTEXF_LINEAR;
  D3DLIGHT8& sun = s.lights[0].light;
  sun = D3DLIGHT8{};
  sun.Type = D3DLIGHT_DIRECTIONAL;
  sun.Diffuse = {0.8f, 0.8f, 0.7f, 1};
  sun.Direction = {0.3f, -1, 0.5f};
  D3DLIGHT8& lamp = s.lights[1].light;
  lamp = D3DLIGHT8{};
  lamp.Type = D3DLIGHT_POINT;
  lamp.Diffuse = {0.5f, 0.3f, 0.2f, 1};
  lamp.Position = {0, 2, 5};
  lamp.Range = 100;
  // The lamp fades as 1 / (1 + 0.1 d): at the sheet's point (0, 2, 8), 3 units away, it gives 1 /
  // 1.3, about 0.77 of its colour.
  lamp.Attenuation0 = 1;
  lamp.Attenuation1 = 0.1f;
  s.lightCount = 2;
  // Camera: perspective zn 1, zf 100; the sheet spans x, y in [-4, 4] at z 6..10.
  D3DMATRIX& p = s.projection;
  p = D3DMATRIX{};
  // 1 and 4/3 keep proportions on the 4:3 target. Depth runs from 0 at z = 1 to 1 at z = 100; z =
  // 8 gives (800 - 100) / 99 / 8, about 0.88.
  p._11 = 1.0f;
  p._22 = 4.0f / 3.0f;
  p._33 = 100.0f / 99.0f;
  p._34 = 1.0f;
  p._43 = -100.0f / 99.0f;

  constexpr int kGrid = 71;  // 70 x 70 cells x 2 = 9,800 triangles, plus a strip to reach 10,000
  std::vector<MeshVertex> vertices;
  for (int j = 0; j < kGrid; ++j)
    for (int i = 0; i < kGrid; ++i) {
      // x runs from -4 to 4, y from -3 to 3, and z stays within 7.5 and 8.5. At z = 8 the view is
      // 16 wide and 12 high, so the sheet covers about a quarter of the target.
      float x = -4 + 8.0f * i / (kGrid - 1), y = -3 + 6.0f * j / (kGrid - 1);
      float z = 8 + 0.5f * std::sin(x * 2) * std::cos(y * 2);
      vertices.push_back({x, y, z, -std::cos(x * 2) * std::cos(y * 2), std::sin(x * 2) * std::sin(y * 2) * 0.5f, -1,
                          x * 0.25f, y * 0.25f});
    }
  std::vector<uint16_t> indices;
  for (int j = 0; j + 1 < kGrid; ++j)
    for (int i = 0; i + 1 < kGrid; ++i) {
      // The corners of one cell: a and b on row j, c and d on the row after. Cell i = 2, j = 1
      // gives 73, 74, 144 and 145. The 71 * 71 = 5,041 vertices fit 16-bit indices.
      uint16_t a = static_cast<uint16_t>(j * kGrid + i), b = static_cast<uint16_t>(a + 1);
      uint16_t c = static_cast<uint16_t>(a + kGrid), d = static_cast<uint16_t>(c + 1);
      indices.insert(indices.end(), {a, b, d, a, d, c});
    }
  while (indices.size() < 30000) indices.insert(indices.end(), indices.begin(), indices.begin() + 3);
  UINT triangles = static_cast<UINT>(indices.size() / 3);
  swr::VertexSource src{reinterpret_cast<const uint8_t*>(vertices.data()), vertices.size() * sizeof(MeshVertex),
                        sizeof(MeshVertex)};
  swr::IndexSource ib{reinterpret_cast<const uint8_t*>(indices.data()), indices.size() * 2, D3DFMT_INDEX16};
  swr::DrawCall call{D3DPT_TRIANGLELIST, triangles, true, 0, 0, 0, static_cast<UINT>(vertices.size()), 0};
  // Resets depth alone, so each iteration starts from the far plane and tests the sheet against
  // the same values. Colour is left as drawn.
  swr::ClearRequest clearDepth{0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0};
  for (auto _ : bench) {
    renderer.clear(s, clearDepth);
    renderer.draw(s, src, ib, call);
    renderer.finish();
  }
  bench.counters["triangles/s"] =
      benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LitMesh10kTriangles)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A small textured quad per draw, with TEXTUREFACTOR changed before each: the cost the API thread
// pays per draw call (recording, decoding and vertex work; rasterisation overlaps on the workers).
void BM_SmallDrawWithStateChange(benchmark::State& bench) {
  Frame frame(640, 480);
  swr::Renderer renderer(0);
  swr::PipelineState& s = frame.state;
  s.fvf = kTLFvf;
  s.renderState[D3DRS_LIGHTING] = FALSE;
  s.renderState[D3DRS_ZENABLE] = FALSE;
  // Makes the texture factor an input of the colour stage, so the state changed before each draw
  // affects the pixels.
  s.stageState[0][D3DTSS_COLORARG2] = D3DTA_TFACTOR;
  std::vector<TLVertex> v{{10, 10, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                          {18, 10, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                          {18, 18, 0.5f, 1, 0xFFFFFFFF, 1, 1},
                          {10, 18, 0.5f, 1, 0xFFFFFFFF, 0, 1}};
  swr::VertexSource src{reinterpret_cast<const uint8_t*>(v.data()), v.size() * sizeof(TLVertex), sizeof(TLVertex)};
  swr::DrawCall call{D3DPT_TRIANGLEFAN, 2, false, 0, 0, 0, 0, 0};
  constexpr int kDrawsPerIteration = 1000;
  for (auto _ : bench) {
    for (int i = 0; i < kDrawsPerIteration; ++i) {
      // The value differs from the one before it on every draw, also from 999 back to 0 at the
      // next iteration, so no draw repeats its predecessor's state.
      s.renderState[D3DRS_TEXTUREFACTOR] = 0xFF000000u | static_cast<DWORD>(i);
      renderer.draw(s, src, swr::IndexSource{}, call);
    }
    // Waiting for the rasteriser is kept out of the time, yet it must happen here: it limits the
    // work still queued to one iteration's 1,000 draws.
    bench.PauseTiming();
    renderer.finish();
    bench.ResumeTiming();
  }
  bench.counters["ns/draw"] =
      benchmark::Counter(static_cast<double>(kDrawsPerIteration),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  bench.counters["ns/draw"] =
      benchmark::Counter(static_cast<double>(kDrawsPerIteration) * 1e-9,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// With no UseRealTime, the time is the CPU time of the calling thread, which is the cost this
// benchmark is after.
BENCHMARK(BM_SmallDrawWithStateChange)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
