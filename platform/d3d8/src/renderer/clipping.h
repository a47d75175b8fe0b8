// Primitive clipping: homogeneous clipping against the view volume (CLIPPING TRUE), user clip
// planes and a guard band, then the perspective divide and viewport mapping. Pretransformed
// geometry is clipped to the guard band in screen space. Whatever CLIPPING says, nothing is
// divided by w <= 0 and no coordinate leaves the guard band.
#pragma once
#include "vertex_processing.h"

namespace swr {

struct ClipInput {
  ClipVertex v;
  float user[kMaxClipPlanes];
};

constexpr int kMaxClippedVertices = 3 + 2 + 4 + 1 + kMaxClipPlanes + 4;

struct ClipSetup {
  int varyingCount;
  int userPlaneCount;
  bool viewVolume;       // CLIPPING TRUE: also clip against 0 <= z <= w
  float guardX, guardY;  // |x| <= guardX w, |y| <= guardY w
  // Viewport mapping.
  float offsetX, offsetY, scaleX, scaleY, minZ, depthScale;
  // Screen-space guard rectangle for pretransformed geometry.
  float screenMin[2], screenMax[2];
};

ClipSetup makeClipSetup(const VertexState& vs, int varyingCount, bool viewVolume, int targetWidth, int targetHeight);

// Bit k set: the vertex lies outside clip plane k.
uint32_t outcode(const ClipSetup& setup, const ClipInput& v);

// Clips a convex polygon; returns the vertex count of the result (0: nothing left).
int clipPolygon(const ClipSetup& setup, const ClipInput* const* in, int count, ClipInput* out);
// Clips a segment; false: nothing left.
bool clipSegment(const ClipSetup& setup, const ClipInput& a, const ClipInput& b, ClipInput out[2]);

void projectToScreen(const ClipSetup& setup, const ClipVertex& v, ScreenVertex& out);

// Pretransformed polygons against the screen-space guard rectangle.
int clipScreenPolygon(const ClipSetup& setup, const ScreenVertex* const* in, int count, ScreenVertex* out);
bool screenInsideGuard(const ClipSetup& setup, const ScreenVertex& v);

}  // namespace swr
