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

// Lines follow the diamond-exit rule: a line covers a pixel when it leaves the pixel's diamond
// |x - X| + |y - Y| < 1/2. So the pixel whose diamond holds the start is drawn and the one whose
// diamond holds the end is not (LASTPIXEL TRUE draws that one too). Elsewhere a line crosses the
// centre line of each column (row, for a y-major line) it passes, and it leaves a diamond there
// exactly when it crosses that centre line inside it: one pixel per column at most. The centres
// sit a hair right of and below the integers (far less below than right), so that a line running
// along diamond edges or through their corners falls to one side, as on the reference device.
constexpr double kLineCentreOffsetX = 1.0 / 4096, kLineCentreOffsetY = 1.0 / 65536;

struct LinePixel {
  bool found;
  int64_t major, minor;
};

// The pixel whose open diamond holds the point, in major/minor coordinates, if any.
LinePixel diamondHolding(double major, double minor) {
  double p = std::floor(major + 0.5), q = std::floor(minor + 0.5);
  if (std::fabs(major - p) + std::fabs(minor - q) < 0.5) return {true, static_cast<int64_t>(p), static_cast<int64_t>(q)};
  return {false, 0, 0};
}

void rasteriseLine(const LineCommand& l, const int rect[4]) {
  double offsetMajor = l.xMajor ? kLineCentreOffsetX : kLineCentreOffsetY;
  double offsetMinor = l.xMajor ? kLineCentreOffsetY : kLineCentreOffsetX;
  double a0 = (l.xMajor ? l.x0 : l.y0) - offsetMajor, a1 = (l.xMajor ? l.x1 : l.y1) - offsetMajor;
  double b0 = (l.xMajor ? l.y0 : l.x0) - offsetMinor, b1 = (l.xMajor ? l.y1 : l.x1) - offsetMinor;
  if (a0 == a1) return;
  double slope = (b1 - b0) / (a1 - a0);
  const LinePixel start = diamondHolding(a0, b0), end = diamondHolding(a1, b1);
  bool startDrawn = false, endDrawn = false;
  Shader shader(*l.state, l.interp);
  auto draw = [&](int64_t p, int64_t q) {
    bool isEnd = end.found && p == end.major && q == end.minor;
    if (isEnd && !l.lastPixel) return;
    startDrawn = startDrawn || (start.found && p == start.major && q == start.minor);
    endDrawn = endDrawn || isEnd;
    int64_t x = l.xMajor ? p : q, y = l.xMajor ? q : p;
    if (x >= rect[0] && x < rect[2] && y >= rect[1] && y < rect[3])
      shader.row(static_cast<int>(y), static_cast<int>(x), static_cast<int>(x) + 1);
  };
  int lo = l.xMajor ? rect[0] : rect[1], hi = (l.xMajor ? rect[2] : rect[3]) - 1;
  int64_t first = std::max<int64_t>(static_cast<int64_t>(std::ceil(std::min(a0, a1))), lo);
  int64_t last = std::min<int64_t>(static_cast<int64_t>(std::floor(std::max(a0, a1))), hi);
  for (int64_t p = first; p <= last; ++p) {
    double b = b0 + (static_cast<double>(p) - a0) * slope;
    double q = std::floor(b + 0.5);
    if (std::fabs(b - q) < 0.5) draw(p, static_cast<int64_t>(q));
  }
  // A start or end whose diamond the line leaves (or ends in) without crossing its centre line.
  if (start.found && !startDrawn) draw(start.major, start.minor);
  if (end.found && l.lastPixel && !endDrawn) draw(end.major, end.minor);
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
