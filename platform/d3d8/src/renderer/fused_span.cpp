// Fused span routines for the most common pixel states: at most one texture stage selecting or
// modulating texture, diffuse and texture factor, a 32-bit texture without mip selection, blending
// by source alpha (or none), no fog or specular, and a 32-bit target. Each pixel goes through
// the whole pipeline in SSE registers, with no intermediate arrays; the result is the same as
// the general step-by-step path (see pixel_processing.cpp) produces.
#include "pixel_formats.h"
#include "texel_access.h"

namespace swr {
namespace {

// Colour vectors hold (b, g, r, a), the memory order of an A8R8G8B8 pixel.
inline __m128 unpackPixel(uint32_t p) {
  __m128i zero = _mm_setzero_si128();
  __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p)), zero), zero);
  return _mm_mul_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(1.0f / 255.0f));
}

// Clamped to 0..1 (NaN to 0) and rounded to nearest, as toByte does.
inline uint32_t packPixel(__m128 c) {
  c = _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(1.0f));
  __m128i i = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
  i = _mm_packs_epi32(i, i);
  i = _mm_packus_epi16(i, i);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(i));
}

inline float lane(__m128 v, int k) {
  alignas(16) float f[4];
  _mm_store_ps(f, v);
  return f[k];
}

inline __m128 withAlpha(__m128 c, float a) {
  // Lane 3 replaced: shuffle a into place.
  __m128 alpha = _mm_set_ss(a);                                   // (a, 0, 0, 0)
  __m128 high = _mm_shuffle_ps(c, alpha, _MM_SHUFFLE(0, 0, 2, 2)); // (c2, c2, a, a)
  return _mm_shuffle_ps(c, high, _MM_SHUFFLE(2, 0, 1, 0));         // (c0, c1, c2, a)
}

enum ArgumentSource { kDiffuse, kTexture, kFactor };

inline ArgumentSource sourceOf(DWORD arg) {
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_TEXTURE: return kTexture;
    case D3DTA_TFACTOR: return kFactor;
    default: return kDiffuse;   // DIFFUSE, or CURRENT on the first stage
  }
}

inline __m128 pick(ArgumentSource s, __m128 diffuse, __m128 texture, __m128 factor) {
  return s == kTexture ? texture : s == kFactor ? factor : diffuse;
}

inline __m128 combine(DWORD op, __m128 a1, __m128 a2) {
  if (op == D3DTOP_SELECTARG1) return a1;
  if (op == D3DTOP_SELECTARG2) return a2;
  return _mm_mul_ps(a1, a2);   // MODULATE
}

inline float blendWeight(DWORD factor, float srcAlpha) {
  switch (factor) {
    case D3DBLEND_ZERO: return 0.0f;
    case D3DBLEND_SRCALPHA: return srcAlpha;
    case D3DBLEND_INVSRCALPHA: return 1.0f - srcAlpha;
    default: return 1.0f;   // ONE
  }
}

inline bool passes(DWORD func, uint32_t value, uint32_t reference) {
  switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return value < reference;
    case D3DCMP_EQUAL: return value == reference;
    case D3DCMP_LESSEQUAL: return value <= reference;
    case D3DCMP_GREATER: return value > reference;
    case D3DCMP_NOTEQUAL: return value != reference;
    case D3DCMP_GREATEREQUAL: return value >= reference;
    default: return true;
  }
}

// Depth test and write of one pixel (D16 or a 24-bit depth above 8 other bits).
inline bool depthPasses(const PixelState& s, int x, int y, float z) {
  z += s.depthBias;
  z = z < 0.0f ? 0.0f : (z > 1.0f ? 1.0f : z);
  uint8_t* row = s.depth.bits + static_cast<size_t>(y) * s.depth.pitch;
  if (depthLayout(s.depth.format) == DepthLayout::D16) {
    uint16_t* at = reinterpret_cast<uint16_t*>(row) + x;
    uint32_t value = static_cast<uint32_t>(static_cast<double>(z) * 0xFFFF + 0.5);
    if (!passes(s.depthFunc, value, *at)) return false;
    if (s.depthWrite) *at = static_cast<uint16_t>(value);
    return true;
  }
  uint32_t* at = reinterpret_cast<uint32_t*>(row) + x;
  uint32_t value = static_cast<uint32_t>(static_cast<double>(z) * 0xFFFFFF + 0.5);
  if (!passes(s.depthFunc, value, *at >> 8)) return false;
  if (s.depthWrite) *at = (value << 8) | (*at & 0xFF);
  return true;
}

template <bool Textured, bool Linear>
inline __m128 sampleTexel(const SamplerState& t, float u, float v) {
  const MipLevel& l = t.levels[t.firstLevel];
  __m128 c;
  if (Linear) {
    float tu = limitCoordinate(u) * static_cast<float>(l.width) - 0.5f;
    float tv = limitCoordinate(v) * static_cast<float>(l.height) - 0.5f;
    int x = floorToInt(tu), y = floorToInt(tv);
    float au = tu - static_cast<float>(x), av = tv - static_cast<float>(y);
    int x0, x1, y0, y1;
    linearAxis(t.addressU, x, l.width, x0, x1);
    linearAxis(t.addressV, y, l.height, y0, y1);
    __m128 t00 = texelVector(l, x0, y0), t10 = texelVector(l, x1, y0);
    __m128 t01 = texelVector(l, x0, y1), t11 = texelVector(l, x1, y1);
    __m128 wu = _mm_set1_ps(au), wv = _mm_set1_ps(av);
    __m128 top = _mm_add_ps(t00, _mm_mul_ps(_mm_sub_ps(t10, t00), wu));
    __m128 bottom = _mm_add_ps(t01, _mm_mul_ps(_mm_sub_ps(t11, t01), wu));
    c = _mm_mul_ps(_mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), wv)), _mm_set1_ps(1.0f / 255.0f));
  } else {
    int x = pointTexel(t.addressU, u, l.width), y = pointTexel(t.addressV, v, l.height);
    addressTexel(t.addressU, x, l.width);
    addressTexel(t.addressV, y, l.height);
    c = _mm_mul_ps(texelVector(l, x, y), _mm_set1_ps(1.0f / 255.0f));
  }
  if (t.format == TexelFormat::X8R8G8B8) c = withAlpha(c, 1.0f);
  return c;
}

template <bool Textured, bool Linear>
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void fusedSpan(const PixelState& s, const Interpolants& ip, const PixelBatch& batch) {
  const StageSetup& st = s.stages[0];
  bool staged = s.stageCount > 0;
  DWORD colorOp = staged ? st.colorOp : static_cast<DWORD>(D3DTOP_SELECTARG1);
  ArgumentSource c1 = staged ? sourceOf(st.colorArg[0]) : kDiffuse, c2 = staged ? sourceOf(st.colorArg[1]) : kDiffuse;
  DWORD alphaOp = staged ? st.alphaOp : static_cast<DWORD>(D3DTOP_DISABLE);
  ArgumentSource a1 = staged ? sourceOf(st.alphaArg[0]) : kDiffuse, a2 = staged ? sourceOf(st.alphaArg[1]) : kDiffuse;
  const SamplerState& sampler = s.samplers[0];
  const int varU = kVarTex + 2 * s.samplerStage[0];
  __m128 factor = _mm_set_ps(s.textureFactor[3], s.textureFactor[0], s.textureFactor[1], s.textureFactor[2]);
  __m128 flatDiffuse = _mm_set_ps(ip.flatColor[3], ip.flatColor[0], ip.flatColor[1], ip.flatColor[2]);
  bool depth = s.depthTest && s.depth.bits;
  bool xrgb = s.color.format == D3DFMT_X8R8G8B8;
  const Plane* var = ip.var;
  for (int i = 0; i < batch.count; ++i) {
    int x = batch.x[i], y = batch.y[i];
    float dx = static_cast<float>(x) - ip.refX, dy = static_cast<float>(y) - ip.refY;
    float rhw = ip.rhw.base + ip.rhw.dx * dx + ip.rhw.dy * dy;
    float w = rhw > 1e-30f ? 1.0f / rhw : 1e30f;
    float z = ip.z.base + ip.z.dx * dx + ip.z.dy * dy;
    if (depth && !s.alphaTest && !depthPasses(s, x, y, z)) continue;

    __m128 diffuse = flatDiffuse;
    if (!s.flat) {
      auto at = [&](int k) { return (var[k].base + var[k].dx * dx + var[k].dy * dy) * w; };
      diffuse = _mm_set_ps(at(kVarDiffuse + 3), at(kVarDiffuse), at(kVarDiffuse + 1), at(kVarDiffuse + 2));
    }
    __m128 texel = diffuse;
    if (Textured) {
      float u = (var[varU].base + var[varU].dx * dx + var[varU].dy * dy) * w;
      float v = (var[varU + 1].base + var[varU + 1].dx * dx + var[varU + 1].dy * dy) * w;
      texel = sampleTexel<Textured, Linear>(sampler, u, v);
    }
    __m128 color = combine(colorOp, pick(c1, diffuse, texel, factor), pick(c2, diffuse, texel, factor));
    float alpha = alphaOp == D3DTOP_DISABLE
                      ? lane(diffuse, 3)
                      : lane(combine(alphaOp, pick(a1, diffuse, texel, factor), pick(a2, diffuse, texel, factor)), 3);
    color = _mm_min_ps(_mm_max_ps(withAlpha(color, alpha), _mm_setzero_ps()), _mm_set1_ps(1.0f));
    float a = lane(color, 3);
    if (s.alphaTest && !passes(s.alphaFunc, toByte(a), s.alphaRef)) continue;
    if (depth && s.alphaTest && !depthPasses(s, x, y, z)) continue;

    uint32_t* target = reinterpret_cast<uint32_t*>(s.color.bits + static_cast<size_t>(y) * s.color.pitch) + x;
    if (s.blend) {
      __m128 dst = unpackPixel(*target);
      if (xrgb) dst = withAlpha(dst, 1.0f);
      __m128 fs = _mm_set1_ps(blendWeight(s.srcBlend, a)), fd = _mm_set1_ps(blendWeight(s.destBlend, a));
      color = _mm_add_ps(_mm_mul_ps(color, fs), _mm_mul_ps(dst, fd));
    }
    *target = packPixel(color);
  }
}

bool simpleArgument(DWORD arg) {
  DWORD a = arg & ~static_cast<DWORD>(D3DTA_SELECTMASK);
  DWORD source = arg & D3DTA_SELECTMASK;
  return a == 0 && (source == D3DTA_DIFFUSE || source == D3DTA_CURRENT || source == D3DTA_TEXTURE ||
                    source == D3DTA_TFACTOR);
}

bool simpleOp(DWORD op) { return op == D3DTOP_SELECTARG1 || op == D3DTOP_SELECTARG2 || op == D3DTOP_MODULATE; }

bool simpleFactor(DWORD f) {
  return f == D3DBLEND_ZERO || f == D3DBLEND_ONE || f == D3DBLEND_SRCALPHA || f == D3DBLEND_INVSRCALPHA;
}

}  // namespace

FusedSpanFn chooseFusedSpan(const PixelState& s) {
  TargetFormat target = targetFormat(s.color.format);
  if (target != TargetFormat::A8R8G8B8 && target != TargetFormat::X8R8G8B8) return nullptr;
  if (s.writeMask != 0xF || s.specularAdd || s.fog != FogKind::None || s.usesTemp) return nullptr;
  if (s.depthTest && s.depth.bits) {
    DepthLayout d = depthLayout(s.depth.format);
    if (d != DepthLayout::D16 && d != DepthLayout::D24) return nullptr;
  }
  if (s.blend && (s.blendOp != D3DBLENDOP_ADD || !simpleFactor(s.srcBlend) || !simpleFactor(s.destBlend)))
    return nullptr;
  if (s.stageCount > 1 || s.samplerCount > 1) return nullptr;
  if (s.stageCount == 1) {
    const StageSetup& st = s.stages[0];
    if (st.colorPassThrough || st.alphaPassThrough || (st.resultArg & D3DTA_SELECTMASK) != D3DTA_CURRENT)
      return nullptr;
    if (!simpleOp(st.colorOp) || !simpleArgument(st.colorArg[0]) || !simpleArgument(st.colorArg[1])) return nullptr;
    if (st.alphaOp != D3DTOP_DISABLE &&
        (!simpleOp(st.alphaOp) || !simpleArgument(st.alphaArg[0]) || !simpleArgument(st.alphaArg[1])))
      return nullptr;
  }
  if (s.samplerCount == 0) return fusedSpan<false, false>;
  const SamplerState& t = s.samplers[0];
  if (t.needsLod || (t.format != TexelFormat::A8R8G8B8 && t.format != TexelFormat::X8R8G8B8)) return nullptr;
  if (t.addressU == D3DTADDRESS_BORDER || t.addressV == D3DTADDRESS_BORDER) return nullptr;
  if (t.addressU < D3DTADDRESS_WRAP || t.addressU > D3DTADDRESS_MIRRORONCE) return nullptr;
  if (t.addressV < D3DTADDRESS_WRAP || t.addressV > D3DTADDRESS_MIRRORONCE) return nullptr;
  return t.magFilter == D3DTEXF_LINEAR ? fusedSpan<true, true> : fusedSpan<true, false>;
}

}  // namespace swr
