// The general pixel path, the reference for every other route: one batch of pixels at a time and one
// pipeline step at a time over the whole batch: interpolation, texture sampling, the texture-stage
// cascade, specular add, fog, alpha test, depth test and write, blending and the write to the
// target. The steps that have routines of their own (depth test, level of detail, sampling, fog,
// the write) are called through the routines the state was routed to.
#include <cmath>

#include "pipeline.h"
#include "pixel_formats.h"
#include "span_routines.h"

namespace swr {
namespace {

// Each channel has its own array so that the step loops run over one channel at a time. Nothing is
// initialised: after a step over n pixels only the first n entries hold values, and n may not
// exceed kMaxSpan (64).
struct Rgba {
  float r[kMaxSpan], g[kMaxSpan], b[kMaxSpan], a[kMaxSpan];
  // 0, 1 and 2 select r, g and b, and every other index gives alpha, so there is no range check to
  // rely on.
  float* channel(int c) { return c == 0 ? r : c == 1 ? g : c == 2 ? b : a; }
};

// log2 as the reference takes it for the level of detail: the exponent plus the mantissa less one,
// linear between powers of two (and cheaper than a fit of the curve).
inline float piecewiseLog2(float x) {
  // Written as a negated test so that NaN takes this exit along with zero and negatives. A quad
  // whose coordinates do not change arrives here with 0 and ends at level -64 plus the bias after
  // the halving in generalLod.
  if (!(x > 0.0f)) return -128.0f;
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  float exponent = static_cast<float>(static_cast<int>((bits >> 23) & 0xFF) - 127);
  // Overwriting the exponent field with that of 1.0 leaves a mantissa in 1..2. For x = 6 = 1.5 * 4
  // the exponent is 2 and the mantissa 1.5, so the result is 2.5, where the true logarithm is
  // about 2.58.
  bits = (bits & 0x007FFFFF) | 0x3F800000;
  float mantissa;
  std::memcpy(&mantissa, &bits, sizeof mantissa);
  return exponent + (mantissa - 1.0f);
}

// Working data of one batch, shared by the steps of shadeGeneral. It keeps references and pointers
// to the state, the planes and the batch's coordinates, so it may not outlive them.
struct SpanContext {
  const PixelState& state;
  const Interpolants& interp;
  const int* xs;
  const int* ys;
  int n;
  float dxRef[kMaxSpan];  // x - refX and y - refY of every pixel
  float dyRef[kMaxSpan];
  float w[kMaxSpan];  // 1 / interpolated rhw
  float z[kMaxSpan];
  uint8_t mask[kMaxSpan];

  // The arrays are filled by the steps that need them, not here.
  SpanContext(const PixelState& s, const Interpolants& i, const PixelBatch& batch)
      : state(s), interp(i), xs(batch.x), ys(batch.y), n(batch.count) {}

  // Reads dxRef and dyRef, so both have to be filled before the first call.
  float planeAt(const Plane& p, int i) const { return p.base + p.dx * dxRef[i] + p.dy * dyRef[i]; }
};

// Has to run before any varying is interpolated, as those are stored times rhw and need the w
// computed here.
void interpolateDepthAndW(SpanContext& c) {
  const Interpolants& ip = c.interp;
  for (int i = 0; i < c.n; ++i) {
    float rhw = c.planeAt(ip.rhw, i);
    // A plane evaluated off the primitive can give an rhw of zero or below. The threshold keeps
    // the division finite and positive, and NaN also falls to 1e30.
    c.w[i] = rhw > 1e-30f ? 1.0f / rhw : 1e30f;
    // Depth is linear in screen space, so unlike the varyings it is not multiplied by w.
    c.z[i] = c.planeAt(ip.z, i);
  }
}

// A perspective-correct varying across the span.
void interpolateVarying(const SpanContext& c, int index, float* out) {
  // The plane holds the attribute times rhw, and multiplying by w undoes that per pixel. An
  // attribute of 0.5 at rhw 0.25 is 0.125 on the plane, and 0.125 * 4 gives 0.5 back.
  const Plane& p = c.interp.var[index];
  for (int i = 0; i < c.n; ++i) out[i] = (p.base + p.dx * c.dxRef[i] + p.dy * c.dyRef[i]) * c.w[i];
}

void fillConstant(float* out, float v, int n) {
  for (int i = 0; i < n; ++i) out[i] = v;
}

void interpolateColor(const SpanContext& c, int first, int channels, Rgba& out) {
  for (int k = 0; k < channels; ++k) {
    // flatColor is laid out like the first seven varyings (diffuse at 0..3, specular at 4..6), so
    // the same index serves both branches. Flat colours are plain values and need no
    // multiplication by w.
    if (c.state.flat)
      fillConstant(out.channel(k), c.interp.flatColor[first + k], c.n);
    else
      interpolateVarying(c, first + k, out.channel(k));
  }
}

// ---- texture-stage cascade -------------------------------------------------------------------

struct Registers {
  // The registers the stages read and write. current carries the result from stage to stage,
  // texture is indexed by sampler rather than by stage, and scratch has one entry per argument
  // slot. Registers that the state does not use stay uninitialised.
  Rgba current, temp, diffuse, specular, factor;
  Rgba texture[kMaxTextureStages];
  Rgba scratch[3];
};

// Returns the live register, not a copy, so a caller must not write to it while an operation still
// reads its arguments.
const Rgba& selectRegister(Registers& regs, DWORD arg, int stage, int sampler) {
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
      return regs.diffuse;
    case D3DTA_CURRENT:
      return regs.current;
    case D3DTA_TEXTURE:
      // A stage without a sampler has no texture register to read and takes the current colour
      // instead.
      return sampler >= 0 ? regs.texture[sampler] : regs.current;
    case D3DTA_TFACTOR:
      return regs.factor;
    case D3DTA_SPECULAR:
      return regs.specular;
    case D3DTA_TEMP:
      return regs.temp;
    default:
      (void)stage;
      return regs.current;
  }
}

// An argument with its COMPLEMENT / ALPHAREPLICATE modifiers applied.
const Rgba& argument(Registers& regs, DWORD arg, int stage, int sampler, int slot, int n) {
  // Without modifiers the register itself is returned and nothing is copied. Otherwise the result
  // lives in scratch[slot] until the next call with that slot, which is why the three arguments of
  // one operation must use different slots.
  const Rgba& source = selectRegister(regs, arg, stage, sampler);
  if (!(arg & (D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE))) return source;
  Rgba& out = regs.scratch[slot];
  bool complement = (arg & D3DTA_COMPLEMENT) != 0;
  bool replicate = (arg & D3DTA_ALPHAREPLICATE) != 0;
  for (int i = 0; i < n; ++i) {
    // The complement is taken before the replication, so with both modifiers an alpha of 0.25
    // gives 0.75 in all four channels.
    float a = complement ? 1.0f - source.a[i] : source.a[i];
    out.a[i] = a;
    if (replicate) {
      out.r[i] = out.g[i] = out.b[i] = a;
    } else if (complement) {
      out.r[i] = 1.0f - source.r[i];
      out.g[i] = 1.0f - source.g[i];
      out.b[i] = 1.0f - source.b[i];
    } else {
      out.r[i] = source.r[i];
      out.g[i] = source.g[i];
      out.b[i] = source.b[i];
    }
  }
  return out;
}

// One operation on one channel (the dot product is handled separately: it spans channels).
void channelOp(DWORD op, const float* a1, const float* a2, const float* a0, const float* blendAlpha,
               const float* alpha1, float* out, int n) {
  // Operations that can leave 0..1 with inputs inside it are clamped here. Selections, MODULATE,
  // the plain blends and LERP cannot, so they go unclamped and an input outside the range passes
  // on; shadeGeneral clamps the final colour. a0 is read only by MULTIPLYADD and LERP, blendAlpha
  // only by the BLEND* operations.
  switch (op) {
    case D3DTOP_SELECTARG1:
      for (int i = 0; i < n; ++i) out[i] = a1[i];
      break;
    case D3DTOP_SELECTARG2:
      for (int i = 0; i < n; ++i) out[i] = a2[i];
      break;
    case D3DTOP_MODULATE:
      for (int i = 0; i < n; ++i) out[i] = a1[i] * a2[i];
      break;
    case D3DTOP_MODULATE2X:
      for (int i = 0; i < n; ++i) out[i] = saturate(2.0f * a1[i] * a2[i]);
      break;
    case D3DTOP_MODULATE4X:
      for (int i = 0; i < n; ++i) out[i] = saturate(4.0f * a1[i] * a2[i]);
      break;
    case D3DTOP_ADD:
      for (int i = 0; i < n; ++i) out[i] = saturate(a1[i] + a2[i]);
      break;
    case D3DTOP_ADDSIGNED:
      // The 0.5 offset lets an argument darken as well as brighten: 0.6 with 0.25 gives 0.35, and
      // 0.6 with 0.75 gives 0.85.
      for (int i = 0; i < n; ++i) out[i] = saturate(a1[i] + a2[i] - 0.5f);
      break;
    case D3DTOP_ADDSIGNED2X:
      for (int i = 0; i < n; ++i) out[i] = saturate(2.0f * (a1[i] + a2[i] - 0.5f));
      break;
    case D3DTOP_SUBTRACT:
      for (int i = 0; i < n; ++i) out[i] = saturate(a1[i] - a2[i]);
      break;
    case D3DTOP_ADDSMOOTH:
      for (int i = 0; i < n; ++i) out[i] = saturate(a1[i] + a2[i] - a1[i] * a2[i]);
      break;
    case D3DTOP_BLENDDIFFUSEALPHA:
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDFACTORALPHA:
    case D3DTOP_BLENDCURRENTALPHA:
      // Argument 1 is weighed by the alpha and argument 2 by the rest: 1.0 and 0.5 at alpha 0.25
      // give 0.25 + 0.375 = 0.625.
      for (int i = 0; i < n; ++i) out[i] = a1[i] * blendAlpha[i] + a2[i] * (1.0f - blendAlpha[i]);
      break;
    case D3DTOP_BLENDTEXTUREALPHAPM:
      // Argument 1 is taken as already multiplied by its alpha, so only argument 2 is weighed. The
      // sum can then exceed 1 and needs the clamp.
      for (int i = 0; i < n; ++i) out[i] = saturate(a1[i] + a2[i] * (1.0f - blendAlpha[i]));
      break;
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
      for (int i = 0; i < n; ++i) out[i] = saturate(a1[i] + alpha1[i] * a2[i]);
      break;
    case D3DTOP_MODULATECOLOR_ADDALPHA:
      for (int i = 0; i < n; ++i) out[i] = saturate(a1[i] * a2[i] + alpha1[i]);
      break;
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
      for (int i = 0; i < n; ++i) out[i] = saturate((1.0f - alpha1[i]) * a2[i] + a1[i]);
      break;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
      for (int i = 0; i < n; ++i) out[i] = saturate((1.0f - a1[i]) * a2[i] + alpha1[i]);
      break;
    case D3DTOP_MULTIPLYADD:
      for (int i = 0; i < n; ++i) out[i] = saturate(a0[i] + a1[i] * a2[i]);
      break;
    case D3DTOP_LERP:
      // Argument 0 is the weight of argument 1: at 0.25 the result is a quarter of argument 1 and
      // three quarters of argument 2.
      for (int i = 0; i < n; ++i) out[i] = a0[i] * a1[i] + (1.0f - a0[i]) * a2[i];
      break;
    default:  // PREMODULATE and the bump-mapping operations have no effect here: pass arg1
      for (int i = 0; i < n; ++i) out[i] = a1[i];
      break;
  }
}

// The alpha that the BLEND*ALPHA operations weigh with.
const float* blendAlphaFor(DWORD op, Registers& regs, int sampler) {
  switch (op) {
    case D3DTOP_BLENDDIFFUSEALPHA:
      return regs.diffuse.a;
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDTEXTUREALPHAPM:
      return sampler >= 0 ? regs.texture[sampler].a : regs.current.a;
    case D3DTOP_BLENDFACTORALPHA:
      return regs.factor.a;
    case D3DTOP_BLENDCURRENTALPHA:
      return regs.current.a;
    // channelOp does not read the weight for other operations; this only gives it a valid pointer.
    default:
      return regs.current.a;
  }
}

// Results go to the caller's buffers and not to the registers, because the alpha operation must
// still see the register values from before the stage. runCascade stores them once both halves are
// done, guided by the three flags.
void runStage(const StageSetup& st, Registers& regs, int stage, int n, Rgba& colorOut, float* alphaOut,
              bool& colorWritten, bool& alphaWritten, bool& dotAlpha) {
  colorWritten = alphaWritten = dotAlpha = false;
  if (!st.colorPassThrough) {
    const Rgba& a1 = argument(regs, st.colorArg[0], stage, st.sampler, 0, n);
    const Rgba& a2 = argument(regs, st.colorArg[1], stage, st.sampler, 1, n);
    const Rgba& a0 = argument(regs, st.colorArg[2], stage, st.sampler, 2, n);
    if (st.colorOp == D3DTOP_DOTPRODUCT3) {
      for (int i = 0; i < n; ++i) {
        // Each channel maps from 0..1 to -1..1 as 2 * (x - 0.5), and the two factors of 2 give the
        // 4. Two vectors stored as (0.5, 0.5, 1) yield 4 * 0.25 = 1; vectors facing apart go
        // negative and clamp to 0.
        float d = 4.0f * ((a1.r[i] - 0.5f) * (a2.r[i] - 0.5f) + (a1.g[i] - 0.5f) * (a2.g[i] - 0.5f) +
                          (a1.b[i] - 0.5f) * (a2.b[i] - 0.5f));
        d = saturate(d);
        colorOut.r[i] = colorOut.g[i] = colorOut.b[i] = colorOut.a[i] = d;
      }
      // The dot product fills alpha too, so the stage's own alpha operation is skipped below.
      dotAlpha = true;
    } else {
      const float* blendAlpha = blendAlphaFor(st.colorOp, regs, st.sampler);
      // All three colour channels share argument 1's alpha, which the MODULATE*ALPHA and *ADDALPHA
      // operations mix in.
      channelOp(st.colorOp, a1.r, a2.r, a0.r, blendAlpha, a1.a, colorOut.r, n);
      channelOp(st.colorOp, a1.g, a2.g, a0.g, blendAlpha, a1.a, colorOut.g, n);
      channelOp(st.colorOp, a1.b, a2.b, a0.b, blendAlpha, a1.a, colorOut.b, n);
    }
    colorWritten = true;
  }
  // ALPHAOP DISABLE under an enabled COLOROP passes the alpha through unchanged.
  if (!st.alphaPassThrough && st.alphaOp != D3DTOP_DISABLE && !dotAlpha) {
    // Replication changes only rgb, which the alpha operation never reads, so dropping the flag
    // spares a copy; COMPLEMENT stays in force. The scratch slots may be reused because the colour
    // operation has finished with them.
    const Rgba& a1 = argument(regs, st.alphaArg[0] & ~D3DTA_ALPHAREPLICATE, stage, st.sampler, 0, n);
    const Rgba& a2 = argument(regs, st.alphaArg[1] & ~D3DTA_ALPHAREPLICATE, stage, st.sampler, 1, n);
    const Rgba& a0 = argument(regs, st.alphaArg[2] & ~D3DTA_ALPHAREPLICATE, stage, st.sampler, 2, n);
    // A dot product spans channels and has no meaning on alpha alone, so it becomes a plain
    // selection of argument 1.
    DWORD op = st.alphaOp == D3DTOP_DOTPRODUCT3 ? static_cast<DWORD>(D3DTOP_SELECTARG1) : st.alphaOp;
    const float* blendAlpha = blendAlphaFor(op, regs, st.sampler);
    channelOp(op, a1.a, a2.a, a0.a, blendAlpha, a1.a, alphaOut, n);
    alphaWritten = true;
  }
}

// Copies n floats of one channel; source and destination must not overlap.
void copyChannels(const float* src, float* dst, int n) { std::memcpy(dst, src, sizeof(float) * n); }

// Runs the stages in order, each reading what earlier ones left in the registers. current must
// hold the diffuse colour on entry, as it is the input of the first stage and the final result if
// there are no stages.
void runCascade(const PixelState& s, Registers& regs, int n) {
  Rgba stageColor;
  float stageAlpha[kMaxSpan];
  for (int stage = 0; stage < s.stageCount; ++stage) {
    const StageSetup& st = s.stages[stage];
    bool colorWritten, alphaWritten, dotAlpha;
    runStage(st, regs, stage, n, stageColor, stageAlpha, colorWritten, alphaWritten, dotAlpha);
    // Anything other than TEMP as the result argument writes to current.
    Rgba& dest = (st.resultArg & D3DTA_SELECTMASK) == D3DTA_TEMP ? regs.temp : regs.current;
    // A stage that passes through copies its input when it writes to another register.
    if (colorWritten) {
      copyChannels(stageColor.r, dest.r, n);
      copyChannels(stageColor.g, dest.g, n);
      copyChannels(stageColor.b, dest.b, n);
    } else if (&dest != &regs.current) {
      copyChannels(regs.current.r, dest.r, n);
      copyChannels(regs.current.g, dest.g, n);
      copyChannels(regs.current.b, dest.b, n);
    }
    // The dot product's alpha takes precedence over the alpha operation. When neither wrote and
    // the target is current, the alpha already there simply stays.
    if (dotAlpha)
      copyChannels(stageColor.a, dest.a, n);
    else if (alphaWritten)
      copyChannels(stageAlpha, dest.a, n);
    else if (&dest != &regs.current)
      copyChannels(regs.current.a, dest.a, n);
  }
}

// ---- fog -------------------------------------------------------------------------------------

float fogFactor(const PixelState& s, float d) {
  // The factor is the share of the pixel's own colour: 1 leaves it unfogged, 0 replaces it by the
  // fog colour. Linear fog from 10 to 20 gives (20 - 15) / 10 = 0.5 at distance 15.
  switch (s.fogTableMode) {
    case D3DFOG_LINEAR: {
      float range = s.fogEnd - s.fogStart;
      // Equal start and end would divide by zero, so the ramp becomes a step at that distance.
      if (range == 0.0f) return d < s.fogEnd ? 1.0f : 0.0f;
      return saturate((s.fogEnd - d) / range);
    }
    case D3DFOG_EXP:
      return saturate(std::exp(-s.fogDensity * d));
    case D3DFOG_EXP2: {
      float e = s.fogDensity * d;
      return saturate(std::exp(-e * e));
    }
    default:
      return 1.0f;
  }
}

// ---- tests -------------------------------------------------------------------------------------

template <DWORD Func>
inline bool compareFixed(uint32_t value, uint32_t reference) {
  // Func is a compile-time constant, so the switch in compare can be resolved once per
  // instantiation instead of once per pixel.
  return compare<uint32_t>(Func, value, reference);
}

// Only clears mask entries, never sets them, so pixels rejected by an earlier step stay rejected
// and the depth test that follows skips the ones dropped here.
void alphaTest(SpanContext& c, const Rgba& color) {
  uint32_t reference = alphaTestReference(c.state.alphaRef);
  for (int i = 0; i < c.n; ++i)
    if (c.mask[i] && !compare<uint32_t>(c.state.alphaFunc, alphaTestValue(color.a[i]), reference)) c.mask[i] = 0;
}

// The depth value is biased and clamped in float, then scaled and rounded in double precision.
template <typename Word, int Shift, uint32_t MaxValue, DWORD Func>
int depthTestSpan(const PixelState& s, const int* xs, const int* ys, const float* zs, uint8_t* mask, int count) {
  int passed = 0;
  for (int i = 0; i < count; ++i) {
    if (!mask[i]) continue;
    // The pitch is in bytes, so the row is found on the byte pointer; x is added after the cast
    // and counts whole words.
    Word* at = reinterpret_cast<Word*>(s.depth.bits + static_cast<size_t>(ys[i]) * s.depth.pitch) + xs[i];
    float z = zs[i] + s.depthBias;
    z = z < 0.0f ? 0.0f : (z > 1.0f ? 1.0f : z);
    // A float has 24 significant bits and would round 0xFFFFFFFF up to 2^32, which no longer fits
    // the word. In double, depth 1 gives exactly MaxValue at every layout, and 0.5 on a 16-bit
    // buffer gives 32767.5 + 0.5 = 32768.
    uint32_t value = static_cast<uint32_t>(static_cast<double>(z) * MaxValue + 0.5);
    Word stored = *at;
    uint32_t reference = static_cast<uint32_t>(stored) >> Shift;
    if (!compareFixed<Func>(value, reference)) {
      mask[i] = 0;
      continue;
    }
    ++passed;
    if (s.depthWrite) {
      // The bits below the depth value belong to stencil or padding and are written back as they
      // were. With Shift 0 the word is all depth and there are none to keep.
      uint32_t low = Shift ? static_cast<uint32_t>(stored) & ((1u << Shift) - 1) : 0;
      *at = static_cast<Word>((value << Shift) | low);
    }
  }
  return passed;
}

template <typename Word, int Shift, uint32_t MaxValue>
DepthTestFn depthTestFor(DWORD func) {
  // Turns the comparison function into a separate instantiation, so the choice is made when the
  // state is routed. Unknown functions pass, in agreement with compare.
  switch (func) {
    case D3DCMP_NEVER:
      return depthTestSpan<Word, Shift, MaxValue, D3DCMP_NEVER>;
    case D3DCMP_LESS:
      return depthTestSpan<Word, Shift, MaxValue, D3DCMP_LESS>;
    case D3DCMP_EQUAL:
      return depthTestSpan<Word, Shift, MaxValue, D3DCMP_EQUAL>;
    case D3DCMP_LESSEQUAL:
      return depthTestSpan<Word, Shift, MaxValue, D3DCMP_LESSEQUAL>;
    case D3DCMP_GREATER:
      return depthTestSpan<Word, Shift, MaxValue, D3DCMP_GREATER>;
    case D3DCMP_NOTEQUAL:
      return depthTestSpan<Word, Shift, MaxValue, D3DCMP_NOTEQUAL>;
    case D3DCMP_GREATEREQUAL:
      return depthTestSpan<Word, Shift, MaxValue, D3DCMP_GREATEREQUAL>;
    default:
      return depthTestSpan<Word, Shift, MaxValue, D3DCMP_ALWAYS>;
  }
}

// Stands in for depth formats without a known layout: the mask and the buffer are left alone.
int passAll(const PixelState&, const int*, const int*, const float*, uint8_t*, int count) { return count; }

// ---- blending and the target write -------------------------------------------------------------

// One blend factor over the span; the choice is made once, outside the loops.
void blendFactor(DWORD factor, const Rgba& src, const Rgba& dst, int n, Rgba& out) {
  // rgb is called with the pixel and the channel, alpha with the pixel alone, since some factors
  // (SRCALPHASAT) treat alpha by a rule of its own.
  auto fill = [&](auto&& rgb, auto&& alpha) {
    for (int i = 0; i < n; ++i) {
      float f = rgb(i, 0);
      out.r[i] = f;
      out.g[i] = rgb(i, 1);
      out.b[i] = rgb(i, 2);
      out.a[i] = alpha(i);
    }
  };
  auto channelOf = [](const Rgba& c, int i, int k) { return k == 0 ? c.r[i] : k == 1 ? c.g[i] : c.b[i]; };
  switch (factor) {
    case D3DBLEND_ZERO:
      fill([](int, int) { return 0.0f; }, [](int) { return 0.0f; });
      break;
    case D3DBLEND_SRCCOLOR:
      fill([&](int i, int k) { return channelOf(src, i, k); }, [&](int i) { return src.a[i]; });
      break;
    case D3DBLEND_INVSRCCOLOR:
      fill([&](int i, int k) { return 1.0f - channelOf(src, i, k); }, [&](int i) { return 1.0f - src.a[i]; });
      break;
    case D3DBLEND_SRCALPHA:
      fill([&](int i, int) { return src.a[i]; }, [&](int i) { return src.a[i]; });
      break;
    case D3DBLEND_INVSRCALPHA:
      fill([&](int i, int) { return 1.0f - src.a[i]; }, [&](int i) { return 1.0f - src.a[i]; });
      break;
    case D3DBLEND_DESTALPHA:
      fill([&](int i, int) { return dst.a[i]; }, [&](int i) { return dst.a[i]; });
      break;
    case D3DBLEND_INVDESTALPHA:
      fill([&](int i, int) { return 1.0f - dst.a[i]; }, [&](int i) { return 1.0f - dst.a[i]; });
      break;
    case D3DBLEND_DESTCOLOR:
      fill([&](int i, int k) { return channelOf(dst, i, k); }, [&](int i) { return dst.a[i]; });
      break;
    case D3DBLEND_INVDESTCOLOR:
      fill([&](int i, int k) { return 1.0f - channelOf(dst, i, k); }, [&](int i) { return 1.0f - dst.a[i]; });
      break;
    case D3DBLEND_SRCALPHASAT:
      // The factor is the smaller of the source alpha and the room left in the destination alpha:
      // 0.75 over a destination alpha of 0.5 gives 0.5. The alpha channel itself is weighed by 1.
      fill([&](int i, int) { return src.a[i] < 1 - dst.a[i] ? src.a[i] : 1 - dst.a[i]; }, [](int) { return 1.0f; });
      break;
    default:
      fill([](int, int) { return 1.0f; }, [](int) { return 1.0f; });
      break;  // ONE
  }
}

// Blends in place: src holds the result on return, and dst is only read.
void blendColors(const PixelState& s, Rgba& src, const Rgba& dst, int n) {
  DWORD srcFactor, destFactor;
  effectiveBlendFactors(s, srcFactor, destFactor);
  // MIN and MAX compare the unweighted colours, so the blend factors are not computed at all.
  if (s.blendOp == D3DBLENDOP_MIN || s.blendOp == D3DBLENDOP_MAX) {
    bool isMin = s.blendOp == D3DBLENDOP_MIN;
    for (int c = 0; c < 4; ++c) {
      float* sc = src.channel(c);
      const float* dc = c == 0 ? dst.r : c == 1 ? dst.g : c == 2 ? dst.b : dst.a;
      for (int i = 0; i < n; ++i) sc[i] = isMin ? (sc[i] < dc[i] ? sc[i] : dc[i]) : (sc[i] > dc[i] ? sc[i] : dc[i]);
    }
    return;
  }
  // Both factor sets must be complete before the loop below starts overwriting src, because a
  // factor may read any source channel, alpha included.
  Rgba fs, fd;
  blendFactor(srcFactor, src, dst, n, fs);
  blendFactor(destFactor, src, dst, n, fd);
  for (int c = 0; c < 4; ++c) {
    float* sc = src.channel(c);
    const float* dc = c == 0 ? dst.r : c == 1 ? dst.g : c == 2 ? dst.b : dst.a;
    const float* fsc = c == 0 ? fs.r : c == 1 ? fs.g : c == 2 ? fs.b : fs.a;
    const float* fdc = c == 0 ? fd.r : c == 1 ? fd.g : c == 2 ? fd.b : fd.a;
    switch (s.blendOp) {
      case D3DBLENDOP_SUBTRACT:
        // SUBTRACT takes the destination from the source and REVSUBTRACT the source from the
        // destination. Negative differences clamp to 0.
        for (int i = 0; i < n; ++i) sc[i] = saturate(sc[i] * fsc[i] - dc[i] * fdc[i]);
        break;
      case D3DBLENDOP_REVSUBTRACT:
        for (int i = 0; i < n; ++i) sc[i] = saturate(dc[i] * fdc[i] - sc[i] * fsc[i]);
        break;
      default:
        for (int i = 0; i < n; ++i) sc[i] = saturate(sc[i] * fsc[i] + dc[i] * fdc[i]);
        break;
    }
  }
}

template <TargetFormat F>
void writeSpan(const PixelState& s, const int* xs, const int* ys, const uint8_t* mask, int count, const float* r,
               const float* g, const float* b, const float* a) {
  using Traits = TargetTraits<F>;
  using Word = typename Traits::Word;
  // Addresses are formed, and the target is read, for every pixel of the batch whether its mask is
  // set or not, so all coordinates must lie inside the target.
  Word* at[kMaxSpan];
  for (int i = 0; i < count; ++i)
    at[i] = reinterpret_cast<Word*>(s.color.bits + static_cast<size_t>(ys[i]) * s.color.pitch) + xs[i];
  Rgba src;  // the blended colour, when the state blends
  if (s.blend) {
    Rgba dst;
    copyChannels(r, src.r, count);
    copyChannels(g, src.g, count);
    copyChannels(b, src.b, count);
    copyChannels(a, src.a, count);
    // The whole destination is read before anything is written, so a pixel listed twice in one
    // batch would blend both times with the old contents. A batch should hold each pixel once.
    for (int i = 0; i < count; ++i) {
      float d[4];
      Traits::unpack(*at[i], d);
      dst.r[i] = d[0];
      dst.g[i] = d[1];
      dst.b[i] = d[2];
      dst.a[i] = d[3];
    }
    blendColors(s, src, dst, count);
    // From here on the channel pointers mean the blended colour, so packing is the same code with
    // and without blending.
    r = src.r;
    g = src.g;
    b = src.b;
    a = src.a;
  }
  // Channels to bytes first (a loop the compiler vectorises), then packing and the masked store.
  uint32_t rb[kMaxSpan], gb[kMaxSpan], bb[kMaxSpan], ab[kMaxSpan];
  for (int i = 0; i < count; ++i) rb[i] = toByte(r[i]);
  for (int i = 0; i < count; ++i) gb[i] = toByte(g[i]);
  for (int i = 0; i < count; ++i) bb[i] = toByte(b[i]);
  for (int i = 0; i < count; ++i) ab[i] = toByte(a[i]);
  // keep has the bits of the channels that may not be written. With all channels enabled it is 0
  // and the packed word is stored whole.
  Word keep = Traits::keepMask(s.writeMask);
  for (int i = 0; i < count; ++i) {
    Word packed = Traits::pack(rb[i], gb[i], bb[i], ab[i]);
    Word old = *at[i];
    Word merged = keep ? static_cast<Word>((old & keep) | (packed & ~keep)) : packed;
    *at[i] = mask[i] ? merged : old;
  }
}

// Used for target formats that cannot be packed, so that the write routine can be called without a
// null check.
void writeNothing(const PixelState&, const int*, const int*, const uint8_t*, int, const float*, const float*,
                  const float*, const float*) {}

}  // namespace

// Level of detail per 2x2 pixel quad, as the reference (and hardware) chooses it: from the
// differences of the texture coordinates between the quad's top-left pixel and its right and lower
// neighbours, evaluated on the primitive's planes whether or not those pixels are covered. All four
// pixels of a quad take the same level, so level boundaries fall between quads.
void generalLod(const Interpolants& interp, int varU, float width, float height, float lodBias, const int* xs,
                const int* ys, int count, float* lod) {
  const Plane& pu = interp.var[varU];
  const Plane& pv = interp.var[varU + 1];
  const Plane& pr = interp.rhw;
  auto coordinatesAt = [&](float dx, float dy, float& u, float& v) {
    // The same limit on rhw as in interpolateDepthAndW, needed here because the neighbours of a
    // covered pixel can lie outside the primitive.
    float rhw = pr.base + pr.dx * dx + pr.dy * dy;
    float w = rhw > 1e-30f ? 1.0f / rhw : 1e30f;
    u = (pu.base + pu.dx * dx + pu.dy * dy) * w;
    v = (pv.base + pv.dx * dx + pv.dy * dy) * w;
  };
  int quadX = 0, quadY = 0;
  float quadLod = 0.0f;
  for (int i = 0; i < count; ++i) {
    // Clearing the lowest bit gives the quad's top-left pixel: x = 7 and x = 6 both give 6.
    int x = xs[i] & ~1, y = ys[i] & ~1;
    // Neighbouring pixels of a row usually share a quad, so the last result is reused until the
    // quad changes. The test for i == 0 is needed because the initial (0, 0) is itself a valid
    // quad.
    if (i == 0 || x != quadX || y != quadY) {
      quadX = x;
      quadY = y;
      float dx = static_cast<float>(x) - interp.refX, dy = static_cast<float>(y) - interp.refY;
      float u00, v00, u10, v10, u01, v01;
      coordinatesAt(dx, dy, u00, v00);
      coordinatesAt(dx + 1.0f, dy, u10, v10);
      coordinatesAt(dx, dy + 1.0f, u01, v01);
      // Scaling by the level's size turns coordinate differences into texels per pixel step.
      float dudx = (u10 - u00) * width, dvdx = (v10 - v00) * height;
      float dudy = (u01 - u00) * width, dvdy = (v01 - v00) * height;
      float rx = dudx * dudx + dvdx * dvdx, ry = dudy * dudy + dvdy * dvdy;
      // rx and ry are squared lengths, and halving the logarithm replaces the square root. A step
      // of 4 texels per pixel gives 16, whose logarithm 4 halves to level 2. The longer of the two
      // steps decides.
      quadLod = 0.5f * piecewiseLog2(rx > ry ? rx : ry) + lodBias;
    }
    lod[i] = quadLod;
  }
}

void generalFog(const PixelState& s, const Interpolants& interp, const float* dxRef, const float* dyRef, const float* w,
                const float* z, int count, float* r, float* g, float* b) {
  float f[kMaxSpan];
  // Vertex fog comes ready as a factor in a varying and needs the division by rhw undone. Table
  // fog derives the factor per pixel from w or from depth.
  if (s.fog == FogKind::Vertex) {
    const Plane& p = interp.var[kVarFog];
    for (int i = 0; i < count; ++i) f[i] = saturate((p.base + p.dx * dxRef[i] + p.dy * dyRef[i]) * w[i]);
  } else {
    const float* d = s.fog == FogKind::TableW ? w : z;
    for (int i = 0; i < count; ++i) f[i] = fogFactor(s, d[i]);
  }
  for (int i = 0; i < count; ++i) {
    // The fog colour gets what the factor leaves: at 0.75 a channel of 0.8 under fog of 0.4
    // becomes 0.6 + 0.1 = 0.7. Alpha is not passed in and so is not fogged.
    float keep = 1.0f - f[i];
    r[i] = f[i] * r[i] + keep * s.fogColor[0];
    g[i] = f[i] * g[i] + keep * s.fogColor[1];
    b[i] = f[i] * b[i] + keep * s.fogColor[2];
  }
}

// The template arguments are the word type, the number of bits below the depth value and the
// largest depth value. They must agree with each other: D15S1 keeps 15 bits (0x7FFF) above one
// stencil bit.
DepthTestFn generalDepthTest(D3DFORMAT depthFormat, DWORD depthFunc) {
  switch (depthLayout(depthFormat)) {
    case DepthLayout::D16:
      return depthTestFor<uint16_t, 0, 0xFFFF>(depthFunc);
    case DepthLayout::D15S1:
      return depthTestFor<uint16_t, 1, 0x7FFF>(depthFunc);
    case DepthLayout::D24:
      return depthTestFor<uint32_t, 8, 0xFFFFFF>(depthFunc);
    case DepthLayout::D32:
      return depthTestFor<uint32_t, 0, 0xFFFFFFFF>(depthFunc);
    default:
      return passAll;
  }
}

WriteFn generalWriter(D3DFORMAT format) {
  switch (targetFormat(format)) {
    case TargetFormat::A8R8G8B8:
      return writeSpan<TargetFormat::A8R8G8B8>;
    case TargetFormat::X8R8G8B8:
      return writeSpan<TargetFormat::X8R8G8B8>;
    case TargetFormat::R5G6B5:
      return writeSpan<TargetFormat::R5G6B5>;
    case TargetFormat::X1R5G5B5:
      return writeSpan<TargetFormat::X1R5G5B5>;
    case TargetFormat::A1R5G5B5:
      return writeSpan<TargetFormat::A1R5G5B5>;
    case TargetFormat::A4R4G4B4:
      return writeSpan<TargetFormat::A4R4G4B4>;
    default:
      return writeNothing;
  }
}

void shadeGeneral(const PixelState& s, const Interpolants& interp, const PixelBatch& batch) {
  SpanContext c(s, interp, batch);
  if (c.n <= 0) return;
  for (int i = 0; i < c.n; ++i) {
    c.dxRef[i] = static_cast<float>(batch.x[i]) - interp.refX;
    c.dyRef[i] = static_cast<float>(batch.y[i]) - interp.refY;
    c.mask[i] = 1;
  }
  interpolateDepthAndW(c);

  const SpanRoutines& routines = s.routines;
  const DepthTestFn depthTest = routines.depthTest;
  bool depthDone = false;
  // The depth test also writes depth, so with an alpha test it has to wait until that has dropped
  // its pixels; otherwise invisible pixels would leave their depth behind. depthDone keeps the
  // test from running twice.
  if (depthTest && !s.alphaTest) {  // no alpha test: reject hidden pixels before shading them
    if (depthTest(s, c.xs, c.ys, c.z, c.mask, c.n) == 0) return;
    depthDone = true;
  }

  Registers regs;  // on the stack: a thread_local in a shared library costs a lookup per call
  int n = c.n;
  interpolateColor(c, kVarDiffuse, 4, regs.diffuse);
  if (s.needsSpecular) {
    interpolateColor(c, kVarSpecular, 3, regs.specular);
    // Specular has only three colour channels, and the varying after them is the fog factor, so
    // alpha is set to 0 rather than interpolated.
    fillConstant(regs.specular.a, 0.0f, n);
  }
  copyChannels(regs.diffuse.r, regs.current.r, n);
  copyChannels(regs.diffuse.g, regs.current.g, n);
  copyChannels(regs.diffuse.b, regs.current.b, n);
  copyChannels(regs.diffuse.a, regs.current.a, n);
  if (s.usesTemp)
    for (int ch = 0; ch < 4; ++ch) fillConstant(regs.temp.channel(ch), 0.0f, n);
  if (s.usesFactor)
    for (int ch = 0; ch < 4; ++ch) fillConstant(regs.factor.channel(ch), s.textureFactor[ch], n);

  // All textures are sampled before the cascade, each into the register with its sampler's index,
  // where the stages look it up. The coordinates come from the sampler's texture stage: stage 1
  // reads varyings 10 and 11.
  for (int k = 0; k < s.samplerCount; ++k) {
    const SamplerState& sampler = s.samplers[k];
    int varU = kVarTex + 2 * s.samplerStage[k];
    float u[kMaxSpan], v[kMaxSpan], lod[kMaxSpan];
    interpolateVarying(c, varU, u);
    interpolateVarying(c, varU + 1, v);
    // lod stays uninitialised for samplers that do not need it, and these must not read it.
    if (sampler.needsLod) {
      // The footprint is measured in texels of the most detailed level allowed, not necessarily of
      // level 0.
      const MipLevel& top = sampler.levels[sampler.firstLevel];
      routines.lod(interp, varU, static_cast<float>(top.width), static_cast<float>(top.height), sampler.lodBias, c.xs,
                   c.ys, n, lod);
    }
    Rgba& t = regs.texture[k];
    sampler.sampleSpan(sampler, u, v, lod, n, t.r, t.g, t.b, t.a);
  }

  runCascade(s, regs, n);
  Rgba& color = regs.current;
  // What the stages leave is a colour in 0..1 (the wide routines saturate it alike): an
  // interpolated colour can leave that range (a line's ends reach past its vertices), and an alpha
  // above 1 would weigh the destination negatively under INVSRCALPHA.
  for (int ch = 0; ch < 4; ++ch) {
    float* channel = color.channel(ch);
    for (int i = 0; i < n; ++i) channel[i] = stageResult(channel[i]);
  }

  // Specular is added after the stages and before the fog, so highlights are fogged as well. Alpha
  // is left as the stages made it.
  if (s.specularAdd) {
    for (int i = 0; i < n; ++i) {
      color.r[i] = saturate(color.r[i] + regs.specular.r[i]);
      color.g[i] = saturate(color.g[i] + regs.specular.g[i]);
      color.b[i] = saturate(color.b[i] + regs.specular.b[i]);
    }
  }
  if (routines.fog) routines.fog(s, interp, c.dxRef, c.dyRef, c.w, c.z, n, color.r, color.g, color.b);
  if (s.alphaTest) alphaTest(c, color);
  // The late depth test sees only pixels that passed the alpha test, and the target is not touched
  // when none is left.
  if (depthTest && !depthDone && depthTest(s, c.xs, c.ys, c.z, c.mask, n) == 0) return;
  routines.write(s, c.xs, c.ys, c.mask, n, color.r, color.g, color.b, color.a);
}

}  // namespace swr
