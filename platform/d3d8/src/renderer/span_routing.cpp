// The routing of a decoded pixel state: every routine its spans go through, chosen here once when
// the state is decoded and never per span. The fast route takes a wide routine wherever the state
// is one it handles exactly as the general path does, and the general path the rest (with wide
// steps where they fit); the general route takes the general path's own steps everywhere.
#include <cstdlib>

#include "pixel_formats.h"
#include "span_routines.h"

namespace swr {
namespace {

// ---- what the wide routines handle ----------------------------------------------------------------

bool targetInWords(const PixelState& s) { return inWords(s.color.bits, s.color.pitch); }

bool wordTarget(const PixelState& s) {
  TargetFormat target = targetFormat(s.color.format);
  return (target == TargetFormat::A8R8G8B8 || target == TargetFormat::X8R8G8B8) && targetInWords(s);
}

bool simpleBlendFactor(DWORD f) {
  return f == D3DBLEND_ZERO || f == D3DBLEND_ONE || f == D3DBLEND_SRCALPHA || f == D3DBLEND_INVSRCALPHA;
}

// Blending the wide routines do: ADD of source and destination weighed by ZERO, ONE, SRCALPHA or
// INVSRCALPHA (the BOTH* factors give two of those). `effective`: the BOTH* factors count.
bool simpleBlend(const PixelState& s, bool effective) {
  if (!s.blend) return true;
  DWORD srcFactor = s.srcBlend, destFactor = s.destBlend;
  if (effective) effectiveBlendFactors(s, srcFactor, destFactor);
  return s.blendOp == D3DBLENDOP_ADD && simpleBlendFactor(srcFactor) && simpleBlendFactor(destFactor);
}

// A stage argument the wide routines read: diffuse (or current, on the first stage), texture or
// texture factor, without modifiers.
bool simpleArgument(DWORD arg) {
  const DWORD source = arg & D3DTA_SELECTMASK;
  return (arg & ~static_cast<DWORD>(D3DTA_SELECTMASK)) == 0 &&
         (source == D3DTA_DIFFUSE || source == D3DTA_CURRENT || source == D3DTA_TEXTURE || source == D3DTA_TFACTOR);
}

bool simpleOperation(DWORD op, const DWORD* args) {
  return (op == D3DTOP_SELECTARG1 || op == D3DTOP_SELECTARG2 || op == D3DTOP_MODULATE) && simpleArgument(args[0]) &&
         simpleArgument(args[1]);
}

bool wideFog(const PixelState& s) {
  return s.fog == FogKind::Vertex ||
         ((s.fog == FogKind::TableW || s.fog == FogKind::TableZ) && s.fogTableMode == D3DFOG_LINEAR);
}

// D16 or a 24-bit depth above 8 other bits, each value aligned to its size.
bool wideDepth(const PixelState& s) {
  const DepthLayout layout = depthLayout(s.depth.format);
  if (layout != DepthLayout::D16 && layout != DepthLayout::D24) return false;
  const int bytes = layout == DepthLayout::D16 ? 2 : 4;
  return s.depth.pitch % bytes == 0 && reinterpret_cast<uintptr_t>(s.depth.bits) % bytes == 0;
}

// Addressing the vector sampler applies (every mode but BORDER) to 32-bit texels in whole rows.
bool wideLevel(const SamplerState& t, int level) {
  const MipLevel& l = t.levels[level];
  if (!inWords(l.bits, l.pitch)) return false;
  for (DWORD mode : {t.addressU, t.addressV})
    if (mode < D3DTADDRESS_WRAP || mode > D3DTADDRESS_MIRRORONCE || mode == D3DTADDRESS_BORDER) return false;
  return true;
}

bool wideSampler(const SamplerState& t) {
  if (t.format != TexelFormat::A8R8G8B8 && t.format != TexelFormat::X8R8G8B8 && t.format != TexelFormat::R8G8B8A8Bytes)
    return false;
  for (int level = t.firstLevel; level < t.levelCount; ++level)
    if (!wideLevel(t, level)) return false;
  return true;
}

// The states of the quad routines: one stage of SELECTARG1, SELECTARG2 or MODULATE over diffuse,
// texture and factor (its colour saturated before blending), a 32-bit texture without level
// selection, no specular, fog, temporary register or channel mask, D16 or D24 depth, blending by
// ZERO, ONE, SRCALPHA or INVSRCALPHA, and a 32-bit target.
bool quadRoutineFits(const PixelState& s) {
  if (!wordTarget(s) || s.writeMask != 0xF || s.specularAdd || s.fog != FogKind::None || s.usesTemp) return false;
  if (s.depthTest && s.depth.bits && !wideDepth(s)) return false;
  if (!simpleBlend(s, false) || s.stageCount > 1 || s.samplerCount > 1) return false;
  if (s.stageCount == 1) {
    const StageSetup& st = s.stages[0];
    if (st.colorPassThrough || st.alphaPassThrough || (st.resultArg & D3DTA_SELECTMASK) != D3DTA_CURRENT) return false;
    if (!simpleOperation(st.colorOp, st.colorArg)) return false;
    if (st.alphaOp != D3DTOP_DISABLE && !simpleOperation(st.alphaOp, st.alphaArg)) return false;
  }
  if (s.samplerCount == 0) return true;
  const SamplerState& t = s.samplers[0];
  return !t.needsLod && (t.format == TexelFormat::A8R8G8B8 || t.format == TexelFormat::X8R8G8B8) &&
         wideLevel(t, t.firstLevel);
}

// The states of the one-stage routine, whose sampler must be the wide one: one stage as above (or
// passing its input through), level selection, specular, vertex or LINEAR table fog, alpha test,
// D16 or D24 depth, the blending above and channel masks on a 32-bit target.
bool stageRoutineFits(const PixelState& s) {
  if (!wordTarget(s) || s.usesTemp || s.stageCount > 1 || s.samplerCount > 1 || !simpleBlend(s, true)) return false;
  if (s.depthTest && s.depth.bits && !wideDepth(s)) return false;
  if (s.fog != FogKind::None && !wideFog(s)) return false;
  if (s.stageCount == 1) {
    const StageSetup& st = s.stages[0];
    if ((st.resultArg & D3DTA_SELECTMASK) != D3DTA_CURRENT || st.sampler > 0) return false;
    if (!st.colorPassThrough && !simpleOperation(st.colorOp, st.colorArg)) return false;
    if (!st.alphaPassThrough && st.alphaOp != D3DTOP_DISABLE && !simpleOperation(st.alphaOp, st.alphaArg)) return false;
  }
  return true;
}

// ---- the routes -------------------------------------------------------------------------------------

SpanFn wideSpan(const PixelState& s, const WideRoutines& wide) {
  if (quadRoutineFits(s)) {
    if (s.samplerCount == 0) return wide.untexturedQuads;
    const SamplerState& t = s.samplers[0];
    const bool point = t.magFilter != D3DTEXF_LINEAR;
    if (addressedByMasks(t, t.firstLevel, point)) return point ? wide.pointQuads : wide.linearQuads;
    return point ? wide.anyPointQuads : wide.anyLinearQuads;
  }
  if (stageRoutineFits(s) && (s.samplerCount == 0 || wideSampler(s.samplers[0]))) return wide.stage;
  return shadeGeneral;
}

void routeGeneral(PixelState& s) {
  for (int k = 0; k < s.samplerCount; ++k) {
    SamplerState& sampler = s.samplers[k];
    sampler.sampleSpan = generalSampler(sampler.format, sampleModeOf(sampler));
  }
  SpanRoutines& r = s.routines;
  r.span = shadeGeneral;
  r.depthTest = s.depthTest && s.depth.bits ? generalDepthTest(s.depth.format, s.depthFunc) : nullptr;
  r.lod = generalLod;
  r.fog = s.fog != FogKind::None ? generalFog : nullptr;
  r.write = generalWriter(s.color.format);
}

// The general path's steps, each replaced by its wide form where that fits, then the wide span
// routine where the whole state fits one.
void routeFast(PixelState& s) {
  routeGeneral(s);
  const WideRoutines& wide = wideRoutines();
  for (int k = 0; k < s.samplerCount; ++k) {
    SamplerState& sampler = s.samplers[k];
    if (!wideSampler(sampler)) continue;
    const SampleMode mode = sampleModeOf(sampler);
    const bool masked = addressedByMasks(sampler, sampler.firstLevel, mode == SampleMode::Point);
    sampler.sampleSpan = (masked ? wide.sample : wide.anySample)[static_cast<int>(mode)];
  }
  SpanRoutines& r = s.routines;
  r.lod = wide.lod;
  if (r.fog && wideFog(s)) r.fog = wide.fog;
  if (wordTarget(s) && simpleBlend(s, true)) r.write = wide.write;
  r.span = wideSpan(s, wide);
}

}  // namespace

SampleMode sampleModeOf(const SamplerState& sampler) {
  if (sampler.needsLod) return SampleMode::Levels;
  return sampler.magFilter == D3DTEXF_LINEAR ? SampleMode::Linear : SampleMode::Point;
}

PixelRoute pixelRouteFromEnvironment() {
  static const PixelRoute route = [] {
    const char* env = std::getenv("KW_SWR_GENERIC");
    return env && env[0] == '1' ? PixelRoute::General : PixelRoute::Fast;
  }();
  return route;
}

void routePixelState(PixelState& state, PixelRoute route) {
  if (route == PixelRoute::General)
    routeGeneral(state);
  else
    routeFast(state);
}

}  // namespace swr
