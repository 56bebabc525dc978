/*
 * Checks the starting metric against the exact round sphere, and that a restore returns the latest
 * saved arrays bit for bit while the profile stays stale until it is rebuilt.
 */
#include "solver/metric_state.h"
#include "solver/start_shape.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/solver/solver_fixture.h"
#include "tests/support/array_checks.h"

namespace qf {

namespace {

class MetricState : public testing::Test {
 protected:
  void SetUp() override { start_shape(0, 0); }
};

TEST_F(MetricState, StartsAsTheRoundUnitSphere) {
  for (int k = 0; k < grid_size; ++k) {
    EXPECT_EQ(h[k], 1.0) << "k = " << k;
  }
  EXPECT_EQ(m[1], 0.0);
  EXPECT_EQ(m[799], 0.0);
  EXPECT_EQ(m[0], m[2]);
  grid_vector expected{};
  for (int k = 2; k <= 798; ++k) {
    // Index 1 is angle 0 and index 799 is pi, so k = 400 falls on the equator, where s = 1.
    const double s = std::sin((k - 1) * pi / 798);
    expected[k] = s * s;
  }
  // The outermost entries lie beyond the poles; copying them from m leaves them out of the
  // comparison.
  expected[0] = m[0];
  expected[800] = m[800];
  EXPECT_TRUE(arrays_near("m", m, expected, 1e-15));
  for (int j = 0; j < n_parallels; ++j) {
    EXPECT_EQ(para_i[j], 25 + 50 * j);
  }
  EXPECT_EQ(still_ok, 1);
}

TEST_F(MetricState, RestoreBringsBackTheLastSaveExactlyButNotTheProfile) {
  c3 = 0.3;
  init();
  save_metric();  // overwritten by the next save
  c3 = 0.1;
  c5 = 0.05;
  init();
  make_xy();
  save_metric();
  const grid_vector h0 = h, m0 = m, sm0 = sm, x0 = x;
  const parallel_array pi0 = para_i, pl0 = para_l;

  // Puts the round shape in the working arrays, so that matching the copies below depends on the
  // restore.
  c3 = 0;
  c5 = 0;
  init();
  rescale();
  make_xy();
  const grid_vector x_after = x;
  restore_metric();
  EXPECT_TRUE(arrays_identical("h", h, h0));
  EXPECT_TRUE(arrays_identical("m", m, m0));
  EXPECT_TRUE(arrays_identical("sm", sm, sm0));
  EXPECT_TRUE(arrays_identical("para_i", para_i, pi0));
  EXPECT_TRUE(arrays_identical("para_l", para_l, pl0));
  EXPECT_TRUE(arrays_identical("x", x, x_after));  // untouched until make_xy runs again
  make_xy();
  EXPECT_TRUE(arrays_identical("x", x, x0));
}

}  // namespace

}  // namespace qf
