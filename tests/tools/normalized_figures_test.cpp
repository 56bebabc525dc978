// What the normalized flow must reach on the whole family: every embedding member of the grid
// c3 = -0.5 ... 1.5, c5 = -0.5 ... 0.5 at step 0.1 runs 20,000 normalized commands with no
// fallback; its roundness (the table's column) ends below 1e-5; late in the flow it decays like
// e^{-4 tau}, 4 being the linear-stability rate at the round sphere of the perturbations
// symmetric about the equator (harmonic degree l = 2, rate l (l + 1) - 2); and t_real ends within
// 2 % of the extinction time area(0) / (8 pi) that Gauss-Bonnet predicts (the scheme's own
// extinction time differs from it by up to about 1.7 %).
//
// One test per row of c3, so that ctest runs the rows side by side. Each member prints its
// figures on one line (c3, c5, the starting and final roundness, the slope, t_real / t_extinct0),
// the numbers docs/research.md quotes. The sanitizer build runs a few rows and members only: the same
// checks, at the sanitizers' speed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "solver/flow_command.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "solver/measures.h"

namespace qf {
namespace {

constexpr int commands = 20'000;
// Roundness the flow must end below.
constexpr double final_roundness = 1e-5;
// The window of roundness over which the decay rate is fitted, and the rate it must show.
constexpr double fit_from = 1e-2;
constexpr double fit_to = 1e-4;
constexpr double rate = 4;
constexpr double rate_tolerance = 0.01;        // relative
constexpr double extinction_tolerance = 0.02;  // relative

#ifdef QF_FIGURES_REDUCED
const std::vector<int> rows = {5, 8, 13};  // c3 = 0, 0.3, 0.8
const std::vector<int> columns = {4, 6};   // c5 = -0.1, 0.1
#else
const std::vector<int> rows = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10,
                               11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
const std::vector<int> columns = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
#endif

// Grid values as a user types them: -0.5 + 0.1 i, rounded to the decimal.
double grid_value(double start, int i) {
  return std::round((start + 0.1 * i) * 10) / 10;
}

double current_roundness() {
  return roundness(curvature_extremes(), metric_area());
}

// Least-squares slope of y against x.
double slope(const std::vector<double>& xs, const std::vector<double>& ys) {
  double mx = 0;
  double my = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    mx += xs[i];
    my += ys[i];
  }
  mx /= static_cast<double>(xs.size());
  my /= static_cast<double>(xs.size());
  double sxy = 0;
  double sxx = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    sxy += (xs[i] - mx) * (ys[i] - my);
    sxx += (xs[i] - mx) * (xs[i] - mx);
  }
  return sxy / sxx;
}

TEST(NormalizedFigures, SlopeOfTheFitIsThatOfAnExactExponential) {
  std::vector<double> xs;
  std::vector<double> ys;
  for (int i = 0; i < 50; ++i) {
    xs.push_back(0.1 * i);
    ys.push_back(3 - 4 * xs.back());
  }
  EXPECT_NEAR(slope(xs, ys), -4, 1e-12);
}

// Flows the member and checks every figure; false if it does not embed.
bool check_member(double c3_value, double c5_value) {
  set_solver_parameters();
  c3 = c3_value;
  c5 = c5_value;
  init();
  if (make_xy() != 1) {
    return false;
  }
  normalized_flow = 1;
  start_normalization();
  const double area0 = area_target;
  const double t_extinct0 = area0 / (8 * pi);
  char name[64];
  std::snprintf(name, sizeof name, "c3 = %.1f, c5 = %.1f", c3_value, c5_value);
  SCOPED_TRACE(name);

  // The points (tau, -ln roundness) from the first command below fit_from to the first below
  // fit_to.
  std::vector<double> taus;
  std::vector<double> logs;
  bool fitting = false;
  bool fitted = false;
  double r = current_roundness();
  // Only the round sphere itself starts inside the window; it has no decay to fit.
  const double r0 = r;
  const bool decays_through_window = r0 >= fit_from;
  for (int command = 1; command <= commands; ++command) {
    const flow_outcome outcome = flow_command(flow_direction::forward);
    if (outcome == flow_outcome::fallback) {
      ADD_FAILURE() << "fallback at command " << command;
      return true;
    }
    r = current_roundness();
    if (!fitted && r < fit_from) {
      fitting = true;
    }
    if (fitting) {
      taus.push_back(tau);
      logs.push_back(-std::log(r));
      if (r < fit_to) {
        fitting = false;
        fitted = true;
      }
    }
  }
  double measured = NAN;
  if (decays_through_window) {
    EXPECT_TRUE(fitted) << "the roundness never fell from " << fit_from << " to " << fit_to;
    measured = fitted && taus.size() >= 2 ? slope(taus, logs) : NAN;
    EXPECT_NEAR(measured, rate, rate_tolerance * rate);
  } else {
    EXPECT_LT(r0, 1e-4) << "a member that starts this round should be the sphere itself";
  }
  EXPECT_LT(r, final_roundness);
  EXPECT_NEAR(t_real / t_extinct0, 1, extinction_tolerance);
  std::printf(
      "member c3=%.1f c5=%.1f start=%.3e slope=%.5f roundness=%.3e t_real/t_extinct0=%.5f\n",
      c3_value, c5_value, r0, measured, r, t_real / t_extinct0);
  return true;
}

class NormalizedFiguresRow : public testing::TestWithParam<int> {};

TEST_P(NormalizedFiguresRow, EveryEmbeddingMemberBecomesRoundAtRateFour) {
  const double c3_value = grid_value(-0.5, GetParam());
  int embedding = 0;
  for (const int column : columns) {
    if (check_member(c3_value, grid_value(-0.5, column))) {
      ++embedding;
    }
  }
  std::printf("row c3=%.1f: %d embedding members\n", c3_value, embedding);
}

INSTANTIATE_TEST_SUITE_P(Grid, NormalizedFiguresRow, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<int>& info) {
                           return "c3_row_" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace qf
