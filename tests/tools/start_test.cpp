// The window and the batch tool start a shape through one function: after the window's reset
// and after an atlas member of zero commands from the round sphere, every array the solver
// keeps is the same bit for bit.
#include <gtest/gtest.h>

#include <cmath>

#include "app/program_state.h"
#include "solver/metric_state.h"
#include "tests/support/array_checks.h"
#include "tools/flow/atlas.h"

namespace qf {
namespace {

struct solver_arrays {
  grid_vector h, m, sm, x, y;
  parallel_array para_i, para_l;
};

solver_arrays current() {
  return {h, m, sm, x, y, para_i, para_l};
}

TEST(SharedStart, WindowResetAndToolStartLeaveTheSameState) {
  dt = -1;  // state left by earlier work, which neither start may keep
  tm = 2;
  still_ok = 0;
  reset_program_state();
  const solver_arrays window = current();
  const double window_dt = dt;

  h.fill(NAN);
  x.fill(NAN);
  still_ok = 0;
  const flow::atlas_result tool = flow::run_atlas_member(0, 0, flow::atlas_member_run{});
  EXPECT_EQ(tool.embeds, 1);
  const solver_arrays batch = current();
  EXPECT_TRUE(same_bits(dt, window_dt));
  EXPECT_EQ(tm, 0);
  EXPECT_EQ(still_ok, 1);
  EXPECT_TRUE(arrays_identical("h", batch.h, window.h));
  EXPECT_TRUE(arrays_identical("m", batch.m, window.m));
  EXPECT_TRUE(arrays_identical("sm", batch.sm, window.sm));
  EXPECT_TRUE(arrays_identical("x", batch.x, window.x));
  EXPECT_TRUE(arrays_identical("y", batch.y, window.y));
  EXPECT_TRUE(arrays_identical("para_i", batch.para_i, window.para_i));
  EXPECT_TRUE(arrays_identical("para_l", batch.para_l, window.para_l));
}

}  // namespace
}  // namespace qf
