// The software renderer under the Direct3D 8 device: a fixed-function pipeline that draws what a
// Direct3D 8 device draws. The API front end validates and records; this layer draws.
//
// Draws are transformed, lit and set up by a pool of threads (large ones each on its own, small
// ones in groups, from copies of what they read; a few small ones on the caller's thread), then
// rasterised in screen tiles by the pool. The pixels do not depend on the number of threads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include "d3d8types.h"
namespace swr {
constexpr int kMaxTextureStages = 8;
constexpr int kMaxActiveLights = 8;
constexpr int kMaxMipLevels = 14;
constexpr int kMaxClipPlanes = 6;

struct Surface {  // one surface's memory as the front end holds it
  uint8_t* bits = nullptr;  // null: no surface
  int width = 0, height = 0;
  int pitch = 0;  // bytes per row (for DXT formats: bytes per row of 4x4 blocks)
  D3DFORMAT format = D3DFMT_UNKNOWN;
};
struct Texture {  // a texture's mip chain
  int levelCount = 0;
  Surface levels[kMaxMipLevels];
  const PALETTEENTRY* palette = nullptr;  // 256 entries for P8, else null
  // Nonzero: stands for the levels' description and contents, never given to another texture,
  // and replaced when either may have changed; the renderer then compares it alone. 0: the
  // renderer compares the description itself.
  uint64_t identity = 0;
};
struct ActiveLight {
  D3DLIGHT8 light;
};
struct PipelineState {  // snapshot of everything a draw depends on
  DWORD renderState[256];  // indexed by D3DRENDERSTATETYPE
  DWORD stageState[kMaxTextureStages][32];  // indexed by D3DTEXTURESTAGESTATETYPE
  D3DMATRIX world, view, projection;
  D3DMATRIX textureTransform[kMaxTextureStages];
  D3DMATERIAL8 material;
  ActiveLight lights[kMaxActiveLights];
  int lightCount = 0;  // enabled lights only, in index order
  float clipPlane[kMaxClipPlanes][4];  // world space (a, b, c, d), enabled by D3DRS_CLIPPLANEENABLE
  D3DVIEWPORT8 viewport;
  const Texture* textures[kMaxTextureStages] = {};  // null: stage has no texture
  Surface colorTarget;
  Surface depthStencil;  // bits null: no depth surface
  DWORD fvf = 0;  // current vertex shader (FVF code)
  // Change counts a caller may keep of the states feeding each part of the decode (0: not kept;
  // see decodePartsOf). While a count stays the same, the renderer takes that part's states as
  // unchanged; it compares the textures, the targets and the texture factor itself.
  uint64_t pixelStateSerial = 0, vertexStateSerial = 0;
};
// The parts of the per-draw decode a render state feeds: a caller keeping change counts bumps
// the count of each part whose states change.
enum DecodePart : unsigned { kPixelDecode = 1, kVertexDecode = 2 };
unsigned decodePartsOf(D3DRENDERSTATETYPE state);
struct VertexSource {
  const uint8_t* data = nullptr;
  size_t sizeBytes = 0;
  UINT stride = 0;
};
struct IndexSource {
  const uint8_t* data = nullptr;
  size_t sizeBytes = 0;
  D3DFORMAT format = D3DFMT_INDEX16;
};
struct DrawCall {
  D3DPRIMITIVETYPE type;
  UINT primitiveCount;
  bool indexed;
  UINT startVertex;  // non-indexed: first vertex
  INT baseVertexIndex;  // indexed: added to every index (D3D8: the SetIndices BaseVertexIndex)
  UINT minIndex, numVertices, startIndex;  // indexed
};
struct ClearRequest {
  DWORD count;
  const D3DRECT* rects;  // as given to Clear; the renderer clips them to the viewport
                         // and the target itself (count 0: the whole viewport)
  DWORD flags;
  D3DCOLOR color;
  float z;
  DWORD stencil;
};

class Renderer {
 public:
  // Rasterising threads, the caller included (it takes tiles while it waits): 0 means one per
  // core, or KW_SWR_THREADS when set; 1 rasterises on the caller's thread alone.
  explicit Renderer(int threadCount = 0);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;
  // Vertex and index memory may be reused as soon as draw() returns: a draw set up later works
  // from its own copy. Rasterisation may be deferred to worker threads. Never reads outside the
  // given sizes.
  HRESULT draw(const PipelineState& state, const VertexSource& vertices, const IndexSource& indices,
               const DrawCall& call);
  void clear(const PipelineState& state, const ClearRequest& request);
  // Copies `source` into `destination` (same size, format and pitch; a colour-target format) once
  // everything recorded before it has been drawn, tile by tile on the rasterising threads, and
  // hands the recorded work to them. False (nothing done) when the surfaces do not match.
  bool copy(const Surface& source, const Surface& destination);
  // ProcessVertices: transforms (and lights) `count` vertices from `srcStartIndex` of `vertices` into
  // `dest` (an FVF with D3DFVF_XYZRHW and the attributes of destFvf), starting at destIndex.
  HRESULT processVertices(const PipelineState& state, const VertexSource& vertices, UINT srcStartIndex, UINT destIndex,
                          UINT count, uint8_t* dest, size_t destSizeBytes, DWORD destFvf);
  // Waits until every recorded draw and clear has reached memory.
  void finish();
  void setThreadCount(int threadCount);  // test seam; 1 for debugging
  int threadCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
}  // namespace swr
