// The routines a span can be given, from both routes: the general path's steps (pixel_processing.cpp,
// sampling.cpp) and the wide routines of the fast route (wide_span.cpp). routePixelState
// (span_routing.cpp) chooses among them once per decoded state.
#pragma once
#include "pipeline.h"

namespace swr {

// How a sampler reads its texture: one level with POINT or LINEAR filtering, or levels chosen per
// pixel by the level of detail.
enum class SampleMode : uint8_t { Point, Linear, Levels };
SampleMode sampleModeOf(const SamplerState& sampler);

// Texture addressing along one axis of a level as the vector sampler applies it (BORDER apart):
// WRAP and MIRROR by masks on sizes that are powers of two, by division on other sizes.
enum class AxisAddress : uint8_t { Wrap, Mirror, MirrorOnce, Clamp, WrapAny, MirrorAny };

inline AxisAddress axisAddressOf(DWORD mode, int size) {
  const bool powerOfTwo = size > 0 && (size & (size - 1)) == 0;
  switch (mode) {
    case D3DTADDRESS_WRAP:
      return powerOfTwo ? AxisAddress::Wrap : AxisAddress::WrapAny;
    case D3DTADDRESS_MIRROR:
      return powerOfTwo ? AxisAddress::Mirror : AxisAddress::MirrorAny;
    case D3DTADDRESS_MIRRORONCE:
      return AxisAddress::MirrorOnce;
    default:
      return AxisAddress::Clamp;
  }
}

// Whether an axis is addressed by masks and limits alone: not by division, and not MIRROR under
// POINT filtering (a POINT sample reflects the coordinate itself). The wide routines have a
// quicker form for levels addressed so on both axes, and a form for any level.
inline bool maskedAxis(AxisAddress a, bool point) {
  return a < AxisAddress::WrapAny && !(point && a == AxisAddress::Mirror);
}

inline bool addressedByMasks(const SamplerState& sampler, int level, bool point) {
  const MipLevel& l = sampler.levels[level];
  return maskedAxis(axisAddressOf(sampler.addressU, l.width), point) &&
         maskedAxis(axisAddressOf(sampler.addressV, l.height), point);
}

// ---- the general path: the reference, one step at a time over the whole span ------------------

void shadeGeneral(const PixelState& state, const Interpolants& interp, const PixelBatch& batch);
DepthTestFn generalDepthTest(D3DFORMAT depthFormat, DWORD depthFunc);
void generalLod(const Interpolants& interp, int varU, float width, float height, float lodBias, const int* xs,
                const int* ys, int count, float* lod);
void generalFog(const PixelState& state, const Interpolants& interp, const float* dxRef, const float* dyRef,
                const float* w, const float* z, int count, float* r, float* g, float* b);
WriteFn generalWriter(D3DFORMAT targetFormat);
SampleSpanFn generalSampler(TexelFormat format, SampleMode mode);

// ---- the fast route: 4, 8 or 16 pixels at a time, for the processor's widest vectors ----------

struct WideRoutines {
  // One stage selecting or modulating diffuse, texture and factor, one 32-bit level, blending by
  // source alpha (or none), 32-bit target: by texture filtering, on a level addressed by masks or
  // on any level.
  SpanFn untexturedQuads, pointQuads, linearQuads, anyPointQuads, anyLinearQuads;
  // One stage with level selection, specular, fog, alpha test, depth and channel masks; its
  // pixels are the general path's byte for byte.
  SpanFn stage;
  SampleSpanFn sample[3], anySample[3];  // by SampleMode, for 32-bit texels, as the quads
  WriteFn write;  // blending by ZERO, ONE, SRCALPHA, INVSRCALPHA into a 32-bit target
  LodFn lod;
  FogFn fog;  // vertex fog and LINEAR table fog
};
// The routines compiled for this processor's instruction set (KW_SWR_SIMD_TARGETS=bits limits the
// choice to those Highway target bits, 2048 for SSE4, so that tests can show each gives the same
// pixels).
const WideRoutines& wideRoutines();

}  // namespace swr
