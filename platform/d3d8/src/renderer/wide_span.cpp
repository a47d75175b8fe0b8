// Fused span routines, 4, 8 or 16 pixels at a time in the widest vectors the processor has (one
// source compiled for SSE4, AVX2 and AVX-512 and dispatched at run time by Highway). The states
// are those of fused_span.cpp; the result is the one the general path produces, except that
// LINEAR filtering weighs texels with 8-bit fixed-point weights and rounds the filtered texel to
// 8 bits, as the reference does.
//
// Texture addressing and filtering run in integer lanes: coordinates are turned into texel
// indices with 8 fractional bits, four texels per pixel are gathered, and the bilinear sum is
// formed exactly (every product and sum is an integer below 2^24). Colour combination and blending
// run in float lanes with the general path's formulas.
//
// One more routine takes the one-stage states that the fused routines leave to the general path
// (mip-maps, specular, fog, alpha test, 16- and 24-bit depth): it runs the general path's own steps
// in registers, in the same order, so that its pixels are the general path's byte for byte.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "wide_span.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "pixel_formats.h"
#include "span_depth.h"
#include "wide_span.h"

#ifndef KW_WIDE_SPAN_SHARED
#define KW_WIDE_SPAN_SHARED
namespace swr {
namespace wide {

enum class Address : uint8_t { Wrap, Clamp, Mirror, MirrorOnce };
enum class Source : uint8_t { Diffuse, Texture, Factor };

inline Source sourceOf(DWORD arg) {
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_TEXTURE:
      return Source::Texture;
    case D3DTA_TFACTOR:
      return Source::Factor;
    default:
      return Source::Diffuse;  // DIFFUSE, or CURRENT on the first stage
  }
}

inline Address addressOf(DWORD mode) {
  switch (mode) {
    case D3DTADDRESS_WRAP:
      return Address::Wrap;
    case D3DTADDRESS_MIRROR:
      return Address::Mirror;
    case D3DTADDRESS_MIRRORONCE:
      return Address::MirrorOnce;
    default:
      return Address::Clamp;
  }
}

inline bool powerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// One mip level as the vector sampler reads it.
struct LevelView {
  const int32_t* texels;
  int texelStride, width, height;
  Address addressU, addressV;
  bool opaqueTexels, swapRB;

  LevelView(const SamplerState& t, int level) {
    const MipLevel& l = t.levels[level];
    addressU = addressOf(t.addressU);
    addressV = addressOf(t.addressV);
    texels = reinterpret_cast<const int32_t*>(l.bits);
    texelStride = l.pitch / 4;
    width = l.width;
    height = l.height;
    opaqueTexels = t.format == TexelFormat::X8R8G8B8;
    swapRB = t.format == TexelFormat::R8G8B8A8Bytes;
  }
};

// The draw's state as the span loop reads it, decoded once per call.
struct SpanSetup {
  DWORD colorOp, alphaOp;
  Source color1, color2, alpha1, alpha2;
  LevelView level;
  bool depth, opaqueTarget;
  int targetStride;

  explicit SpanSetup(const PixelState& s) : level(s.samplers[0], s.samplers[0].firstLevel) {
    const StageSetup& st = s.stages[0];
    bool staged = s.stageCount > 0;
    colorOp = staged ? st.colorOp : static_cast<DWORD>(D3DTOP_SELECTARG1);
    alphaOp = staged ? st.alphaOp : static_cast<DWORD>(D3DTOP_DISABLE);
    color1 = staged ? sourceOf(st.colorArg[0]) : Source::Diffuse;
    color2 = staged ? sourceOf(st.colorArg[1]) : Source::Diffuse;
    alpha1 = staged ? sourceOf(st.alphaArg[0]) : Source::Diffuse;
    alpha2 = staged ? sourceOf(st.alphaArg[1]) : Source::Diffuse;
    depth = s.depthTest && s.depth.bits;
    opaqueTarget = s.color.format == D3DFMT_X8R8G8B8;
    targetStride = s.color.pitch / 4;
  }
};

// Whether the vector sampler reads this level as the scalar one does: 32-bit texels in whole rows,
// no BORDER, no POINT filtering under MIRROR (it reflects the coordinate itself), and power-of-two
// sizes under WRAP and MIRROR.
inline bool vectorReadable(const SamplerState& t, int level, bool point) {
  const MipLevel& l = t.levels[level];
  if (l.pitch % 4 != 0 || reinterpret_cast<uintptr_t>(l.bits) % 4 != 0) return false;
  const DWORD modes[2] = {t.addressU, t.addressV};
  const int sizes[2] = {l.width, l.height};
  for (int axis = 0; axis < 2; ++axis) {
    DWORD mode = modes[axis];
    if (mode < D3DTADDRESS_WRAP || mode > D3DTADDRESS_MIRRORONCE || mode == D3DTADDRESS_BORDER) return false;
    if (mode == D3DTADDRESS_MIRROR && point) return false;
    if ((mode == D3DTADDRESS_WRAP || mode == D3DTADDRESS_MIRROR) && !powerOfTwo(sizes[axis])) return false;
  }
  return true;
}


// The draw's state as the one-stage routine reads it, decoded once per call.
struct StageSpanSetup {
  DWORD colorOp, alphaOp, srcFactor, destFactor;
  Source color1, color2, alpha1, alpha2;
  bool colorFromStage, alphaFromStage, textured, depth, depth16, opaqueTarget;
  int32_t keep;  // target bits COLORWRITEENABLE keeps
  int targetStride;

  explicit StageSpanSetup(const PixelState& s) {
    const StageSetup& st = s.stages[0];
    const bool staged = s.stageCount > 0;
    colorFromStage = staged && !st.colorPassThrough;
    alphaFromStage = staged && !st.alphaPassThrough && st.alphaOp != D3DTOP_DISABLE;
    colorOp = st.colorOp;
    alphaOp = st.alphaOp;
    color1 = sourceOf(st.colorArg[0]);
    color2 = sourceOf(st.colorArg[1]);
    alpha1 = sourceOf(st.alphaArg[0]);
    alpha2 = sourceOf(st.alphaArg[1]);
    textured = s.samplerCount > 0 && ((colorFromStage && (color1 == Source::Texture || color2 == Source::Texture)) ||
                                      (alphaFromStage && (alpha1 == Source::Texture || alpha2 == Source::Texture)));
    effectiveBlendFactors(s, srcFactor, destFactor);
    depth = s.depthTest && s.depth.bits;
    depth16 = depthLayout(s.depth.format) == DepthLayout::D16;
    opaqueTarget = s.color.format == D3DFMT_X8R8G8B8;
    keep = 0;
    if (!(s.writeMask & 1)) keep |= 0x00FF0000;
    if (!(s.writeMask & 2)) keep |= 0x0000FF00;
    if (!(s.writeMask & 4)) keep |= 0x000000FF;
    if (!(s.writeMask & 8)) keep |= static_cast<int32_t>(0xFF000000u);
    targetStride = s.color.pitch / 4;
  }
};

inline bool simpleStageArgument(DWORD arg) {
  const DWORD source = arg & D3DTA_SELECTMASK;
  return (arg & ~static_cast<DWORD>(D3DTA_SELECTMASK)) == 0 &&
         (source == D3DTA_DIFFUSE || source == D3DTA_CURRENT || source == D3DTA_TEXTURE || source == D3DTA_TFACTOR);
}

inline bool simpleStageOp(DWORD op, const DWORD* args) {
  return (op == D3DTOP_SELECTARG1 || op == D3DTOP_SELECTARG2 || op == D3DTOP_MODULATE) &&
         simpleStageArgument(args[0]) && simpleStageArgument(args[1]);
}

inline bool simpleBlendFactor(DWORD f) {
  return f == D3DBLEND_ZERO || f == D3DBLEND_ONE || f == D3DBLEND_SRCALPHA || f == D3DBLEND_INVSRCALPHA;
}

// Whether a depth buffer can be read in whole words (the vector depth test's loads).
inline bool depthInWords(const Surface& depth) {
  return depth.pitch % 4 == 0 && reinterpret_cast<uintptr_t>(depth.bits) % 4 == 0;
}

// Whether the one-stage routine gives what the general path gives for this state (the sampler is
// checked apart: it must be the vector one).
inline bool stageRoutineFits(const PixelState& s) {
  if (s.color.format != D3DFMT_A8R8G8B8 && s.color.format != D3DFMT_X8R8G8B8) return false;
  if (s.color.pitch % 4 != 0 || reinterpret_cast<uintptr_t>(s.color.bits) % 4 != 0) return false;
  if (s.usesTemp || s.stageCount > 1 || s.samplerCount > 1) return false;
  if (s.blend) {
    DWORD srcFactor, destFactor;
    effectiveBlendFactors(s, srcFactor, destFactor);
    if (s.blendOp != D3DBLENDOP_ADD || !simpleBlendFactor(srcFactor) || !simpleBlendFactor(destFactor)) return false;
  }
  if (s.depthTest && s.depth.bits) {
    const DepthLayout layout = depthLayout(s.depth.format);
    if (layout != DepthLayout::D16 && layout != DepthLayout::D24) return false;
    if (!depthInWords(s.depth)) return false;
  }
  if ((s.fog == FogKind::TableW || s.fog == FogKind::TableZ) && s.fogTableMode != D3DFOG_LINEAR) return false;
  if (s.stageCount == 1) {
    const StageSetup& st = s.stages[0];
    if ((st.resultArg & D3DTA_SELECTMASK) != D3DTA_CURRENT) return false;
    if (!st.colorPassThrough && !simpleStageOp(st.colorOp, st.colorArg)) return false;
    if (!st.alphaPassThrough && st.alphaOp != D3DTOP_DISABLE && !simpleStageOp(st.alphaOp, st.alphaArg)) return false;
    if (st.sampler > 0) return false;
  }
  return true;
}
}  // namespace wide
}  // namespace swr
#endif

HWY_BEFORE_NAMESPACE();
namespace swr {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using wide::Address;
using wide::Source;
using wide::LevelView;
using wide::SpanSetup;

using DF = hn::ScalableTag<float>;
using DI = hn::RebindToSigned<DF>;
using VF = hn::Vec<DF>;
using VI = hn::Vec<DI>;
using MI = hn::Mask<DI>;

struct Channels {
  VF r, g, b, a;
};

HWY_INLINE VF planeAt(const Plane& p, VF dx, VF dy) {
  const DF df;
  return hn::Add(hn::Add(hn::Set(df, p.base), hn::Mul(hn::Set(df, p.dx), dx)), hn::Mul(hn::Set(df, p.dy), dy));
}

// The first `lanes` words at p, the rest zero, reading no further (Highway's MaskedLoad reads the
// whole vector on SSE4 and needs it aligned).
HWY_INLINE VI loadFirst(const int32_t* p, int lanes) {
  const DI di;
  const size_t count = static_cast<size_t>(lanes);
  if (count >= hn::Lanes(di)) return hn::LoadU(di, p);
  alignas(HWY_MAX_BYTES) int32_t words[HWY_MAX_BYTES / sizeof(int32_t)] = {};
  for (size_t k = 0; k < count; ++k) words[k] = p[k];
  return hn::Load(di, words);
}

HWY_INLINE VF saturate(VF v) {
  const DF df;
  return hn::Min(hn::Max(v, hn::Zero(df)), hn::Set(df, 1.0f));  // NaN becomes 0
}

// Float channel to 8 bits: clamp, then round to nearest.
HWY_INLINE VI toBytes(VF v) {
  const DF df;
  return hn::ConvertTo(DI(), hn::Add(hn::Mul(saturate(v), hn::Set(df, 255.0f)), hn::Set(df, 0.5f)));
}

template <int Shift>
HWY_INLINE VF byteOf(VI word) {
  const DI di;
  return hn::ConvertTo(DF(), hn::And(hn::ShiftRight<Shift>(word), hn::Set(di, 0xFF)));
}

// Packed A8R8G8B8 words to channels in 0..1.
HWY_INLINE Channels unpackWords(VI w, bool opaque, bool swapRB = false) {
  const DF df;
  const VF scale = hn::Set(df, 1.0f / 255.0f);
  Channels c;
  c.r = hn::Mul(swapRB ? byteOf<0>(w) : byteOf<16>(w), scale);
  c.g = hn::Mul(byteOf<8>(w), scale);
  c.b = hn::Mul(swapRB ? byteOf<16>(w) : byteOf<0>(w), scale);
  c.a = opaque ? hn::Set(df, 1.0f) : hn::Mul(byteOf<24>(w), scale);
  return c;
}

// Channels in 0..1 to packed A8R8G8B8 words.
HWY_INLINE VI packWords(const Channels& c) {
  return hn::Or(hn::Or(hn::ShiftLeft<24>(toBytes(c.a)), hn::ShiftLeft<16>(toBytes(c.r))),
                hn::Or(hn::ShiftLeft<8>(toBytes(c.g)), toBytes(c.b)));
}

// source x fs + destination x fd per channel, the destination alpha given apart (opaque targets read 1).
HWY_INLINE void blendInto(Channels& color, const Channels& dst, VF dstAlpha, VF fs, VF fd) {
  color.r = hn::Add(hn::Mul(color.r, fs), hn::Mul(dst.r, fd));
  color.g = hn::Add(hn::Mul(color.g, fs), hn::Mul(dst.g, fd));
  color.b = hn::Add(hn::Mul(color.b, fs), hn::Mul(dst.b, fd));
  color.a = hn::Add(hn::Mul(color.a, fs), hn::Mul(dstAlpha, fd));
}

// Writes the live lanes of `packed` to a 32-bit target: pixels of one row in order with one masked
// store at rowStart, others one by one at (xs[k], ys[k]).
HWY_INLINE void storeLiveWords(const PixelState& s, VI packed, MI live, bool row, int32_t* rowStart, const int* xs,
                               const int* ys, int lanes) {
  const DI di;
  if (row) {
    hn::BlendedStore(packed, live, di, rowStart);
    return;
  }
  constexpr size_t kMax = HWY_MAX_BYTES / sizeof(int32_t);
  alignas(HWY_MAX_BYTES) int32_t out[kMax] = {}, written[kMax] = {};
  hn::Store(packed, di, out);
  hn::Store(hn::VecFromMask(di, live), di, written);
  for (int k = 0; k < lanes; ++k) {
    if (!written[k]) continue;
    reinterpret_cast<int32_t*>(s.color.bits + static_cast<size_t>(ys[k]) * s.color.pitch)[xs[k]] = out[k];
  }
}

// A texel index mapped onto the level along one axis (sizes under WRAP and MIRROR are powers of two).
HWY_INLINE VI addressAxis(Address mode, VI i, int size) {
  const DI di;
  switch (mode) {
    case Address::Wrap:
      return hn::And(i, hn::Set(di, size - 1));
    case Address::Mirror: {
      VI m = hn::And(i, hn::Set(di, 2 * size - 1));
      return hn::IfThenElse(hn::Lt(m, hn::Set(di, size)), m, hn::Sub(hn::Set(di, 2 * size - 1), m));
    }
    case Address::MirrorOnce:
      i = hn::IfThenElse(hn::Lt(i, hn::Zero(di)), hn::Sub(hn::Set(di, -1), i), i);
      return hn::Min(i, hn::Set(di, size - 1));
    default:
      return hn::Min(hn::Max(i, hn::Zero(di)), hn::Set(di, size - 1));
  }
}

// Far coordinates brought near the texture (NaN too) without changing what they sample: whole
// periods are removed under WRAP and MIRROR (exact, the sizes being powers of two), and CLAMP and
// MIRRORONCE limit to a range beyond which every coordinate samples the same texels.
HWY_INLINE VF nearCoordinate(Address mode, VF t) {
  const DF df;
  t = hn::Min(hn::Max(t, hn::Set(df, -65536.0f)), hn::Set(df, 65536.0f));
  switch (mode) {
    case Address::Wrap:
      return hn::Sub(t, hn::Floor(t));
    case Address::Mirror:
      return hn::Sub(t, hn::Mul(hn::Set(df, 2.0f), hn::Floor(hn::Mul(t, hn::Set(df, 0.5f)))));
    case Address::MirrorOnce:
      return hn::Min(hn::Max(t, hn::Set(df, -2.0f)), hn::Set(df, 2.0f));
    default:
      return hn::Min(hn::Max(t, hn::Set(df, -1.0f)), hn::Set(df, 2.0f));
  }
}

HWY_INLINE VI gatherTexels(const LevelView& t, VI x, VI y) {
  const DI di;
  return hn::GatherIndex(di, t.texels, hn::Add(hn::Mul(y, hn::Set(di, t.texelStride)), x));
}

HWY_INLINE Channels samplePoint(const LevelView& t, VF u, VF v) {
  const DF df;
  const DI di;
  const VF limit = hn::Set(df, 65536.0f);
  u = hn::Min(hn::Max(u, hn::Neg(limit)), limit);
  v = hn::Min(hn::Max(v, hn::Neg(limit)), limit);
  VI x = hn::ConvertTo(di, hn::Floor(hn::Mul(u, hn::Set(df, static_cast<float>(t.width)))));
  VI y = hn::ConvertTo(di, hn::Floor(hn::Mul(v, hn::Set(df, static_cast<float>(t.height)))));
  return unpackWords(gatherTexels(t, addressAxis(t.addressU, x, t.width), addressAxis(t.addressV, y, t.height)),
                     t.opaqueTexels, t.swapRB);
}

// The bilinear blend of four texel words: weights in 1/256 (u1, v1 the fractions), each channel's
// sum exact and rounded to 8 bits. Every channel sum is an integer; integer lanes form it with fewer
// operations than float lanes, and float lanes (a single-lane target) give the same values.
struct BlendedBytes {
  VI byte0, byte1, byte2, byte3;  // blue, green, red, alpha of A8R8G8B8 words
};

#if HWY_TARGET == HWY_SCALAR
template <int Shift>
HWY_INLINE VI blendByte(VI w00, VI w10, VI w01, VI w11, VF u0, VF u1, VF v0, VF v1) {
  const DF df;
  VF top = hn::Add(hn::Mul(byteOf<Shift>(w00), u0), hn::Mul(byteOf<Shift>(w10), u1));
  VF bottom = hn::Add(hn::Mul(byteOf<Shift>(w01), u0), hn::Mul(byteOf<Shift>(w11), u1));
  VF sum = hn::Add(hn::Mul(top, v0), hn::Mul(bottom, v1));
  return hn::ConvertTo(DI(), hn::Floor(hn::Add(hn::Mul(sum, hn::Set(df, 1.0f / 65536.0f)), hn::Set(df, 0.5f))));
}

HWY_INLINE BlendedBytes blendWords(VI w00, VI w10, VI w01, VI w11, VI u1i, VI v1i) {
  const DF df;
  const VF fixedOne = hn::Set(df, 256.0f);
  VF u1 = hn::ConvertTo(df, u1i), v1 = hn::ConvertTo(df, v1i);
  VF u0 = hn::Sub(fixedOne, u1), v0 = hn::Sub(fixedOne, v1);
  return {blendByte<0>(w00, w10, w01, w11, u0, u1, v0, v1), blendByte<8>(w00, w10, w01, w11, u0, u1, v0, v1),
          blendByte<16>(w00, w10, w01, w11, u0, u1, v0, v1), blendByte<24>(w00, w10, w01, w11, u0, u1, v0, v1)};
}
#else
// Horizontally the bytes go in pairs (blue with red, green with alpha) in 16-bit lanes, where a
// weighted pair sum stays below 2^16; vertically each channel takes a 32-bit lane (sums below 2^24).
HWY_INLINE BlendedBytes blendWords(VI w00, VI w10, VI w01, VI w11, VI u1, VI v1) {
  const DI di;
  const hn::RebindToUnsigned<DI> du;
  const hn::Repartition<uint16_t, DI> d16;
  const VI fixedOne = hn::Set(di, 256);
  const VI u0 = hn::Sub(fixedOne, u1), v0 = hn::Sub(fixedOne, v1);
  auto bothHalves = [&](VI weight) { return hn::BitCast(d16, hn::Or(weight, hn::ShiftLeft<16>(weight))); };
  const auto left = bothHalves(u0), right = bothHalves(u1);
  const auto evenBytes = hn::Set(d16, static_cast<uint16_t>(0x00FF));
  auto horizontal = [&](VI w0, VI w1, bool oddBytes) {
    auto a = hn::BitCast(d16, w0), b = hn::BitCast(d16, w1);
    a = oddBytes ? hn::ShiftRight<8>(a) : hn::And(a, evenBytes);
    b = oddBytes ? hn::ShiftRight<8>(b) : hn::And(b, evenBytes);
    return hn::BitCast(di, hn::Add(hn::Mul(a, left), hn::Mul(b, right)));
  };
  const VI lowHalf = hn::Set(di, 0xFFFF), rounding = hn::Set(di, 32768);
  auto vertical = [&](VI top, VI bottom) {
    return hn::ShiftRight<16>(hn::Add(hn::Add(hn::Mul(top, v0), hn::Mul(bottom, v1)), rounding));
  };
  auto upperHalf = [&](VI pair) { return hn::BitCast(di, hn::ShiftRight<16>(hn::BitCast(du, pair))); };
  const VI topEven = horizontal(w00, w10, false), bottomEven = horizontal(w01, w11, false);
  const VI topOdd = horizontal(w00, w10, true), bottomOdd = horizontal(w01, w11, true);
  return {vertical(hn::And(topEven, lowHalf), hn::And(bottomEven, lowHalf)),
          vertical(hn::And(topOdd, lowHalf), hn::And(bottomOdd, lowHalf)),
          vertical(upperHalf(topEven), upperHalf(bottomEven)), vertical(upperHalf(topOdd), upperHalf(bottomOdd))};
}
#endif

HWY_INLINE Channels sampleLinear(const LevelView& t, VF u, VF v) {
  const DF df;
  const DI di;
  const VF half = hn::Set(df, 0.5f), fixedOne = hn::Set(df, 256.0f);
  VF tu = hn::Sub(hn::Mul(nearCoordinate(t.addressU, u), hn::Set(df, static_cast<float>(t.width))), half);
  VF tv = hn::Sub(hn::Mul(nearCoordinate(t.addressV, v), hn::Set(df, static_cast<float>(t.height))), half);
  VI su = hn::NearestInt(hn::Mul(tu, fixedOne)), sv = hn::NearestInt(hn::Mul(tv, fixedOne));
  VI x = hn::ShiftRight<8>(su), y = hn::ShiftRight<8>(sv);
  const VI one = hn::Set(di, 1), fraction = hn::Set(di, 0xFF);
  VI x0 = addressAxis(t.addressU, x, t.width), x1 = addressAxis(t.addressU, hn::Add(x, one), t.width);
  VI y0 = addressAxis(t.addressV, y, t.height), y1 = addressAxis(t.addressV, hn::Add(y, one), t.height);
  VI w00 = gatherTexels(t, x0, y0), w10 = gatherTexels(t, x1, y0);
  VI w01 = gatherTexels(t, x0, y1), w11 = gatherTexels(t, x1, y1);
  const BlendedBytes bytes = blendWords(w00, w10, w01, w11, hn::And(su, fraction), hn::And(sv, fraction));
  const VF scale = hn::Set(df, 1.0f / 255.0f);
  auto channel = [&](VI byte) { return hn::Mul(hn::ConvertTo(df, byte), scale); };
  Channels c;
  c.r = channel(t.swapRB ? bytes.byte0 : bytes.byte2);
  c.g = channel(bytes.byte1);
  c.b = channel(t.swapRB ? bytes.byte2 : bytes.byte0);
  c.a = t.opaqueTexels ? hn::Set(df, 1.0f) : channel(bytes.byte3);
  return c;
}

HWY_INLINE VF combine(DWORD op, VF a1, VF a2) {
  if (op == D3DTOP_SELECTARG1) return a1;
  if (op == D3DTOP_SELECTARG2) return a2;
  return hn::Mul(a1, a2);
}

// One channel of a stage argument, chosen by value so that the channels stay in registers.
HWY_INLINE VF pick(Source s, VF diffuse, VF texture, VF factor) {
  return s == Source::Texture ? texture : s == Source::Factor ? factor : diffuse;
}

// A stage's colour channels: op(arg1, arg2) per channel.
HWY_INLINE void combineColor(DWORD op, Source arg1, Source arg2, const Channels& diffuse, const Channels& texel,
                             const Channels& factor, Channels& out) {
  out.r = combine(op, pick(arg1, diffuse.r, texel.r, factor.r), pick(arg2, diffuse.r, texel.r, factor.r));
  out.g = combine(op, pick(arg1, diffuse.g, texel.g, factor.g), pick(arg2, diffuse.g, texel.g, factor.g));
  out.b = combine(op, pick(arg1, diffuse.b, texel.b, factor.b), pick(arg2, diffuse.b, texel.b, factor.b));
}

HWY_INLINE VF combineAlpha(DWORD op, Source arg1, Source arg2, const Channels& diffuse, const Channels& texel,
                           const Channels& factor) {
  return combine(op, pick(arg1, diffuse.a, texel.a, factor.a), pick(arg2, diffuse.a, texel.a, factor.a));
}


HWY_INLINE VF blendWeight(DWORD factor, VF srcAlpha) {
  const DF df;
  switch (factor) {
    case D3DBLEND_ZERO:
      return hn::Zero(df);
    case D3DBLEND_SRCALPHA:
      return srcAlpha;
    case D3DBLEND_INVSRCALPHA:
      return hn::Sub(hn::Set(df, 1.0f), srcAlpha);
    default:
      return hn::Set(df, 1.0f);
  }
}

HWY_INLINE MI comparison(DWORD func, VI value, VI reference) {
  const DI di;
  switch (func) {
    case D3DCMP_NEVER:
      return hn::FirstN(di, 0);
    case D3DCMP_LESS:
      return hn::Lt(value, reference);
    case D3DCMP_EQUAL:
      return hn::Eq(value, reference);
    case D3DCMP_LESSEQUAL:
      return hn::Not(hn::Gt(value, reference));
    case D3DCMP_GREATER:
      return hn::Gt(value, reference);
    case D3DCMP_NOTEQUAL:
      return hn::Not(hn::Eq(value, reference));
    case D3DCMP_GREATEREQUAL:
      return hn::Not(hn::Lt(value, reference));
    default:
      return hn::Eq(value, value);  // ALWAYS
  }
}

// Depth test of the live lanes, one pixel at a time (the buffer is read and written in order).
HWY_INLINE MI depthMask(const PixelState& s, const PixelBatch& batch, int first, VF z, MI live) {
  const DI di;
  constexpr size_t kMax = HWY_MAX_BYTES / sizeof(float);
  alignas(HWY_MAX_BYTES) float zs[kMax];
  alignas(HWY_MAX_BYTES) int32_t keep[kMax];
  hn::Store(z, DF(), zs);
  hn::Store(hn::VecFromMask(di, live), di, keep);
  const size_t n = hn::Lanes(di);
  for (size_t k = 0; k < n; ++k)
    if (keep[k]) keep[k] = depthPasses(s, batch.x[first + k], batch.y[first + k], zs[k]) ? -1 : 0;
  return hn::MaskFromVec(hn::Load(di, keep));
}

// Depth values of a span's pixels as the general path forms them: biased and clamped in float,
// then scaled and rounded in double precision (exact), NaN giving 0 as the scalar conversion does.
HWY_INLINE VI depthValues(VF z, float bias, double maxValue) {
  const DF df;
  const DI di;
  z = hn::Add(z, hn::Set(df, bias));
  z = hn::IfThenElse(hn::Lt(z, hn::Zero(df)), hn::Zero(df),
                     hn::IfThenElse(hn::Gt(z, hn::Set(df, 1.0f)), hn::Set(df, 1.0f), z));
#if HWY_TARGET == HWY_SCALAR
  const float depth = hn::GetLane(z);
  return hn::Set(di, depth == depth ? static_cast<int32_t>(static_cast<double>(depth) * maxValue + 0.5) : 0);
#else
  const hn::Half<DF> dh;
  const hn::Rebind<double, decltype(dh)> dd;
  const hn::Rebind<int32_t, decltype(dd)> dhi;
  const auto scale = hn::Set(dd, maxValue), half = hn::Set(dd, 0.5);
  auto lower = hn::DemoteTo(dhi, hn::Add(hn::Mul(hn::PromoteTo(dd, hn::LowerHalf(dh, z)), scale), half));
  auto upper = hn::DemoteTo(dhi, hn::Add(hn::Mul(hn::PromoteTo(dd, hn::UpperHalf(dh, z)), scale), half));
  return hn::IfThenElseZero(hn::RebindMask(di, hn::Eq(z, z)), hn::Combine(di, upper, lower));
#endif
}

// Depth test and write of the live lanes in D16 or D24 (depth above 8 kept bits). The pixels of a
// batch are distinct, so a whole vector is read, compared and written at once.
HWY_INLINE MI depthTestLanes(const PixelState& s, bool d16, const PixelBatch& batch, int first, int lanes, bool row,
                             VF z, MI live) {
  const DI di;
  constexpr size_t kMax = HWY_MAX_BYTES / sizeof(int32_t);
  const int n = static_cast<int>(hn::Lanes(di));
  const VI value = depthValues(z, s.depthBias, d16 ? 65535.0 : 16777215.0);
  uint8_t* rowBits = s.depth.bits + static_cast<size_t>(batch.y[first]) * s.depth.pitch;
  const bool wholeRow = row && lanes == n;
  alignas(HWY_MAX_BYTES) int32_t words[kMax] = {};
  VI old;
  if (wholeRow && d16) {
    old = hn::PromoteTo(di, hn::LoadU(hn::Rebind<uint16_t, DI>(), reinterpret_cast<uint16_t*>(rowBits) + batch.x[first]));
  } else if (wholeRow) {
    old = hn::LoadU(di, reinterpret_cast<int32_t*>(rowBits) + batch.x[first]);
  } else {
    for (int k = 0; k < n; ++k) {
      const int at = first + (k < lanes ? k : lanes - 1);
      const uint8_t* depthRow = s.depth.bits + static_cast<size_t>(batch.y[at]) * s.depth.pitch;
      words[k] = d16 ? reinterpret_cast<const uint16_t*>(depthRow)[batch.x[at]]
                     : reinterpret_cast<const int32_t*>(depthRow)[batch.x[at]];
    }
    old = hn::Load(di, words);
  }
  const hn::RebindToUnsigned<DI> du;
  const VI reference = d16 ? old : hn::BitCast(di, hn::ShiftRight<8>(hn::BitCast(du, old)));
  live = hn::And(live, comparison(s.depthFunc, value, reference));
  if (!s.depthWrite || hn::AllFalse(di, live)) return live;
  const VI stored = d16 ? value : hn::Or(hn::ShiftLeft<8>(value), hn::And(old, hn::Set(di, 0xFF)));
  const VI updated = hn::IfThenElse(live, stored, old);
  if (wholeRow && d16) {
    hn::StoreU(hn::DemoteTo(hn::Rebind<uint16_t, DI>(), updated), hn::Rebind<uint16_t, DI>(),
               reinterpret_cast<uint16_t*>(rowBits) + batch.x[first]);
  } else if (wholeRow) {
    hn::StoreU(updated, di, reinterpret_cast<int32_t*>(rowBits) + batch.x[first]);
  } else {
    alignas(HWY_MAX_BYTES) int32_t written[kMax] = {};
    hn::Store(updated, di, words);
    hn::Store(hn::VecFromMask(di, live), di, written);
    for (int k = 0; k < lanes; ++k) {
      if (!written[k]) continue;
      uint8_t* depthRow = s.depth.bits + static_cast<size_t>(batch.y[first + k]) * s.depth.pitch;
      if (d16)
        reinterpret_cast<uint16_t*>(depthRow)[batch.x[first + k]] = static_cast<uint16_t>(words[k]);
      else
        reinterpret_cast<int32_t*>(depthRow)[batch.x[first + k]] = words[k];
    }
  }
  return live;
}

template <bool Textured, bool Linear>
void wideQuads(const PixelState& s, const Interpolants& ip, const PixelBatch& batch) {
  const DF df;
  const DI di;
  const int n = static_cast<int>(hn::Lanes(df));
  const SpanSetup t(s);
  const int varU = kVarTex + 2 * s.samplerStage[0];
  const Channels factor{hn::Set(df, s.textureFactor[0]), hn::Set(df, s.textureFactor[1]),
                        hn::Set(df, s.textureFactor[2]), hn::Set(df, s.textureFactor[3])};
  const Plane* var = ip.var;
  // Pretransformed vertices of one rhw (most screen-space draws) give one w for the primitive.
  const bool constantRhw = ip.rhw.dx == 0.0f && ip.rhw.dy == 0.0f;
  const bool unitW = constantRhw && ip.rhw.base == 1.0f;
  const bool vectorDepth = t.depth && wide::depthInWords(s.depth);
  const bool depth16 = depthLayout(s.depth.format) == DepthLayout::D16;
  const VF constantW = hn::Set(df, ip.rhw.base > 1e-30f ? 1.0f / ip.rhw.base : 1e30f);
  for (int first = 0; first < batch.count; first += n) {
    const int lanes = batch.count - first < n ? batch.count - first : n;
    const int last = first + lanes - 1;
    // The batch arrays hold a whole number of vectors; lanes past the end repeat the last pixel.
    const MI inside = hn::FirstN(di, static_cast<size_t>(lanes));
    VI xi = hn::IfThenElse(inside, hn::LoadU(di, batch.x + first), hn::Set(di, batch.x[last]));
    VI yi = hn::IfThenElse(inside, hn::LoadU(di, batch.y + first), hn::Set(di, batch.y[last]));
    VF dx = hn::Sub(hn::ConvertTo(df, xi), hn::Set(df, ip.refX));
    VF dy = hn::Sub(hn::ConvertTo(df, yi), hn::Set(df, ip.refY));
    VF w = constantW;
    if (!constantRhw) {
      VF rhw = planeAt(ip.rhw, dx, dy);
      w = hn::IfThenElse(hn::Gt(rhw, hn::Set(df, 1e-30f)), hn::Div(hn::Set(df, 1.0f), rhw), hn::Set(df, 1e30f));
    }
    // A varying at the pixels: the plane times w (skipped where w is exactly 1, which changes nothing).
    auto varying = [&](const Plane& p) { return unitW ? planeAt(p, dx, dy) : hn::Mul(planeAt(p, dx, dy), w); };
    const bool row = batch.y[last] == batch.y[first] && batch.x[last] - batch.x[first] == lanes - 1;
    MI live = inside;
    VF z = hn::Zero(df);
    if (t.depth) {
      z = planeAt(ip.z, dx, dy);
      if (!s.alphaTest) {
        live = vectorDepth ? depthTestLanes(s, depth16, batch, first, lanes, row, z, live)
                           : depthMask(s, batch, first, z, live);
        if (hn::AllFalse(di, live)) continue;
      }
    }

    Channels diffuse;
    if (s.flat) {
      diffuse = {hn::Set(df, ip.flatColor[0]), hn::Set(df, ip.flatColor[1]), hn::Set(df, ip.flatColor[2]),
                 hn::Set(df, ip.flatColor[3])};
    } else {
      diffuse.r = varying(var[kVarDiffuse]);
      diffuse.g = varying(var[kVarDiffuse + 1]);
      diffuse.b = varying(var[kVarDiffuse + 2]);
      diffuse.a = varying(var[kVarDiffuse + 3]);
    }
    Channels texel = diffuse;
    if (Textured) {
      VF u = varying(var[varU]), v = varying(var[varU + 1]);
      texel = Linear ? sampleLinear(t.level, u, v) : samplePoint(t.level, u, v);
    }
    Channels color;
    combineColor(t.colorOp, t.color1, t.color2, diffuse, texel, factor, color);
    color.r = saturate(color.r);
    color.g = saturate(color.g);
    color.b = saturate(color.b);
    color.a = saturate(t.alphaOp == D3DTOP_DISABLE ? diffuse.a
                                                   : combineAlpha(t.alphaOp, t.alpha1, t.alpha2, diffuse, texel, factor));
    if (s.alphaTest) {
      VI alpha = hn::NearestInt(hn::Mul(color.a, hn::Set(df, kAlphaTestScale)));
      VI reference = hn::Set(di, static_cast<int32_t>(alphaTestReference(s.alphaRef)));
      live = hn::And(live, comparison(s.alphaFunc, alpha, reference));
      if (t.depth && !hn::AllFalse(di, live))
        live = vectorDepth ? depthTestLanes(s, depth16, batch, first, lanes, row, z, live)
                           : depthMask(s, batch, first, z, live);
      if (hn::AllFalse(di, live)) continue;
    }

    // Pixels of one row in order go through vector loads and stores; others one by one.
    int32_t* rowStart = reinterpret_cast<int32_t*>(s.color.bits + static_cast<size_t>(batch.y[first]) * s.color.pitch) +
                        batch.x[first];
    if (s.blend) {
      VI old = row ? loadFirst(rowStart, lanes)
                   : hn::GatherIndex(di, reinterpret_cast<const int32_t*>(s.color.bits),
                                     hn::Add(hn::Mul(yi, hn::Set(di, t.targetStride)), xi));
      Channels dst = unpackWords(old, false);
      VF dstAlpha = t.opaqueTarget ? hn::Set(df, 1.0f) : dst.a;
      VF fs = blendWeight(s.srcBlend, color.a), fd = blendWeight(s.destBlend, color.a);
      blendInto(color, dst, dstAlpha, fs, fd);
    }
    storeLiveWords(s, packWords(color), live, row, rowStart, batch.x + first, batch.y + first, lanes);
  }
}

FusedSpanFn wideSpanFor(const PixelState& s) {
  if (s.samplerCount == 0) return wideQuads<false, false>;
  return s.samplers[0].magFilter == D3DTEXF_LINEAR ? wideQuads<true, true> : wideQuads<true, false>;
}

// ---- the general path's sampler: one stage's texels for a span, with level selection ----------

HWY_INLINE Channels sampleLevel(const LevelView& level, DWORD filter, VF u, VF v) {
  return filter == D3DTEXF_LINEAR ? sampleLinear(level, u, v) : samplePoint(level, u, v);
}

HWY_INLINE void storeChannels(const Channels& c, int at, float* r, float* g, float* b, float* a) {
  const DF df;
  hn::StoreU(c.r, df, r + at);
  hn::StoreU(c.g, df, g + at);
  hn::StoreU(c.b, df, b + at);
  hn::StoreU(c.a, df, a + at);
}

// The choice the scalar sampler makes for each pixel, as one number per lane (the filter, the
// level, and whether the next level is blended in), with the fraction that weighs the next level.
struct LevelChoice {
  VI key;
  VF fraction;
};

HWY_INLINE VI levelKey(DWORD filter, VI level, bool blended) {
  const DI di;
  return hn::Or(hn::Set(di, static_cast<int32_t>(filter << 8) | (blended ? 1 : 0)), hn::ShiftLeft<1>(level));
}

HWY_INLINE LevelChoice chooseLevels(const SamplerState& s, VF lod) {
  const DF df;
  const DI di;
  const VI first = hn::Set(di, s.firstLevel), last = hn::Set(di, s.levelCount - 1);
  const MI magnified = hn::RebindMask(di, hn::Not(hn::Gt(lod, hn::Zero(df))));  // NaN too
  const VI magKey = levelKey(s.magFilter, first, false);
  LevelChoice choice{magKey, hn::Zero(df)};
  if (s.mipFilter == D3DTEXF_NONE || s.levelCount <= 1) {
    choice.key = hn::IfThenElse(magnified, magKey, levelKey(s.minFilter, first, false));
    return choice;
  }
  VF limited = hn::Min(lod, hn::Set(df, 64.0f));
  if (s.mipFilter == D3DTEXF_POINT) {
    VI level = hn::Add(first, hn::ConvertTo(di, hn::Floor(hn::Add(limited, hn::Set(df, 0.5f)))));
    choice.key = hn::IfThenElse(magnified, magKey, levelKey(s.minFilter, hn::Min(level, last), false));
    return choice;
  }
  VF base = hn::Floor(limited);
  VI level = hn::Add(first, hn::ConvertTo(di, base));
  VI key = hn::IfThenElse(hn::Lt(level, last), levelKey(s.minFilter, level, true), levelKey(s.minFilter, last, false));
  choice.key = hn::IfThenElse(magnified, magKey, key);
  choice.fraction = hn::Sub(limited, base);
  return choice;
}

// One level choice for all lanes: the level's sample, blended with the next level's when the key
// says so.
HWY_INLINE Channels sampleChoice(const SamplerState& s, int32_t key, VF fraction, VF us, VF vs) {
  const DWORD filter = static_cast<DWORD>(key >> 8);
  const int level = (key & 0xFF) >> 1;
  Channels c = sampleLevel(LevelView(s, level), filter, us, vs);
  if (key & 1) {
    Channels next = sampleLevel(LevelView(s, level + 1), filter, us, vs);
    c.r = hn::Add(c.r, hn::Mul(hn::Sub(next.r, c.r), fraction));
    c.g = hn::Add(c.g, hn::Mul(hn::Sub(next.g, c.g), fraction));
    c.b = hn::Add(c.b, hn::Mul(hn::Sub(next.b, c.b), fraction));
    c.a = hn::Add(c.a, hn::Mul(hn::Sub(next.a, c.a), fraction));
  }
  return c;
}

// One vector of texels with level selection. Lanes with one or two distinct level choices (the
// pixels of a 2x2 quad always make the same one) are sampled in vectors; a vector with more goes to
// the scalar sampler, which gives the same values.
HWY_INLINE Channels sampleWithLevels(const SamplerState& s, VF us, VF vs, VF lods, int lanes) {
  const DF df;
  const DI di;
  constexpr size_t kMax = HWY_MAX_BYTES / sizeof(int32_t);
  LevelChoice choice = chooseLevels(s, lods);
  const int32_t key = hn::GetLane(choice.key);
  const MI first = hn::Eq(choice.key, hn::Set(di, key));
  if (hn::AllTrue(di, first)) return sampleChoice(s, key, choice.fraction, us, vs);
  alignas(HWY_MAX_BYTES) int32_t keys[kMax];
  hn::Store(choice.key, di, keys);
  int other = 0;
  while (keys[other] == key) ++other;
  const MI second = hn::Eq(choice.key, hn::Set(di, keys[other]));
  if (!hn::AllTrue(di, hn::Or(first, second))) {
    alignas(HWY_MAX_BYTES) float u[kMax], v[kMax], lod[kMax], r[kMax] = {}, g[kMax] = {}, b[kMax] = {}, a[kMax] = {};
    hn::Store(us, df, u);
    hn::Store(vs, df, v);
    hn::Store(lods, df, lod);
    scalarSampleFunction(s.format)(s, u, v, lod, lanes, r, g, b, a);
    return {hn::Load(df, r), hn::Load(df, g), hn::Load(df, b), hn::Load(df, a)};
  }
  Channels c0 = sampleChoice(s, key, choice.fraction, us, vs);
  Channels c1 = sampleChoice(s, keys[other], choice.fraction, us, vs);
  const hn::Mask<DF> pick = hn::RebindMask(df, first);
  return {hn::IfThenElse(pick, c0.r, c1.r), hn::IfThenElse(pick, c0.g, c1.g), hn::IfThenElse(pick, c0.b, c1.b),
          hn::IfThenElse(pick, c0.a, c1.a)};
}

// Samples a span a vector at a time. A last partial vector repeats its last pixel in the spare
// lanes (the span arrays hold whole vectors).
void wideSampleSpan(const SamplerState& s, const float* u, const float* v, const float* lod, int count, float* r,
                    float* g, float* b, float* a) {
  const DF df;
  const int n = static_cast<int>(hn::Lanes(df));
  for (int i = 0; i < count; i += n) {
    const int lanes = count - i < n ? count - i : n;
    const int last = i + lanes - 1;
    const hn::Mask<DF> inside = hn::FirstN(df, static_cast<size_t>(lanes));
    VF us = hn::IfThenElse(inside, hn::LoadU(df, u + i), hn::Set(df, u[last]));
    VF vs = hn::IfThenElse(inside, hn::LoadU(df, v + i), hn::Set(df, v[last]));
    if (!lod) {
      storeChannels(sampleLevel(LevelView(s, s.firstLevel), s.magFilter, us, vs), i, r, g, b, a);
      continue;
    }
    VF lods = hn::IfThenElse(inside, hn::LoadU(df, lod + i), hn::Set(df, lod[last]));
    storeChannels(sampleWithLevels(s, us, vs, lods, lanes), i, r, g, b, a);
  }
}

// Level of detail per 2x2 pixel quad, as the general path computes it (same formulas, so the same
// values): the coordinates' differences between the quad's top-left pixel and its right and lower
// neighbours, on the primitive's planes.
HWY_INLINE VF fastLog2(VF x) {
  const DF df;
  const DI di;
  VI bits = hn::BitCast(di, x);
  VF exponent = hn::ConvertTo(df, hn::Sub(hn::And(hn::ShiftRight<23>(bits), hn::Set(di, 0xFF)), hn::Set(di, 127)));
  VF m = hn::BitCast(df, hn::Or(hn::And(bits, hn::Set(di, 0x007FFFFF)), hn::Set(di, 0x3F800000)));
  VF p = hn::Mul(hn::Add(hn::Mul(hn::Sub(hn::Mul(hn::Set(df, 0.15824870f), m), hn::Set(df, 1.05187502f)), m),
                         hn::Set(df, 3.04788415f)),
                 m);
  VF log = hn::Sub(hn::Add(exponent, p), hn::Set(df, 2.15419267f));
  return hn::IfThenElse(hn::Gt(x, hn::Zero(df)), log, hn::Set(df, -128.0f));
}

HWY_INLINE VF quadLod(const Interpolants& ip, int varU, float width, float height, float lodBias, VI xs, VI ys) {
  const DF df;
  const DI di;
  const Plane& pu = ip.var[varU];
  const Plane& pv = ip.var[varU + 1];
  const Plane& pr = ip.rhw;
  const VI even = hn::Set(di, ~1);
  const VF one = hn::Set(df, 1.0f);
  VF dx = hn::Sub(hn::ConvertTo(df, hn::And(xs, even)), hn::Set(df, ip.refX));
  VF dy = hn::Sub(hn::ConvertTo(df, hn::And(ys, even)), hn::Set(df, ip.refY));
  auto coordinatesAt = [&](VF x, VF y, VF& u, VF& v) {
    VF rhw = planeAt(pr, x, y);
    VF w = hn::IfThenElse(hn::Gt(rhw, hn::Set(df, 1e-30f)), hn::Div(one, rhw), hn::Set(df, 1e30f));
    u = hn::Mul(planeAt(pu, x, y), w);
    v = hn::Mul(planeAt(pv, x, y), w);
  };
  VF u00, v00, u10, v10, u01, v01;
  coordinatesAt(dx, dy, u00, v00);
  coordinatesAt(hn::Add(dx, one), dy, u10, v10);
  coordinatesAt(dx, hn::Add(dy, one), u01, v01);
  const VF w = hn::Set(df, width), h = hn::Set(df, height);
  VF dudx = hn::Mul(hn::Sub(u10, u00), w), dvdx = hn::Mul(hn::Sub(v10, v00), h);
  VF dudy = hn::Mul(hn::Sub(u01, u00), w), dvdy = hn::Mul(hn::Sub(v01, v00), h);
  VF rx = hn::Add(hn::Mul(dudx, dudx), hn::Mul(dvdx, dvdx)), ry = hn::Add(hn::Mul(dudy, dudy), hn::Mul(dvdy, dvdy));
  VF larger = hn::IfThenElse(hn::Gt(rx, ry), rx, ry);
  return hn::Add(hn::Mul(hn::Set(df, 0.5f), fastLog2(larger)), hn::Set(df, lodBias));
}

void wideQuadLod(const Interpolants& ip, int varU, float width, float height, float lodBias, const int* xs,
                 const int* ys, int count, float* lod) {
  const DF df;
  const DI di;
  const int n = static_cast<int>(hn::Lanes(df));
  for (int i = 0; i < count; i += n) {
    const int lanes = count - i < n ? count - i : n;
    const int last = i + lanes - 1;
    const MI inside = hn::FirstN(di, static_cast<size_t>(lanes));
    VI xi = hn::IfThenElse(inside, hn::LoadU(di, xs + i), hn::Set(di, xs[last]));
    VI yi = hn::IfThenElse(inside, hn::LoadU(di, ys + i), hn::Set(di, ys[last]));
    hn::StoreU(quadLod(ip, varU, width, height, lodBias, xi, yi), df, lod + i);
  }
}

WideLodFn wideLodFor() { return wideQuadLod; }

SampleSpanFn wideSamplerFor(const SamplerState&) { return wideSampleSpan; }

// ---- the general path's blend and write to a 32-bit target -------------------------------------

// Blends (factors ZERO, ONE, SRCALPHA, INVSRCALPHA, operation ADD) and writes the span's pixels
// whose mask is set, with the scalar writer's formulas and COLORWRITEENABLE.
void wideWriteSpan(const PixelState& s, const int* xs, const int* ys, const uint8_t* mask, int count,
                   const float* r, const float* g, const float* b, const float* a) {
  const DF df;
  const DI di;
  const hn::Rebind<uint8_t, DI> d8;
  const int n = static_cast<int>(hn::Lanes(df));
  const bool opaqueTarget = s.color.format == D3DFMT_X8R8G8B8;
  DWORD srcFactor, destFactor;
  effectiveBlendFactors(s, srcFactor, destFactor);
  int32_t keep = 0;
  if (!(s.writeMask & 1)) keep |= 0x00FF0000;
  if (!(s.writeMask & 2)) keep |= 0x0000FF00;
  if (!(s.writeMask & 4)) keep |= 0x000000FF;
  if (!(s.writeMask & 8)) keep |= static_cast<int32_t>(0xFF000000u);
  const bool readsTarget = s.blend || keep != 0;
  const int32_t* target = reinterpret_cast<const int32_t*>(s.color.bits);
  const int stride = s.color.pitch / 4;
  for (int first = 0; first < count; first += n) {
    const int lanes = count - first < n ? count - first : n;
    const int last = first + lanes - 1;
    // The span arrays hold a whole number of vectors; lanes past the end repeat the last pixel.
    const MI inside = hn::FirstN(di, static_cast<size_t>(lanes));
    const MI live = hn::And(inside, hn::Ne(hn::PromoteTo(di, hn::LoadU(d8, mask + first)), hn::Zero(di)));
    if (hn::AllFalse(di, live)) continue;
    VI xi = hn::IfThenElse(inside, hn::LoadU(di, xs + first), hn::Set(di, xs[last]));
    VI yi = hn::IfThenElse(inside, hn::LoadU(di, ys + first), hn::Set(di, ys[last]));
    const bool row = ys[last] == ys[first] && xs[last] - xs[first] == lanes - 1;
    int32_t* rowStart = reinterpret_cast<int32_t*>(s.color.bits + static_cast<size_t>(ys[first]) * s.color.pitch) +
                        xs[first];
    Channels color{hn::LoadU(df, r + first), hn::LoadU(df, g + first), hn::LoadU(df, b + first),
                   hn::LoadU(df, a + first)};
    VI old = hn::Zero(di);
    if (readsTarget)
      old = row ? loadFirst(rowStart, lanes)
                : hn::GatherIndex(di, target, hn::Add(hn::Mul(yi, hn::Set(di, stride)), xi));
    if (s.blend) {
      Channels dst = unpackWords(old, opaqueTarget);
      VF fs = blendWeight(srcFactor, color.a), fd = blendWeight(destFactor, color.a);
      blendInto(color, dst, dst.a, fs, fd);
    }
    VI packed = packWords(color);
    if (keep) {
      const VI keepBits = hn::Set(di, keep);
      packed = hn::Or(hn::And(old, keepBits), hn::AndNot(keepBits, packed));
    }
    storeLiveWords(s, packed, live, row, rowStart, xs + first, ys + first, lanes);
  }
}

WideWriteFn wideWriterFor(const PixelState&) { return wideWriteSpan; }

// ---- the general path's fog: vertex fog and LINEAR table fog -----------------------------------

// saturate() of the scalar path, which lets NaN through.
HWY_INLINE VF saturateKeepingNaN(VF v) {
  const DF df;
  const VF zero = hn::Zero(df), one = hn::Set(df, 1.0f);
  return hn::IfThenElse(hn::Lt(v, zero), zero, hn::IfThenElse(hn::Gt(v, one), one, v));
}

// Blends the span's colour towards the fog colour with the general path's formulas (EXP and EXP2
// table fog stay scalar: their exponential is the C library's).
void wideFog(const PixelState& s, const Interpolants& ip, const float* dxRef, const float* dyRef, const float* w,
             const float* z, int count, float* r, float* g, float* b) {
  const DF df;
  const int n = static_cast<int>(hn::Lanes(df));
  const VF one = hn::Set(df, 1.0f);
  const float range = s.fogEnd - s.fogStart;
  const float* depth = s.fog == FogKind::TableW ? w : z;
  for (int i = 0; i < count; i += n) {
    const hn::Mask<DF> inside = hn::FirstN(df, static_cast<size_t>(count - i));
    auto load = [&](const float* p) { return hn::IfThenElseZero(inside, hn::LoadU(df, p + i)); };
    VF f;
    if (s.fog == FogKind::Vertex) {
      f = saturateKeepingNaN(hn::Mul(planeAt(ip.var[kVarFog], load(dxRef), load(dyRef)), load(w)));
    } else if (range == 0.0f) {
      f = hn::IfThenElseZero(hn::Lt(load(depth), hn::Set(df, s.fogEnd)), one);
    } else {
      f = saturateKeepingNaN(hn::Div(hn::Sub(hn::Set(df, s.fogEnd), load(depth)), hn::Set(df, range)));
    }
    const VF keep = hn::Sub(one, f);
    hn::StoreU(hn::Add(hn::Mul(f, hn::LoadU(df, r + i)), hn::Mul(keep, hn::Set(df, s.fogColor[0]))), df, r + i);
    hn::StoreU(hn::Add(hn::Mul(f, hn::LoadU(df, g + i)), hn::Mul(keep, hn::Set(df, s.fogColor[1]))), df, g + i);
    hn::StoreU(hn::Add(hn::Mul(f, hn::LoadU(df, b + i)), hn::Mul(keep, hn::Set(df, s.fogColor[2]))), df, b + i);
  }
}

WideFogFn wideFogFor() { return wideFog; }

// ---- one texture stage with level selection, specular, fog, alpha test and depth ---------------

// The general path for one texture stage of SELECTARG1, SELECTARG2 or MODULATE (with level
// selection), specular add, vertex or LINEAR table fog, alpha test, D16 or D24 depth, ADD blending
// and a 32-bit target, in registers: the same operations in the same order, so the same pixels.
void wideStageQuads(const PixelState& s, const Interpolants& ip, const PixelBatch& batch) {
  const DF df;
  const DI di;
  const int n = static_cast<int>(hn::Lanes(df));
  const wide::StageSpanSetup t(s);
  const SamplerState& sampler = s.samplers[0];
  const int varU = kVarTex + 2 * s.samplerStage[0];
  const MipLevel& top = sampler.levels[sampler.firstLevel];
  const float levelWidth = static_cast<float>(top.width), levelHeight = static_cast<float>(top.height);
  const Channels factor{hn::Set(df, s.textureFactor[0]), hn::Set(df, s.textureFactor[1]),
                        hn::Set(df, s.textureFactor[2]), hn::Set(df, s.textureFactor[3])};
  const Plane* var = ip.var;
  const VF one = hn::Set(df, 1.0f);
  const float fogRange = s.fogEnd - s.fogStart;
  for (int first = 0; first < batch.count; first += n) {
    const int lanes = batch.count - first < n ? batch.count - first : n;
    const int last = first + lanes - 1;
    const MI inside = hn::FirstN(di, static_cast<size_t>(lanes));
    VI xi = hn::IfThenElse(inside, hn::LoadU(di, batch.x + first), hn::Set(di, batch.x[last]));
    VI yi = hn::IfThenElse(inside, hn::LoadU(di, batch.y + first), hn::Set(di, batch.y[last]));
    VF dx = hn::Sub(hn::ConvertTo(df, xi), hn::Set(df, ip.refX));
    VF dy = hn::Sub(hn::ConvertTo(df, yi), hn::Set(df, ip.refY));
    VF rhw = planeAt(ip.rhw, dx, dy);
    VF w = hn::IfThenElse(hn::Gt(rhw, hn::Set(df, 1e-30f)), hn::Div(one, rhw), hn::Set(df, 1e30f));
    VF z = planeAt(ip.z, dx, dy);
    auto varying = [&](const Plane& p) { return hn::Mul(planeAt(p, dx, dy), w); };
    const bool row = batch.y[last] == batch.y[first] && batch.x[last] - batch.x[first] == lanes - 1;
    MI live = inside;
    if (t.depth && !s.alphaTest) {
      live = depthTestLanes(s, t.depth16, batch, first, lanes, row, z, live);
      if (hn::AllFalse(di, live)) continue;
    }

    Channels diffuse;
    if (s.flat)
      diffuse = {hn::Set(df, ip.flatColor[0]), hn::Set(df, ip.flatColor[1]), hn::Set(df, ip.flatColor[2]),
                 hn::Set(df, ip.flatColor[3])};
    else
      diffuse = {varying(var[kVarDiffuse]), varying(var[kVarDiffuse + 1]), varying(var[kVarDiffuse + 2]),
                 varying(var[kVarDiffuse + 3])};
    Channels texel = diffuse;
    if (t.textured) {
      VF u = varying(var[varU]), v = varying(var[varU + 1]);
      if (sampler.needsLod)
        texel = sampleWithLevels(sampler, u, v,
                                 quadLod(ip, varU, levelWidth, levelHeight, sampler.lodBias, xi, yi), lanes);
      else
        texel = sampleLevel(LevelView(sampler, sampler.firstLevel), sampler.magFilter, u, v);
    }
    Channels color = diffuse;
    if (t.colorFromStage) combineColor(t.colorOp, t.color1, t.color2, diffuse, texel, factor, color);
    if (t.alphaFromStage) color.a = combineAlpha(t.alphaOp, t.alpha1, t.alpha2, diffuse, texel, factor);
    if (s.specularAdd) {
      if (s.flat) {
        color.r = saturateKeepingNaN(hn::Add(color.r, hn::Set(df, ip.flatColor[4])));
        color.g = saturateKeepingNaN(hn::Add(color.g, hn::Set(df, ip.flatColor[5])));
        color.b = saturateKeepingNaN(hn::Add(color.b, hn::Set(df, ip.flatColor[6])));
      } else {
        color.r = saturateKeepingNaN(hn::Add(color.r, varying(var[kVarSpecular])));
        color.g = saturateKeepingNaN(hn::Add(color.g, varying(var[kVarSpecular + 1])));
        color.b = saturateKeepingNaN(hn::Add(color.b, varying(var[kVarSpecular + 2])));
      }
    }
    if (s.fog != FogKind::None) {
      VF f;
      const VF depth = s.fog == FogKind::TableW ? w : z;
      if (s.fog == FogKind::Vertex)
        f = saturateKeepingNaN(varying(var[kVarFog]));
      else if (fogRange == 0.0f)
        f = hn::IfThenElseZero(hn::Lt(depth, hn::Set(df, s.fogEnd)), one);
      else
        f = saturateKeepingNaN(hn::Div(hn::Sub(hn::Set(df, s.fogEnd), depth), hn::Set(df, fogRange)));
      const VF keep = hn::Sub(one, f);
      color.r = hn::Add(hn::Mul(f, color.r), hn::Mul(keep, hn::Set(df, s.fogColor[0])));
      color.g = hn::Add(hn::Mul(f, color.g), hn::Mul(keep, hn::Set(df, s.fogColor[1])));
      color.b = hn::Add(hn::Mul(f, color.b), hn::Mul(keep, hn::Set(df, s.fogColor[2])));
    }
    if (s.alphaTest) {
      VI alpha = hn::NearestInt(hn::Mul(saturate(color.a), hn::Set(df, kAlphaTestScale)));
      VI reference = hn::Set(di, static_cast<int32_t>(alphaTestReference(s.alphaRef)));
      live = hn::And(live, comparison(s.alphaFunc, alpha, reference));
      if (t.depth && !hn::AllFalse(di, live)) live = depthTestLanes(s, t.depth16, batch, first, lanes, row, z, live);
      if (hn::AllFalse(di, live)) continue;
    }

    int32_t* rowStart = reinterpret_cast<int32_t*>(s.color.bits + static_cast<size_t>(batch.y[first]) * s.color.pitch) +
                        batch.x[first];
    VI old = hn::Zero(di);
    if (s.blend || t.keep)
      old = row ? loadFirst(rowStart, lanes)
                : hn::GatherIndex(di, reinterpret_cast<const int32_t*>(s.color.bits),
                                  hn::Add(hn::Mul(yi, hn::Set(di, t.targetStride)), xi));
    if (s.blend) {
      Channels dst = unpackWords(old, t.opaqueTarget);
      blendInto(color, dst, dst.a, blendWeight(t.srcFactor, color.a), blendWeight(t.destFactor, color.a));
    }
    VI packed = packWords(color);
    if (t.keep) {
      const VI keepBits = hn::Set(di, t.keep);
      packed = hn::Or(hn::And(old, keepBits), hn::AndNot(keepBits, packed));
    }
    storeLiveWords(s, packed, live, row, rowStart, batch.x + first, batch.y + first, lanes);
  }
}

FusedSpanFn wideStageSpanFor() { return wideStageQuads; }

}  // namespace HWY_NAMESPACE
}  // namespace swr
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <cstdlib>

namespace swr {
namespace {

// KW_SWR_SIMD_TARGETS=bits limits the instruction sets to Highway's target bits (for example
// 2048 for SSE4), so that tests can show every one gives the same pixels.
const bool kTargetsLimited = [] {
  const char* targets = std::getenv("KW_SWR_SIMD_TARGETS");
  if (!targets || !*targets) return false;
  hwy::SetSupportedTargetsForTest(std::strtoll(targets, nullptr, 0));
  hwy::GetChosenTarget().Update(hwy::SupportedTargets());
  return true;
}();

}  // namespace

HWY_EXPORT(wideSpanFor);
HWY_EXPORT(wideSamplerFor);
HWY_EXPORT(wideWriterFor);
HWY_EXPORT(wideLodFor);
HWY_EXPORT(wideFogFor);
HWY_EXPORT(wideStageSpanFor);

FusedSpanFn chooseWideSpan(const PixelState& s) {
  if (s.color.pitch % 4 != 0) return nullptr;
  if (s.samplerCount > 0) {
    const SamplerState& t = s.samplers[0];
    if (!wide::vectorReadable(t, t.firstLevel, t.magFilter != D3DTEXF_LINEAR)) return nullptr;
  }
  return HWY_DYNAMIC_DISPATCH(wideSpanFor)(s);
}

FusedSpanFn chooseWideStageSpan(const PixelState& s) {
  if (!wide::stageRoutineFits(s)) return nullptr;
  if (s.samplerCount == 1 && s.samplers[0].sampleSpan != chooseWideSampler(s.samplers[0])) return nullptr;
  return HWY_DYNAMIC_DISPATCH(wideStageSpanFor)();
}

WideFogFn chooseWideFog(const PixelState& s) {
  static const WideFogFn fog = narrowSpansOnly() ? nullptr : HWY_DYNAMIC_DISPATCH(wideFogFor)();
  if (s.fog == FogKind::Vertex) return fog;
  bool linearTable = (s.fog == FogKind::TableW || s.fog == FogKind::TableZ) && s.fogTableMode == D3DFOG_LINEAR;
  return linearTable ? fog : nullptr;
}

WideLodFn chooseWideLod() {
  static const WideLodFn lod = narrowSpansOnly() ? nullptr : HWY_DYNAMIC_DISPATCH(wideLodFor)();
  return lod;
}

WideWriteFn chooseWideWriter(const PixelState& s) {
  static const WideWriteFn writer = narrowSpansOnly() ? nullptr : HWY_DYNAMIC_DISPATCH(wideWriterFor)(s);
  if (!writer) return nullptr;
  if (s.color.format != D3DFMT_A8R8G8B8 && s.color.format != D3DFMT_X8R8G8B8) return nullptr;
  if (s.color.pitch % 4 != 0 || reinterpret_cast<uintptr_t>(s.color.bits) % 4 != 0) return nullptr;
  if (s.blend) {
    if (s.blendOp != D3DBLENDOP_ADD) return nullptr;
    bool both = s.srcBlend == D3DBLEND_BOTHSRCALPHA || s.srcBlend == D3DBLEND_BOTHINVSRCALPHA;
    auto simple = [](DWORD f) {
      return f == D3DBLEND_ZERO || f == D3DBLEND_ONE || f == D3DBLEND_SRCALPHA || f == D3DBLEND_INVSRCALPHA;
    };
    if (!both && (!simple(s.srcBlend) || !simple(s.destBlend))) return nullptr;
  }
  return writer;
}

SampleSpanFn chooseWideSampler(const SamplerState& t) {
  if (t.format != TexelFormat::A8R8G8B8 && t.format != TexelFormat::X8R8G8B8 &&
      t.format != TexelFormat::R8G8B8A8Bytes)
    return nullptr;
  bool point = t.magFilter != D3DTEXF_LINEAR || (t.needsLod && t.minFilter != D3DTEXF_LINEAR);
  for (int level = t.firstLevel; level < t.levelCount; ++level)
    if (!wide::vectorReadable(t, level, point)) return nullptr;
  return HWY_DYNAMIC_DISPATCH(wideSamplerFor)(t);
}

}  // namespace swr
#endif
