#include "util/trackball.h"

#include <cmath>

namespace qf {

Matrix_3_3 drag_turn(double dx, double dy, double spin_cos, double spin_sin,
                     const Matrix_3_3& from) {
  const double angle = std::sqrt(dx * dx + dy * dy) / trackball_pixels_per_radian;
  // NOTE: the frame shows the surface turned by the trackball and then spun about the viewing
  // axis, so the drag is turned by the same spin first: v is the drag direction in the model's
  // screen-aligned frame, u a quarter turn further, the axis; w the viewing direction. In the
  // basis (u, v, w) the turn is R about the first axis, which carries w towards v: the point
  // nearest the viewer follows the drag.
  Vector_3 v = new_Vector_3(spin_cos * dx - spin_sin * dy, spin_sin * dx + spin_cos * dy, 0);
  Vector_3 u = new_Vector_3(-(spin_sin * dx + spin_cos * dy), spin_cos * dx - spin_sin * dy, 0);
  const Vector_3 w = new_Vector_3(0, 0, 1);
  Vector_3_normalize(u);  // length of both is the drag length, not 0 here
  Vector_3_normalize(v);
  const Matrix_3_3 a = new_Matrix_3_3(u.x, v.x, w.x, u.y, v.y, w.y, u.z, v.z, w.z);
  const Matrix_3_3 b = new_Matrix_3_3(u.x, u.y, u.z, v.x, v.y, v.z, w.x, w.y, w.z);
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const Matrix_3_3 r = new_Matrix_3_3(1, 0, 0, 0, c, s, 0, -s, c);
  Matrix_3_3 p{};
  Matrix_3_3 q{};
  Matrix_3_3 turned{};
  Matrix_3_3_multiply(b, from, p);
  Matrix_3_3_multiply(r, p, q);
  Matrix_3_3_multiply(a, q, turned);
  return turned;
}

Matrix_3_3 trackball_turn(double turn_x, double turn_y) {
  // NOTE: the second drag turns what the first left. Down (x axis): R_x(a) carries +y towards
  // +z. Right (y axis): R_y(b) carries +z towards +x.
  const double ca = std::cos(turn_x);
  const double sa = std::sin(turn_x);
  const double cb = std::cos(turn_y);
  const double sb = std::sin(turn_y);
  const Matrix_3_3 about_x = new_Matrix_3_3(1, 0, 0, 0, ca, -sa, 0, sa, ca);
  const Matrix_3_3 about_y = new_Matrix_3_3(cb, 0, sb, 0, 1, 0, -sb, 0, cb);
  Matrix_3_3 turned{};
  Matrix_3_3_multiply(about_y, about_x, turned);
  return turned;
}

}  // namespace qf
