// The trackball's turn: a drag turns the model about the screen axis at right angles to it, by
// one radian per trackball_pixels_per_radian pixels, and the turn from two drag angles is the
// product of the two drags.
#include "util/trackball.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qf {
namespace {

const Matrix_3_3 identity = new_Matrix_3_3(1, 0, 0, 0, 1, 0, 0, 0, 1);

// Entry by entry within `tolerance`, naming the first entry that is off.
testing::AssertionResult matrices_near(const Matrix_3_3& a, const Matrix_3_3& b, double tolerance) {
  for (std::size_t k = 0; k < 9; ++k) {
    if (!(std::fabs(a.e[k] - b.e[k]) <= tolerance)) {
      return testing::AssertionFailure() << "entry " << k << ": " << a.e[k] << " vs " << b.e[k];
    }
  }
  return testing::AssertionSuccess();
}

// Straight drags from the identity, unspun, are the turns of the two angles, down first (the
// screen's y grows upwards here, so down is dy < 0) and then right. The rounding of the unit
// vectors and the products allows a few units in the last place: 1e-15.
TEST(Trackball, StraightDragsAreTheTurnsOfTheirAngles) {
  struct drag_case {
    double turn_x, turn_y;
  };
  const drag_case cases[] = {{0.5, 0}, {-0.5, 0}, {0, 0.3}, {0, -0.3}, {0.5, 0.3}, {2, -1.25}};
  for (const drag_case& c : cases) {
    Matrix_3_3 turned = identity;
    if (c.turn_x != 0) {
      turned = drag_turn(0, -trackball_pixels_per_radian * c.turn_x, 1, 0, turned);
    }
    if (c.turn_y != 0) {
      turned = drag_turn(trackball_pixels_per_radian * c.turn_y, 0, 1, 0, turned);
    }
    EXPECT_TRUE(matrices_near(turned, trackball_turn(c.turn_x, c.turn_y), 1e-15))
        << c.turn_x << ", " << c.turn_y;
  }
}

// Down by a quarter turn brings the top of the model (+y) towards the viewer (+z); right by a
// quarter turn brings the near side (+z) to the right (+x).
TEST(Trackball, TheNearestPointFollowsThePointer) {
  const Matrix_3_3 down = trackball_turn(std::acos(0.0), 0);
  // Column 1 is the image of +y, column 2 that of +z.
  EXPECT_NEAR(down.e[1], 0, 1e-15);
  EXPECT_NEAR(down.e[4], 0, 1e-15);
  EXPECT_NEAR(down.e[7], 1, 1e-15);
  const Matrix_3_3 right = trackball_turn(0, std::acos(0.0));
  EXPECT_NEAR(right.e[2], 1, 1e-15);
  EXPECT_NEAR(right.e[5], 0, 1e-15);
  EXPECT_NEAR(right.e[8], 0, 1e-15);
}

// The drag is turned by the spin before it turns the model: in a picture spun a quarter turn
// clockwise, the model's up axis points to the right of the screen, so a drag to the right turns
// the model as a drag upwards does in the unspun picture.
TEST(Trackball, TheSpinTurnsTheDragFirst) {
  const double d = 90;
  const Matrix_3_3 spun = drag_turn(d, 0, 0, 1, identity);
  const Matrix_3_3 unspun = drag_turn(0, d, 1, 0, identity);
  EXPECT_TRUE(matrices_near(spun, unspun, 1e-15));
}

}  // namespace
}  // namespace qf
