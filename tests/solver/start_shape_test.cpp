// The shared start of a shape: the solver's parameters, the coefficients, the metric and its
// profile, from whatever state came before.
#include "solver/start_shape.h"

#include <gtest/gtest.h>

#include <cmath>

#include "solver/metric_state.h"
#include "tests/support/array_checks.h"

namespace qf {
namespace {

// Leaves every parameter and the arrays start_shape writes in a state no start would make.
void disturb_everything() {
  n_fft = 7;
  do_deriv_adj = 0;
  still_ok = 0;
  dt = -0.5;
  tm = 3;
  c3 = 0.4;
  c5 = -0.2;
  for (grid_vector* a : {&h, &m, &sm, &x, &y}) {
    a->fill(NAN);
  }
  para_i.fill(NAN);
  para_l.fill(NAN);
}

TEST(StartShape, RoundSphereFromAnyEarlierState) {
  disturb_everything();
  ASSERT_TRUE(start_shape(0, 0));
  EXPECT_EQ(n_fft, 50);
  EXPECT_EQ(do_deriv_adj, 1);
  EXPECT_EQ(still_ok, 1);
  EXPECT_EQ(dt, 0.0001);
  EXPECT_EQ(tm, 0);
  EXPECT_EQ(c3, 0);
  EXPECT_EQ(c5, 0);
  // The unit sphere: h = 1, sm = sin phi (to rounding of the two ways of writing it), its
  // profile a unit half circle about the centre: x^2 + y^2 = 1 to the rounding of the arc-length
  // sum (tolerance 1e-5, far below the dphi^2 ~ 1.5e-5 of a wrong grid step).
  grid_vector ones{};
  grid_vector sines{};
  for (int k = 0; k < grid_size; ++k) {
    ones[k] = 1;
    sines[k] = std::fabs(std::sin((k - 1) * dphi));  // ghosts by reflection
  }
  EXPECT_TRUE(arrays_identical("h", h, ones));
  EXPECT_TRUE(arrays_near("sm", sm, sines, 1e-15));
  // The profile: y is the radius sm itself, x runs from -L/2 to L/2 along the axis, with L the
  // diameter 2 to the error of the axial rule near the poles, where sm' changes fastest
  // (tolerance 1e-3, a quarter of dphi; a profile of a wrong shape is off by far more).
  std::array<double, 799> profile_y{};
  std::array<double, 799> radii{};
  for (int k = north_pole; k <= south_pole; ++k) {
    profile_y[k - 1] = y[k];
    radii[k - 1] = sm[k];
  }
  EXPECT_TRUE(arrays_identical("y", profile_y, radii));
  EXPECT_EQ(x[north_pole], -x[south_pole]);
  EXPECT_NEAR(x[south_pole] - x[north_pole], 2, 1e-3);
  for (int j = 0; j < n_parallels; ++j) {
    EXPECT_EQ(para_i[j], 25 + 50 * j) << "parallel " << j;
  }
}

TEST(StartShape, CutShapeReportsThatItDoesNotEmbedAndKeepsItsMetric) {
  disturb_everything();
  EXPECT_FALSE(start_shape(0.9, 0));
  EXPECT_EQ(c3, 0.9);
  EXPECT_EQ(c5, 0);
  EXPECT_EQ(still_ok, 1);  // a shape that does not embed is not a failed flow
  // Cut off at its waist (points 361 .. 439): m = -1, sm = NaN, which is why it cannot embed.
  EXPECT_EQ(m[400], -1);
  EXPECT_TRUE(std::isnan(sm[400]));
  EXPECT_TRUE(std::isfinite(sm[300]));
  EXPECT_EQ(h[400], 1);
  // The next start does not depend on the one before: after the cut shape and after a
  // disturbed state, the same member gives the same metric and profile bit for bit.
  ASSERT_TRUE(start_shape(0.3, 0.1));
  const grid_vector m_after_cut = m;
  const grid_vector x_after_cut = x;
  disturb_everything();
  ASSERT_TRUE(start_shape(0.3, 0.1));
  EXPECT_TRUE(arrays_identical("m", m, m_after_cut));
  EXPECT_TRUE(arrays_identical("x", x, x_after_cut));
}

}  // namespace
}  // namespace qf
