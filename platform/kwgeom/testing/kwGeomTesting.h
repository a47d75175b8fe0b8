#ifndef KW_GEOM_TESTING_H
#define KW_GEOM_TESTING_H

// Test-only helpers for the geometry library: tolerant comparisons of its
// value types. The library keeps no process-wide state, so reset() has
// nothing to undo; it exists so that every stand-in offers the same seam.

#include <cmath>

#include "kwMatrix4d.h"

namespace kwGeomTesting {

inline bool nearlyEqual(const kwCMatrix4d& a, const kwCMatrix4d& b, float tolerance = 1e-5f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (std::fabs(a.m[r][c] - b.m[r][c]) > tolerance) return false;
  return true;
}

inline void reset() {}

}  // namespace kwGeomTesting

#endif
