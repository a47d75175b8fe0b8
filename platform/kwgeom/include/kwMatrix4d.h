#ifndef KW_MATRIX4D_H
#define KW_MATRIX4D_H

#include "kwVector.h"

// The engine's 4 x 4 matrix: 16 floats held row by row. Points are column
// vectors transformed as M x (p, 1), so the translation is the fourth column.
// Direct3D expects the transpose (copyTransposed).
class kwCMatrix4d {
 public:
  // Identity.
  kwCMatrix4d();
  explicit kwCMatrix4d(const float rowMajor[16]);

  static kwCMatrix4d identity() { return kwCMatrix4d(); }
  static kwCMatrix4d translation(const kwCVector3d& t);
  static kwCMatrix4d scale(const kwCVector3d& s);

  float& at(int row, int column) { return m[row][column]; }
  float at(int row, int column) const { return m[row][column]; }
  const float* row(int r) const { return m[r]; }
  float* row(int r) { return m[r]; }

  kwCMatrix4d operator*(const kwCMatrix4d& o) const;
  bool operator==(const kwCMatrix4d& o) const;
  bool operator!=(const kwCMatrix4d& o) const { return !(*this == o); }

  // Inverse; a singular matrix gives the identity and sets *singular.
  kwCMatrix4d inverse(bool* singular = nullptr) const;

  // Sets the fourth column's x, y, z.
  void setTranslation(const kwCVector3d& t);
  kwCVector3d getTranslation() const { return {m[0][3], m[1][3], m[2][3]}; }

  // M x (p, 1), the homogeneous row 3 dropped.
  kwCVector3d transform(const kwCVector3d& p) const;
  // The 3 x 3 part alone (directions).
  kwCVector3d rotate(const kwCVector3d& d) const;
  // M x (p, 1) with w from row 3.
  kwCVector4d transform4(const kwCVector3d& p) const;
  kwCVector3d operator*(const kwCVector3d& p) const { return transform(p); }

  // Writes the transpose into out (the order Direct3D takes).
  void copyTransposed(float out[16]) const;

  // The eight corners of the box (min, max) transformed as M x (p, 1); corner
  // i takes max.x when bit 0 of i is set, max.y for bit 1 and max.z for bit 2.
  void transformBox34(const kwCVector3d& min, const kwCVector3d& max, kwCVector4d out[8]) const;

  float m[4][4];
};

#endif
