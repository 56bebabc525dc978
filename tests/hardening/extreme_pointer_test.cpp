// Pointer positions anywhere in the range of int, as the callbacks' signature allows (an X
// server reports 16-bit positions, but nothing in the program may rely on that): every
// difference of positions is the exact one, whatever the positions, never a wrapped-around int.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <ostream>

#include "app/callbacks.h"
#include "app/program_state.h"
#include "app/seam_counter.h"
#include "solver/metric_state.h"

namespace qf {
namespace {

struct drag_case {
  int x0, y0;  // press
  int x1, y1;  // motion
};

void PrintTo(const drag_case& d, std::ostream* out) {
  *out << "(" << d.x0 << ", " << d.y0 << ") to (" << d.x1 << ", " << d.y1 << ")";
}

const drag_case far_drags[] = {
    {-1, -1, INT_MAX, INT_MAX},
    {INT_MAX, INT_MAX, INT_MIN, INT_MIN},
    {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
    {INT_MIN + 1, 0, INT_MAX, INT_MIN + 1},
};

class FarDrag : public testing::TestWithParam<drag_case> {
 protected:
  void SetUp() override {
    reset_program_state();
    reset_seam_counts();
  }
};

// The spotlight turns by the exact pixel difference, reduced by the remainder of 720 with the
// sign of the sum: a drag of 2^31 pixels to the right is 2^31 rem 720 = 128 half degrees.
TEST_P(FarDrag, SpotlightTurnsByTheExactDifference) {
  const drag_case d = GetParam();
  choose_surface = 0;
  mouse(middle_button, button_down, d.x0, d.y0);
  motion(d.x1, d.y1);
  const long long across = static_cast<long long>(d.x1) - d.x0;
  const long long down = static_cast<long long>(d.y1) - d.y0;
  EXPECT_EQ(spinylight, across % 720);
  EXPECT_EQ(spinxlight, down % 720);
}

// The trackball turns by the drag length / 300 about the axis across the drag: for the drag
// (dx, dy) from the identity the image of the viewing axis (0, 0, 1) is
// sin(L / 300) (dx, dy, 0) / L + cos(L / 300) (0, 0, 1), with dy counted upwards.
TEST_P(FarDrag, TrackballTurnsByTheExactDrag) {
  const drag_case d = GetParam();
  choose_surface = 0;
  mouse(left_button, button_down, d.x0, d.y0);
  motion(d.x1, d.y1);
  // The lowest int has no negation in int: the trackball takes it as the position one pixel up.
  auto as_kept = [](int y) { return static_cast<double>(y == INT_MIN ? INT_MIN + 1 : y); };
  const double dx = static_cast<double>(d.x1) - d.x0;
  const double dy = -(as_kept(d.y1) - as_kept(d.y0));
  const double length = std::sqrt(dx * dx + dy * dy);
  const double angle = length / 300;
  // Column 2 of rmat is the image of (0, 0, 1). Tolerance: rounding of the three products
  // of rotations, entries of magnitude at most 1.
  EXPECT_NEAR(rmat[2], std::sin(angle) * dx / length, 1e-12);
  EXPECT_NEAR(rmat[5], std::sin(angle) * dy / length, 1e-12);
  EXPECT_NEAR(rmat[8], std::cos(angle), 1e-12);
}

// Shape choosing moves c3 by 0.001 per pixel of the exact difference: billions of pixels give
// a shape far outside the family that embeds, which is rejected, so c3 and c5 stay.
TEST_P(FarDrag, ShapeChoosingRejectsTheFarShape) {
  const drag_case d = GetParam();
  ASSERT_EQ(choose_surface, 1);
  mouse(left_button, button_down, d.x0, d.y0);
  motion(d.x1, d.y1);
  EXPECT_EQ(c3, 0.0);
  EXPECT_EQ(c5, 0.0);
}

INSTANTIATE_TEST_SUITE_P(EndsOfInt, FarDrag, testing::ValuesIn(far_drags));

// The trackball keeps y negated; the lowest int has no negation in int. A press and a motion
// there must neither overflow nor turn the surface by more than the pixel of difference the
// nearest representable position makes.
TEST(FarPointer, LowestIntIsAPositionLikeAnyOther) {
  reset_program_state();
  choose_surface = 0;
  mouse(left_button, button_down, 0, INT_MIN);
  motion(0, INT_MIN);
  EXPECT_NEAR(rmat[8], 1.0, 1e-5);  // at most one pixel of drag: 1/300 rad
  motion(0, INT_MIN + 1);
  EXPECT_NEAR(rmat[8], 1.0, 1e-4);
  mouse(left_button, button_up, 0, INT_MIN + 1);
}

}  // namespace
}  // namespace qf
