// The curvature columns of the single-run table: exact spheres, the roundness along the flow and
// where the columns stand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "solver/flow_command.h"
#include "solver/measures.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "solver/start_shape.h"
#include "tests/support/array_checks.h"
#include "tests/tools/tool_runner.h"
#include "tools/flow/atlas.h"
#include "tools/flow/chart.h"
#include "tools/flow/files.h"
#include "tools/flow/flow_chart.h"
#include "tools/flow/heat_map.h"
#include "tools/flow/mesh.h"
#include "tools/flow/numbers.h"
#include "tools/flow/options.h"
namespace qf {
namespace {

using test::number;
using test::run_tool;
using test::split_fields;
using test::split_lines;

// The sphere of radius R with its metric in arc-length form: h = R^2, sm = R sin phi, ghosts by
// reflection, poles 0, as rescale() leaves a round metric.
void set_round_metric(double radius) {
  for (int k = 0; k < grid_size; ++k) {
    h[k] = radius * radius;
    sm[k] = radius * std::sin((k - 1) * dphi);
  }
  sm[north_pole] = 0;
  sm[south_pole] = 0;
  sm[0] = sm[2];
  sm[800] = sm[798];
  for (int k = 0; k < grid_size; ++k) {
    m[k] = sm[k] * sm[k];
  }
}

TEST(FlowCurvature, SpheresOfRadiusOneAndTwoHaveCurvatureOneOverRSquared) {
  // Tolerance: the centred differences err by O(dphi^2) ~ 1.5e-5 relative; 2e-5 of 1/R^2.
  for (const double radius : {1.0, 2.0}) {
    SCOPED_TRACE("radius " + std::to_string(radius));
    set_solver_parameters();
    set_round_metric(radius);
    const double expected = 1 / (radius * radius);
    std::array<double, 799> K{};
    std::array<double, 799> want{};
    for (int k = north_pole; k <= south_pole; ++k) {
      K[k - 1] = gaussian_curvature(k);
      want[k - 1] = expected;
    }
    EXPECT_TRUE(arrays_near("K (index k - 1)", K, want, 2e-5 * expected));
    const auto range = curvature_extremes();
    const double a = metric_area();
    EXPECT_NEAR(a, 4 * pi * radius * radius, 1e-4 * radius * radius);
    // Roundness is a pure number: the same (near 0) for both radii.
    EXPECT_LT(roundness(range, a), 2e-5);
    EXPECT_NEAR(extinction_time(0.25, a), 0.25 + radius * radius / 2, 1e-5 * radius);
  }
}

TEST(FlowCurvature, RoundnessIgnoresScaleAndSeesThePeanutsWaist) {
  start_shape(0.3, 0.1);
  const auto range = curvature_extremes();
  const double a = metric_area();
  const double r = roundness(range, a);
  // The peanut: negative curvature at its waist, roundness near 5.
  EXPECT_LT(range.k_min, 0);
  EXPECT_NEAR(r, 5, 0.1);
  // The same surface four times the area (g -> 4 g): K / 4, area * 4, roundness unchanged.
  for (int k = 0; k < grid_size; ++k) {
    h[k] *= 4;
    m[k] *= 4;
    sm[k] *= 2;
  }
  const auto scaled = curvature_extremes();
  EXPECT_NEAR(scaled.k_min, range.k_min / 4, 1e-12 * std::fabs(range.k_min));
  EXPECT_NEAR(scaled.k_max, range.k_max / 4, 1e-12 * std::fabs(range.k_max));
  EXPECT_NEAR(roundness(scaled, metric_area()), r, 1e-12 * r);
}

TEST(FlowCurvature, AShapeThatDoesNotEmbedReportsNaNNotANumber) {
  start_shape(0.9, 0);  // cut off at its waist: m = -1, sm = NaN there
  const auto range = curvature_extremes();
  EXPECT_TRUE(std::isnan(range.k_min));
  EXPECT_TRUE(std::isnan(range.k_max));
}

TEST(FlowCurvature, RoundnessFallsAlongTheFlowWhileTExtinctStaysPut) {
  // Hamilton and Chow: the flow rounds every metric on the sphere. Not at once: a shape's
  // curvature first evens out locally and its spread may grow for a while (to t = 0.06 for the
  // peanut, to t = 0.15 for the second shape, whose spread rises again after an early dip). From
  // then on the roundness must fall at every sample 20 commands apart, and end, before the first
  // fallback, below a tenth of its start. t_extinct = t + area / (8 pi) must stay within 1e-3 of
  // its start: Gauss-Bonnet says the area falls at exactly 8 pi.
  const std::array<std::tuple<double, double, double>, 2> shapes = {
      {{0.3, 0.1, 0.06}, {0.6, -0.1, 0.15}}};
  for (const auto& [c3_value, c5_value, settled] : shapes) {
    SCOPED_TRACE("c3 " + std::to_string(c3_value) + " c5 " + std::to_string(c5_value));
    start_shape(c3_value, c5_value);
    const double start = roundness(curvature_extremes(), metric_area());
    const double extinct0 = extinction_time(0, metric_area());
    double t = 0;
    double previous = INFINITY;
    double last = start;
    int command = 0;
    for (; command < 3000; ++command) {
      if (flow_command(flow_direction::forward) == flow_outcome::fallback) {
        break;
      }
      t += 4 * dt;
      const double a = metric_area();
      last = roundness(curvature_extremes(), a);
      EXPECT_NEAR(extinction_time(t, a), extinct0, 1e-3) << "command " << command;
      if (t > settled && command % 20 == 0) {
        EXPECT_LT(last, previous) << "command " << command;
        previous = last;
      }
    }
    EXPECT_LT(command, 3000) << "the flow should end in a fallback near extinction";
    EXPECT_LT(last, 0.1 * start);
  }
}

TEST(FlowCurvature, TableColumnsFollowTheFixedOnes) {
  const auto result = run_tool({"--c3", "0.3", "--c5", "0.1", "--steps", "3"});
  ASSERT_EQ(result.status, 0);
  const auto lines = split_lines(result.out);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(lines[0].starts_with("command,direction,outcome,tm,t,still_ok,h,area,meridian,"));
  const auto header = split_fields(lines[0]);
  ASSERT_EQ(header.size(), 18u);
  EXPECT_EQ(std::vector<std::string>(header.begin() + 9, header.end()),
            (std::vector<std::string>{"k_min", "k_max", "roundness", "t_extinct", "t_real", "tau",
                                      "log_scale", "total_curvature", "entropy"}));
  // The last row against the in-process state after the same three commands, bit for bit.
  start_shape(0.3, 0.1);
  double t = 0;
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(flow_command(flow_direction::forward), flow_outcome::fallback);
    t += 4 * dt;
  }
  const auto row = split_fields(lines[4]);
  const auto range = curvature_extremes();
  const double a = metric_area();
  EXPECT_TRUE(same_bits(number(row[9]), range.k_min));
  EXPECT_TRUE(same_bits(number(row[10]), range.k_max));
  EXPECT_TRUE(same_bits(number(row[11]), roundness(range, a)));
  EXPECT_TRUE(same_bits(number(row[12]), extinction_time(t, a)));
}

}  // namespace
}  // namespace qf
