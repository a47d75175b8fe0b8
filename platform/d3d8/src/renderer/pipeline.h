// Types shared by the renderer's stages: the per-draw decoded state, the vertex records that flow
// from vertex processing through clipping to setup, and the commands the tile scheduler runs.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "renderer.h"

namespace swr {

// Interpolated vertex attributes ("varyings"), in this order: diffuse rgba, specular rgb, the fog
// factor (specular alpha), then one (u, v) pair per texture stage.
constexpr int kVarDiffuse = 0;
constexpr int kVarSpecular = 4;
constexpr int kVarFog = 7;
constexpr int kVarTex = 8;
constexpr int kMaxVaryings = kVarTex + 2 * kMaxTextureStages;

// Screen tiles rasterised independently by the workers; spans never exceed a tile's width.
constexpr int kTileWidth = 64;
constexpr int kTileHeight = 32;
constexpr int kMaxSpan = kTileWidth;

// Sub-pixel precision of the rasteriser: vertex positions are snapped to 1/256 pixel.
constexpr int kSubPixelBits = 8;
constexpr int kSubPixelScale = 1 << kSubPixelBits;

// Geometry is clipped to this many pixels around the target so that snapped coordinates and edge
// functions stay far inside 64-bit range whatever the input.
constexpr float kGuardBandPixels = 8192.0f;

inline float saturate(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
// A channel the texture stages leave, brought into 0..1 (NaN to 0, as the vector routines make it).
inline float stageResult(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
// Float colour channel to 8 bits: clamp, then round to nearest (as Direct3D 8 does).
inline uint32_t toByte(float v) {
  v = v > 0.0f ? v : 0.0f;  // also NaN
  v = v < 1.0f ? v : 1.0f;
  return static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f + 0.5f));  // 32-bit: vectorises
}
inline float fromByte(uint32_t b) { return static_cast<float>(b) * (1.0f / 255.0f); }
inline float dwordAsFloat(DWORD bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// ---------------------------------------------------------------------------------------------
// Sampling

enum class TexelFormat : uint8_t {
  A8R8G8B8,
  X8R8G8B8,
  R5G6B5,
  X1R5G5B5,
  A1R5G5B5,
  A4R4G4B4,
  A8,
  L8,
  A8L8,
  P8,
  R8G8B8A8Bytes,  // DXT levels decoded to RGBA byte order
  Count
};

struct MipLevel {
  const uint8_t* bits = nullptr;
  int width = 0, height = 0, pitch = 0;
};

struct SamplerState;
// Samples `count` pixels of one stage: uv from the stage's coordinates, lod per pixel (read only by
// samplers that select levels), result as float rgba arrays.
using SampleSpanFn = void (*)(const SamplerState&, const float* u, const float* v, const float* lod, int count,
                              float* r, float* g, float* b, float* a);

struct SamplerState {
  TexelFormat format = TexelFormat::A8R8G8B8;
  int levelCount = 0;
  MipLevel levels[kMaxMipLevels];
  const PALETTEENTRY* palette = nullptr;
  DWORD addressU = 1, addressV = 1;
  float border[4] = {0, 0, 0, 0};  // r, g, b, a
  DWORD magFilter = 1, minFilter = 1, mipFilter = 0;
  float lodBias = 0.0f;
  int firstLevel = 0;  // MAXMIPLEVEL: the most detailed level used
  bool needsLod = false;  // level or filter depends on the pixel's footprint
  SampleSpanFn sampleSpan = nullptr;  // chosen with the draw's other routines (routePixelState)
  std::vector<std::shared_ptr<const std::vector<uint8_t>>> decodedLevels;  // keeps DXT decodes alive
};

// Builds a sampler for `texture` with the stage's states; decodes compressed levels once.
class DecodeCache;
void buildSampler(const Texture& texture, const DWORD* stageStates, DecodeCache& cache, SamplerState& out);

// Decoded DXT levels, keyed by level memory and checked against a hash of its contents, so a
// texture drawn many times is decoded once.
class DecodeCache {
 public:
  DecodeCache();
  ~DecodeCache();
  std::shared_ptr<const std::vector<uint8_t>> decode(const Surface& level);

 private:
  struct Entry;
  std::vector<Entry> entries_;
};

// ---------------------------------------------------------------------------------------------
// Per-draw pixel state, decoded once per state change

struct PixelState;
struct Interpolants;
struct PixelBatch;

// The routines a span goes through, chosen once per decoded state by routePixelState
// (span_routing.cpp). The span routine shades a whole batch: a wide routine of the fast route, or
// the general path, which calls the others step by step. Span arrays hold kMaxSpan entries, so
// that a vector routine may read and write whole vectors past `count`.
using SpanFn = void (*)(const PixelState&, const Interpolants&, const PixelBatch&);
// Depth test and write of the pixels whose mask is set, clearing the mask of those that fail;
// returns the number left.
using DepthTestFn = int (*)(const PixelState&, const int* xs, const int* ys, const float* z, uint8_t* mask, int count);
// Level of detail per 2x2 quad from the planes of coordinate set varU, varU + 1 on a level of
// width x height texels.
using LodFn = void (*)(const Interpolants&, int varU, float width, float height, float lodBias, const int* xs,
                       const int* ys, int count, float* lod);
// Fog of a span: pixel offsets from the reference point, w and z, and the colour channels it changes.
using FogFn = void (*)(const PixelState&, const Interpolants&, const float* dxRef, const float* dyRef, const float* w,
                       const float* z, int count, float* r, float* g, float* b);
// Blends and writes the pixels whose mask is set to the target (colour channels in 0..1).
using WriteFn = void (*)(const PixelState&, const int* xs, const int* ys, const uint8_t* mask, int count,
                         const float* r, const float* g, const float* b, const float* a);

struct SpanRoutines {
  SpanFn span = nullptr;
  DepthTestFn depthTest = nullptr;  // null: no depth test
  LodFn lod = nullptr;
  FogFn fog = nullptr;  // null: no fog
  WriteFn write = nullptr;
};

struct StageSetup {
  DWORD colorOp = 1, colorArg[3] = {2, 1, 1};  // arg1, arg2, arg0
  DWORD alphaOp = 1, alphaArg[3] = {2, 1, 1};
  DWORD resultArg = 1;
  bool colorPassThrough = false;  // reads a texture the stage does not have
  bool alphaPassThrough = false;
  int sampler = -1;  // index into PixelState::samplers, -1: none
};

enum class FogKind : uint8_t { None, Vertex, TableW, TableZ };

struct PixelState {
  Surface color;
  Surface depth;
  int scissor[4] = {0, 0, 0, 0};  // x0, y0, x1, y1 (exclusive): viewport within the target

  int varyingCount = kVarTex;
  uint32_t usedVaryings = ~0u;  // bit k: varying k is read by the pixel stage (needs a plane)
  bool flat = false;

  int stageCount = 0;  // stages before the first COLOROP DISABLE
  StageSetup stages[kMaxTextureStages];
  int samplerCount = 0;
  SamplerState samplers[kMaxTextureStages];
  int samplerStage[kMaxTextureStages] = {};  // texture stage of each sampler (its coordinates)
  bool anyLod = false;
  bool usesTemp = false;
  bool usesFactor = false;  // a stage reads TFACTOR or blends by its alpha
  float textureFactor[4] = {1, 1, 1, 1};

  bool specularAdd = false;
  bool needsSpecular = false;  // specular added or read by a stage
  FogKind fog = FogKind::None;
  DWORD fogTableMode = 0;
  float fogStart = 0, fogEnd = 1, fogDensity = 1;
  float fogColor[3] = {0, 0, 0};

  bool alphaTest = false;
  DWORD alphaFunc = 8;
  uint32_t alphaRef = 0;

  bool depthTest = false, depthWrite = false;
  DWORD depthFunc = 4;
  float depthBias = 0.0f;

  bool blend = false;
  DWORD srcBlend = 2, destBlend = 1, blendOp = 1;
  DWORD writeMask = 0xF;

  SpanRoutines routines;
};

// The blend factors a draw really uses: the BOTH* source factors set the destination factor
// as well.
inline void effectiveBlendFactors(const PixelState& s, DWORD& srcFactor, DWORD& destFactor) {
  srcFactor = s.srcBlend;
  destFactor = s.destBlend;
  if (srcFactor == D3DBLEND_BOTHSRCALPHA) {
    srcFactor = D3DBLEND_SRCALPHA;
    destFactor = D3DBLEND_INVSRCALPHA;
  } else if (srcFactor == D3DBLEND_BOTHINVSRCALPHA) {
    srcFactor = D3DBLEND_INVSRCALPHA;
    destFactor = D3DBLEND_SRCALPHA;
  }
}

// The routes a pixel can take: the fast one (wide routines wherever the state allows them) or the
// general path alone (the reference the fast route must match byte for byte).
enum class PixelRoute : uint8_t { Fast, General };
// Fast, unless KW_SWR_GENERIC=1 asks for the general path.
PixelRoute pixelRouteFromEnvironment();
// Chooses every routine the state's spans use (its samplers' included) for the route.
void routePixelState(PixelState& state, PixelRoute route);

// Decodes the pixel-stage part of a pipeline state (samplers decode compressed levels once) and
// routes it as the environment asks.
void buildPixelState(const PipelineState& state, bool pretransformed, DecodeCache& cache, PixelState& out);

// ---------------------------------------------------------------------------------------------
// Vertices between the stages

// After vertex processing: clip-space position and attributes.
struct ClipVertex {
  float pos[4];
  float var[kMaxVaryings];
};

// After clipping and viewport mapping: screen position, depth, 1/w and attributes times 1/w
// (so that linear interpolation in screen space is perspective-correct).
struct ScreenVertex {
  float x, y, z, rhw;
  float varw[kMaxVaryings];
};

// ---------------------------------------------------------------------------------------------
// Commands the tile scheduler replays per tile, in submission order

// One interpolated quantity over the screen: value(x, y) = base + dx (x - refX) + dy (y - refY).
struct Plane {
  float base, dx, dy;
};

enum class CommandKind : uint8_t {
  Clear,
  Triangle,
  Line,
  Point,
  PartGroup,  // the commands of a draw set up in parts (the tile scheduler replays them)
  Copy,
};

struct Command {
  CommandKind kind;
  int bounds[4];  // x0, y0, x1, y1 (exclusive), already within the scissor
  const PixelState* state;
};

struct ClearCommand : Command {
  DWORD flags;
  D3DCOLOR color;
  float z;
  DWORD stencil;
  Surface colorTarget, depthTarget;
};

// A copy of one surface into another of the same size, format and pitch.
struct CopyCommand : Command {
  Surface source, destination;
};

// Interpolation planes of a primitive: z (linear), rhw, then the varyings times rhw.
struct Interpolants {
  float refX, refY;
  Plane z, rhw;
  float flatColor[7];  // diffuse rgba, specular rgb of the provoking vertex (flat shading)
  Plane var[1];  // varyingCount entries follow
};
inline size_t interpolantsSize(int varyingCount) {
  return sizeof(Interpolants) + sizeof(Plane) * (varyingCount > 0 ? varyingCount - 1 : 0);
}

struct TriangleCommand : Command {
  int64_t x[3], y[3];  // snapped positions, counter-clockwise turned to clockwise (area > 0)
  bool topLeft[3];  // edge i runs from vertex i to vertex (i + 1) % 3
  Interpolants interp;  // variable length: keep last
};

struct LineCommand : Command {
  float x0, y0, x1, y1;
  bool xMajor, lastPixel;
  Interpolants interp;  // keep last
};

struct PointCommand : Command {
  int px, py;
  Interpolants interp;  // keep last
};

// Pixels of one primitive gathered for shading together: several short rows of a small triangle
// share one pass through the pipeline.
struct PixelBatch {
  int count = 0;
  int x[kMaxSpan], y[kMaxSpan];
};
inline void shadePixels(const PixelState& state, const Interpolants& interp, const PixelBatch& batch) {
  state.routines.span(state, interp, batch);
}
void runClear(const ClearCommand& clear, const int rect[4]);
void runCopy(const CopyCommand& copy, const int rect[4]);

// Rasterises one command inside a tile rectangle.
void rasteriseCommand(const Command& command, const int tile[4]);

// A Direct3D comparison function (D3DCMP_*) applied to a value and its reference; an unknown
// function passes, as ALWAYS does.
template <typename T>
inline bool compare(DWORD func, T value, T reference) {
  switch (func) {
    case D3DCMP_NEVER:
      return false;
    case D3DCMP_LESS:
      return value < reference;
    case D3DCMP_EQUAL:
      return value == reference;
    case D3DCMP_LESSEQUAL:
      return value <= reference;
    case D3DCMP_GREATER:
      return value > reference;
    case D3DCMP_NOTEQUAL:
      return value != reference;
    case D3DCMP_GREATEREQUAL:
      return value >= reference;
    default:
      return true;  // ALWAYS
  }
}

}  // namespace swr
