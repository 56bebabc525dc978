/*
 * Checks the small vector and matrix helpers on inputs whose results can be worked out by hand.
 * Matrix results are compared for identity, which small whole numbers allow because doubles hold
 * their products and sums exactly.
 */
#include "util/vector_matrix.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/array_checks.h"

namespace qf {
namespace {

TEST(VectorMatrix, NewMatrixIsStoredRowByRow) {
  // Each entry is its index plus one, so column-by-column storage would show up as 4 at index 1
  // and 2 at index 3.
  const Matrix_3_3 a = new_Matrix_3_3(1, 2, 3, 4, 5, 6, 7, 8, 9);
  EXPECT_EQ(a[3 * 0 + 1], 2);  // row 0, column 1
  EXPECT_EQ(a[3 * 1 + 0], 4);  // row 1, column 0
  EXPECT_EQ(a[8], 9);
}

TEST(VectorMatrix, MultiplyIsTheRowByColumnProductLeftFactorFirst) {
  struct product_case {
    const char* name;
    Matrix_3_3 a, b;
    std::array<double, 9> expected;
  };
  // In the full product the first entry is 1*9 + 2*6 + 3*3 = 30.
  const product_case cases[] = {
      {"a times identity",
       new_Matrix_3_3(1, 2, 3, 4, 5, 6, 7, 8, 9),
       new_Matrix_3_3(1, 0, 0, 0, 1, 0, 0, 0, 1),
       {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      // e01 * e10 = e00; the other order would give e11.
      {"order of the factors",
       new_Matrix_3_3(0, 1, 0, 0, 0, 0, 0, 0, 0),
       new_Matrix_3_3(0, 0, 0, 1, 0, 0, 0, 0, 0),
       {1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"full product",
       new_Matrix_3_3(1, 2, 3, 4, 5, 6, 7, 8, 9),
       new_Matrix_3_3(9, 8, 7, 6, 5, 4, 3, 2, 1),
       {30, 24, 18, 84, 69, 54, 138, 114, 90}},
  };
  for (const product_case& c : cases) {
    // A destination full of garbage: every entry must be set, not added to.
    Matrix_3_3 d = new_Matrix_3_3(7, 7, 7, 7, 7, 7, 7, 7, 7);
    Matrix_3_3_multiply(c.a, c.b, d);
    EXPECT_TRUE(arrays_identical(c.name, d.e, c.expected));
  }
}

TEST(VectorMatrix, NormalizeDotAndCopy) {
  Vector_3 v = new_Vector_3(3, 0, 4);
  Vector_3_normalize(v);
  EXPECT_NEAR(v.x, 0.6, 2e-16);  // 3 * (1 / 5): two roundings
  EXPECT_EQ(v.y, 0);
  EXPECT_NEAR(v.z, 0.8, 2e-16);

  EXPECT_EQ(Vector_3_dot(new_Vector_3(1, 2, 3), new_Vector_3(4, 5, 6)), 32);

  const Matrix_3_3 source = new_Matrix_3_3(1, 2, 3, 4, 5, 6, 7, 8, 9);
  // Taken before the call, so that a copy in the wrong direction shows as a changed source.
  const std::array<double, 9> before = source.e;
  // Starts as zeros, and no source entry is zero, so an entry the copy missed would differ.
  Matrix_3_3 destination{};
  Matrix_3_3_copy(source, destination);
  EXPECT_TRUE(arrays_identical("destination", destination.e, before));
  EXPECT_TRUE(arrays_identical("source", source.e, before));
}

}  // namespace
}  // namespace qf
