// Curves under the general path. A table of star-shaped meridians, lopsided ones among them
// (distance 1 + sum a_k cos(k u) from the centre at the polar angle u, odd k breaking the
// equator's symmetry), and curves of other kinds (a double cone, a capsule of straight pieces, a
// long lopsided dumbbell, finely and coarsely given) are started from their points and flowed forward until
// their first fallback (or 2,000 commands) and 30 commands backward from the start again. After
// every command the state must be one the flow's rules allow, as for the family: after an
// accepted command h, m, sm finite, h one positive constant, m == sm * sm, para_i within
// 1 ... 799, still_ok == 1; after a fallback h, m, sm, para_i, para_l bit for bit as before.
// Every curve must start, and the forward flow must run at least 100 commands before any
// fallback (none of these shapes is that close to its end).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "solver/flow_command.h"
#include "solver/metric_state.h"
#include "solver/start_profile.h"
#include "tests/support/flow_checks.h"

namespace qf {
namespace {

using testing_support::command_keeps_the_rules;

struct curve_case {
  std::string name;
  std::vector<double> r;
  std::vector<double> z;
};

// The curve at distance rho(u) = 1 + sum a[k - 1] cos(k u) from its centre, n + 1 points.
curve_case star(std::string name, const std::vector<double>& a, int n) {
  curve_case c{std::move(name), {}, {}};
  for (int i = 0; i <= n; ++i) {
    const double u = pi * i / n;
    double rho = 1;
    for (std::size_t k = 0; k < a.size(); ++k) {
      rho += a[k] * std::cos(static_cast<double>(k + 1) * u);
    }
    c.r.push_back(i == 0 || i == n ? 0 : rho * std::sin(u));
    c.z.push_back(-rho * std::cos(u));
  }
  return c;
}

// A long dumbbell, four times as long as wide, its neck at a third of the width and its lower
// bulb fatter than the upper one: r = sin(pi s) (1 - 0.7 sin^2(2 pi s)) (1 + 0.5 (s - 1/2)) at
// the height 4 s, s = 0 .. 1 in n steps. Its ends meet the axis at an angle (cone points).
curve_case dumbbell(std::string name, int n) {
  curve_case c{std::move(name), {}, {}};
  for (int i = 0; i <= n; ++i) {
    const double s = static_cast<double>(i) / n;
    const double neck = std::sin(2 * pi * s);
    c.r.push_back(i == 0 || i == n ? 0
                                   : std::sin(pi * s) * (1 - 0.7 * neck * neck) * (1 + 0.5 * (s - 0.5)));
    c.z.push_back(4 * s);
  }
  return c;
}

std::vector<curve_case> curves() {
  std::vector<curve_case> c;
  c.push_back(star("Egg", {0.3}, 1000));
  c.push_back(star("Pear", {0.2, 0.15}, 700));
  c.push_back(star("LopsidedThreeModes", {0.1, 0.1, 0.08}, 900));
  c.push_back(star("Oblate", {0, -0.15}, 400));
  c.push_back(star("Prolate", {0, 0.25}, 401));
  c.push_back(star("CoarseEgg", {0.25}, 12));
  c.push_back({"DoubleCone", {0, 0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25, 0},
               {0, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2}});
  c.push_back({"CapsuleOfStraightPieces", {0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0},
               {0, 0.2, 0.6, 1, 1.4, 1.8, 2.2, 2.4}});
  c.push_back(dumbbell("LongLopsidedDumbbell", 200));
  c.push_back(dumbbell("CoarseLopsidedDumbbell", 16));
  return c;
}

TEST(CurveFlow, EveryCommandKeepsTheRules) {
  for (const curve_case& c : curves()) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(start_profile(c.r, c.z), profile_problem::none);
    ASSERT_EQ(lopsided, 1);
    int first_fallback = 0;
    for (int command = 1; command <= 2000 && first_fallback == 0; ++command) {
      flow_outcome outcome{};
      const testing::AssertionResult kept =
          command_keeps_the_rules(flow_direction::forward, outcome);
      ASSERT_TRUE(kept) << "forward command " << command;
      if (outcome == flow_outcome::fallback) {
        first_fallback = command;
      }
    }
    EXPECT_TRUE(first_fallback == 0 || first_fallback > 100) << "first fallback " << first_fallback;
    ASSERT_EQ(start_profile(c.r, c.z), profile_problem::none);
    for (int command = 1; command <= 30; ++command) {
      flow_outcome outcome{};
      ASSERT_TRUE(command_keeps_the_rules(flow_direction::backward, outcome))
          << "backward command " << command;
    }
  }
}

}  // namespace
}  // namespace qf
