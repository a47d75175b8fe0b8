#ifndef KW_PLANE_H
#define KW_PLANE_H

#include "kwVector.h"

// Plane (a, b, c, d) through three points: (a, b, c) is the unit normal
// normalise((s - p) x (q - p)) and d = -(a, b, c) . p. Collinear or repeated
// points give the zero plane (0, 0, 0, 0).
kwCVector4d planeFrom3Points(const kwCVector3d& p, const kwCVector3d& q, const kwCVector3d& s);

#endif
