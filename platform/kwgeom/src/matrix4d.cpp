/*
 * Implements the arithmetic of a row-by-row 4 x 4 matrix applied to column vectors. Factories
 * start from the identity and fill in the entries they need, and the box transform builds on
 * transform4, which itself builds on transform.
 */
#include "kwMatrix4d.h"

#include <cmath>
#include <cstring>
#include <utility>

kwCMatrix4d::kwCMatrix4d() {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = (r == c) ? 1.0f : 0.0f;
}

kwCMatrix4d::kwCMatrix4d(const float rowMajor[16]) { std::memcpy(m, rowMajor, sizeof(m)); }

kwCMatrix4d kwCMatrix4d::translation(const kwCVector3d& t) {
  kwCMatrix4d result;
  result.setTranslation(t);
  return result;
}

kwCMatrix4d kwCMatrix4d::scale(const kwCVector3d& s) {
  kwCMatrix4d result;
  result.m[0][0] = s.x;
  result.m[1][1] = s.y;
  result.m[2][2] = s.z;
  return result;
}

// Order matters: (A * B) * p applies B first, then A, provided the last row of B is (0, 0, 0, 1).
kwCMatrix4d kwCMatrix4d::operator*(const kwCMatrix4d& o) const {
  kwCMatrix4d result;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += m[r][k] * o.m[k][c];
      result.m[r][c] = sum;
    }
  return result;
}

// Compares exactly, without tolerance; a matrix holding a NaN differs even from itself.
bool kwCMatrix4d::operator==(const kwCMatrix4d& o) const {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m[r][c] != o.m[r][c]) return false;
  return true;
}

// Gauss-Jordan elimination with partial pivoting, in double precision so
// that near-singular view matrices keep their accuracy.
kwCMatrix4d kwCMatrix4d::inverse(bool* singular) const {
  // The left half starts as this matrix and the right half as the identity. Row steps that turn
  // the left half into the identity turn the right half into the inverse.
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      a[r][c] = m[r][c];
      a[r][c + 4] = (r == c) ? 1.0 : 0.0;
    }
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    // Written as a negated > so that a NaN pivot also counts as singular.
    if (!(std::fabs(a[pivot][col]) > 1e-12)) {
      if (singular) *singular = true;
      return kwCMatrix4d();
    }
    // Swaps whole rows, right half included, or the result would no longer belong to this matrix.
    if (pivot != col)
      for (int c = 0; c < 8; ++c) std::swap(a[col][c], a[pivot][c]);
    const double scale = 1.0 / a[col][col];
    for (int c = 0; c < 8; ++c) a[col][c] *= scale;
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      // Saved first because the loop overwrites a[r][col]. With factor 3 and a pivot of 1, that
      // entry becomes 3 - 3 * 1 = 0.
      const double factor = a[r][col];
      for (int c = 0; c < 8; ++c) a[r][c] -= factor * a[col][c];
    }
  }
  kwCMatrix4d result;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) result.m[r][c] = static_cast<float>(a[r][c + 4]);
  if (singular) *singular = false;
  return result;
}

void kwCMatrix4d::setTranslation(const kwCVector3d& t) {
  m[0][3] = t.x;
  m[1][3] = t.y;
  m[2][3] = t.z;
}

kwCVector3d kwCMatrix4d::transform(const kwCVector3d& p) const {
  return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
          m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
          m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

kwCVector3d kwCMatrix4d::rotate(const kwCVector3d& d) const {
  return {m[0][0] * d.x + m[0][1] * d.y + m[0][2] * d.z, m[1][0] * d.x + m[1][1] * d.y + m[1][2] * d.z,
          m[2][0] * d.x + m[2][1] * d.y + m[2][2] * d.z};
}

kwCVector4d kwCMatrix4d::transform4(const kwCVector3d& p) const {
  const kwCVector3d xyz = transform(p);
  return {xyz.x, xyz.y, xyz.z, m[3][0] * p.x + m[3][1] * p.y + m[3][2] * p.z + m[3][3]};
}

// The x translation m[0][3] lands in out[12]. out must not overlap m, since entries would be
// overwritten before they are read.
void kwCMatrix4d::copyTransposed(float out[16]) const {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = m[r][c];
}

void kwCMatrix4d::transformBox34(const kwCVector3d& min, const kwCVector3d& max, kwCVector4d out[8]) const {
  for (int i = 0; i < 8; ++i) {
    // For i = 5 (binary 101) the corner is (max.x, min.y, max.z).
    const kwCVector3d corner((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z);
    out[i] = transform4(corner);
  }
}
