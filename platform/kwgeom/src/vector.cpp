/*
 * Computes vector length and a unit vector that falls back to zero.
 */
#include "kwVector.h"

#include <cmath>

float kwCVector3d::length() const { return std::sqrt(dot(*this)); }

kwCVector3d kwCVector3d::normalised() const {
  const float len = length();
  // The negated > also catches NaN. Components near 1e20 overflow when squared, so they give zero
  // too.
  if (!(len > 0.0f) || !std::isfinite(len)) return {0.0f, 0.0f, 0.0f};
  return *this * (1.0f / len);
}
