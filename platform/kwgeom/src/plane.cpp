/*
 * Derives a plane from three points; their order decides which way the normal faces.
 */
#include "kwPlane.h"

kwCVector4d planeFrom3Points(const kwCVector3d& p, const kwCVector3d& q, const kwCVector3d& s) {
  // For p (0, 0, 0), q (1, 0, 0), s (0, 1, 0) the normal is (0, 0, -1); swapping q and s flips it.
  const kwCVector3d normal = (s - p).cross(q - p).normalised();
  if (normal.x == 0.0f && normal.y == 0.0f && normal.z == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
  return {normal.x, normal.y, normal.z, -normal.dot(p)};
}
