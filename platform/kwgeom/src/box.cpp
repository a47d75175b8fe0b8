/*
 * Supplies the empty 2D box, its inclusive point test and the per-axis ordering of 3D limits.
 */
#include "kwBox.h"

#include <utility>

// With 1 above -1, isEmpty() is true and getSize() is (-2, -2).
kwCBox2d::kwCBox2d() : minimum(1.0f, 1.0f), maximum(-1.0f, -1.0f) {}

bool kwCBox2d::contains(const kwCVector2d& p) const {
  return p.x >= minimum.x && p.x <= maximum.x && p.y >= minimum.y && p.y <= maximum.y;
}

// Leaves the empty flag as it was.
void kwCBox3d::sort_limits() {
  if (minX > maxX) std::swap(minX, maxX);
  if (minY > maxY) std::swap(minY, maxY);
  if (minZ > maxZ) std::swap(minZ, maxZ);
}
