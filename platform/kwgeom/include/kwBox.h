#ifndef KW_BOX_H
#define KW_BOX_H

#include <cstdint>

#include "kwVector.h"

// Axis-aligned rectangle. An empty box has min above max on both axes, so
// that it contains nothing and getSize() is negative.
class kwCBox2d {
 public:
  // Empty box.
  kwCBox2d();
  kwCBox2d(const kwCVector2d& min, const kwCVector2d& max) : minimum(min), maximum(max) {}
  kwCBox2d(float x0, float y0, float x1, float y1) : minimum(x0, y0), maximum(x1, y1) {}

  const kwCVector2d& getMin() const { return minimum; }
  const kwCVector2d& getMax() const { return maximum; }
  kwCVector2d getSize() const { return {maximum.x - minimum.x, maximum.y - minimum.y}; }
  bool isEmpty() const { return minimum.x > maximum.x || minimum.y > maximum.y; }
  // Inclusive on every edge.
  bool contains(const kwCVector2d& p) const;
  void set(const kwCVector2d& min, const kwCVector2d& max) {
    minimum = min;
    maximum = max;
  }

  kwCVector2d minimum;
  kwCVector2d maximum;
};

// Axis-aligned box of the engine: six floats and an empty flag.
struct kwCBox3d {
  float minX = 0.0f, minY = 0.0f, minZ = 0.0f;
  float maxX = 0.0f, maxY = 0.0f, maxZ = 0.0f;
  uint8_t empty = 1;

  kwCBox3d() = default;
  kwCBox3d(const kwCVector3d& min, const kwCVector3d& max)
      : minX(min.x), minY(min.y), minZ(min.z), maxX(max.x), maxY(max.y), maxZ(max.z), empty(0) {}

  kwCVector3d getMin() const { return {minX, minY, minZ}; }
  kwCVector3d getMax() const { return {maxX, maxY, maxZ}; }
  // Puts each axis in order (min <= max).
  void sort_limits();
};

#endif
