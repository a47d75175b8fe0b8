// Primitive setup.
#include "setup.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace swr {
namespace {

// Rounds to the nearest 1/256 pixel, an exact half downwards (so an edge 1/512 right of or below
// a pixel centre snaps onto it, as on the reference device); the same input always snaps alike,
// so shared edges stay shared.
inline int64_t snap(float v) {
  double scaled = static_cast<double>(v) * kSubPixelScale;
  return static_cast<int64_t>(std::ceil(scaled - 0.5));
}

template <typename T>
T* allocateCommand(const SetupContext& c, int varyingCount) {
  size_t bytes = sizeof(T) + sizeof(Plane) * (varyingCount > 0 ? varyingCount - 1 : 0);
  return new (c.sink->allocate(bytes)) T;  // default-initialised: every field used is set
}

void clampBounds(const SetupContext& c, int bounds[4]) {
  const int* s = c.state->scissor;
  bounds[0] = std::max(bounds[0], s[0]);
  bounds[1] = std::max(bounds[1], s[1]);
  bounds[2] = std::min(bounds[2], s[2]);
  bounds[3] = std::min(bounds[3], s[3]);
}

inline int floorClamped(double v) { return static_cast<int>(std::max(-1.0e9, std::min(1.0e9, std::floor(v)))); }

// Planes through three points for every interpolated quantity, relative to the first vertex.
// Coverage is decided on the snapped positions, but the planes go through the vertices' own
// positions: a pixel centre just inside an edge that snaps onto it then reads the attributes of
// where it really lies (so u just below 1.0 at a wrapped seam does not become 1.0 and wrap to
// texel 0). A sliver whose area snapping changed much keeps the snapped positions, so that its
// planes stay bounded over the pixels it covers.
void triangleInterpolants(const ScreenVertex* v[3], const double snappedX[3], const double snappedY[3],
                          int64_t snappedArea, int varyingCount, uint32_t used, const float flat[7],
                          Interpolants& out) {
  double x[3], y[3];
  for (int i = 0; i < 3; ++i) {
    x[i] = v[i]->x;
    y[i] = v[i]->y;
  }
  double area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
  double fromSnapped = static_cast<double>(snappedArea) / (static_cast<double>(kSubPixelScale) * kSubPixelScale);
  if (!(area > 0.5 * fromSnapped && area < 2.0 * fromSnapped)) {
    std::memcpy(x, snappedX, sizeof x);
    std::memcpy(y, snappedY, sizeof y);
    area = fromSnapped;
  }
  float e1x = static_cast<float>(x[1] - x[0]), e1y = static_cast<float>(y[1] - y[0]);
  float e2x = static_cast<float>(x[2] - x[0]), e2y = static_cast<float>(y[2] - y[0]);
  float inverseArea = static_cast<float>(1.0 / area);
  float ax = e2y * inverseArea, ay = -e1y * inverseArea, bx = -e2x * inverseArea, by = e1x * inverseArea;
  auto plane = [&](float q0, float q1, float q2) {
    float d1 = q1 - q0, d2 = q2 - q0;
    Plane p;
    p.base = q0;
    p.dx = d1 * ax + d2 * ay;
    p.dy = d1 * bx + d2 * by;
    return p;
  };
  out.refX = static_cast<float>(x[0]);
  out.refY = static_cast<float>(y[0]);
  out.z = plane(v[0]->z, v[1]->z, v[2]->z);
  out.rhw = plane(v[0]->rhw, v[1]->rhw, v[2]->rhw);
  std::memcpy(out.flatColor, flat, sizeof out.flatColor);
  // Only the varyings the pixel stage reads get planes.
  for (int k = 0; k < varyingCount; ++k)
    if (used & (1u << k)) out.var[k] = plane(v[0]->varw[k], v[1]->varw[k], v[2]->varw[k]);
}

void emitSolidTriangle(const SetupContext& c, const ScreenVertex* v[3], const int64_t X[3], const int64_t Y[3],
                       const float flat[7]) {
  int varyingCount = c.state->varyingCount;
  auto* t = allocateCommand<TriangleCommand>(c, varyingCount);
  t->kind = CommandKind::Triangle;
  t->state = c.state;
  double x[3], y[3];
  for (int i = 0; i < 3; ++i) {
    t->x[i] = X[i];
    t->y[i] = Y[i];
    x[i] = static_cast<double>(X[i]) / kSubPixelScale;
    y[i] = static_cast<double>(Y[i]) / kSubPixelScale;
  }
  // With area > 0 (clockwise on a y-down screen) the interior lies to the right of each edge:
  // a top edge runs rightwards horizontally, a left edge runs upwards.
  for (int i = 0; i < 3; ++i) {
    int j = i == 2 ? 0 : i + 1;
    int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
    t->topLeft[i] = dy < 0 || (dy == 0 && dx > 0);
  }
  // Snapped coordinates lie within the guard band, so the pixel bounds fit an int.
  auto pixelFloor = [](int64_t v) {
    return static_cast<int>(v >= 0 ? v >> kSubPixelBits : -((-v + kSubPixelScale - 1) >> kSubPixelBits));
  };
  t->bounds[0] = pixelFloor(std::min({X[0], X[1], X[2]}));
  t->bounds[1] = pixelFloor(std::min({Y[0], Y[1], Y[2]}));
  t->bounds[2] = pixelFloor(std::max({X[0], X[1], X[2]})) + 1;
  t->bounds[3] = pixelFloor(std::max({Y[0], Y[1], Y[2]})) + 1;
  clampBounds(c, t->bounds);
  if (t->bounds[0] >= t->bounds[2] || t->bounds[1] >= t->bounds[3]) return;
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  triangleInterpolants(v, x, y, area, varyingCount, c.state->usedVaryings, flat, t->interp);
  c.sink->submit(t);
}

// Planes that vary along the line's major axis only.
void lineInterpolants(const ScreenVertex& a, const ScreenVertex& b, bool xMajor, int varyingCount, uint32_t used,
                      const float flat[7], Interpolants& out) {
  float length = xMajor ? b.x - a.x : b.y - a.y;
  float inverse = 1.0f / length;
  auto plane = [&](float q0, float q1) {
    Plane p;
    p.base = q0;
    float slope = (q1 - q0) * inverse;
    p.dx = xMajor ? slope : 0.0f;
    p.dy = xMajor ? 0.0f : slope;
    return p;
  };
  out.refX = a.x;
  out.refY = a.y;
  out.z = plane(a.z, b.z);
  out.rhw = plane(a.rhw, b.rhw);
  std::memcpy(out.flatColor, flat, sizeof out.flatColor);
  for (int k = 0; k < varyingCount; ++k)
    if (used & (1u << k)) out.var[k] = plane(a.varw[k], b.varw[k]);
}

}  // namespace

void flatColorsOf(const ScreenVertex& v, float flat[7]) {
  float w = v.rhw != 0.0f ? 1.0f / v.rhw : 1.0f;
  for (int k = 0; k < 7; ++k) flat[k] = v.varw[k] * w;
}

void setupTriangle(const SetupContext& c, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& d,
                   const float flat[7]) {
  const ScreenVertex* v[3] = {&a, &b, &d};
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(v[i]->x) || !std::isfinite(v[i]->y)) return;
    X[i] = snap(v[i]->x);
    Y[i] = snap(v[i]->y);
  }
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area == 0) return;
  // Winding on screen (y down): area > 0 is clockwise.
  if (c.cullMode == D3DCULL_CW && area > 0) return;
  if (c.cullMode == D3DCULL_CCW && area < 0) return;
  if (c.fillMode == D3DFILL_POINT) {
    for (int i = 0; i < 3; ++i) setupPoint(c, *v[i]);
    return;
  }
  if (c.fillMode == D3DFILL_WIREFRAME) {
    for (int i = 0; i < 3; ++i) setupLine(c, *v[i], *v[(i + 1) % 3], flat);
    return;
  }
  if (area < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
  }
  emitSolidTriangle(c, v, X, Y, flat);
}

void setupLine(const SetupContext& c, const ScreenVertex& a, const ScreenVertex& b, const float flat[7]) {
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
  float dx = b.x - a.x, dy = b.y - a.y;
  if (dx == 0.0f && dy == 0.0f) return;
  int varyingCount = c.state->varyingCount;
  auto* l = allocateCommand<LineCommand>(c, varyingCount);
  l->kind = CommandKind::Line;
  l->state = c.state;
  l->x0 = a.x;
  l->y0 = a.y;
  l->x1 = b.x;
  l->y1 = b.y;
  l->xMajor = std::fabs(dx) >= std::fabs(dy);
  l->lastPixel = c.lastPixel;
  l->bounds[0] = floorClamped(std::min(a.x, b.x)) - 1;
  l->bounds[1] = floorClamped(std::min(a.y, b.y)) - 1;
  l->bounds[2] = floorClamped(std::max(a.x, b.x)) + 2;
  l->bounds[3] = floorClamped(std::max(a.y, b.y)) + 2;
  clampBounds(c, l->bounds);
  if (l->bounds[0] >= l->bounds[2] || l->bounds[1] >= l->bounds[3]) return;
  lineInterpolants(a, b, l->xMajor, varyingCount, c.state->usedVaryings, flat, l->interp);
  c.sink->submit(l);
}

// A point covers the pixels whose centres lie in [x - s/2, x + s/2) x [y - s/2, y + s/2).
void setupPoint(const SetupContext& c, const ScreenVertex& v) {
  if (!std::isfinite(v.x) || !std::isfinite(v.y)) return;
  int varyingCount = c.state->varyingCount;
  auto* p = allocateCommand<PointCommand>(c, varyingCount);
  p->kind = CommandKind::Point;
  p->state = c.state;
  float half = c.pointSize * 0.5f;
  p->bounds[0] = static_cast<int>(std::ceil(v.x - half));
  p->bounds[1] = static_cast<int>(std::ceil(v.y - half));
  p->bounds[2] = static_cast<int>(std::ceil(v.x + half));
  p->bounds[3] = static_cast<int>(std::ceil(v.y + half));
  clampBounds(c, p->bounds);
  if (p->bounds[0] >= p->bounds[2] || p->bounds[1] >= p->bounds[3]) return;
  Interpolants& ip = p->interp;
  ip.refX = v.x;
  ip.refY = v.y;
  ip.z = {v.z, 0, 0};
  ip.rhw = {v.rhw, 0, 0};
  flatColorsOf(v, ip.flatColor);
  for (int k = 0; k < varyingCount; ++k) ip.var[k] = {v.varw[k], 0, 0};
  c.sink->submit(p);
}

}  // namespace swr
