// Primitive clipping: homogeneous clipping against the near and far planes (0 <= z <= w), user
// clip planes and a guard band, then the perspective divide and viewport mapping. Depth is
// clipped whatever CLIPPING says, as Direct3D 8 devices do: with CLIPPING FALSE geometry outside
// 0 <= z <= w is not drawn either (it is not clamped to the depth range and drawn). Pretransformed
// geometry is clipped to the guard band in screen space, and to depths 0..1 while the depth test
// is on (without it, depth plays no part and nothing is clipped by it). Nothing is divided by
// w <= 0 and no coordinate leaves the guard band.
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
  bool viewVolume;  // CLIPPING as set: a hint only, no plane depends on it
  float guardX, guardY;  // |x| <= guardX w, |y| <= guardY w
  // Viewport mapping.
  float offsetX, offsetY, scaleX, scaleY, minZ, depthScale;
  // Screen-space guard rectangle for pretransformed geometry.
  float screenMin[2], screenMax[2];
  // Pretransformed geometry is also clipped to 0 <= z <= 1 (while the depth test is on).
  bool screenDepth;
};

ClipSetup makeClipSetup(const VertexState& vs, int varyingCount, bool viewVolume, int targetWidth, int targetHeight,
                        bool screenDepth = false);

// Bit k set: the vertex lies outside clip plane k.
uint32_t outcode(const ClipSetup& setup, const ClipInput& v);

// Clips a convex polygon; returns the vertex count of the result (0: nothing left).
int clipPolygon(const ClipSetup& setup, const ClipInput* const* in, int count, ClipInput* out);
// Clips a segment; false: nothing left.
bool clipSegment(const ClipSetup& setup, const ClipInput& a, const ClipInput& b, ClipInput out[2]);

void projectToScreen(const ClipSetup& setup, const ClipVertex& v, ScreenVertex& out);

// Pretransformed polygons and segments against the screen-space guard rectangle (and the depth
// range when screenDepth is set).
int clipScreenPolygon(const ClipSetup& setup, const ScreenVertex* const* in, int count, ScreenVertex* out);
bool clipScreenSegment(const ClipSetup& setup, const ScreenVertex& a, const ScreenVertex& b, ScreenVertex out[2]);
bool screenInsideGuard(const ClipSetup& setup, const ScreenVertex& v);

}  // namespace swr
