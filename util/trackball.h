// The trackball: how a drag of the pointer turns the model. A drag of d pixels turns it by
// d / trackball_pixels_per_radian radians about the screen axis at right angles to the drag, so
// that the point nearest the viewer follows the pointer. Plain arithmetic on 3 x 3 matrices
// stored row by row (util/vector_matrix.h); no state.
#pragma once

#include "util/vector_matrix.h"

namespace qf {

// Pixels of drag per radian of trackball turn.
inline constexpr double trackball_pixels_per_radian = 300;

// The rotation after a drag from the press point by (dx, dy) pixels (dy > 0 up the screen,
// (dx, dy) not both 0), starting from `from`, the rotation at the press, in a picture spun by
// the angle whose cosine and sine are spin_cos and spin_sin about the viewing axis: A R A^T from,
// with (u, v, w) the columns of A, v the drag direction turned back by the spin, u a quarter turn
// further (the axis), w = (0, 0, 1), and R the turn by hypot(dx, dy) / trackball_pixels_per_radian
// about u that carries w towards v. It depends on the displacement alone, not on the path.
Matrix_3_3 drag_turn(double dx, double dy, double spin_cos, double spin_sin,
                     const Matrix_3_3& from);

// The rotation after a drag straight down by trackball_pixels_per_radian * turn_x pixels and
// then one straight right by trackball_pixels_per_radian * turn_y pixels, from the identity with
// no spin: R_y(turn_y) R_x(turn_x), right-handed rotations about the screen's x (right) and y
// (up) axes. Angles in radians.
Matrix_3_3 trackball_turn(double turn_x, double turn_y);

}  // namespace qf
