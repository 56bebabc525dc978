// Starting from a meridian curve: the refusals, the resampling, the smoothing of the poles, and
// the general path that flows a metric without the equator's symmetry.
#include "solver/start_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "solver/flow_command.h"
#include "solver/general_path.h"
#include "solver/measures.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "solver/start_shape.h"
#include "solver/vector_path.h"
#include "tests/solver/shape_curves.h"
#include "tests/support/array_checks.h"
#include "tests/support/flow_checks.h"

namespace qf {
namespace {

using testing_support::curve;

struct bad_curve {
  std::string name;
  curve points;
  profile_problem problem;
};

std::vector<bad_curve> bad_curves() {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const curve good = testing_support::round_curve(10);
  std::vector<bad_curve> cases;
  const auto add = [&](std::string name, curve c, profile_problem p) {
    cases.push_back({std::move(name), std::move(c), p});
  };
  add("SevenPoints", testing_support::round_curve(6), profile_problem::too_few_points);
  {
    curve c = good;
    c.z.pop_back();
    add("LengthsDiffer", c, profile_problem::too_few_points);
  }
  {
    curve c = good;
    c.r[4] = nan;
    add("NaNRadius", c, profile_problem::not_finite);
  }
  {
    curve c = good;
    c.z[3] = inf;
    add("InfiniteHeight", c, profile_problem::not_finite);
  }
  {
    curve c = good;
    c.r[5] = -0.5;
    add("NegativeRadius", c, profile_problem::negative_radius);
  }
  {
    curve c = good;
    c.r.front() = 0.01;
    add("FirstEndOffAxis", c, profile_problem::end_off_axis);
  }
  {
    curve c = good;
    c.r.back() = 1e-300;
    add("LastEndOffAxis", c, profile_problem::end_off_axis);
  }
  {
    curve c = good;
    c.r[5] = 0;
    add("TouchesTheAxisBetween", c, profile_problem::touches_axis);
  }
  // A figure of eight: from the bottom pole out to the right, across to the top left and back
  // through the middle.
  add("FigureEight", {{0, 1, 1, 0.5, 0.2, 0.5, 1, 0.3, 0}, {0, 0.2, 1, 1.5, 1, 0.2, 1.5, 2, 2}},
      profile_problem::crosses_itself);
  // Straight back along itself at one point.
  add("DoublesBack", {{0, 0.5, 1, 1, 1, 1, 0.5, 0}, {0, 0, 0, 1, 0.5, 1.5, 2, 2}},
      profile_problem::crosses_itself);
  // The two caps meet at one point of the axis: a closed loop.
  add("ClosedLoop", {{0, 1, 1, 0.5, 0.2, 0.3, 0.4, 0}, {0, 0, 1, 1, 0.5, 0.3, 0.1, 0}},
      profile_problem::crosses_itself);
  // The egg at a hundred-thousandth of its size: h = (L / pi)^2 ~ 1e-10 lies below the filters'
  // floor, so the first filter would make another shape of it; at 1e200 its length overflows.
  {
    curve c = testing_support::egg_curve(100);
    for (double& v : c.r) v *= 1e-5;
    for (double& v : c.z) v *= 1e-5;
    add("TooSmall", c, profile_problem::too_small);
    for (double& v : c.r) v *= 1e205;
    for (double& v : c.z) v *= 1e205;
    add("TooLarge", c, profile_problem::too_large);
  }
  return cases;
}

// Every refusal names its problem and leaves the solver state as it was, bit for bit.
TEST(StartProfile, RefusesEveryBadCurveAndTouchesNothing) {
  ASSERT_TRUE(start_shape(0.2, 0.1));
  const testing_support::metric_copy before = testing_support::metric_copy::take();
  for (const bad_curve& c : bad_curves()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check_profile(c.points.r, c.points.z), c.problem) << to_string(c.problem);
    EXPECT_EQ(start_profile(c.points.r, c.points.z), c.problem);
    EXPECT_TRUE(before.is_current());
    EXPECT_EQ(lopsided, 0);
    EXPECT_EQ(c3, 0.2);
  }
}

// Curves that look odd but are sound: a point given twice in a row, a curve from the top down,
// a curve that is wide and flat.
TEST(StartProfile, AcceptsRepeatedPointsAndEitherDirection) {
  curve twice = testing_support::egg_curve(200);
  twice.r.insert(twice.r.begin() + 50, twice.r[50]);
  twice.z.insert(twice.z.begin() + 50, twice.z[50]);
  EXPECT_EQ(check_profile(twice.r, twice.z), profile_problem::none);

  // The same curve walked from the other end gives the same metric bit for bit: the end with the
  // smaller height is always the pole k = 1.
  const curve egg = testing_support::egg_curve(200);
  ASSERT_EQ(start_profile(egg.r, egg.z), profile_problem::none);
  const testing_support::metric_copy upward = testing_support::metric_copy::take();
  const std::vector<double> r(egg.r.rbegin(), egg.r.rend());
  const std::vector<double> z(egg.z.rbegin(), egg.z.rend());
  ASSERT_EQ(start_profile(r, z), profile_problem::none);
  EXPECT_TRUE(upward.is_current());
}

// The resampling itself: with L the length of the polyline, h = (L / pi)^2 and sm the radius at
// arc length L (k - 1) / 798. On the round sphere sampled at 2000 points L is pi to the chord
// error (pi / 2000)^2 / 24 relative, ~1e-7, and sm = sin phi to the interpolation error ~3e-7.
TEST(StartProfile, ResamplesByArcLength) {
  const curve round = testing_support::round_curve(2000);
  resample_profile(round.r, round.z);
  grid_vector sines{};
  grid_vector ones{};
  for (int k = 0; k < grid_size; ++k) {
    sines[k] = std::fabs(std::sin((k - 1) * dphi));
    ones[k] = 1;
  }
  EXPECT_TRUE(arrays_near("h", h, ones, 3e-7));
  EXPECT_TRUE(arrays_near("sm", sm, sines, 1e-6));
  for (int k = 0; k < grid_size; ++k) {
    ASSERT_EQ(m[k], sm[k] * sm[k]) << "k = " << k;
  }
  EXPECT_EQ(sm[north_pole], 0);
  EXPECT_EQ(sm[south_pole], 0);
}

// init() brings a curve's start back, whatever the flow did since and whatever c3, c5 say: the
// window's "n" and its drags rebuild the curve, not a member of the family.
TEST(StartProfile, InitBringsTheCurveBack) {
  const curve egg = testing_support::egg_curve(400);
  ASSERT_EQ(start_profile(egg.r, egg.z), profile_problem::none);
  const testing_support::metric_copy start = testing_support::metric_copy::take();
  const grid_vector x0 = x;
  for (int command = 0; command < 100; ++command) {
    ASSERT_EQ(flow_command(flow_direction::forward), flow_outcome::accepted);
  }
  c3 = 0.3;
  init();
  EXPECT_TRUE(start.is_current());
  ASSERT_EQ(make_xy(), 1);
  EXPECT_TRUE(arrays_identical("x", x, x0));
}

// A double cone meets the axis at 45 degrees: the start smooths both tips into caps whose slope
// is sqrt(h), as a smooth metric needs (to 1 % at one grid step from the pole, where the
// one-sided difference sees the cap's curvature), and the surface embeds and flows.
TEST(StartProfile, SmoothsConePointsIntoCaps) {
  const curve cone{{0, 0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25, 0},
                   {0, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2}};
  ASSERT_EQ(start_profile(cone.r, cone.z), profile_problem::none);
  const double speed = std::sqrt(h[north_pole]);
  EXPECT_NEAR((sm[2] - sm[1]) * inv_dphi, speed, 0.01 * speed);
  EXPECT_NEAR((sm[798] - sm[799]) * inv_dphi, speed, 0.01 * speed);
  for (int command = 0; command < 200; ++command) {
    ASSERT_EQ(flow_command(flow_direction::forward), flow_outcome::accepted) << command;
  }
}

// The round sphere from a curve shrinks as the exact solution h = 1 - 2t (within 1e-3, the
// resampling's and the scheme's error), taking the general path.
TEST(StartProfile, RoundSphereShrinksAsTheExactSolution) {
  const curve round = testing_support::round_curve(1000);
  ASSERT_EQ(start_profile(round.r, round.z), profile_problem::none);
  EXPECT_EQ(lopsided, 1);
  double t = 0;
  for (int command = 1; command <= 1000; ++command) {
    ASSERT_EQ(flow_command(flow_direction::forward), flow_outcome::accepted) << command;
    ASSERT_TRUE(testing_support::accepted_state_is_sound()) << command;
    t += 4 * dt;
    ASSERT_NEAR(h[north_pole], 1 - 2 * t, 1e-3) << "command " << command;
  }
}

// A symmetric family member given as a curve flows as the member itself: the areas after 300
// commands agree to 1e-3 relative, although one run takes the general path and the other the
// symmetric one.
TEST(StartProfile, ASymmetricCurveFlowsAsTheFamilyMemberItSamples) {
  for (const auto& [c3_value, c5_value] : {std::pair{0.2, 0.0}, std::pair{0.3, 0.1}}) {
    SCOPED_TRACE(std::to_string(c3_value) + ", " + std::to_string(c5_value));
    ASSERT_TRUE(start_shape(c3_value, c5_value));
    for (int command = 0; command < 300; ++command) {
      ASSERT_NE(flow_command(flow_direction::forward), flow_outcome::fallback);
    }
    const double family_area = metric_area();
    const curve c = testing_support::family_curve(c3_value, c5_value, 4000);
    ASSERT_EQ(start_profile(c.r, c.z), profile_problem::none);
    for (int command = 0; command < 300; ++command) {
      ASSERT_NE(flow_command(flow_direction::forward), flow_outcome::fallback);
    }
    EXPECT_NEAR(metric_area() / family_area, 1, 1e-3);
  }
}

// The general path is the symmetric one where both apply: a family member flowed by both for 200
// commands ends with the same metric to 2e-5 (measured 5.3e-6 in h). The difference is the pole
// factor: the symmetric filter's reaches the equator from each side, the general one's reaches
// the far pole too and is solved for so that both poles keep their slope exactly; the series
// themselves agree to rounding.
TEST(GeneralPath, AgreesWithTheSymmetricPathOnASymmetricMetric) {
  ASSERT_TRUE(start_shape(0.3, 0.1));
  for (int command = 0; command < 200; ++command) {
    ASSERT_EQ(flow_command(flow_direction::forward), flow_outcome::accepted);
  }
  const testing_support::metric_copy symmetric = testing_support::metric_copy::take();
  ASSERT_TRUE(start_shape(0.3, 0.1));
  lopsided = 1;
  for (int command = 0; command < 200; ++command) {
    ASSERT_EQ(flow_command(flow_direction::forward), flow_outcome::accepted);
  }
  EXPECT_TRUE(arrays_near("h", h, symmetric.h_, 2e-5));
  EXPECT_TRUE(arrays_near("sm", sm, symmetric.sm_, 2e-5));
}

// The general path's vectorised loops give the same bits on every vector path: each lane keeps its
// own sum in its own order.
TEST(GeneralPath, EveryVectorPathGivesTheSameBits) {
  if (!vector_path_supported(vector_path::avx2)) {
    GTEST_SKIP() << "this processor has only the baseline path";
  }
  const vector_path chosen = solver_vector_path;
  const curve egg = testing_support::egg_curve(300);
  std::vector<testing_support::metric_copy> ends;
  for (const vector_path path : {vector_path::baseline, vector_path::avx2}) {
    solver_vector_path = path;
    ASSERT_EQ(start_profile(egg.r, egg.z), profile_problem::none);
    for (int command = 0; command < 50; ++command) {
      ASSERT_EQ(flow_command(flow_direction::forward), flow_outcome::accepted);
    }
    ends.push_back(testing_support::metric_copy::take());
  }
  solver_vector_path = chosen;
  EXPECT_TRUE(ends[0].is_current());
}

// The lopsided egg: the start has no mirror symmetry (its radius against arc length differs from
// its mirror image by up to 0.0089, which the first command keeps: the symmetric path would
// leave none), its surface is centred on the middle of its extent along the axis, and under the
// normalized flow it becomes round. Over 20,000 commands: no fallback before the roundness falls
// below 1e-4, the total curvature within 1e-4 of 4 pi after every command (Gauss-Bonnet; the grid's
// error is ~3e-5), the entropy never rising by more than 1e-8 relative (Hamilton's monotonicity;
// rounding moves it by ~1e-13), and t_real, the time the unnormalized flow has run, within 2 % of
// its extinction time A(0) / (8 pi).
TEST(GeneralPath, TheEggBecomesRoundUnderTheNormalizedFlow) {
  const curve egg = testing_support::egg_curve(1000);
  ASSERT_EQ(start_profile(egg.r, egg.z), profile_problem::none);
  const auto asymmetry = [] {
    double most = 0;
    for (int k = 0; k < grid_size; ++k) {
      most = std::fmax(most, std::fabs(sm[k] - sm[grid_size - 1 - k]));
    }
    return most;
  };
  EXPECT_GT(asymmetry(), 0.008);
  EXPECT_EQ(x[north_pole], -x[south_pole]);
  const double area0 = metric_area();
  const testing_support::metric_copy start = testing_support::metric_copy::take();
  ASSERT_EQ(flow_command(flow_direction::forward), flow_outcome::accepted);
  EXPECT_GT(asymmetry(), 0.008);
  ASSERT_EQ(start_profile(egg.r, egg.z), profile_problem::none);
  EXPECT_TRUE(start.is_current());
  set_normalized_flow(true);
  double previous = entropy(metric_area());
  ASSERT_TRUE(std::isfinite(previous));
  double least_roundness = INFINITY;
  for (int command = 1; command <= 20000; ++command) {
    const flow_outcome outcome = flow_command(flow_direction::forward);
    if (outcome == flow_outcome::fallback) {
      ASSERT_LT(least_roundness, 1e-4) << "fallback at command " << command;
    }
    const double area = metric_area();
    const double S = entropy(area);
    ASSERT_NEAR(total_curvature(), 4 * pi, 1e-4) << "command " << command;
    ASSERT_TRUE(std::isfinite(S)) << "command " << command;
    ASSERT_LE(S, previous + 1e-8 * std::fabs(previous)) << "command " << command;
    previous = S;
    least_roundness = std::fmin(least_roundness, roundness(curvature_extremes(), area));
  }
  EXPECT_LT(least_roundness, 1e-4);
  EXPECT_NEAR(t_real, area0 / (8 * pi), 0.02 * area0 / (8 * pi));
}

}  // namespace
}  // namespace qf
