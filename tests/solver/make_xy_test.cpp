#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "solver/metric_state.h"
#include "tests/solver/solver_fixture.h"
#include "tests/support/array_checks.h"

namespace qf {
namespace {

using testing_support::SolverTest;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// The round metric embeds as y = sin phi, x = -cos phi: a unit circle, length 2 along the axis.
TEST_F(SolverTest, RoundMetricEmbedsAsTheUnitCircle) {
  ASSERT_EQ(make_xy(), 1);
  grid_vector expected_x{}, expected_y{};
  for (int k = 1; k <= 799; ++k) {
    const double phi = (k - 1) * dphi;
    expected_x[k] = -std::cos(phi);
    expected_y[k] = std::sin(phi);
  }
  expected_x[0] = expected_x[1];
  expected_x[800] = expected_x[799];
  expected_y[800] = expected_y[799];
  // The walk integrates sqrt(h - sm'^2) with first-order differences: error O(dphi) ~ 4e-3
  // at worst next to the poles, where sm' changes fastest.
  EXPECT_TRUE(arrays_near("x", x, expected_x, 5e-3));
  EXPECT_TRUE(arrays_near("y", y, expected_y, 1e-15));
  // Centring and ghosts after a complete walk.
  EXPECT_EQ(x[1], -x[799]);
  EXPECT_EQ(x[0], x[1]);
  EXPECT_EQ(x[800], x[799]);
  EXPECT_EQ(y[0], 0.0);
  EXPECT_EQ(y[1], 0.0);
  EXPECT_EQ(y[800], y[799]);
  for (int k = 2; k <= 799; ++k) {
    ASSERT_LE(x[k - 1], x[k]) << "x must not decrease, k = " << k;
  }
}

// A NaN anywhere, ghosts included, fails before the walk: only x[1] and y[1] are written.
TEST_F(SolverTest, NanAnywhereFailsBeforeTheWalk) {
  grid_vector* arrays[] = {&m, &h, &sm};
  for (grid_vector* a : arrays) {
    for (int k : {0, 400, 800}) {
      testing_support::start_from(0, 0);
      x.fill(5);
      y.fill(5);
      (*a)[k] = nan_value;
      EXPECT_EQ(make_xy(), 0) << "NaN at " << k;
      EXPECT_EQ(x[1], 0.0);
      EXPECT_EQ(y[1], 0.0);
      EXPECT_EQ(x[2], 5.0);
      EXPECT_EQ(y[0], 5.0);
    }
  }
}

TEST_F(SolverTest, SlightlyNegativeMPutsThePointOnTheAxis) {
  m[300] = -0.1;  // the comparison is strict: -0.1 itself continues
  EXPECT_EQ(make_xy(), 1);
  EXPECT_EQ(y[300], 0.0);

  testing_support::start_from(0, 0);
  x.fill(5);
  m[300] = std::nextafter(-0.1, -1.0);
  EXPECT_EQ(make_xy(), 0);
  EXPECT_NE(x[299], 5.0);  // written up to 299
  EXPECT_EQ(x[300], 5.0);  // index 300 and the ghosts keep their old values
  EXPECT_EQ(x[800], 5.0);
}

TEST_F(SolverTest, ZeroMGivesTheRadiusItself) {
  m[300] = 0;
  sm[300] = 0.25;  // y follows sm, not sqrt(m)
  make_xy();
  EXPECT_EQ(y[300], 0.25);
}

// A radius jump steeper than the meridian is long clamps every sample to zero and fails; one that
// clamps only some samples still advances x.
TEST_F(SolverTest, StopsOnlyWhereAllThreeSamplesVanish) {
  // sm jumps by 0.5 between 299 and 300: (0.5 K)^2 >> h, so A1 = A2 = 0; A3 at 300 spans
  // 299..301 and is also steep.
  for (int k = 300; k <= 500; ++k) {
    sm[k] += 0.5;
    m[k] = sm[k] * sm[k];
  }
  x.fill(5);
  EXPECT_EQ(make_xy(), 0);
  EXPECT_EQ(y[300], sm[300]);  // y written up to and including the failing point
  EXPECT_EQ(x[300], 5.0);      // x only up to the point before
  EXPECT_NE(x[299], 5.0);

  // A gentler kink: the one-cell slope into 300 is 1.05 > sqrt(h) = 1, so A1 = A2 = 0 there, but
  // the centred slope at 300 is 0.95, so A3 alone advances x, by less than a quarter cell.
  testing_support::start_from(0, 0);
  sm[300] = sm[299] + 1.05 / inv_dphi;
  sm[301] = sm[299] + 1.9 / inv_dphi;
  m[300] = sm[300] * sm[300];
  m[301] = sm[301] * sm[301];
  EXPECT_EQ(make_xy(), 1);
  const double advance = (x[300] - x[299]);
  EXPECT_GT(advance, 0.0);
  EXPECT_LT(advance, 0.25 * dphi);
}

TEST_F(SolverTest, HealthFlagDecidesAfterTheProfileIsComplete) {
  still_ok = 0;
  EXPECT_EQ(make_xy(), 0);
  EXPECT_EQ(x[0], x[1]);
  EXPECT_EQ(x[1], -x[799]);
  EXPECT_EQ(x[800], x[799]);
  EXPECT_EQ(y[800], y[799]);
  still_ok = 7;  // any nonzero value is healthy
  EXPECT_EQ(make_xy(), 1);
}

}  // namespace
}  // namespace qf
