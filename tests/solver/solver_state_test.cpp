// Two solver states in one process share nothing: flowing them interleaved gives every array of
// each, bit for bit, what flowing it alone gives. And the grid rules give the default grid's
// constants at 801 points.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "solver/flow_command.h"
#include "solver/metric_state.h"
#include "solver/start_shape.h"

namespace qf {
namespace {

// The first index at which two arrays differ in their bits, or "" when none does.
std::string first_difference(const char* name, const grid_vector& a, const grid_vector& b) {
  if (a.size() != b.size()) {
    return std::string(name) + ": sizes differ";
  }
  for (int k = 0; k < static_cast<int>(a.size()); ++k) {
    if (std::memcmp(&a[k], &b[k], sizeof(double)) != 0) {
      return std::string(name) + "[" + std::to_string(k) + "] differs";
    }
  }
  return {};
}

void expect_same(const solver_state& a, const solver_state& b) {
  const struct {
    const char* name;
    const grid_vector solver_state::*array;
  } arrays[] = {{"h", &solver_state::h},   {"m", &solver_state::m},   {"sm", &solver_state::sm},
                {"nh", &solver_state::nh}, {"nm", &solver_state::nm}, {"tmp", &solver_state::tmp},
                {"sh", &solver_state::sh}, {"oh", &solver_state::oh}, {"x", &solver_state::x},
                {"y", &solver_state::y}};
  for (const auto& entry : arrays) {
    EXPECT_EQ(first_difference(entry.name, a.*entry.array, b.*entry.array), "");
  }
  EXPECT_EQ(a.para_i, b.para_i);
  EXPECT_EQ(a.tm, b.tm);
  EXPECT_EQ(a.t_real, b.t_real);
  EXPECT_EQ(a.still_ok, b.still_ok);
}

TEST(SolverState, TwoStatesFlowedInterleavedEqualEachFlowedAlone) {
  family_modes egg{};
  egg[0] = 0.3;
  egg[1] = 0.1;
  family_modes sharper{};
  sharper[0] = 0.2;
  sharper[2] = 0.05;       // c7
  const int finer = 1599;  // twice the intervals of the default grid
  const double finer_dt = 2.5e-5;
  solver_state first;
  solver_state second(finer, finer_dt);
  solver_state first_alone;
  solver_state second_alone(finer, finer_dt);
  ASSERT_TRUE(start_family(first, egg));
  ASSERT_TRUE(start_family(second, sharper));
  ASSERT_TRUE(start_family(first_alone, egg));
  ASSERT_TRUE(start_family(second_alone, sharper));
  second.normalized_flow = 1;
  second_alone.normalized_flow = 1;
  const int commands = 120;
  for (int i = 0; i < commands; ++i) {
    flow_command(first, flow_direction::forward);
    flow_command(second, flow_direction::forward);
  }
  for (int i = 0; i < commands; ++i) {
    flow_command(first_alone, flow_direction::forward);
  }
  for (int i = 0; i < commands; ++i) {
    flow_command(second_alone, flow_direction::forward);
  }
  expect_same(first, first_alone);
  expect_same(second, second_alone);
  // The window's state is one state like the others: the same start and commands give its bits.
  ASSERT_TRUE(start_family(window_state(), egg));
  for (int i = 0; i < commands; ++i) {
    flow_command(flow_direction::forward);
  }
  expect_same(window_state(), first);
}

TEST(SolverState, GridRulesGiveTheDefaultGridsConstantsAt801) {
  const int n = default_grid_points;
  EXPECT_EQ(grid_equator(n), 400);
  EXPECT_EQ(grid_south_pole(n), 799);
  EXPECT_EQ(grid_intervals(n), 798);
  EXPECT_EQ(grid_n_fft(n), 50);
  EXPECT_EQ(grid_band_first(n), 21);
  EXPECT_EQ(grid_band_last(n), 779);
  EXPECT_EQ(grid_blend_width(n), 500.0);
  EXPECT_EQ(filter_health_band(n), 20);
  EXPECT_EQ(grid_general_modes(n), 50);
  for (int j = 0; j < n_parallels; ++j) {
    EXPECT_EQ(grid_parallel_start(n, j), 25 + 50 * j) << "parallel " << j;
  }
  const solver_state s;
  EXPECT_EQ(s.dphi, dphi);
  EXPECT_EQ(s.inv_dphi, inv_dphi);
  EXPECT_EQ(s.dt, default_dt);
  EXPECT_EQ(s.n_fft, 50);
}

}  // namespace
}  // namespace qf
