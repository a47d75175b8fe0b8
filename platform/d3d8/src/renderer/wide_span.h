// Span routines that shade 4, 8 or 16 pixels at a time (SSE4, AVX2 or AVX-512, chosen at run time
// for the processor) for the states the fused routines handle.
#pragma once
#include "pipeline.h"

namespace swr {

// The wide routine for a state that chooseFusedSpan accepted, or null where the state needs the
// four-pixel routine: POINT filtering with MIRROR, WRAP or MIRROR on a size that is not a power of
// two, or rows whose pitch is not a whole number of texels.
FusedSpanFn chooseWideSpan(const PixelState& state);

// A wide routine for one texture stage with level selection, specular, fog, alpha test and depth,
// or null where the state needs the general path.
FusedSpanFn chooseWideStageSpan(const PixelState& state);

// The vector sampler of the general path for a sampler's state, or null where only the scalar
// one applies (other texel formats, BORDER, and the cases above).
SampleSpanFn chooseWideSampler(const SamplerState& sampler);

// Blends and writes a span of the general path to the target: pixel positions, coverage mask
// and float colour channels in 0..1.
using WideWriteFn = void (*)(const PixelState&, const int* xs, const int* ys, const uint8_t* mask, int count,
                             const float* r, const float* g, const float* b, const float* a);
// The vector writer for the state's target and blending, or null for the scalar one.
WideWriteFn chooseWideWriter(const PixelState& state);

// Level of detail per 2x2 quad for a span of the general path (the vector form of its own).
using WideLodFn = void (*)(const Interpolants&, int varU, float width, float height, float lodBias, const int* xs,
                           const int* ys, int count, float* lod);
WideLodFn chooseWideLod();

// Fog of the general path's span: pixel offsets from the reference point, w, z, and the colour
// channels it changes; null where the scalar fog applies (EXP and EXP2 table fog).
using WideFogFn = void (*)(const PixelState&, const Interpolants&, const float* dxRef, const float* dyRef,
                           const float* w, const float* z, int count, float* r, float* g, float* b);
WideFogFn chooseWideFog(const PixelState& state);

// The general path's span arrays passed to these routines hold kMaxSpan entries, so that whole
// vectors can be read and written past `count`.

// True when KW_SWR_NARROW_SPANS=1 asks for the four-pixel routines and the scalar sampler only.
bool narrowSpansOnly();

// The scalar sampler for a texel format (sampling.cpp).
SampleSpanFn scalarSampleFunction(TexelFormat format);

}  // namespace swr
