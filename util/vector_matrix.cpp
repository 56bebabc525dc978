#include "util/vector_matrix.h"

#include <cmath>

namespace qf {

Vector_3 new_Vector_3(double x, double y, double z) {
  return Vector_3{x, y, z};
}

double Vector_3_dot(const Vector_3& a, const Vector_3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

void Vector_3_normalize(Vector_3& v) {
  // NOTE: one reciprocal, three products: the trackball's two axes are normalised exactly the
  // same way whatever their direction, and the sum of squares is formed z first.
  const double length = std::sqrt(v.z * v.z + v.x * v.x + v.y * v.y);
  const double inverse = 1 / length;
  v.x *= inverse;
  v.y *= inverse;
  v.z *= inverse;
}

void Matrix_3_3_copy(const Matrix_3_3& source, Matrix_3_3& destination) {
  for (int k = 0; k < 9; ++k) {
    destination[k] = source[k];
  }
}

Matrix_3_3 new_Matrix_3_3(double e00, double e01, double e02, double e10, double e11, double e12,
                          double e20, double e21, double e22) {
  return Matrix_3_3{{e00, e01, e02, e10, e11, e12, e20, e21, e22}};
}

void Matrix_3_3_multiply(const Matrix_3_3& a, const Matrix_3_3& b, Matrix_3_3& destination) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      destination[3 * i + j] = 0;
      for (int k = 0; k < 3; ++k) {
        destination[3 * i + j] += a[3 * i + k] * b[3 * k + j];
      }
    }
  }
}

}  // namespace qf
