// Clipping in homogeneous space (Sutherland-Hodgman, one plane at a time) and viewport mapping.
#include "clipping.h"

#include <algorithm>
#include <cmath>

namespace swr {
namespace {

// A w this small is treated as the eye plane: nothing closer is divided by.
constexpr float kMinW = 1e-6f;

// The order fixes both the bit of each plane in outcode and the order of clipping. User planes are
// numbered on from kFirstUserPlane, so it has to stay last.
enum PlaneIndex { kGuardLeft, kGuardRight, kGuardTop, kGuardBottom, kEye, kNear, kFar, kFirstUserPlane };

// Zero or more means inside. The distances are not normalised, but they are linear in the
// position, which is what the intersection formulas rely on. Depth follows Direct3D: 0 <= z <= w.
float planeDistance(const ClipSetup& s, const ClipInput& v, int plane) {
  const float* p = v.v.pos;
  switch (plane) {
    case kGuardLeft:
      return s.guardX * p[3] + p[0];
    case kGuardRight:
      return s.guardX * p[3] - p[0];
    case kGuardTop:
      return s.guardY * p[3] - p[1];
    case kGuardBottom:
      return s.guardY * p[3] + p[1];
    case kEye:
      return p[3] - kMinW;
    case kNear:
      return p[2];
    case kFar:
      return p[3] - p[2];
    default:
      return v.user[plane - kFirstUserPlane];
  }
}

int planeCount(const ClipSetup& s) { return kFirstUserPlane + s.userPlaneCount; }

// User-plane distances are interpolated along with the position, because later planes are tested
// on the new vertices too.
void lerp(const ClipSetup& s, const ClipInput& a, const ClipInput& b, float t, ClipInput& out) {
  for (int k = 0; k < 4; ++k) out.v.pos[k] = a.v.pos[k] + (b.v.pos[k] - a.v.pos[k]) * t;
  for (int k = 0; k < s.varyingCount; ++k) out.v.var[k] = a.v.var[k] + (b.v.var[k] - a.v.var[k]) * t;
  for (int k = 0; k < s.userPlaneCount; ++k) out.user[k] = a.user[k] + (b.user[k] - a.user[k]) * t;
}

// Copies only the varyings and user distances in use; entries past those counts in the destination
// are left untouched.
void copyInput(const ClipSetup& s, const ClipInput& from, ClipInput& to) {
  std::memcpy(to.v.pos, from.v.pos, sizeof to.v.pos);
  std::memcpy(to.v.var, from.v.var, sizeof(float) * s.varyingCount);
  std::memcpy(to.user, from.user, sizeof(float) * s.userPlaneCount);
}

float screenDistance(const ClipSetup& s, const ScreenVertex& v, int plane) {
  switch (plane) {
    case 0:
      return v.x - s.screenMin[0];
    case 1:
      return s.screenMax[0] - v.x;
    case 2:
      return v.y - s.screenMin[1];
    case 3:
      return s.screenMax[1] - v.y;
    case 4:
      return v.z;
    default:
      return 1.0f - v.z;
  }
}
// Without screenDepth the two depth planes are skipped and z is not limited to 0..1.
int screenPlaneCount(const ClipSetup& s) { return s.screenDepth ? 6 : 4; }

// Plain interpolation is right for varw because it holds varyings already multiplied by rhw, which
// are linear in screen space.
void lerpScreen(int varyingCount, const ScreenVertex& a, const ScreenVertex& b, float t, ScreenVertex& out) {
  out.x = a.x + (b.x - a.x) * t;
  out.y = a.y + (b.y - a.y) * t;
  out.z = a.z + (b.z - a.z) * t;
  out.rhw = a.rhw + (b.rhw - a.rhw) * t;
  for (int k = 0; k < varyingCount; ++k) out.varw[k] = a.varw[k] + (b.varw[k] - a.varw[k]) * t;
}

}  // namespace

ClipSetup makeClipSetup(const VertexState& vs, int varyingCount, bool viewVolume, int targetWidth, int targetHeight,
                        bool screenDepth) {
  ClipSetup s{};
  s.screenDepth = screenDepth;
  s.varyingCount = varyingCount;
  s.userPlaneCount = vs.userPlaneCount;
  s.viewVolume = viewVolume;
  // At least 1, so an empty viewport does not divide by zero below.
  float width = static_cast<float>(std::max(vs.viewport[2], 1));
  float height = static_cast<float>(std::max(vs.viewport[3], 1));
  // Screen x = X + (1 + x/w) W/2: a guard factor g keeps x within X +- (g + 1) W/2.
  s.guardX = std::max(1.0f, 2.0f * kGuardBandPixels / width);
  // Never below 1, so the guard volume is never narrower than the viewport.
  s.guardY = std::max(1.0f, 2.0f * kGuardBandPixels / height);
  s.scaleX = width * 0.5f;
  // Negative because y points up in clip space and down on the screen: in a viewport 100 high at
  // 0, y/w = 1 maps to 50 - 50 = 0, the top row.
  s.scaleY = -height * 0.5f;
  s.offsetX = static_cast<float>(vs.viewport[0]) + width * 0.5f;
  s.offsetY = static_cast<float>(vs.viewport[1]) + height * 0.5f;
  s.minZ = vs.minZ;
  s.depthScale = vs.maxZ - vs.minZ;
  s.screenMin[0] = -kGuardBandPixels;
  s.screenMin[1] = -kGuardBandPixels;
  // These limits surround the whole target, not the viewport.
  s.screenMax[0] = static_cast<float>(targetWidth) + kGuardBandPixels;
  s.screenMax[1] = static_cast<float>(targetHeight) + kGuardBandPixels;
  return s;
}

// Bit k is set when the vertex is outside plane k, so 0 means inside all planes, and a bit shared
// by all vertices of a primitive means that it lies wholly outside that plane.
uint32_t outcode(const ClipSetup& s, const ClipInput& v) {
  uint32_t code = 0;
  int planes = planeCount(s);
  for (int k = 0; k < planes; ++k) {
    float d = planeDistance(s, v, k);
    if (!(d >= 0.0f)) code |= 1u << k;  // NaN counts as outside
  }
  return code;
}

// Cuts the polygon by one plane after another, the output of each being the input of the next. The
// two buffers alternate so that vertices still being read are not overwritten. The caller's
// vertices stay unchanged, out needs room for kMaxClippedVertices, and 0 is returned when no
// polygon is left.
int clipPolygon(const ClipSetup& s, const ClipInput* const* in, int count, ClipInput* out) {
  ClipInput bufferA[kMaxClippedVertices], bufferB[kMaxClippedVertices];
  const ClipInput* current[kMaxClippedVertices];
  for (int i = 0; i < count; ++i) current[i] = in[i];
  ClipInput* target = bufferA;
  int planes = planeCount(s);
  for (int plane = 0; plane < planes && count > 0; ++plane) {
    bool anyOutside = false;
    float distance[kMaxClippedVertices];
    for (int i = 0; i < count; ++i) {
      distance[i] = planeDistance(s, *current[i], plane);
      if (!(distance[i] >= 0.0f)) anyOutside = true;
    }
    // A plane that cuts nothing costs no copy; current and target stay as they are.
    if (!anyOutside) continue;
    int produced = 0;
    for (int i = 0; i < count; ++i) {
      int j = (i + 1) % count;
      float di = distance[i], dj = distance[j];
      bool insideI = di >= 0.0f, insideJ = dj >= 0.0f;
      if (insideI) copyInput(s, *current[i], target[produced++]);
      // An edge that changes sides gets a vertex at the crossing: distances 3 and -1 give t = 3 /
      // 4 from the inside end. With a non-finite distance there is no usable t, so no vertex is
      // made.
      if (insideI != insideJ && std::isfinite(di) && std::isfinite(dj)) {
        // Interpolate from the inside vertex so that shared edges clip identically.
        if (insideI)
          lerp(s, *current[i], *current[j], di / (di - dj), target[produced++]);
        else
          lerp(s, *current[j], *current[i], dj / (dj - di), target[produced++]);
      }
      // One edge can add two vertices, so the loop goes on only while two slots are free.
      if (produced >= kMaxClippedVertices - 1) break;
    }
    count = produced;
    for (int i = 0; i < count; ++i) current[i] = &target[i];
    target = target == bufferA ? bufferB : bufferA;
  }
  // Copied only now, because current may still point at the input when no plane cut anything.
  for (int i = 0; i < count; ++i) copyInput(s, *current[i], out[i]);
  return count < 3 ? 0 : count;
}

// Narrows the part [t0, t1] of a segment that lies inside one plane, from the signed distances
// of its ends; false when nothing of it is left inside (or a distance is not finite).
static bool narrowSegment(float da, float db, float& t0, float& t1) {
  if (!std::isfinite(da) || !std::isfinite(db)) return false;
  if (da < 0.0f && db < 0.0f) return false;
  if (da >= 0.0f && db >= 0.0f) return true;
  // The crossing as a fraction from a to b. For da = -1 and db = 3 it is 0.25, and as a is
  // outside, the start moves up to it.
  float t = da / (da - db);
  if (da < 0.0f)
    t0 = std::max(t0, t);
  else
    t1 = std::min(t1, t);
  // False once the start has passed the end, as different planes have then cut away the whole
  // segment.
  return t0 <= t1;
}

// Each plane is measured on the original ends and only narrows [t0, t1], so both outputs are
// interpolated once at the end instead of once per plane.
bool clipSegment(const ClipSetup& s, const ClipInput& a, const ClipInput& b, ClipInput out[2]) {
  float t0 = 0.0f, t1 = 1.0f;
  int planes = planeCount(s);
  for (int plane = 0; plane < planes; ++plane) {
    float da = planeDistance(s, a, plane), db = planeDistance(s, b, plane);
    if (!narrowSegment(da, db, t0, t1)) return false;
  }
  // An end that was not cut is copied, which keeps its values exact.
  if (t0 == 0.0f)
    copyInput(s, a, out[0]);
  else
    lerp(s, a, b, t0, out[0]);
  if (t1 == 1.0f)
    copyInput(s, b, out[1]);
  else
    lerp(s, a, b, t1, out[1]);
  return true;
}

// Divides by w unchecked, so w must not be 0; clipping against kEye sees to that. With a viewport
// 640 wide at 0, x/w = 0.5 maps to 320 + 0.5 * 320 = 480.
void projectToScreen(const ClipSetup& s, const ClipVertex& v, ScreenVertex& out) {
  float rhw = 1.0f / v.pos[3];
  out.x = s.offsetX + v.pos[0] * rhw * s.scaleX;
  out.y = s.offsetY + v.pos[1] * rhw * s.scaleY;
  out.z = s.minZ + v.pos[2] * rhw * s.depthScale;
  out.rhw = rhw;
  for (int k = 0; k < s.varyingCount; ++k) out.varw[k] = v.var[k] * rhw;
}

bool screenInsideGuard(const ClipSetup& s, const ScreenVertex& v) {
  // Written as a negated comparison so that a NaN coordinate fails.
  for (int plane = 0; plane < screenPlaneCount(s); ++plane)
    if (!(screenDistance(s, v, plane) >= 0.0f)) return false;
  // Needed separately, since z is not compared at all when screenDepth is off.
  return std::isfinite(v.z);
}

// The screen-space counterpart of clipPolygon, for vertices already divided by w. A single
// non-finite coordinate drops the whole polygon, so the comparisons below need no NaN handling.
int clipScreenPolygon(const ClipSetup& s, const ScreenVertex* const* in, int count, ScreenVertex* out) {
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(in[i]->x) || !std::isfinite(in[i]->y) || !std::isfinite(in[i]->z)) return 0;
  ScreenVertex bufferA[kMaxClippedVertices], bufferB[kMaxClippedVertices];
  const ScreenVertex* current[kMaxClippedVertices];
  for (int i = 0; i < count; ++i) current[i] = in[i];
  ScreenVertex* target = bufferA;
  for (int plane = 0; plane < screenPlaneCount(s) && count > 0; ++plane) {
    float distance[kMaxClippedVertices];
    bool anyOutside = false;
    for (int i = 0; i < count; ++i) {
      distance[i] = screenDistance(s, *current[i], plane);
      if (distance[i] < 0.0f) anyOutside = true;
    }
    if (!anyOutside) continue;
    int produced = 0;
    for (int i = 0; i < count; ++i) {
      int j = (i + 1) % count;
      float di = distance[i], dj = distance[j];
      if (di >= 0.0f) target[produced++] = *current[i];
      if ((di >= 0.0f) != (dj >= 0.0f)) {
        if (di >= 0.0f)
          lerpScreen(s.varyingCount, *current[i], *current[j], di / (di - dj), target[produced++]);
        else
          lerpScreen(s.varyingCount, *current[j], *current[i], dj / (dj - di), target[produced++]);
      }
      // The same limit as in clipPolygon: room for two more vertices must remain.
      if (produced >= kMaxClippedVertices - 1) break;
    }
    count = produced;
    for (int i = 0; i < count; ++i) current[i] = &target[i];
    target = target == bufferA ? bufferB : bufferA;
  }
  for (int i = 0; i < count; ++i) out[i] = *current[i];
  return count < 3 ? 0 : count;
}

// Both cuts interpolate between a and b after out has been written, so neither may be an element
// of out.
bool clipScreenSegment(const ClipSetup& s, const ScreenVertex& a, const ScreenVertex& b, ScreenVertex out[2]) {
  float t0 = 0.0f, t1 = 1.0f;
  for (int plane = 0; plane < screenPlaneCount(s); ++plane) {
    float da = screenDistance(s, a, plane), db = screenDistance(s, b, plane);
    if (!narrowSegment(da, db, t0, t1)) return false;
  }
  out[0] = a;
  out[1] = b;
  if (t0 > 0.0f) lerpScreen(s.varyingCount, a, b, t0, out[0]);
  if (t1 < 1.0f) lerpScreen(s.varyingCount, a, b, t1, out[1]);
  return true;
}

}  // namespace swr
