// Starting from a meridian curve: the refusals, the resampling, the smoothing of the poles, and
// the general path that flows a metric without the equator's symmetry.
#include "solver/start_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// The crossing check as the plain comparison of every two pieces: pieces next to each other must
// not turn straight back, all others must not have a point in common.
bool crosses_by_every_pair(const curve& c) {
  struct pt {
    double r, z;
  };
  std::vector<pt> p;
  for (std::size_t i = 0; i < c.r.size(); ++i) {
    if (p.empty() || p.back().r != c.r[i] || p.back().z != c.z[i]) {
      p.push_back({c.r[i], c.z[i]});
    }
  }
  const auto turn = [](pt a, pt b, pt q) {
    return (b.r - a.r) * (q.z - a.z) - (b.z - a.z) * (q.r - a.r);
  };
  const auto within = [](pt a, pt b, pt q) {
    return std::min(a.r, b.r) <= q.r && q.r <= std::max(a.r, b.r) && std::min(a.z, b.z) <= q.z &&
           q.z <= std::max(a.z, b.z);
  };
  const auto meet = [&](pt a, pt b, pt q, pt s) {
    const double d1 = turn(q, s, a), d2 = turn(q, s, b), d3 = turn(a, b, q), d4 = turn(a, b, s);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) {
      return true;
    }
    return (d1 == 0 && within(q, s, a)) || (d2 == 0 && within(q, s, b)) ||
           (d3 == 0 && within(a, b, q)) || (d4 == 0 && within(a, b, s));
  };
  for (std::size_t i = 0; i + 2 < p.size(); ++i) {
    const double dot = (p[i + 1].r - p[i].r) * (p[i + 2].r - p[i + 1].r) +
                       (p[i + 1].z - p[i].z) * (p[i + 2].z - p[i + 1].z);
    if (turn(p[i], p[i + 1], p[i + 2]) == 0 && dot < 0) {
      return true;
    }
  }
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    for (std::size_t j = i + 2; j + 1 < p.size(); ++j) {
      if (meet(p[i], p[i + 1], p[j], p[j + 1])) {
        return true;
      }
    }
  }
  return false;
}

// The check finds a crossing exactly where comparing every two pieces does, on random curves
// whose points lie on a small grid of whole numbers (so that pieces often touch, overlap, run
// along one line or pass through each other's ends, and every turn is computed exactly) and on
// random curves of any points.
TEST(StartProfile, TheCrossingCheckAgreesWithComparingEveryTwoPieces) {
  std::uint64_t seed = 12345;
  const auto next = [&seed](int below) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((seed >> 33) % static_cast<std::uint64_t>(below));
  };
  int crossing = 0;
  for (int k = 0; k < 40000; ++k) {
    // Mostly upwards, so that about half the curves are sound: a step down or along can bring a
    // piece back across an earlier one.
    const bool on_grid = k % 4 != 0;
    const int n = 8 + next(on_grid ? 10 : 30);
    curve c;
    double z = 0;
    for (int i = 0; i < n; ++i) {
      const bool end = i == 0 || i == n - 1;
      const double r = end ? 0.0 : on_grid ? 1 + next(4) : 1e-3 * (1 + next(1000));
      c.r.push_back(r);
      c.z.push_back(z);
      z += on_grid ? next(5) - 1 : 1e-3 * (next(1300) - 300);
    }
    const bool expected = crosses_by_every_pair(c);
    crossing += expected ? 1 : 0;
    const bool found = check_profile(c.r, c.z) == profile_problem::crosses_itself;
    ASSERT_EQ(found, expected) << "curve " << k << " of " << n << " points";
  }
  // Both answers came up often enough to mean something.
  EXPECT_GT(crossing, 8000);
  EXPECT_LT(crossing, 32000);
}

// A meander of 200,000 points, 100,000 strokes each a single piece over the same heights: sound as
// it is, crossing itself with one point moved across the strokes.
TEST(StartProfile, AMeanderOfTwoHundredThousandPointsIsCheckedWhole) {
  const curve sound = testing_support::meander_curve(99'999, 2);
  ASSERT_GE(sound.r.size(), 200000U);
  EXPECT_EQ(check_profile(sound.r, sound.z), profile_problem::none);
  const curve crossing = testing_support::meander_curve(99'999, 2, true);
  EXPECT_EQ(check_profile(crossing.r, crossing.z), profile_problem::crosses_itself);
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

// The size note: a curve whose lifetime area/(8 pi) is beyond a hundred times the unit sphere's
// 0.5 either way is noted, with its lifetime and its commands of 4 dt; ordinary sizes are not.
// The polyline's area of the round sphere at 400 points is 4 pi to 1e-5.
TEST(StartProfile, NotesACurveWhoseSizeMakesTheFlowVerySlowOrVeryFast) {
  set_solver_parameters();
  const curve round = testing_support::round_curve(400);
  EXPECT_NEAR(profile_area(round.r, round.z), 4 * pi, 4 * pi * 1e-5);
  struct sized {
    double scale;
    std::string note;
  };
  const sized cases[] = {
      {1, ""},
      {9, ""},     // lifetime 40.5, within the factor
      {0.12, ""},  // lifetime 0.0072
      {100,
       "note: lifetime area/8pi = 5e+03 (the unit sphere's 0.5): about 1.25e+07 flow "
       "commands; a curve in smaller units flows faster"},
      {0.05,
       "note: lifetime area/8pi = 0.00125 (the unit sphere's 0.5): about 3.12 flow "
       "commands; a curve in larger units flows slower"},
  };
  for (const sized& c : cases) {
    SCOPED_TRACE(c.scale);
    curve scaled = round;
    for (double& v : scaled.r) v *= c.scale;
    for (double& v : scaled.z) v *= c.scale;
    EXPECT_EQ(curve_size_note(scaled.r, scaled.z), c.note);
  }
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
