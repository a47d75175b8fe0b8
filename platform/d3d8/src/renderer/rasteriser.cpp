// Rasterisation inside one tile: triangles by exact integer edge functions with the top-left fill
// rule (pixel centres at integer coordinates), lines by the diamond-exit rule, points as
// the pixels whose centres fall inside the point's square, and clears.
#include <algorithm>
#include <cmath>

#include "pipeline.h"

namespace swr {
namespace {

inline int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

void intersect(const int a[4], const int b[4], int out[4]) {
  out[0] = std::max(a[0], b[0]);
  out[1] = std::max(a[1], b[1]);
  out[2] = std::min(a[2], b[2]);
  out[3] = std::min(a[3], b[3]);
}

// Collects pixels of one primitive and shades them a batch at a time.
class Shader {
 public:
  Shader(const PixelState& state, const Interpolants& interp) : state_(state), interp_(interp) {}
  ~Shader() { flush(); }
  void row(int y, int x0, int x1) {
    while (x0 < x1) {
      int room = kMaxSpan - batch_.count;
      int take = std::min(room, x1 - x0);
      for (int i = 0; i < take; ++i) {
        batch_.x[batch_.count + i] = x0 + i;
        batch_.y[batch_.count + i] = y;
      }
      batch_.count += take;
      x0 += take;
      if (batch_.count == kMaxSpan) flush();
    }
  }
  void flush() {
    if (batch_.count > 0) shadePixels(state_, interp_, batch_);
    batch_.count = 0;
  }

 private:
  const PixelState& state_;
  const Interpolants& interp_;
  PixelBatch batch_;
};

// One edge's bound on the pixel columns of successive rows, stepped without a division per row.
// Inside: E = a x + b(y) >= 0 with a = -dy 256 and b growing by dx 256 per row; a > 0 bounds x
// from the left (x >= ceil(-b / a) = -floor(b / a)), a < 0 from the right (x <= floor(b / -a)),
// and a = 0 leaves the row all inside or all outside.
struct EdgeStepper {
  static constexpr int64_t kExactInDouble = int64_t{1} << 52;
  int kind;  // +1 left bound, -1 right bound, 0 horizontal
  int64_t q, r, den, stepQ, stepR, b, step;
  double inverseDen;

  void start(int64_t a, int64_t b0, int64_t rowStep) {
    b = b0;
    step = rowStep;
    if (a == 0) {
      kind = 0;
      return;
    }
    kind = a > 0 ? 1 : -1;
    den = a > 0 ? a : -a;
    inverseDen = 1.0 / static_cast<double>(den);
    floorDivide(b0, q, r);
    floorDivide(rowStep, stepQ, stepR);
  }
  // quotient = floor(value / den), remainder = value - quotient den (0 <= remainder < den). The
  // quotient is estimated in double precision from the reciprocal of den (a 64-bit integer division
  // costs several times as much), truncated, and then corrected exactly.
  void floorDivide(int64_t value, int64_t& quotient, int64_t& remainder) const {
    if (value > kExactInDouble || value < -kExactInDouble || den > kExactInDouble) {
      quotient = floorDiv(value, den);
      remainder = value - quotient * den;
      return;
    }
    quotient = static_cast<int64_t>(static_cast<double>(value) * inverseDen);
    remainder = value - quotient * den;
    while (remainder < 0) {
      --quotient;
      remainder += den;
    }
    while (remainder >= den) {
      ++quotient;
      remainder -= den;
    }
  }
  void next() {
    if (kind == 0) {
      b += step;
      return;
    }
    // The carry is data-dependent and unpredictable: kept free of branches.
    r += stepR;
    int64_t carry = r >= den ? 1 : 0;
    r -= carry * den;
    q += stepQ + carry;
  }
};

void rasteriseTriangle(const TriangleCommand& t, const int rect[4]) {
  Shader shader(*t.state, t.interp);
  EdgeStepper edges[3];
  int64_t py = static_cast<int64_t>(rect[1]) * kSubPixelScale;
  for (int i = 0; i < 3; ++i) {
    int j = i == 2 ? 0 : i + 1;
    int64_t dx = t.x[j] - t.x[i], dy = t.y[j] - t.y[i];
    int64_t a = -dy * kSubPixelScale;
    int64_t b = dx * (py - t.y[i]) + dy * t.x[i] - (t.topLeft[i] ? 0 : 1);
    edges[i].start(a, b, dx * kSubPixelScale);
  }
  for (int y = rect[1]; y < rect[3]; ++y) {
    int64_t left = rect[0], right = static_cast<int64_t>(rect[2]) - 1;
    for (EdgeStepper& e : edges) {
      if (e.kind > 0)
        left = std::max(left, -e.q);
      else if (e.kind < 0)
        right = std::min(right, e.q);
      else if (e.b < 0)
        right = left - 1;
      e.next();
    }
    if (left <= right) shader.row(y, static_cast<int>(left), static_cast<int>(right) + 1);
  }
}

// Lines are drawn as the reference device draws them. A line is widened across its minor axis
// into a parallelogram one pixel high (x-major) or wide (y-major), its two ends cut square across
// the major axis, its corners snapped to 1/256 pixel; it covers the pixels whose centres lie inside,
// with ties settled by the fill rule of triangles (left and top edges inside). Left as it is, that
// covers the pixel of an end exactly when the end lies past its centre along the line. The
// diamond-exit rule decides instead: the pixel whose diamond |x - X| + |y - Y| < 1/2 the line leaves
// is drawn, so the start's pixel is drawn when the start lies inside its diamond and the end's is
// not when the end does. Where the decision differs from what the parallelogram covers, that end is
// moved along the line to its pixel's edge. The tests and their float steps are the reference's
// own, ties and asymmetries between the axes included: on 4,879 measured lines (every octant, ends
// on grids from 1/2 to 1/65536 pixel) they give its pixels. LASTPIXEL TRUE draws the pixel whose
// diamond holds the end as well (the reference never does) and changes no other.

// Where a corner-based coordinate (pixel corners on integers, as the reference computes) lies
// from the centre of its pixel: -1/2 up to 1/2.
inline float offsetFromCentre(float corner) { return corner - std::floor(corner) - 0.5f; }
inline float fractionOf(float corner) { return corner - std::floor(corner); }
inline bool signBit(float v) { return v >= 0.0f; }  // the tests' sign: 0 (and -0) count as positive

// One end as the tests see it: its offsets from its pixel's centre, and the line's delta (start less
// end, for either end) along the major and the minor axis.
struct LineEnd {
  float offsetMajor, offsetMinor;
  float deltaMajor, deltaMinor;
  float slope;  // minor per major
  float minorCorner;  // the end's corner-based minor coordinate
  bool yMajor;
};

bool insideDiamond(const LineEnd& e) { return std::fabs(e.offsetMajor) + std::fabs(e.offsetMinor) < 0.5f; }

// Where the line crosses the end's major centre line, in the reference's terms.
float crossing(const LineEnd& e) { return fractionOf(e.minorCorner) + e.offsetMajor * e.slope; }

// Whether the line leaves the start pixel's diamond.
bool startDrawn(const LineEnd& s) {
  if (insideDiamond(s)) return true;
  bool pastCentre =
      s.yMajor ? signBit(-s.offsetMajor) == signBit(s.deltaMajor) : signBit(s.offsetMajor) == signBit(-s.deltaMajor);
  if (pastCentre) return false;
  bool headsAcross =
      s.yMajor ? signBit(s.offsetMinor) != signBit(-s.deltaMinor) : signBit(-s.offsetMinor) != signBit(s.deltaMinor);
  if (headsAcross) return true;
  float c = crossing(s);
  return c > 0.0f && c < 1.0f;
}

// Whether the line leaves the end pixel's diamond before it ends.
bool endDrawn(LineEnd e) {
  if (e.offsetMinor == -0.5f && e.deltaMinor < 0.0f) e.offsetMinor = 0.5f;
  if (insideDiamond(e)) return false;
  bool beforeCentre =
      e.yMajor ? signBit(-e.offsetMajor) != signBit(e.deltaMajor) : signBit(e.offsetMajor) != signBit(-e.deltaMajor);
  if (beforeCentre) return false;
  bool entersAcross =
      e.yMajor ? signBit(e.offsetMinor) == signBit(-e.deltaMinor) : signBit(-e.offsetMinor) == signBit(e.deltaMinor);
  if (entersAcross) return true;
  float c = crossing(e);
  return (e.yMajor ? c >= 0.0f : c > 0.0f) && c < 1.0f;
}

// Whether the parallelogram cut at the end itself covers that end's pixel, in the reference's terms.
bool startCoveredUnmoved(const LineEnd& s) {
  return s.yMajor ? signBit(s.offsetMajor) == signBit(s.deltaMajor) : signBit(-s.offsetMajor) != signBit(s.deltaMajor);
}
bool endCoveredUnmoved(const LineEnd& e) {
  bool beyondCentre =
      e.yMajor ? signBit(-e.offsetMajor) == signBit(e.deltaMajor) : signBit(e.offsetMajor) == signBit(-e.deltaMajor);
  return beyondCentre || e.offsetMajor == 0.0f;
}

// A corner-based coordinate to 1/256 pixel, halves to even.
inline int64_t snapLinePoint(float corner) { return std::lrint((corner - 0.5f) * static_cast<float>(kSubPixelScale)); }

// The parallelogram of a line: its centre line from the end at the lower major coordinate to the
// one at the higher, in 1/256 pixel, one pixel across the minor axis. A pixel centre (P, M) in major
// and minor coordinates lies inside when lowMajor <= P < highMajor and between the two long edges:
// with L = highMajor - lowMajor, D = highMinor - lowMinor and S = 256 L, the lower edge's function
// E = L (M - lowMinor + 128) + D (lowMajor - P) lies in 0..S and the upper edge's is S - E. A centre
// on an edge is inside by the fill rule (left and top edges): for x-major lines the upper screen
// edge (lower minor) when the line does not run down towards higher x, else the lower; for y-major
// lines the left edge, never the right.
struct LineBand {
  int64_t lowMajor, lowMinor, highMajor, highMinor;
  bool xMajor;

  int64_t length() const { return highMajor - lowMajor; }
  bool lowEdgeTieInside() const { return !xMajor || highMinor <= lowMinor; }
  // The lower edge's function at major P and minor 0: E = L M + lowerEdgeAt(P).
  int64_t lowerEdgeAt(int64_t p) const {
    return length() * (kSubPixelScale / 2 - lowMinor) + (highMinor - lowMinor) * (lowMajor - p);
  }
  bool betweenEdges(int64_t e) const {
    int64_t across = length() * kSubPixelScale;
    bool tieLow = lowEdgeTieInside();
    return (e > 0 || (e == 0 && tieLow)) && (e < across || (e == across && !tieLow));
  }
  // Whether the centre of the pixel at (major, minor) lies inside.
  bool covers(int64_t major, int64_t minor) const {
    int64_t p = major * kSubPixelScale;
    if (p < lowMajor || p >= highMajor) return false;
    return betweenEdges(length() * minor * kSubPixelScale + lowerEdgeAt(p));
  }
  // Moves `minor` to the one pixel inside (the band is one pixel across), `e` being the lower
  // edge's function at its centre; both change together.
  void settle(int64_t& minor, int64_t& e) const {
    int64_t across = length() * kSubPixelScale;
    bool tieLow = lowEdgeTieInside();
    while (e < 0 || (e == 0 && !tieLow)) {
      ++minor;
      e += across;
    }
    while (e > across || (e == across && tieLow)) {
      --minor;
      e -= across;
    }
  }
};

// The line's parallelogram with its ends moved where the diamond-exit rule wants them. False for a
// line that has no length along its major axis.
bool lineBand(const LineCommand& l, LineBand& band) {
  const float half = 0.5f;
  float startMajor = (l.xMajor ? l.x0 : l.y0) + half, startMinor = (l.xMajor ? l.y0 : l.x0) + half;
  float endMajor = (l.xMajor ? l.x1 : l.y1) + half, endMinor = (l.xMajor ? l.y1 : l.x1) + half;
  float deltaMajor = startMajor - endMajor, deltaMinor = startMinor - endMinor;
  if (deltaMajor == 0.0f) return false;
  float slope = deltaMinor / deltaMajor;
  LineEnd start{
      offsetFromCentre(startMajor), offsetFromCentre(startMinor), deltaMajor, deltaMinor, slope, startMinor, !l.xMajor};
  LineEnd end{
      offsetFromCentre(endMajor), offsetFromCentre(endMinor), deltaMajor, deltaMinor, slope, endMinor, !l.xMajor};
  bool drawStart = startDrawn(start), drawEnd = endDrawn(end);
  // A moved end goes to its pixel's lower edge along the major axis when the line runs towards
  // higher coordinates, else to its upper edge, and stays on the line.
  bool startLow = deltaMajor < 0.0f;
  float edge = startLow ? -half : half;
  float moveStart = drawStart != startCoveredUnmoved(start) ? -start.offsetMajor + edge : 0.0f;
  float moveEnd = drawEnd != endCoveredUnmoved(end) ? -end.offsetMajor + edge : 0.0f;
  int64_t sMajor = snapLinePoint(startMajor + moveStart), sMinor = snapLinePoint(startMinor + moveStart * slope);
  int64_t eMajor = snapLinePoint(endMajor + moveEnd), eMinor = snapLinePoint(endMinor + moveEnd * slope);
  band.xMajor = l.xMajor;
  band.lowMajor = startLow ? sMajor : eMajor;
  band.lowMinor = startLow ? sMinor : eMinor;
  band.highMajor = startLow ? eMajor : sMajor;
  band.highMinor = startLow ? eMinor : sMinor;
  return true;
}

// The pixel whose diamond holds the line's end, if one does.
bool lastPixelOf(const LineCommand& l, int64_t& x, int64_t& y) {
  float cornerX = l.x1 + 0.5f, cornerY = l.y1 + 0.5f;
  if (std::fabs(offsetFromCentre(cornerX)) + std::fabs(offsetFromCentre(cornerY)) >= 0.5f) return false;
  x = static_cast<int64_t>(std::floor(cornerX));
  y = static_cast<int64_t>(std::floor(cornerY));
  return true;
}

// The band's pixels inside the rectangle, column by column (row by row) along the major axis, one
// in each: the minor pixel moves by at most one from one to the next, so it starts from an estimate
// and steps with the lower edge's function, exactly.
template <bool XMajor>
void shadeBand(const LineBand& band, const int rect[4], Shader& shader) {
  const int majorFirst = XMajor ? rect[0] : rect[1], majorLast = (XMajor ? rect[2] : rect[3]) - 1;
  const int minorFirst = XMajor ? rect[1] : rect[0], minorLast = (XMajor ? rect[3] : rect[2]) - 1;
  int64_t first = std::max<int64_t>(-floorDiv(-band.lowMajor, kSubPixelScale), majorFirst);
  int64_t last = std::min<int64_t>(-floorDiv(-band.highMajor, kSubPixelScale) - 1, majorLast);
  // Only where the centre line passes within a pixel of the rectangle's minor range: a tile sees a
  // slanted line over part of its width.
  double rise = static_cast<double>(band.highMinor - band.lowMinor), run = static_cast<double>(band.length());
  if (rise != 0.0) {
    double a = band.lowMajor + ((minorFirst - 1.0) * kSubPixelScale - band.lowMinor) * run / rise;
    double b = band.lowMajor + ((minorLast + 1.0) * kSubPixelScale - band.lowMinor) * run / rise;
    first = std::max<int64_t>(first, static_cast<int64_t>(std::floor(std::min(a, b) / kSubPixelScale)) - 1);
    last = std::min<int64_t>(last, static_cast<int64_t>(std::ceil(std::max(a, b) / kSubPixelScale)) + 1);
  }
  if (first > last) return;
  const int64_t across = band.length() * kSubPixelScale, offset = band.lowerEdgeAt(first * kSubPixelScale);
  int64_t minor = static_cast<int64_t>(std::floor(-static_cast<double>(offset) / static_cast<double>(across)));
  int64_t e = across * minor + offset;
  const int64_t step = (band.lowMinor - band.highMinor) * kSubPixelScale;
  for (int64_t p = first; p <= last; ++p, e += step) {
    band.settle(minor, e);
    if (minor < minorFirst || minor > minorLast) continue;
    int x = static_cast<int>(XMajor ? p : minor), y = static_cast<int>(XMajor ? minor : p);
    shader.row(y, x, x + 1);
  }
}

void rasteriseLine(const LineCommand& l, const int rect[4]) {
  LineBand band;
  if (!lineBand(l, band)) return;
  Shader shader(*l.state, l.interp);
  int64_t lastX, lastY;
  if (l.lastPixel && lastPixelOf(l, lastX, lastY) && lastX >= rect[0] && lastX < rect[2] && lastY >= rect[1] &&
      lastY < rect[3] && !(l.xMajor ? band.covers(lastX, lastY) : band.covers(lastY, lastX)))
    shader.row(static_cast<int>(lastY), static_cast<int>(lastX), static_cast<int>(lastX) + 1);
  if (band.length() <= 0) return;
  if (l.xMajor)
    shadeBand<true>(band, rect, shader);
  else
    shadeBand<false>(band, rect, shader);
}

void rasterisePoint(const PointCommand& p, const int rect[4]) {
  Shader shader(*p.state, p.interp);
  for (int y = rect[1]; y < rect[3]; ++y) shader.row(y, rect[0], rect[2]);
}

}  // namespace

void rasteriseCommand(const Command& command, const int tile[4]) {
  int rect[4];
  intersect(tile, command.bounds, rect);
  if (rect[0] >= rect[2] || rect[1] >= rect[3]) return;
  switch (command.kind) {
    case CommandKind::Clear:
      runClear(static_cast<const ClearCommand&>(command), rect);
      break;
    case CommandKind::Triangle:
      rasteriseTriangle(static_cast<const TriangleCommand&>(command), rect);
      break;
    case CommandKind::Line:
      rasteriseLine(static_cast<const LineCommand&>(command), rect);
      break;
    case CommandKind::Point:
      rasterisePoint(static_cast<const PointCommand&>(command), rect);
      break;
    case CommandKind::Copy:
      runCopy(static_cast<const CopyCommand&>(command), rect);
      break;
    case CommandKind::PartGroup:
      break;  // never reaches here: the tile scheduler replays the group's own commands
  }
}

}  // namespace swr
