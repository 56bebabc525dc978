// Vectors in space and 3x3 matrices in double precision, the arithmetic of the trackball.
//
// Vector_3 holds the components x, y, z in this order. Matrix_3_3 holds nine doubles row by row:
// the entry in row i and column j (both from 0) is e[3 * i + j]. Matrices act on column vectors
// and products are the ordinary row-by-column products. Both are plain values: they own nothing
// and no helper allocates.
#pragma once

#include <array>

namespace qf {

struct Vector_3 {
  double x;
  double y;
  double z;
};

struct Matrix_3_3 {
  // Entry (i, j) at position 3 * i + j.
  std::array<double, 9> e;

  double& operator[](int k) { return e[static_cast<std::size_t>(k)]; }
  double operator[](int k) const { return e[static_cast<std::size_t>(k)]; }
};

// The vector (x, y, z).
Vector_3 new_Vector_3(double x, double y, double z);

// a.x b.x + a.y b.y + a.z b.z.
double Vector_3_dot(const Vector_3& a, const Vector_3& b);

// Divides v by its length, in place. No guard: v must not be the zero vector.
void Vector_3_normalize(Vector_3& v);

// Copies all nine entries of `source` into `destination` (source first).
void Matrix_3_3_copy(const Matrix_3_3& source, Matrix_3_3& destination);

// The matrix with the given entries, row by row: (0,0), (0,1), (0,2), (1,0), ..., (2,2).
Matrix_3_3 new_Matrix_3_3(double e00, double e01, double e02, double e10, double e11, double e12,
                          double e20, double e21, double e22);

// destination = a * b. The product accumulates in `destination` while a and b are still read,
// so `destination` must be a record distinct from both factors.
void Matrix_3_3_multiply(const Matrix_3_3& a, const Matrix_3_3& b, Matrix_3_3& destination);

}  // namespace qf
