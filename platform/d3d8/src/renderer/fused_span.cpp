// Fused span routines for the most common pixel states: at most one texture stage selecting or
// modulating texture, diffuse and texture factor, a 32-bit texture without mip selection, blending
// by source alpha (or none), no fog or specular, and a 32-bit target. Four pixels at a time go
// through the whole pipeline in SSE registers (one vector per channel), with no intermediate
// arrays; the result is the one the general step-by-step path (pixel_processing.cpp) produces.
// The wide routines of wide_span.cpp (up to 16 pixels at a time) take these states where they can;
// the four-pixel ones remain for the rest (POINT with MIRROR, WRAP on sizes not a power of two).
#include <emmintrin.h>

#include <cstdlib>

#include "pixel_formats.h"
#include "span_depth.h"
#include "texel_access.h"
#include "wide_span.h"

namespace swr {
namespace {

// Where a stage argument comes from. CURRENT needs no entry of its own, since with a single stage
// it equals the diffuse colour.
enum ArgumentSource { kDiffuse, kTexture, kFactor };

// Drops the modifier bits of the argument. That loses nothing here, because simpleArgument refuses
// arguments that carry any.
inline ArgumentSource sourceOf(DWORD arg) {
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_TEXTURE:
      return kTexture;
    case D3DTA_TFACTOR:
      return kFactor;
    default:
      return kDiffuse;  // DIFFUSE, or CURRENT on the first stage
  }
}


// ---- four pixels at a time ----------------------------------------------------------------------

// Channels of four pixels, one vector per channel.
struct Quad {
  // Values are 0..255 straight from unpackWords and 0..1 once scaled; combining and blending
  // expect 0..1.
  __m128 r, g, b, a;
};

// `dx` and `dy` are distances from the interpolants' reference point (refX, refY), not pixel
// coordinates.
inline __m128 planeAt(const Plane& p, __m128 dx, __m128 dy) {
  return _mm_add_ps(_mm_add_ps(_mm_set1_ps(p.base), _mm_mul_ps(_mm_set1_ps(p.dx), dx)),
                    _mm_mul_ps(_mm_set1_ps(p.dy), dy));
}

// Four packed A8R8G8B8 words to channel vectors (0..255).
inline Quad unpackWords(__m128i w) {
  // The word 0x80FF4000 gives a = 128, r = 255, g = 64, b = 0. Alpha needs no mask, as the logical
  // shift fills with zeros.
  __m128i byte = _mm_set1_epi32(0xFF);
  Quad q;
  q.b = _mm_cvtepi32_ps(_mm_and_si128(w, byte));
  q.g = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(w, 8), byte));
  q.r = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(w, 16), byte));
  q.a = _mm_cvtepi32_ps(_mm_srli_epi32(w, 24));
  return q;
}

inline __m128i wordsVector(const uint32_t w[4]) {
  return _mm_setr_epi32(static_cast<int>(w[0]), static_cast<int>(w[1]), static_cast<int>(w[2]), static_cast<int>(w[3]));
}

// Does no bounds check: x and y must already have been brought inside the level by its address
// modes. The pitch is in bytes.
inline uint32_t texelWord(const MipLevel& l, int x, int y) {
  uint32_t w;
  std::memcpy(&w, l.bits + static_cast<size_t>(y) * l.pitch + x * 4, 4);
  return w;
}

// Samples the sampler's first level for four pixels. Texel positions are worked out lane by lane
// in scalar code, and only the fetched words return to vectors, to be scaled to 0..1. Linear is a
// template parameter, so the filter choice costs nothing per pixel.
template <bool Linear>
[[gnu::always_inline]] inline Quad sampleQuad(const SamplerState& t, __m128 u, __m128 v) {
  const MipLevel& l = t.levels[t.firstLevel];
  const __m128 limit = _mm_set1_ps(65536.0f);
  // Bounds the coordinates before they are turned into integers. The operand order matters:
  // _mm_max_ps returns its second operand when the first is NaN, so a NaN coordinate becomes
  // -65536.
  u = _mm_min_ps(_mm_max_ps(u, _mm_sub_ps(_mm_setzero_ps(), limit)), limit);
  v = _mm_min_ps(_mm_max_ps(v, _mm_sub_ps(_mm_setzero_ps(), limit)), limit);
  __m128 scale = _mm_set1_ps(1.0f / 255.0f);
  Quad q;
  if (Linear) {
    // Texel centres lie at half positions, hence the 0.5. On a row of 4 texels, u = 0.5 gives 1.5,
    // halfway between texels 1 and 2.
    __m128 tu = _mm_sub_ps(_mm_mul_ps(u, _mm_set1_ps(static_cast<float>(l.width))), _mm_set1_ps(0.5f));
    __m128 tv = _mm_sub_ps(_mm_mul_ps(v, _mm_set1_ps(static_cast<float>(l.height))), _mm_set1_ps(0.5f));
    alignas(16) float tus[4], tvs[4];
    _mm_store_ps(tus, tu);
    _mm_store_ps(tvs, tv);
    // Gathered words go into vectors through registers: a vector load of four scalar stores
    // would stall on store forwarding.
    uint32_t words[4];
    for (int k = 0; k < 4; ++k) {
      int x, y, x0, x1, y0, y1;
      uint32_t au = static_cast<uint32_t>(fixedTexelCoordinate(tus[k], x));
      uint32_t av = static_cast<uint32_t>(fixedTexelCoordinate(tvs[k], y));
      // Each axis resolves its two neighbours under its own address mode; their four combinations
      // are the words blended below.
      linearAxis(t.addressU, x, l.width, x0, x1);
      linearAxis(t.addressV, y, l.height, y0, y1);
      words[k] = blendWords(texelWord(l, x0, y0), texelWord(l, x1, y0), texelWord(l, x0, y1), texelWord(l, x1, y1),
                            au, av);
    }
    q = unpackWords(wordsVector(words));
    q.r = _mm_mul_ps(q.r, scale);
    q.g = _mm_mul_ps(q.g, scale);
    q.b = _mm_mul_ps(q.b, scale);
    q.a = _mm_mul_ps(q.a, scale);
  } else {
    alignas(16) float us[4], vs[4];
    _mm_store_ps(us, u);
    _mm_store_ps(vs, v);
    uint32_t words[4];
    for (int k = 0; k < 4; ++k) {
      // chooseNarrowSpan refuses BORDER, so each coordinate is taken to name a stored texel once
      // addressTexel has adjusted it in place.
      int x = pointTexel(t.addressU, us[k], l.width), y = pointTexel(t.addressV, vs[k], l.height);
      addressTexel(t.addressU, x, l.width);
      addressTexel(t.addressV, y, l.height);
      words[k] = texelWord(l, x, y);
    }
    q = unpackWords(wordsVector(words));
    q.r = _mm_mul_ps(q.r, scale);
    q.g = _mm_mul_ps(q.g, scale);
    q.b = _mm_mul_ps(q.b, scale);
    q.a = _mm_mul_ps(q.a, scale);
  }
  // The top byte of an X8R8G8B8 texel is not alpha, so whatever was read from it is replaced by
  // opaque.
  if (t.format == TexelFormat::X8R8G8B8) q.a = _mm_set1_ps(1.0f);
  return q;
}

inline const Quad& pickQuad(ArgumentSource s, const Quad& diffuse, const Quad& texture, const Quad& factor) {
  return s == kTexture ? texture : s == kFactor ? factor : diffuse;
}

// Anything but the two selects multiplies, which holds only while simpleOp admits no operation
// besides MODULATE. A disabled alpha operation is handled by the caller.
inline __m128 combineVector(DWORD op, __m128 a1, __m128 a2) {
  if (op == D3DTOP_SELECTARG1) return a1;
  if (op == D3DTOP_SELECTARG2) return a2;
  return _mm_mul_ps(a1, a2);
}

// With this operand order a NaN becomes 0 instead of passing through.
inline __m128 saturateVector(__m128 v) { return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f)); }

// The default case stands for D3DBLEND_ONE; simpleFactor keeps other factors away.
inline __m128 weightVector(DWORD factor, __m128 srcAlpha) {
  switch (factor) {
    case D3DBLEND_ZERO:
      return _mm_setzero_ps();
    case D3DBLEND_SRCALPHA:
      return srcAlpha;
    case D3DBLEND_INVSRCALPHA:
      return _mm_sub_ps(_mm_set1_ps(1.0f), srcAlpha);
    default:
      return _mm_set1_ps(1.0f);
  }
}

// Adding a half before truncating rounds to nearest: 0.5 gives 128. The result never exceeds 255
// (1.0 gives 255.5, cut to 255), so the channels can be shifted and ORed together without masks.
inline __m128i toBytes(__m128 v) {
  return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(saturateVector(v), _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
}

// Takes each group of four pixels through interpolation, depth, stage, alpha test, blending and
// the write. It checks none of its assumptions about the state, so it may run only on states that
// chooseNarrowSpan accepted. With GCC on x86-64, target_clones builds an AVX2 and a baseline
// version and the one that suits the processor is picked at run time.
template <bool Textured, bool Linear>
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void fusedQuads(const PixelState& s, const Interpolants& ip, const PixelBatch& batch) {
  const StageSetup& st = s.stages[0];
  bool staged = s.stageCount > 0;
  // Without a stage these defaults pass the diffuse colour and alpha through unchanged.
  DWORD colorOp = staged ? st.colorOp : static_cast<DWORD>(D3DTOP_SELECTARG1);
  ArgumentSource c1 = staged ? sourceOf(st.colorArg[0]) : kDiffuse, c2 = staged ? sourceOf(st.colorArg[1]) : kDiffuse;
  DWORD alphaOp = staged ? st.alphaOp : static_cast<DWORD>(D3DTOP_DISABLE);
  ArgumentSource a1 = staged ? sourceOf(st.alphaArg[0]) : kDiffuse, a2 = staged ? sourceOf(st.alphaArg[1]) : kDiffuse;
  const SamplerState& sampler = s.samplers[0];
  // Each coordinate set takes two consecutive varyings, u then v, so stage 1 starts at kVarTex +
  // 2.
  const int varU = kVarTex + 2 * s.samplerStage[0];
  Quad factor{_mm_set1_ps(s.textureFactor[0]), _mm_set1_ps(s.textureFactor[1]), _mm_set1_ps(s.textureFactor[2]),
              _mm_set1_ps(s.textureFactor[3])};
  bool depth = s.depthTest && s.depth.bits;
  bool xrgb = s.color.format == D3DFMT_X8R8G8B8;
  const Plane* var = ip.var;
  for (int first = 0; first < batch.count; first += 4) {
    int lanes = batch.count - first < 4 ? batch.count - first : 4;
    // Lanes past the end repeat the last pixel and are not written.
    int xs[4], ys[4];
    // With a count of 6 the second group has two lanes, and its slots 2 and 3 both take pixel 5.
    // Their coordinates thus stay valid for the target reads that blending does on all four lanes.
    for (int k = 0; k < 4; ++k) {
      int from = first + (k < lanes ? k : lanes - 1);
      xs[k] = batch.x[from];
      ys[k] = batch.y[from];
    }
    __m128 dx = _mm_sub_ps(_mm_cvtepi32_ps(_mm_setr_epi32(xs[0], xs[1], xs[2], xs[3])), _mm_set1_ps(ip.refX));
    __m128 dy = _mm_sub_ps(_mm_cvtepi32_ps(_mm_setr_epi32(ys[0], ys[1], ys[2], ys[3])), _mm_set1_ps(ip.refY));
    __m128 rhw = planeAt(ip.rhw, dx, dy);
    // Where rhw is tiny, negative or NaN, w becomes 1e30 instead of an infinite, negative or NaN
    // quotient.
    __m128 valid = _mm_cmpgt_ps(rhw, _mm_set1_ps(1e-30f));
    __m128 w =
        _mm_or_ps(_mm_and_ps(valid, _mm_div_ps(_mm_set1_ps(1.0f), rhw)), _mm_andnot_ps(valid, _mm_set1_ps(1e30f)));
    alignas(16) float zs[4];
    _mm_store_ps(zs, planeAt(ip.z, dx, dy));
    bool live[4];
    int liveCount = 0;
    for (int k = 0; k < 4; ++k) {
      // With the alpha test on, the depth test waits until after it, so depthPasses is not called
      // for pixels that alpha discards. Testing k < lanes first keeps it from running on the
      // repeated lanes.
      live[k] = k < lanes && (!depth || s.alphaTest || depthPasses(s, xs[k], ys[k], zs[k]));
      liveCount += live[k];
    }
    // Skips shading and texture fetches when no pixel of the group survived.
    if (liveCount == 0) continue;

    Quad diffuse;
    if (s.flat) {
      diffuse = {_mm_set1_ps(ip.flatColor[0]), _mm_set1_ps(ip.flatColor[1]), _mm_set1_ps(ip.flatColor[2]),
                 _mm_set1_ps(ip.flatColor[3])};
    } else {
      // The planes hold values multiplied by rhw, which are linear on screen; multiplying by w
      // restores the perspective-correct value.
      diffuse.r = _mm_mul_ps(planeAt(var[kVarDiffuse], dx, dy), w);
      diffuse.g = _mm_mul_ps(planeAt(var[kVarDiffuse + 1], dx, dy), w);
      diffuse.b = _mm_mul_ps(planeAt(var[kVarDiffuse + 2], dx, dy), w);
      diffuse.a = _mm_mul_ps(planeAt(var[kVarDiffuse + 3], dx, dy), w);
    }
    Quad texel = diffuse;
    if (Textured)
      texel = sampleQuad<Linear>(sampler, _mm_mul_ps(planeAt(var[varU], dx, dy), w),
                                 _mm_mul_ps(planeAt(var[varU + 1], dx, dy), w));
    const Quad& x1 = pickQuad(c1, diffuse, texel, factor);
    const Quad& x2 = pickQuad(c2, diffuse, texel, factor);
    Quad color;
    color.r = saturateVector(combineVector(colorOp, x1.r, x2.r));
    color.g = saturateVector(combineVector(colorOp, x1.g, x2.g));
    color.b = saturateVector(combineVector(colorOp, x1.b, x2.b));
    // A disabled alpha operation passes on the current alpha, which on the first stage is the
    // diffuse one.
    color.a = saturateVector(alphaOp == D3DTOP_DISABLE ? diffuse.a
                                                       : combineVector(alphaOp, pickQuad(a1, diffuse, texel, factor).a,
                                                                       pickQuad(a2, diffuse, texel, factor).a));
    // Alpha is compared as an integer: scaled by kAlphaTestScale and rounded by the conversion,
    // against a reference from alphaTestReference. Survivors then take the postponed depth test.
    if (s.alphaTest) {
      alignas(16) int alphaValues[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(alphaValues),
                      _mm_cvtps_epi32(_mm_mul_ps(color.a, _mm_set1_ps(kAlphaTestScale))));
      const uint32_t reference = alphaTestReference(s.alphaRef);
      for (int k = 0; k < 4; ++k) {
        if (!live[k]) continue;
        live[k] = compare<uint32_t>(s.alphaFunc, static_cast<uint32_t>(alphaValues[k]), reference) &&
                  (!depth || depthPasses(s, xs[k], ys[k], zs[k]));
      }
    }
    // The row offset is in bytes and is added before the cast; the x offset is in pixels and is
    // added after it.
    uint32_t* at[4];
    for (int k = 0; k < 4; ++k)
      at[k] = reinterpret_cast<uint32_t*>(s.color.bits + static_cast<size_t>(ys[k]) * s.color.pitch) + xs[k];
    if (s.blend) {
      uint32_t old[4];
      // All four old values are read before any is written, so two live lanes of a group must not
      // name the same pixel: the second would blend with a stale value.
      for (int k = 0; k < 4; ++k) old[k] = *at[k];
      Quad dst = unpackWords(wordsVector(old));
      __m128 scale = _mm_set1_ps(1.0f / 255.0f);
      __m128 dstAlpha = xrgb ? _mm_set1_ps(1.0f) : _mm_mul_ps(dst.a, scale);
      // Both weights are taken from the source alpha before color.a is overwritten below. With
      // SRCALPHA and INVSRCALPHA, a red of 1.0 at alpha 0.5 over an old byte of 51 (0.2) gives 0.5
      // + 0.1 = 0.6, stored as 153.
      __m128 fs = weightVector(s.srcBlend, color.a), fd = weightVector(s.destBlend, color.a);
      color.r = _mm_add_ps(_mm_mul_ps(color.r, fs), _mm_mul_ps(_mm_mul_ps(dst.r, scale), fd));
      color.g = _mm_add_ps(_mm_mul_ps(color.g, fs), _mm_mul_ps(_mm_mul_ps(dst.g, scale), fd));
      color.b = _mm_add_ps(_mm_mul_ps(color.b, fs), _mm_mul_ps(_mm_mul_ps(dst.b, scale), fd));
      color.a = _mm_add_ps(_mm_mul_ps(color.a, fs), _mm_mul_ps(dstAlpha, fd));
    }
    __m128i packed =
        _mm_or_si128(_mm_or_si128(_mm_slli_epi32(toBytes(color.a), 24), _mm_slli_epi32(toBytes(color.r), 16)),
                     _mm_or_si128(_mm_slli_epi32(toBytes(color.g), 8), toBytes(color.b)));
    alignas(16) uint32_t out[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(out), packed);
    for (int k = 0; k < 4; ++k)
      if (live[k]) *at[k] = out[k];
  }
}

// Modifier bits such as complement or alpha replicate must be clear, since sourceOf would silently
// ignore them.
bool simpleArgument(DWORD arg) {
  DWORD a = arg & ~static_cast<DWORD>(D3DTA_SELECTMASK);
  DWORD source = arg & D3DTA_SELECTMASK;
  return a == 0 &&
         (source == D3DTA_DIFFUSE || source == D3DTA_CURRENT || source == D3DTA_TEXTURE || source == D3DTA_TFACTOR);
}

// Keep in step with combineVector, which would treat any further operation as a multiplication.
bool simpleOp(DWORD op) { return op == D3DTOP_SELECTARG1 || op == D3DTOP_SELECTARG2 || op == D3DTOP_MODULATE; }

// Keep in step with weightVector, which would treat any further factor as one.
bool simpleFactor(DWORD f) {
  return f == D3DBLEND_ZERO || f == D3DBLEND_ONE || f == D3DBLEND_SRCALPHA || f == D3DBLEND_INVSRCALPHA;
}

// The four-pixel routine for a state, or null for the general path.
FusedSpanFn chooseNarrowSpan(const PixelState& s) {
  TargetFormat target = targetFormat(s.color.format);
  if (target != TargetFormat::A8R8G8B8 && target != TargetFormat::X8R8G8B8) return nullptr;
  // Whole 32-bit words are written, so a partial write mask cannot be honoured here.
  if (s.writeMask != 0xF || s.specularAdd || s.fog != FogKind::None || s.usesTemp) return nullptr;
  // The depth format matters only when the test is on and a depth buffer is present.
  if (s.depthTest && s.depth.bits) {
    DepthLayout d = depthLayout(s.depth.format);
    if (d != DepthLayout::D16 && d != DepthLayout::D24) return nullptr;
  }
  if (s.blend && (s.blendOp != D3DBLENDOP_ADD || !simpleFactor(s.srcBlend) || !simpleFactor(s.destBlend)))
    return nullptr;
  if (s.stageCount > 1 || s.samplerCount > 1) return nullptr;
  if (s.stageCount == 1) {
    const StageSetup& st = s.stages[0];
    // fusedQuads takes the stage's result straight to the target, so it has to go to CURRENT.
    if (st.colorPassThrough || st.alphaPassThrough || (st.resultArg & D3DTA_SELECTMASK) != D3DTA_CURRENT)
      return nullptr;
    if (!simpleOp(st.colorOp) || !simpleArgument(st.colorArg[0]) || !simpleArgument(st.colorArg[1])) return nullptr;
    if (st.alphaOp != D3DTOP_DISABLE &&
        (!simpleOp(st.alphaOp) || !simpleArgument(st.alphaArg[0]) || !simpleArgument(st.alphaArg[1])))
      return nullptr;
  }
  if (s.samplerCount == 0) return fusedQuads<false, false>;
  const SamplerState& t = s.samplers[0];
  // sampleQuad reads a single level of 32-bit texels, which rules out states that need a level
  // chosen per pixel.
  if (t.needsLod || (t.format != TexelFormat::A8R8G8B8 && t.format != TexelFormat::X8R8G8B8)) return nullptr;
  // BORDER needs its own test because its value lies inside the WRAP..MIRRORONCE range accepted
  // below. That range check also refuses an address mode of 0.
  if (t.addressU == D3DTADDRESS_BORDER || t.addressV == D3DTADDRESS_BORDER) return nullptr;
  if (t.addressU < D3DTADDRESS_WRAP || t.addressU > D3DTADDRESS_MIRRORONCE) return nullptr;
  if (t.addressV < D3DTADDRESS_WRAP || t.addressV > D3DTADDRESS_MIRRORONCE) return nullptr;
  // Any magnification filter other than LINEAR gets point sampling.
  return t.magFilter == D3DTEXF_LINEAR ? fusedQuads<true, true> : fusedQuads<true, false>;
}

}  // namespace

// KW_SWR_NARROW_SPANS=1 keeps the four-pixel routines and the scalar sampler (to compare them with
// the wide ones).
bool narrowSpansOnly() {
  // The environment is read once, on the first call, and later changes have no effect. Unset,
  // empty or starting with '0' means off, so "01" is off too.
  static const bool narrow = [] {
    const char* v = std::getenv("KW_SWR_NARROW_SPANS");
    return v && *v && *v != '0';
  }();
  return narrow;
}

// A state the four-pixel routines refuse is still offered to chooseWideStageSpan, unless narrow
// spans are forced, in which case null is returned. For an accepted state the wide routine wins
// and the narrow one is the fallback.
FusedSpanFn chooseFusedSpan(const PixelState& s) {
  FusedSpanFn narrow = chooseNarrowSpan(s);
  if (narrowSpansOnly()) return narrow;
  if (!narrow) return chooseWideStageSpan(s);
  FusedSpanFn wide = chooseWideSpan(s);
  return wide ? wide : narrow;
}

}  // namespace swr
