// Primitive setup: snapping, culling, fill modes and the interpolation planes of each primitive,
// turned into commands for the tile scheduler.
#pragma once
#include "pipeline.h"
#include "tile_scheduler.h"

namespace swr {

struct SetupContext {
  const PixelState* state = nullptr;
  CommandSink* sink = nullptr;  // the recording batch, or the part of a draw this thread sets up
  DWORD cullMode = D3DCULL_NONE;
  DWORD fillMode = D3DFILL_SOLID;
  bool lastPixel = true;
  float pointSize = 1.0f;
};

// `flat` holds the provoking vertex's diffuse rgba and specular rgb.
void setupTriangle(const SetupContext& c, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& d,
                   const float flat[7]);
void setupLine(const SetupContext& c, const ScreenVertex& a, const ScreenVertex& b, const float flat[7]);
void setupPoint(const SetupContext& c, const ScreenVertex& v);

// The provoking colours of a screen vertex (attributes divided back by its rhw).
void flatColorsOf(const ScreenVertex& v, float flat[7]);

}  // namespace swr
