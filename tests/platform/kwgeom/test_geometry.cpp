// Matrices transform column vectors with the translation in the fourth
// column; planes face their inside; degenerate input gives defined results.
#include <gtest/gtest.h>

#include "kwBox.h"
#include "kwGeomTesting.h"
#include "kwMatrix4d.h"
#include "kwPlane.h"

namespace {

TEST(Geometry, MatrixConventionsAndTranspose) {
  kwCMatrix4d move = kwCMatrix4d::translation({1, 2, 3});
  EXPECT_EQ(move.transform({1, 1, 1}), kwCVector3d(2, 3, 4));
  // The arguments of at are row, then column, so this is the x part of the translation.
  EXPECT_EQ(move.at(0, 3), 1.0f);

  float transposed[16];
  move.copyTransposed(transposed);
  // Element 12 is row 3, column 0 of the transposed matrix, which was row 0, column 3 before.
  EXPECT_EQ(transposed[12], 1.0f) << "Direct3D keeps the translation in the fourth row";
  EXPECT_EQ(transposed[13], 2.0f);

  // The right factor acts first: (1, 0, 0) is scaled to (2, 0, 0) and then moved to (3, 2, 3). The
  // other order would give (4, 4, 6).
  const kwCMatrix4d scaleThenMove = move * kwCMatrix4d::scale({2, 2, 2});
  EXPECT_EQ(scaleThenMove.transform({1, 0, 0}), kwCVector3d(3, 2, 3));
  const kwCVector4d h = scaleThenMove.transform4({1, 0, 0});
  EXPECT_EQ(h.w, 1.0f);
}

TEST(Geometry, InverseUndoesATransformAndFlagsSingularMatrices) {
  // Written row by row: a quarter turn about z, with the translation (5, -2, 7) in the last
  // column.
  float rows[16] = {0, -1, 0, 5, 1, 0, 0, -2, 0, 0, 1, 7, 0, 0, 0, 1};
  const kwCMatrix4d rigid(rows);
  // Starts as true so that the check for false proves that inverse writes the flag.
  bool singular = true;
  const kwCMatrix4d inverse = rigid.inverse(&singular);
  EXPECT_FALSE(singular);
  EXPECT_TRUE(kwGeomTesting::nearlyEqual(inverse * rigid, kwCMatrix4d()));

  // A scale of zero on y cannot be undone. The result is then the identity, and only the flag
  // tells it from a real inverse.
  const kwCMatrix4d flat = kwCMatrix4d::scale({1, 0, 1});
  EXPECT_EQ(flat.inverse(&singular), kwCMatrix4d());
  EXPECT_TRUE(singular);
}

TEST(Geometry, BoxCornersAndLimits) {
  kwCVector4d corners[8];
  kwCMatrix4d().transformBox34({0, 0, 0}, {1, 2, 3}, corners);
  EXPECT_EQ(corners[0], kwCVector4d(0, 0, 0, 1));
  EXPECT_EQ(corners[7], kwCVector4d(1, 2, 3, 1));
  // Corner 5 is binary 101: x and z come from the maximum, while the clear middle bit takes y from
  // the minimum.
  EXPECT_EQ(corners[5], kwCVector4d(1, 0, 3, 1));

  kwCBox3d box({5, 0, -1}, {1, 2, -3});
  // Each axis is sorted by itself: x and z swap their limits, while y is already in order.
  box.sort_limits();
  EXPECT_EQ(box.getMin(), kwCVector3d(1, 0, -3));
  EXPECT_EQ(box.getMax(), kwCVector3d(5, 2, -1));

  const kwCBox2d empty;
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_FALSE(empty.contains({0, 0}));
  // The limits belong to the box, so its upper corner is inside. A default box, in contrast, does
  // not even contain the origin.
  EXPECT_TRUE(kwCBox2d(0, 0, 2, 2).contains({2, 2}));
}

TEST(Geometry, PlaneThroughThreePoints) {
  // (s - p) x (q - p) with p at the origin, q on x and s on y points along -z.
  const kwCVector4d plane = planeFrom3Points({0, 0, 2}, {1, 0, 2}, {0, 1, 2});
  // The value is -z + 2, which is zero on the plane z = 2 and positive below it.
  EXPECT_EQ(plane, kwCVector4d(0, 0, -1, 2));
  EXPECT_EQ(planeFrom3Points({0, 0, 0}, {1, 1, 1}, {2, 2, 2}), kwCVector4d(0, 0, 0, 0)) << "collinear";
}

}  // namespace
