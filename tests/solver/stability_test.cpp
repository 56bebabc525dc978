// The largest stable step: a start flowed at it over a flow time of 0.04 never needs a second
// attempt, and at four times it does (so the bound is neither too large nor far too small); the
// default grid allows a family start ten times the default step, so no default run is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "solver/flow_command.h"
#include "solver/metric_state.h"
#include "solver/stability.h"
#include "solver/start_shape.h"

namespace qf {
namespace {

// The first command over a flow time of 0.04 (and at least 20 commands) that was not accepted at
// once, or 0 when none.
long long first_command_not_accepted(int points, const family_modes& shape, double dt) {
  solver_state s(points, dt);
  EXPECT_TRUE(start_family(s, shape));
  const auto commands = std::max(20LL, static_cast<long long>(std::ceil(0.04 / (4 * dt))));
  for (long long c = 1; c <= commands; ++c) {
    if (flow_command(s, flow_direction::forward) != flow_outcome::accepted) {
      return c;
    }
  }
  return 0;
}

TEST(StableStep, AtTheBoundEveryCommandIsAcceptedAndAtFourTimesItNot) {
  const struct {
    int points;
    family_modes shape;
  } cases[] = {
      {401, {0.1}}, {801, {0.1}}, {801, {0.3, 0.1}}, {1601, {0.3, 0.1}}, {3201, {0.1}},
  };
  for (const auto& c : cases) {
    solver_state s(c.points);
    ASSERT_TRUE(start_family(s, c.shape));
    const double bound = largest_stable_dt(s);
    const std::string name =
        std::to_string(c.points) + " points, c3 = " + std::to_string(c.shape[0]);
    EXPECT_EQ(first_command_not_accepted(c.points, c.shape, bound), 0) << name << ", dt " << bound;
    EXPECT_GT(first_command_not_accepted(c.points, c.shape, 4 * bound), 0)
        << name << ", dt " << 4 * bound;
  }
}

TEST(StableStep, TheRuleFollowsTheSpacingAndTheScaleOfTheMetric) {
  // The family starts with h = 1: the default grid's bound is the cap, 1e-3, ten times the
  // default step; on a grid four times finer the spacing term, 100 (pi / (N - 3))^2, governs.
  solver_state s;
  ASSERT_TRUE(start_family(s, {0.3, 0.1}));
  EXPECT_EQ(largest_stable_dt(s), stable_step_cap);
  EXPECT_GE(largest_stable_dt(s), 10 * default_dt);
  solver_state fine(3201);
  ASSERT_TRUE(start_family(fine, {0.3, 0.1}));
  EXPECT_DOUBLE_EQ(largest_stable_dt(fine), stable_step_factor * fine.dphi * fine.dphi);
  // The metric scaled by 4 (lengths doubled) allows four times the step; a point with h = 0
  // (or NaN) allows none.
  for (double& v : fine.h) {
    v *= 4;
  }
  EXPECT_DOUBLE_EQ(largest_stable_dt(fine), 4 * stable_step_factor * fine.dphi * fine.dphi);
  fine.h[fine.equator] = 0;
  EXPECT_EQ(largest_stable_dt(fine), 0);
  fine.h[fine.equator] = NAN;
  EXPECT_EQ(largest_stable_dt(fine), 0);
}

}  // namespace
}  // namespace qf
