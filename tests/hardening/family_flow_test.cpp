// The whole starting family under the flow. Every member of a grid of (c3, c5) that embeds is
// flowed forward until its first fallback (or 3,000 commands), and, from its starting shape again,
// 50 commands backward. After every single command the state must be one the flow's own rules
// allow:
//  - after an accepted command (first or second attempt): h, m, sm finite at all 801 points, h one
//    positive constant (bit for bit the same everywhere, as rescale leaves it), m == sm * sm
//    exactly, every para_i within 1 ... 799, still_ok == 1;
//  - after a fallback: h, m, sm, para_i, para_l bit for bit as before the command, still_ok == 0.
//
// The grid is that of the family's natural window, c3 in [-0.5, 1.5], c5 in [-0.5, 0.5] with step
// 0.02 (101 x 51 members). The default run takes every fifth point in both directions (step 0.1,
// 21 x 11 members: the same members as the full grid, only fewer), one test per row of c3 so that
// ctest runs the rows side by side. The full grid, one test per row of 51 members, is chosen by
// the environment when the tests are listed and run:
//   QUELLFORM_FAMILY_GRID=full build/release/tests/hardening/hardening_tests
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "solver/flow_command.h"
#include "solver/metric_state.h"
#include "solver/start_shape.h"
#include "tests/support/array_checks.h"
#include "tests/support/flow_checks.h"

namespace qf {
namespace {

using testing_support::command_keeps_the_rules;

// The full grid: c3 = -0.5 + 0.02 a (a = 0 ... 100), c5 = -0.5 + 0.02 b (b = 0 ... 50).
constexpr double grid_step = 0.02;
constexpr int c3_points = 101;
constexpr int c5_points = 51;
// The default run keeps every fifth point: step 0.1.
constexpr int coarse_stride = 5;

constexpr int max_forward_commands = 3000;
constexpr int backward_commands = 50;

double c3_at(int a) {
  return -0.5 + grid_step * a;
}
double c5_at(int b) {
  return -0.5 + grid_step * b;
}

// The program's start state with the family member (c3_, c5_); true if it embeds.
bool start_member(double c3_, double c5_) {
  return start_shape(c3_, c5_);
}

enum class member_result { not_embedding, flowed, broke_a_rule };

// Flows the member at grid point (a, b) as described at the top; at the first broken rule records
// the failure and stops.
member_result flow_member(int a, int b) {
  const double c3_ = c3_at(a);
  const double c5_ = c5_at(b);
  char name[64];
  std::snprintf(name, sizeof name, "c3 = %.2f, c5 = %.2f", c3_, c5_);

  if (!start_member(c3_, c5_)) {
    return member_result::not_embedding;
  }
  flow_outcome outcome = flow_outcome::accepted;
  for (int command = 1; command <= max_forward_commands; ++command) {
    const testing::AssertionResult kept = command_keeps_the_rules(flow_direction::forward, outcome);
    if (!kept) {
      ADD_FAILURE() << name << ", forward command " << command << ": " << kept.message();
      return member_result::broke_a_rule;
    }
    if (outcome == flow_outcome::fallback) {
      break;
    }
  }

  start_member(c3_, c5_);
  for (int command = 1; command <= backward_commands; ++command) {
    const testing::AssertionResult kept =
        command_keeps_the_rules(flow_direction::backward, outcome);
    if (!kept) {
      ADD_FAILURE() << name << ", backward command " << command << ": " << kept.message();
      return member_result::broke_a_rule;
    }
  }
  return member_result::flowed;
}

// One row of the grid: c3 fixed by its index a, c5 over every stride-th point.
struct grid_row {
  int a;
  int stride;
};

class FamilyFlow : public testing::TestWithParam<grid_row> {};

TEST_P(FamilyFlow, EveryCommandKeepsTheRules) {
  const grid_row row = GetParam();
  for (int b = 0; b < c5_points; b += row.stride) {
    if (flow_member(row.a, b) == member_result::broke_a_rule) {
      return;
    }
  }
}

// The rows of the grid this run covers: the coarse one unless QUELLFORM_FAMILY_GRID is "full".
std::vector<grid_row> rows() {
  const char* choice = std::getenv("QUELLFORM_FAMILY_GRID");
  const int stride = choice != nullptr && std::string(choice) == "full" ? 1 : coarse_stride;
  std::vector<grid_row> all;
  for (int a = 0; a < c3_points; a += stride) {
    all.push_back({a, stride});
  }
  return all;
}

std::string row_name(const testing::TestParamInfo<grid_row>& info) {
  // c3 in hundredths, with "m" for minus: c3_m50, ..., c3_150.
  const long hundredths = std::lround(c3_at(info.param.a) * 100);
  return hundredths < 0 ? "c3_m" + std::to_string(-hundredths) : "c3_" + std::to_string(hundredths);
}

INSTANTIATE_TEST_SUITE_P(Grid, FamilyFlow, testing::ValuesIn(rows()), row_name);

}  // namespace
}  // namespace qf
