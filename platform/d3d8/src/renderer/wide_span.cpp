// The fast route's routines, 4, 8 or 16 pixels at a time in the widest vectors the processor has
// (one source compiled for SSE4, AVX2 and AVX-512 and dispatched at run time by Highway). Each
// gives the pixels the general path gives for the states it is routed (span_routing.cpp), byte
// for byte: the same operations in the same order, in lanes (no fused multiply-adds).
//
// Texture addressing and filtering run in integer lanes: coordinates are turned into texel
// indices (with 8 fractional bits for LINEAR), four texels per pixel are gathered, and the
// bilinear sum is formed exactly (every product and sum is an integer below 2^24). Colour
// combination and blending run in float lanes with the general path's formulas.
//
// The quad routines shade one stage of selection or modulation over one level; the stage routine
// adds level selection, specular, fog and channel masks by running the general path's own steps
// in registers. The general path itself uses the sampler, the level of detail, the fog and the
// write where its state allows them.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "wide_span.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "pixel_formats.h"
#include "span_routines.h"

#ifndef KW_WIDE_SPAN_SHARED
#define KW_WIDE_SPAN_SHARED
namespace swr {
namespace wide {

using Address = AxisAddress;
inline bool dividing(Address a) { return a >= Address::WrapAny; }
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

inline bool mirrored(Address a) { return a == Address::Mirror || a == Address::MirrorAny; }

// One mip level as the vector sampler reads it.
struct LevelView {
  const int32_t* texels;
  int texelStride, width, height;
  Address addressU, addressV;
  bool opaqueTexels, swapRB;

  bool masked(bool point) const { return maskedAxis(addressU, point) && maskedAxis(addressV, point); }

  LevelView(const SamplerState& t, int level) {
    const MipLevel& l = t.levels[level];
    texels = reinterpret_cast<const int32_t*>(l.bits);
    texelStride = l.pitch / 4;
    width = l.width;
    height = l.height;
    addressU = axisAddressOf(t.addressU, width);
    addressV = axisAddressOf(t.addressV, height);
    opaqueTexels = t.format == TexelFormat::X8R8G8B8;
    swapRB = t.format == TexelFormat::R8G8B8A8Bytes;
  }
};

// The target's part of the state as the routines read it.
struct TargetSetup {
  DWORD srcFactor = D3DBLEND_ONE, destFactor = D3DBLEND_ZERO;
  int32_t keep = 0;  // target bits COLORWRITEENABLE keeps
  bool readsTarget = false;  // to blend or to keep bits
  bool opaque;  // X8R8G8B8: the target's alpha reads as 1
  int stride;  // in words

  explicit TargetSetup(const PixelState& s) {
    if (s.blend) effectiveBlendFactors(s, srcFactor, destFactor);
    if (s.writeMask != 0xF) keep = static_cast<int32_t>(TargetTraits<TargetFormat::A8R8G8B8>::keepMask(s.writeMask));
    readsTarget = s.blend || keep != 0;
    opaque = s.color.format == D3DFMT_X8R8G8B8;
    stride = s.color.pitch / 4;
  }
};

// The draw's state as a span routine reads it, decoded once per call.
struct SpanSetup {
  DWORD colorOp, alphaOp;
  Source color1, color2, alpha1, alpha2;
  bool colorFromStage, alphaFromStage, textured;
  bool depth, depth16 = false;
  TargetSetup target;
  LevelView level;  // the sampler's most detailed level

  explicit SpanSetup(const PixelState& s) : target(s), level(s.samplers[0], s.samplers[0].firstLevel) {
    const StageSetup& st = s.stages[0];
    const bool staged = s.stageCount > 0;
    colorFromStage = staged && !st.colorPassThrough;
    alphaFromStage = staged && !st.alphaPassThrough && st.alphaOp != D3DTOP_DISABLE;
    colorOp = staged ? st.colorOp : static_cast<DWORD>(D3DTOP_SELECTARG1);
    alphaOp = staged ? st.alphaOp : static_cast<DWORD>(D3DTOP_DISABLE);
    color1 = staged ? sourceOf(st.colorArg[0]) : Source::Diffuse;
    color2 = staged ? sourceOf(st.colorArg[1]) : Source::Diffuse;
    alpha1 = sourceOf(st.alphaArg[0]);
    alpha2 = sourceOf(st.alphaArg[1]);
    textured = s.samplerCount > 0 && ((colorFromStage && (color1 == Source::Texture || color2 == Source::Texture)) ||
                                      (alphaFromStage && (alpha1 == Source::Texture || alpha2 == Source::Texture)));
    depth = s.depthTest && s.depth.bits;
    if (depth) depth16 = depthLayout(s.depth.format) == DepthLayout::D16;
  }
};

}  // namespace wide
}  // namespace swr
#endif

HWY_BEFORE_NAMESPACE();
namespace swr {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using wide::Address;
using wide::LevelView;
using wide::Source;
using wide::SpanSetup;
using wide::TargetSetup;

using DF = hn::ScalableTag<float>;
using DI = hn::RebindToSigned<DF>;
using VF = hn::Vec<DF>;
using VI = hn::Vec<DI>;
using MI = hn::Mask<DI>;
constexpr size_t kMaxLanes = HWY_MAX_BYTES / sizeof(int32_t);

struct Channels {
  VF r, g, b, a;
};

HWY_INLINE Channels splat(const float* rgba) {
  const DF df;
  return {hn::Set(df, rgba[0]), hn::Set(df, rgba[1]), hn::Set(df, rgba[2]), hn::Set(df, rgba[3])};
}

HWY_INLINE VF planeAt(const Plane& p, VF dx, VF dy) {
  const DF df;
  return hn::Add(hn::Add(hn::Set(df, p.base), hn::Mul(hn::Set(df, p.dx), dx)), hn::Mul(hn::Set(df, p.dy), dy));
}

// 1 / rhw, with the general path's guard against a vanishing rhw.
HWY_INLINE VF perspectiveW(const Plane& rhwPlane, VF dx, VF dy) {
  const DF df;
  const VF rhw = planeAt(rhwPlane, dx, dy);
  return hn::IfThenElse(hn::Gt(rhw, hn::Set(df, 1e-30f)), hn::Div(hn::Set(df, 1.0f), rhw), hn::Set(df, 1e30f));
}

// ---- the lanes of a span ---------------------------------------------------------------------------

// The pixels of one vector of a span, from `first` on. The span arrays hold a whole number of
// vectors; lanes past the end repeat the last pixel, and `inside` leaves them out. Consecutive
// pixels of one row (`row`) are read and written with whole-vector loads and stores.
struct SpanLanes {
  int first, lanes;
  MI inside;
  VI x, y;
  bool row;
};

HWY_INLINE SpanLanes lanesAt(const int* xs, const int* ys, int count, int first) {
  const DI di;
  const int n = static_cast<int>(hn::Lanes(di));
  SpanLanes l;
  l.first = first;
  l.lanes = count - first < n ? count - first : n;
  const int last = first + l.lanes - 1;
  l.inside = hn::FirstN(di, static_cast<size_t>(l.lanes));
  l.x = hn::LoadU(di, xs + first);
  l.y = hn::LoadU(di, ys + first);
  if (l.lanes < n) {
    l.x = hn::IfThenElse(l.inside, l.x, hn::Set(di, xs[last]));
    l.y = hn::IfThenElse(l.inside, l.y, hn::Set(di, ys[last]));
  }
  l.row = ys[last] == ys[first] && xs[last] - xs[first] == l.lanes - 1;
  return l;
}

// The pixels' offsets from the primitive's reference point.
HWY_INLINE void offsetsOf(const Interpolants& ip, const SpanLanes l, VF& dx, VF& dy) {
  const DF df;
  dx = hn::Sub(hn::ConvertTo(df, l.x), hn::Set(df, ip.refX));
  dy = hn::Sub(hn::ConvertTo(df, l.y), hn::Set(df, ip.refY));
}

// The first `lanes` words at p, the rest zero, reading no further (Highway's MaskedLoad reads the
// whole vector on SSE4 and needs it aligned).
HWY_INLINE VI loadFirst(const int32_t* p, int lanes) {
  const DI di;
  const size_t count = static_cast<size_t>(lanes);
  if (count >= hn::Lanes(di)) return hn::LoadU(di, p);
  alignas(HWY_MAX_BYTES) int32_t words[kMaxLanes] = {};
  for (size_t k = 0; k < count; ++k) words[k] = p[k];
  return hn::Load(di, words);
}

// ---- channels ------------------------------------------------------------------------------------

HWY_INLINE VF saturate(VF v) {
  const DF df;
  return hn::Min(hn::Max(v, hn::Zero(df)), hn::Set(df, 1.0f));  // NaN becomes 0
}

// saturate() of the general path, which lets NaN through.
HWY_INLINE VF saturateKeepingNaN(VF v) {
  const DF df;
  const VF zero = hn::Zero(df), one = hn::Set(df, 1.0f);
  return hn::IfThenElse(hn::Lt(v, zero), zero, hn::IfThenElse(hn::Gt(v, one), one, v));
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

// ---- the target: blending, channel masks and the write ---------------------------------------------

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

// Writes the live lanes of `packed` to a 32-bit target: pixels of one row in order with one masked
// store at rowStart, others one by one at (xs[k], ys[k]).
HWY_INLINE void storeLiveWords(const PixelState& s, VI packed, MI live, bool row, int32_t* rowStart, const int* xs,
                               const int* ys, int lanes) {
  const DI di;
  if (HWY_LIKELY(row)) {
    hn::BlendedStore(packed, live, di, rowStart);
    return;
  }
  alignas(HWY_MAX_BYTES) int32_t out[kMaxLanes] = {}, written[kMaxLanes] = {};
  hn::Store(packed, di, out);
  hn::Store(hn::VecFromMask(di, live), di, written);
  uint8_t* const bits = s.color.bits;  // read once: the stores below could alias the state
  const size_t pitch = static_cast<size_t>(s.color.pitch);
  for (int k = 0; k < lanes; ++k) {
    if (!written[k]) continue;
    reinterpret_cast<int32_t*>(bits + static_cast<size_t>(ys[k]) * pitch)[xs[k]] = out[k];
  }
}

// The colour of the live lanes blended over the target (source x fs + destination x fd, as the
// state asks), the channels COLORWRITEENABLE masks kept (when the routine's states mask any), and
// written.
template <bool ChannelMasks>
HWY_INLINE void blendAndWrite(const PixelState& s, const TargetSetup& t, const SpanLanes l, const int* xs,
                              const int* ys, Channels color, MI live) {
  const DI di;
  int32_t* rowStart =
      reinterpret_cast<int32_t*>(s.color.bits + static_cast<size_t>(ys[l.first]) * s.color.pitch) + xs[l.first];
  VI old = hn::Zero(di);
  if (ChannelMasks ? t.readsTarget : s.blend)
    old = l.row ? loadFirst(rowStart, l.lanes)
                : hn::GatherIndex(di, reinterpret_cast<const int32_t*>(s.color.bits),
                                  hn::Add(hn::Mul(l.y, hn::Set(di, t.stride)), l.x));
  if (s.blend) {
    Channels dst = unpackWords(old, false);
    if (t.opaque) dst.a = hn::Set(DF(), 1.0f);
    const VF fs = blendWeight(t.srcFactor, color.a), fd = blendWeight(t.destFactor, color.a);
    color.r = hn::Add(hn::Mul(color.r, fs), hn::Mul(dst.r, fd));
    color.g = hn::Add(hn::Mul(color.g, fs), hn::Mul(dst.g, fd));
    color.b = hn::Add(hn::Mul(color.b, fs), hn::Mul(dst.b, fd));
    color.a = hn::Add(hn::Mul(color.a, fs), hn::Mul(dst.a, fd));
  }
  VI packed = packWords(color);
  if (ChannelMasks && t.keep) {
    const VI keepBits = hn::Set(di, t.keep);
    packed = hn::Or(hn::And(old, keepBits), hn::AndNot(keepBits, packed));
  }
  storeLiveWords(s, packed, live, l.row, rowStart, xs + l.first, ys + l.first, l.lanes);
}

// ---- depth -------------------------------------------------------------------------------------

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

// Depth test and write of the live lanes in D16 or D24 (depth above 8 kept bits), the buffer's
// depth values aligned to their size. The pixels of a batch are distinct, so a whole vector is read,
// compared and written at once.
HWY_INLINE MI depthTestLanes(const PixelState& s, bool d16, const int* xs, const int* ys, const SpanLanes l, VF z,
                             MI live) {
  const DI di;
  const int n = static_cast<int>(hn::Lanes(di));
  const int first = l.first;
  const VI value = depthValues(z, s.depthBias, d16 ? 65535.0 : 16777215.0);
  uint8_t* rowBits = s.depth.bits + static_cast<size_t>(ys[first]) * s.depth.pitch;
  const bool wholeRow = l.row && l.lanes == n;
  const hn::Rebind<uint16_t, DI> d16u;
  alignas(HWY_MAX_BYTES) int32_t words[kMaxLanes] = {};
  VI old;
  if (wholeRow && d16) {
    old = hn::PromoteTo(di, hn::LoadU(d16u, reinterpret_cast<uint16_t*>(rowBits) + xs[first]));
  } else if (wholeRow) {
    old = hn::LoadU(di, reinterpret_cast<int32_t*>(rowBits) + xs[first]);
  } else {
    for (int k = 0; k < n; ++k) {
      const int at = first + (k < l.lanes ? k : l.lanes - 1);
      const uint8_t* depthRow = s.depth.bits + static_cast<size_t>(ys[at]) * s.depth.pitch;
      words[k] = d16 ? reinterpret_cast<const uint16_t*>(depthRow)[xs[at]]
                     : reinterpret_cast<const int32_t*>(depthRow)[xs[at]];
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
    hn::StoreU(hn::DemoteTo(d16u, updated), d16u, reinterpret_cast<uint16_t*>(rowBits) + xs[first]);
  } else if (wholeRow) {
    hn::StoreU(updated, di, reinterpret_cast<int32_t*>(rowBits) + xs[first]);
  } else {
    alignas(HWY_MAX_BYTES) int32_t written[kMaxLanes] = {};
    hn::Store(updated, di, words);
    hn::Store(hn::VecFromMask(di, live), di, written);
    for (int k = 0; k < l.lanes; ++k) {
      if (!written[k]) continue;
      uint8_t* depthRow = s.depth.bits + static_cast<size_t>(ys[first + k]) * s.depth.pitch;
      if (d16)
        reinterpret_cast<uint16_t*>(depthRow)[xs[first + k]] = static_cast<uint16_t>(words[k]);
      else
        reinterpret_cast<int32_t*>(depthRow)[xs[first + k]] = words[k];
    }
  }
  return live;
}

// ---- texture addressing ----------------------------------------------------------------------------

// Coordinates far outside the texture brought to +-65536 (NaN to -65536), as the general path
// limits them.
HWY_INLINE VF limitCoordinate(VF t) {
  const DF df;
  return hn::Min(hn::Max(t, hn::Set(df, -65536.0f)), hn::Set(df, 65536.0f));
}

// i modulo `divisor` (at least 3), rounded towards minus infinity. The quotient estimated in float
// is within one of the true one while |i / divisor| stays below 2^22 (texel indices of limited
// coordinates do), so one correction either way makes the remainder exact.
HWY_INLINE VI floorModulo(VI i, int divisor) {
  const DF df;
  const DI di;
  const VI d = hn::Set(di, divisor);
  const VF quotient = hn::Floor(hn::Mul(hn::ConvertTo(df, i), hn::Set(df, 1.0f / static_cast<float>(divisor))));
  VI r = hn::Sub(i, hn::Mul(hn::ConvertTo(di, quotient), d));
  r = hn::IfThenElse(hn::Lt(r, hn::Zero(di)), hn::Add(r, d), r);
  return hn::IfThenElse(hn::Lt(r, d), r, hn::Sub(r, d));
}

// An index in 0 .. 2 size - 1 reflected onto the level.
HWY_INLINE VI reflect(VI m, int size) {
  const DI di;
  return hn::IfThenElse(hn::Lt(m, hn::Set(di, size)), m, hn::Sub(hn::Set(di, 2 * size - 1), m));
}

// A texel index mapped onto the level along one axis.
HWY_INLINE VI addressAxis(Address mode, VI i, int size) {
  const DI di;
  switch (mode) {
    case Address::Wrap:
      return hn::And(i, hn::Set(di, size - 1));
    case Address::WrapAny:
      return floorModulo(i, size);
    case Address::Mirror:
      return reflect(hn::And(i, hn::Set(di, 2 * size - 1)), size);
    case Address::MirrorAny:
      return reflect(floorModulo(i, 2 * size), size);
    case Address::MirrorOnce:
      i = hn::IfThenElse(hn::Lt(i, hn::Zero(di)), hn::Sub(hn::Set(di, -1), i), i);
      return hn::Min(i, hn::Set(di, size - 1));
    default:
      return hn::Min(hn::Max(i, hn::Zero(di)), hn::Set(di, size - 1));
  }
}

// The texel a POINT sample takes along one axis, as the general path finds it: MIRROR reflects
// the coordinate itself, so a coordinate on the mirror line picks the texel before it in the
// mirrored direction.
HWY_INLINE VI reflectedPointTexel(Address mode, VF coordinate, int size) {
  const DF df;
  const DI di;
  const VF extent = hn::Set(df, static_cast<float>(size));
  const VF t = hn::Mul(limitCoordinate(coordinate), extent);
  if (!wide::mirrored(mode)) return addressAxis(mode, hn::ConvertTo(di, hn::Floor(t)), size);
  const VF period = hn::Set(df, 2.0f * static_cast<float>(size));
  VF m = hn::Sub(t, hn::Mul(hn::Floor(hn::Div(t, period)), period));
  m = hn::IfThenElse(hn::Lt(m, extent), m, hn::Sub(period, m));
  const VI i = hn::Min(hn::ConvertTo(di, hn::Floor(m)), hn::Set(di, size - 1));
  return addressAxis(mode, i, size);  // -1 where rounding left m just below 0
}

// Far coordinates brought near the texture without changing what they sample: whole periods are
// removed under WRAP and MIRROR on sizes that are powers of two (as the general path removes
// them), and CLAMP and MIRRORONCE limit to a range beyond which every coordinate samples the same
// texels.
HWY_INLINE VF nearCoordinate(Address mode, VF t) {
  const DF df;
  t = limitCoordinate(t);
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

// The fixed-point texel coordinate of a LINEAR sample along one axis (in texels less half a
// texel, 8 fractional bits) as the general path forms it, rounded to nearest: the texel index and
// the next texel's weight.
struct AxisCoordinate {
  VI index, weight;
};

HWY_INLINE AxisCoordinate rounded(VF fixed) {
  const DI di;
  const VI nearest = hn::NearestInt(fixed);
  return {hn::ShiftRight<8>(nearest), hn::And(nearest, hn::Set(di, 0xFF))};
}

HWY_INLINE VF fixedPoint(VF t, int size) {
  const DF df;
  return hn::Mul(hn::Sub(hn::Mul(t, hn::Set(df, static_cast<float>(size))), hn::Set(df, 0.5f)), hn::Set(df, 256.0f));
}

HWY_INLINE AxisCoordinate fixedTexelCoordinate(Address mode, VF coordinate, int size) {
  return rounded(fixedPoint(nearCoordinate(mode, coordinate), size));
}

// The same on the axis of a level that is addressed by division. WRAP and MIRROR there take the
// general path's own steps, whose fixed-point value leaves int range far from the texture: it is
// then a whole number of texels, found apart.
HWY_INLINE AxisCoordinate fixedTexelCoordinateOfAnySize(Address mode, VF coordinate, int size) {
  if (!wide::dividing(mode)) return fixedTexelCoordinate(mode, coordinate, size);
  const DF df;
  const DI di;
  const VF fixed = fixedPoint(limitCoordinate(coordinate), size);
  AxisCoordinate c = rounded(fixed);
  const auto outside = hn::RebindMask(di, hn::Not(hn::Lt(hn::Abs(fixed), hn::Set(df, 2147483648.0f))));
  if (hn::AllFalse(di, outside)) return c;
  c.index = hn::IfThenElse(outside, hn::ConvertTo(di, hn::Mul(fixed, hn::Set(df, 1.0f / 256.0f))), c.index);
  c.weight = hn::IfThenElseZero(hn::Not(outside), c.weight);
  return c;
}

// ---- texture sampling ---------------------------------------------------------------------------------

HWY_INLINE VI gatherTexels(const LevelView& t, VI x, VI y) {
  const DI di;
  return hn::GatherIndex(di, t.texels, hn::Add(hn::Mul(y, hn::Set(di, t.texelStride)), x));
}

// POINT samples of a level addressed by masks, or (AnyAddressing) of any level.
template <bool AnyAddressing>
HWY_INLINE Channels samplePoint(const LevelView& t, VF u, VF v) {
  const DF df;
  const DI di;
  VI x, y;
  if (AnyAddressing) {
    x = reflectedPointTexel(t.addressU, u, t.width);
    y = reflectedPointTexel(t.addressV, v, t.height);
  } else {
    x = addressAxis(t.addressU, hn::ConvertTo(di, hn::Floor(hn::Mul(limitCoordinate(u), hn::Set(df, t.width)))),
                    t.width);
    y = addressAxis(t.addressV, hn::ConvertTo(di, hn::Floor(hn::Mul(limitCoordinate(v), hn::Set(df, t.height)))),
                    t.height);
  }
  return unpackWords(gatherTexels(t, x, y), t.opaqueTexels, t.swapRB);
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

// LINEAR samples of a level addressed by masks, or (AnyAddressing) of any level.
template <bool AnyAddressing>
HWY_INLINE Channels sampleLinear(const LevelView& t, VF u, VF v) {
  const DF df;
  const DI di;
  const AxisCoordinate su = AnyAddressing ? fixedTexelCoordinateOfAnySize(t.addressU, u, t.width)
                                          : fixedTexelCoordinate(t.addressU, u, t.width);
  const AxisCoordinate sv = AnyAddressing ? fixedTexelCoordinateOfAnySize(t.addressV, v, t.height)
                                          : fixedTexelCoordinate(t.addressV, v, t.height);
  const VI x = su.index, y = sv.index, one = hn::Set(di, 1);
  VI x0 = addressAxis(t.addressU, x, t.width), x1 = addressAxis(t.addressU, hn::Add(x, one), t.width);
  VI y0 = addressAxis(t.addressV, y, t.height), y1 = addressAxis(t.addressV, hn::Add(y, one), t.height);
  VI w00 = gatherTexels(t, x0, y0), w10 = gatherTexels(t, x1, y0);
  VI w01 = gatherTexels(t, x0, y1), w11 = gatherTexels(t, x1, y1);
  const BlendedBytes bytes = blendWords(w00, w10, w01, w11, su.weight, sv.weight);
  const VF scale = hn::Set(df, 1.0f / 255.0f);
  auto channel = [&](VI byte) { return hn::Mul(hn::ConvertTo(df, byte), scale); };
  Channels c;
  c.r = channel(t.swapRB ? bytes.byte0 : bytes.byte2);
  c.g = channel(bytes.byte1);
  c.b = channel(t.swapRB ? bytes.byte2 : bytes.byte0);
  c.a = t.opaqueTexels ? hn::Set(df, 1.0f) : channel(bytes.byte3);
  return c;
}

// The forms for any level, kept out of the loops that take them rarely.
HWY_NOINLINE Channels samplePointOfAnyLevel(const LevelView& level, VF u, VF v) {
  return samplePoint<true>(level, u, v);
}
HWY_NOINLINE Channels sampleLinearOfAnyLevel(const LevelView& level, VF u, VF v) {
  return sampleLinear<true>(level, u, v);
}

// Samples of a level by `filter`.
HWY_INLINE Channels sampleLevel(const LevelView& level, DWORD filter, VF u, VF v) {
  const bool point = filter != D3DTEXF_LINEAR;
  if (HWY_UNLIKELY(!level.masked(point)))
    return point ? samplePointOfAnyLevel(level, u, v) : sampleLinearOfAnyLevel(level, u, v);
  return point ? samplePoint<false>(level, u, v) : sampleLinear<false>(level, u, v);
}

// The choice the general sampler makes for each pixel, as one number per lane (the filter, the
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
  const DF df;
  const DI di;
  const DWORD filter = static_cast<DWORD>(key >> 8);
  const int level = (key & 0xFF) >> 1;
  Channels c = sampleLevel(LevelView(s, level), filter, us, vs);
  if (key & 1) {
    const Channels next = sampleLevel(LevelView(s, level + 1), filter, us, vs);
    const VI w = hn::ConvertTo(di, hn::Mul(fraction, hn::Set(df, 256.0f)));  // truncated
    const VI keep = hn::Sub(hn::Set(di, 256), w);
    auto blend = [&](VF a, VF b) {
      const VI a8 = hn::NearestInt(hn::Mul(a, hn::Set(df, 255.0f))),
               b8 = hn::NearestInt(hn::Mul(b, hn::Set(df, 255.0f)));
      const VI sum = hn::Add(hn::Add(hn::Mul(a8, keep), hn::Mul(b8, w)), hn::Set(di, 128));
      return hn::Mul(hn::ConvertTo(df, hn::ShiftRight<8>(sum)), hn::Set(df, 1.0f / 255.0f));
    };
    c = {blend(c.r, next.r), blend(c.g, next.g), blend(c.b, next.b), blend(c.a, next.a)};
  }
  return c;
}

// One vector of texels with level selection. Lanes with one or two distinct level choices (the
// pixels of a 2x2 quad always make the same one) are sampled in vectors; a vector with more goes to
// the general sampler, which gives the same values.
HWY_INLINE Channels sampleWithLevels(const SamplerState& s, VF us, VF vs, VF lods, int lanes) {
  const DF df;
  const DI di;
  LevelChoice choice = chooseLevels(s, lods);
  const int32_t key = hn::GetLane(choice.key);
  const MI first = hn::Eq(choice.key, hn::Set(di, key));
  if (hn::AllTrue(di, first)) return sampleChoice(s, key, choice.fraction, us, vs);
  alignas(HWY_MAX_BYTES) int32_t keys[kMaxLanes];
  hn::Store(choice.key, di, keys);
  int other = 0;
  while (keys[other] == key) ++other;
  const MI second = hn::Eq(choice.key, hn::Set(di, keys[other]));
  if (!hn::AllTrue(di, hn::Or(first, second))) {
    alignas(HWY_MAX_BYTES) float u[kMaxLanes], v[kMaxLanes], lod[kMaxLanes];
    alignas(HWY_MAX_BYTES) float r[kMaxLanes] = {}, g[kMaxLanes] = {}, b[kMaxLanes] = {}, a[kMaxLanes] = {};
    hn::Store(us, df, u);
    hn::Store(vs, df, v);
    hn::Store(lods, df, lod);
    generalSampler(s.format, SampleMode::Levels)(s, u, v, lod, lanes, r, g, b, a);
    return {hn::Load(df, r), hn::Load(df, g), hn::Load(df, b), hn::Load(df, a)};
  }
  Channels c0 = sampleChoice(s, key, choice.fraction, us, vs);
  Channels c1 = sampleChoice(s, keys[other], choice.fraction, us, vs);
  const hn::Mask<DF> pick = hn::RebindMask(df, first);
  return {hn::IfThenElse(pick, c0.r, c1.r), hn::IfThenElse(pick, c0.g, c1.g), hn::IfThenElse(pick, c0.b, c1.b),
          hn::IfThenElse(pick, c0.a, c1.a)};
}

// ---- level of detail ------------------------------------------------------------------------------

// The general path's piecewise-linear log2 (exponent plus mantissa less one), lane by lane.
HWY_INLINE VF piecewiseLog2(VF x) {
  const DF df;
  const DI di;
  VI bits = hn::BitCast(di, x);
  VF exponent = hn::ConvertTo(df, hn::Sub(hn::And(hn::ShiftRight<23>(bits), hn::Set(di, 0xFF)), hn::Set(di, 127)));
  VF mantissa = hn::BitCast(df, hn::Or(hn::And(bits, hn::Set(di, 0x007FFFFF)), hn::Set(di, 0x3F800000)));
  VF log = hn::Add(exponent, hn::Sub(mantissa, hn::Set(df, 1.0f)));
  return hn::IfThenElse(hn::Gt(x, hn::Zero(df)), log, hn::Set(df, -128.0f));
}

// Level of detail per 2x2 pixel quad, as the general path computes it (same formulas, so the same
// values): the coordinates' differences between the quad's top-left pixel and its right and lower
// neighbours, on the primitive's planes.
HWY_INLINE VF quadLod(const Interpolants& ip, int varU, float width, float height, float lodBias, VI xs, VI ys) {
  const DF df;
  const DI di;
  const Plane& pu = ip.var[varU];
  const Plane& pv = ip.var[varU + 1];
  const VI even = hn::Set(di, ~1);
  const VF one = hn::Set(df, 1.0f);
  VF dx = hn::Sub(hn::ConvertTo(df, hn::And(xs, even)), hn::Set(df, ip.refX));
  VF dy = hn::Sub(hn::ConvertTo(df, hn::And(ys, even)), hn::Set(df, ip.refY));
  auto coordinatesAt = [&](VF x, VF y, VF& u, VF& v) {
    const VF w = perspectiveW(ip.rhw, x, y);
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
  return hn::Add(hn::Mul(hn::Set(df, 0.5f), piecewiseLog2(larger)), hn::Set(df, lodBias));
}

// ---- the texture stage, fog and alpha test ----------------------------------------------------------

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

// The diffuse colour at the pixels: the provoking vertex's under flat shading, else interpolated.
template <typename Varying>
HWY_INLINE Channels diffuseOf(const PixelState& s, const Interpolants& ip, const Varying& varying) {
  if (s.flat) return splat(ip.flatColor);
  const Plane* var = ip.var;
  return {varying(var[kVarDiffuse]), varying(var[kVarDiffuse + 1]), varying(var[kVarDiffuse + 2]),
          varying(var[kVarDiffuse + 3])};
}

// The fog factor of vertex fog or LINEAR table fog, as the general path forms it.
HWY_INLINE VF fogFactor(const PixelState& s, const Interpolants& ip, VF dx, VF dy, VF w, VF z) {
  const DF df;
  if (s.fog == FogKind::Vertex) return saturateKeepingNaN(hn::Mul(planeAt(ip.var[kVarFog], dx, dy), w));
  const VF depth = s.fog == FogKind::TableW ? w : z;
  const float range = s.fogEnd - s.fogStart;
  if (range == 0.0f) return hn::IfThenElseZero(hn::Lt(depth, hn::Set(df, s.fogEnd)), hn::Set(df, 1.0f));
  return saturateKeepingNaN(hn::Div(hn::Sub(hn::Set(df, s.fogEnd), depth), hn::Set(df, range)));
}

// The colour blended towards the fog colour by factor f.
HWY_INLINE void fogInto(const PixelState& s, VF f, VF& r, VF& g, VF& b) {
  const DF df;
  const VF keep = hn::Sub(hn::Set(df, 1.0f), f);
  r = hn::Add(hn::Mul(f, r), hn::Mul(keep, hn::Set(df, s.fogColor[0])));
  g = hn::Add(hn::Mul(f, g), hn::Mul(keep, hn::Set(df, s.fogColor[1])));
  b = hn::Add(hn::Mul(f, b), hn::Mul(keep, hn::Set(df, s.fogColor[2])));
}

// The lanes whose alpha (saturated) passes the alpha test.
HWY_INLINE MI alphaPasses(const PixelState& s, VF alpha) {
  const DF df;
  const DI di;
  const VI value = hn::NearestInt(hn::Mul(alpha, hn::Set(df, kAlphaTestScale)));
  return comparison(s.alphaFunc, value, hn::Set(di, static_cast<int32_t>(alphaTestReference(s.alphaRef))));
}

// ---- span routines --------------------------------------------------------------------------------

// One stage of SELECTARG1, SELECTARG2 or MODULATE over diffuse, texture and factor, its colour
// saturated, on one level (LINEAR or POINT), with alpha test, D16 or D24 depth and blending.
template <bool Textured, bool Linear, bool AnyAddressing>
void wideQuads(const PixelState& s, const Interpolants& ip, const PixelBatch& batch) {
  const DF df;
  const DI di;
  const int n = static_cast<int>(hn::Lanes(df));
  const SpanSetup t(s);
  const int varU = kVarTex + 2 * s.samplerStage[0];
  const Channels factor = splat(s.textureFactor);
  const Plane* var = ip.var;
  // Pretransformed vertices of one rhw (most screen-space draws) give one w for the primitive.
  const bool constantRhw = ip.rhw.dx == 0.0f && ip.rhw.dy == 0.0f;
  const bool unitW = constantRhw && ip.rhw.base == 1.0f;
  const VF constantW = hn::Set(df, ip.rhw.base > 1e-30f ? 1.0f / ip.rhw.base : 1e30f);
  for (int first = 0; first < batch.count; first += n) {
    const SpanLanes l = lanesAt(batch.x, batch.y, batch.count, first);
    VF dx, dy;
    offsetsOf(ip, l, dx, dy);
    const VF w = constantRhw ? constantW : perspectiveW(ip.rhw, dx, dy);
    // A varying at the pixels: the plane times w (skipped where w is exactly 1, which changes nothing).
    auto varying = [&](const Plane& p) { return unitW ? planeAt(p, dx, dy) : hn::Mul(planeAt(p, dx, dy), w); };
    MI live = l.inside;
    VF z = hn::Zero(df);
    if (t.depth) {
      z = planeAt(ip.z, dx, dy);
      if (!s.alphaTest) {
        live = depthTestLanes(s, t.depth16, batch.x, batch.y, l, z, live);
        if (hn::AllFalse(di, live)) continue;
      }
    }

    const Channels diffuse = diffuseOf(s, ip, varying);
    Channels texel = diffuse;
    if (Textured) {
      VF u = varying(var[varU]), v = varying(var[varU + 1]);
      texel = Linear ? sampleLinear<AnyAddressing>(t.level, u, v) : samplePoint<AnyAddressing>(t.level, u, v);
    }
    Channels color;
    combineColor(t.colorOp, t.color1, t.color2, diffuse, texel, factor, color);
    color.r = saturate(color.r);
    color.g = saturate(color.g);
    color.b = saturate(color.b);
    color.a = saturate(
        t.alphaOp == D3DTOP_DISABLE ? diffuse.a : combineAlpha(t.alphaOp, t.alpha1, t.alpha2, diffuse, texel, factor));
    if (s.alphaTest) {
      live = hn::And(live, alphaPasses(s, color.a));
      if (t.depth && !hn::AllFalse(di, live)) live = depthTestLanes(s, t.depth16, batch.x, batch.y, l, z, live);
      if (hn::AllFalse(di, live)) continue;
    }
    blendAndWrite<false>(s, t.target, l, batch.x, batch.y, color, live);
  }
}

// The general path for one texture stage of SELECTARG1, SELECTARG2 or MODULATE (with level
// selection), specular add, vertex or LINEAR table fog, alpha test, D16 or D24 depth, blending,
// channel masks and a 32-bit target, in registers: the same operations in the same order, so the
// same pixels.
void wideStageQuads(const PixelState& s, const Interpolants& ip, const PixelBatch& batch) {
  const DF df;
  const DI di;
  const int n = static_cast<int>(hn::Lanes(df));
  const SpanSetup t(s);
  const SamplerState& sampler = s.samplers[0];
  const int varU = kVarTex + 2 * s.samplerStage[0];
  const float levelWidth = static_cast<float>(t.level.width), levelHeight = static_cast<float>(t.level.height);
  const Channels factor = splat(s.textureFactor);
  const Plane* var = ip.var;
  for (int first = 0; first < batch.count; first += n) {
    const SpanLanes l = lanesAt(batch.x, batch.y, batch.count, first);
    VF dx, dy;
    offsetsOf(ip, l, dx, dy);
    const VF w = perspectiveW(ip.rhw, dx, dy);
    const VF z = planeAt(ip.z, dx, dy);
    auto varying = [&](const Plane& p) { return hn::Mul(planeAt(p, dx, dy), w); };
    MI live = l.inside;
    if (t.depth && !s.alphaTest) {
      live = depthTestLanes(s, t.depth16, batch.x, batch.y, l, z, live);
      if (hn::AllFalse(di, live)) continue;
    }

    const Channels diffuse = diffuseOf(s, ip, varying);
    Channels texel = diffuse;
    if (t.textured) {
      VF u = varying(var[varU]), v = varying(var[varU + 1]);
      if (sampler.needsLod)
        texel = sampleWithLevels(sampler, u, v, quadLod(ip, varU, levelWidth, levelHeight, sampler.lodBias, l.x, l.y),
                                 l.lanes);
      else
        texel = sampleLevel(t.level, sampler.magFilter, u, v);
    }
    Channels color = diffuse;
    if (t.colorFromStage) combineColor(t.colorOp, t.color1, t.color2, diffuse, texel, factor, color);
    if (t.alphaFromStage) color.a = combineAlpha(t.alphaOp, t.alpha1, t.alpha2, diffuse, texel, factor);
    color = {saturate(color.r), saturate(color.g), saturate(color.b), saturate(color.a)};
    if (s.specularAdd) {
      auto specular = [&](int channel) {
        return s.flat ? hn::Set(df, ip.flatColor[kVarSpecular + channel]) : varying(var[kVarSpecular + channel]);
      };
      color.r = saturateKeepingNaN(hn::Add(color.r, specular(0)));
      color.g = saturateKeepingNaN(hn::Add(color.g, specular(1)));
      color.b = saturateKeepingNaN(hn::Add(color.b, specular(2)));
    }
    if (s.fog != FogKind::None) fogInto(s, fogFactor(s, ip, dx, dy, w, z), color.r, color.g, color.b);
    if (s.alphaTest) {
      live = hn::And(live, alphaPasses(s, color.a));
      if (t.depth && !hn::AllFalse(di, live)) live = depthTestLanes(s, t.depth16, batch.x, batch.y, l, z, live);
      if (hn::AllFalse(di, live)) continue;
    }
    blendAndWrite<true>(s, t.target, l, batch.x, batch.y, color, live);
  }
}

// ---- the general path's steps ----------------------------------------------------------------------

HWY_INLINE void storeChannels(const Channels& c, int at, float* r, float* g, float* b, float* a) {
  const DF df;
  hn::StoreU(c.r, df, r + at);
  hn::StoreU(c.g, df, g + at);
  hn::StoreU(c.b, df, b + at);
  hn::StoreU(c.a, df, a + at);
}

// Samples a span a vector at a time. A last partial vector repeats its last pixel in the spare
// lanes.
template <SampleMode Mode, bool AnyAddressing>
void wideSampleSpan(const SamplerState& s, const float* u, const float* v, const float* lod, int count, float* r,
                    float* g, float* b, float* a) {
  const DF df;
  const int n = static_cast<int>(hn::Lanes(df));
  const LevelView top(s, s.firstLevel);
  for (int i = 0; i < count; i += n) {
    const int lanes = count - i < n ? count - i : n;
    const int last = i + lanes - 1;
    const hn::Mask<DF> inside = hn::FirstN(df, static_cast<size_t>(lanes));
    VF us = hn::IfThenElse(inside, hn::LoadU(df, u + i), hn::Set(df, u[last]));
    VF vs = hn::IfThenElse(inside, hn::LoadU(df, v + i), hn::Set(df, v[last]));
    if (Mode == SampleMode::Levels) {
      VF lods = hn::IfThenElse(inside, hn::LoadU(df, lod + i), hn::Set(df, lod[last]));
      storeChannels(sampleWithLevels(s, us, vs, lods, lanes), i, r, g, b, a);
    } else {
      storeChannels(Mode == SampleMode::Linear ? sampleLinear<AnyAddressing>(top, us, vs)
                                               : samplePoint<AnyAddressing>(top, us, vs),
                    i, r, g, b, a);
    }
  }
}

void wideQuadLod(const Interpolants& ip, int varU, float width, float height, float lodBias, const int* xs,
                 const int* ys, int count, float* lod) {
  const DF df;
  const int n = static_cast<int>(hn::Lanes(df));
  for (int i = 0; i < count; i += n) {
    const SpanLanes l = lanesAt(xs, ys, count, i);
    hn::StoreU(quadLod(ip, varU, width, height, lodBias, l.x, l.y), df, lod + i);
  }
}

// Blends (factors ZERO, ONE, SRCALPHA, INVSRCALPHA, operation ADD) and writes the span's pixels
// whose mask is set, with the general writer's formulas and COLORWRITEENABLE.
void wideWriteSpan(const PixelState& s, const int* xs, const int* ys, const uint8_t* mask, int count, const float* r,
                   const float* g, const float* b, const float* a) {
  const DF df;
  const DI di;
  const hn::Rebind<uint8_t, DI> d8;
  const int n = static_cast<int>(hn::Lanes(df));
  const TargetSetup t(s);
  for (int first = 0; first < count; first += n) {
    const SpanLanes l = lanesAt(xs, ys, count, first);
    const MI live = hn::And(l.inside, hn::Ne(hn::PromoteTo(di, hn::LoadU(d8, mask + first)), hn::Zero(di)));
    if (hn::AllFalse(di, live)) continue;
    const Channels color{hn::LoadU(df, r + first), hn::LoadU(df, g + first), hn::LoadU(df, b + first),
                         hn::LoadU(df, a + first)};
    blendAndWrite<true>(s, t, l, xs, ys, color, live);
  }
}

// Blends the span's colour towards the fog colour (EXP and EXP2 table fog stay with the general
// path: their exponential is the C library's).
void wideFog(const PixelState& s, const Interpolants& ip, const float* dxRef, const float* dyRef, const float* w,
             const float* z, int count, float* r, float* g, float* b) {
  const DF df;
  const int n = static_cast<int>(hn::Lanes(df));
  for (int i = 0; i < count; i += n) {
    const hn::Mask<DF> inside = hn::FirstN(df, static_cast<size_t>(count - i));
    auto load = [&](const float* p) { return hn::IfThenElseZero(inside, hn::LoadU(df, p + i)); };
    VF red = hn::LoadU(df, r + i), green = hn::LoadU(df, g + i), blue = hn::LoadU(df, b + i);
    fogInto(s, fogFactor(s, ip, load(dxRef), load(dyRef), load(w), load(z)), red, green, blue);
    hn::StoreU(red, df, r + i);
    hn::StoreU(green, df, g + i);
    hn::StoreU(blue, df, b + i);
  }
}

WideRoutines routinesForTarget() {
  WideRoutines r;
  r.untexturedQuads = wideQuads<false, false, false>;
  r.pointQuads = wideQuads<true, false, false>;
  r.linearQuads = wideQuads<true, true, false>;
  r.anyPointQuads = wideQuads<true, false, true>;
  r.anyLinearQuads = wideQuads<true, true, true>;
  r.stage = wideStageQuads;
  r.sample[static_cast<int>(SampleMode::Point)] = wideSampleSpan<SampleMode::Point, false>;
  r.sample[static_cast<int>(SampleMode::Linear)] = wideSampleSpan<SampleMode::Linear, false>;
  r.sample[static_cast<int>(SampleMode::Levels)] = wideSampleSpan<SampleMode::Levels, false>;
  r.anySample[static_cast<int>(SampleMode::Point)] = wideSampleSpan<SampleMode::Point, true>;
  r.anySample[static_cast<int>(SampleMode::Linear)] = wideSampleSpan<SampleMode::Linear, true>;
  r.anySample[static_cast<int>(SampleMode::Levels)] = wideSampleSpan<SampleMode::Levels, false>;  // per level
  r.write = wideWriteSpan;
  r.lod = wideQuadLod;
  r.fog = wideFog;
  return r;
}

}  // namespace HWY_NAMESPACE
}  // namespace swr
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <cstdlib>

namespace swr {
namespace {

// KW_SWR_SIMD_TARGETS=bits limits the instruction sets to Highway's target bits.
bool limitTargetsFromEnvironment() {
  const char* targets = std::getenv("KW_SWR_SIMD_TARGETS");
  if (!targets || !*targets) return false;
  hwy::SetSupportedTargetsForTest(std::strtoll(targets, nullptr, 0));
  hwy::GetChosenTarget().Update(hwy::SupportedTargets());
  return true;
}

}  // namespace

HWY_EXPORT(routinesForTarget);

const WideRoutines& wideRoutines() {
  static const WideRoutines routines = [] {
    limitTargetsFromEnvironment();
    return HWY_DYNAMIC_DISPATCH(routinesForTarget)();
  }();
  return routines;
}

}  // namespace swr
#endif
