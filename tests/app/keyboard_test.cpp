/*
 * Calls the keyboard, special-key and menu callbacks directly and checks the global state they
 * leave behind: mode flags, time step, flow time, rotation, flow health and metric. No window is
 * driven: redraws and quits are read from counters, so a test can tell a redraw that was asked for
 * from one that was not. Metric changes are detected by taking a snapshot before the input and
 * comparing the live metric with it afterwards. Because all of this state is global, a test that
 * runs several cases has to reset what it counts or compares between them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/callbacks.h"
#include "app/display.h"
#include "render/surface_mesh.h"
#include "tests/app/app_fixture.h"

namespace qf {
namespace {

using Keys = AppTest;

// The case table fills this struct by position, and all five fields are ints, so reordering them
// would still compile but would silently change what every row means.
struct mode_flags {
  int choose_surface, rotate, movelight, metric, spotlight;
  bool operator==(const mode_flags&) const = default;
};

// In this free function the bare names are the program's globals, not the struct's fields.
mode_flags flags_now() {
  return {choose_surface, rotate, movelight, metric, spotlight};
}

void set_flags(const mode_flags& f) {
  choose_surface = f.choose_surface;
  rotate = f.rotate;
  movelight = f.movelight;
  metric = f.metric;
  spotlight = f.spotlight;
}

// gtest finds this through the struct's namespace and prints named flags when a comparison fails,
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const mode_flags& f) {
  return out << "{choose " << f.choose_surface << ", rotate " << f.rotate << ", movelight "
             << f.movelight << ", metric " << f.metric << ", spotlight " << f.spotlight << "}";
}

TEST_F(Keys, ModeKeysAndMenuEntriesSetTheFlagsAndAlwaysRedraw) {
  struct mode_case {
    const char* name;
    void (*press)();
    mode_flags before, after;
  };
  // Each row gives the flags before and after one input, in the struct's order. In the first row,
  // f takes {1, 1, 1, 0, 1} to {0, 0, 0, 0, 1}: choosing, rotating and light moving end, while the
  // metric view and spotlight stay. Rows whose two sets are equal check that an input with nothing
  // to change still asks for its redraw.
  const mode_case cases[] = {
      {"f", [] { keyboard('f', 0, 0); }, {1, 1, 1, 0, 1}, {0, 0, 0, 0, 1}},
      {"f with nothing to change", [] { keyboard('f', 0, 0); }, {0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}},
      {"n", [] { keyboard('n', 0, 0); }, {0, 1, 1, 1, 1}, {1, 0, 0, 1, 1}},
      {"m", [] { keyboard('m', 0, 0); }, {0, 1, 0, 0, 1}, {0, 1, 0, 1, 1}},
      {"m in the metric view", [] { keyboard('m', 0, 0); }, {1, 0, 1, 1, 0}, {1, 0, 1, 1, 0}},
      {"s", [] { keyboard('s', 0, 0); }, {1, 0, 1, 1, 0}, {1, 0, 1, 0, 0}},
      {"s in the surface view", [] { keyboard('s', 0, 0); }, {0, 1, 1, 0, 1}, {0, 1, 1, 0, 1}},
      {"menu New shape",
       [] { main_menu_select(menu_new_shape); },
       {0, 1, 1, 1, 0},
       {1, 0, 0, 1, 0}},
      {"menu Flow", [] { main_menu_select(menu_flow); }, {1, 1, 1, 0, 1}, {0, 0, 0, 0, 1}},
      {"menu Turn off",
       [] { spotlight_select(menu_spotlight_off); },
       {1, 0, 0, 0, 1},
       {1, 0, 0, 0, 0}},
      {"menu Turn on",
       [] { spotlight_select(menu_spotlight_on); },
       {0, 1, 1, 1, 0},
       {0, 1, 1, 1, 1}},
  };
  for (const mode_case& c : cases) {
    reset_program_state();
    reset_seam_counts();
    // Set after the reset, so that the reset cannot overwrite the row's starting flags.
    set_flags(c.before);
    c.press();
    EXPECT_EQ(flags_now(), c.after) << c.name;
    EXPECT_EQ(redisplay_requests, 1) << c.name;
    EXPECT_EQ(end_requests, 0) << c.name;
  }
}

TEST_F(Keys, EveryOtherKeyAndMenuValueIsIgnoredWithoutARedraw) {
  const metric_snapshot before = metric_snapshot::take();
  const mode_flags flags = flags_now();
  // The list ends at the string's terminator, so key 0 is not in it and is pressed as well, as are
  // the capitals and the codes above 127.
  const std::string handled = "fmnsihk?zagrp +-q\x1b\r";
  for (int key = 0; key < 256; ++key) {
    if (handled.find(static_cast<char>(key)) == std::string::npos) {
      keyboard(static_cast<unsigned char>(key), 0, 0);
    }
  }
  // Function keys F1 ... F12, page up/down, home, end, insert, and codes beyond.
  for (int key : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 104, 105, 106, 107, 108, 99, 109, 0}) {
    special(key, 0, 0);
  }
  for (int value : {0, 1, 6, 8, 20, 22, 998, 1000, -1}) {
    main_menu_select(value);
  }
  for (int value : {2, -1, 7, 21, 999}) {
    spotlight_select(value);
  }
  for (int value : {0, 1, 30, 37, 41, 42, 999}) {
    view_select(value);
  }
  EXPECT_EQ(redisplay_requests, 0);
  EXPECT_EQ(end_requests, 0);
  EXPECT_EQ(flags_now(), flags);
  EXPECT_EQ(rot_angle, 0);
  EXPECT_TRUE(unchanged_since(before));
}

TEST_F(Keys, QuitEndsTheProgramWithoutARedraw) {
  for (int flow_mode : {0, 1}) {
    reset_seam_counts();
    choose_surface = flow_mode == 1 ? 0 : 1;
    main_menu_select(menu_quit);
    EXPECT_EQ(end_requests, 1);
    EXPECT_EQ(redisplay_requests, 0);
  }
}

TEST_F(Keys, ArrowsTurnByHundredthsOfARadianWithoutWrapping) {
  special(key_right, 0, 0);
  special(key_right, 0, 0);
  const double c = rot_cos;
  const double s = rot_sin;
  special(key_left, 0, 0);
  special(key_right, 0, 0);
  EXPECT_EQ(rot_angle, 2);
  EXPECT_TRUE(same_bits(rot_cos, c) && same_bits(rot_sin, s)) << "left then right is exact";
  EXPECT_EQ(redisplay_requests, 4);
  // Two turns are already counted, so these 627 presses reach 629. That is 6.29 radians, just past
  // a full turn of about 6.283, where a wrapping angle would show.
  for (int k = 2; k < 629; ++k) {
    special(key_right, 0, 0);
  }
  EXPECT_EQ(rot_angle, 629);
  EXPECT_EQ(rot_cos, std::cos(6.29));
  EXPECT_EQ(rot_sin, std::sin(6.29));
  // 629 - 1000 = -371, so the count also passes through zero and stays negative.
  for (int k = 0; k < 1000; ++k) {
    special(key_left, 0, 0);
  }
  EXPECT_EQ(rot_angle, -371);
  EXPECT_EQ(rot_sin, std::sin(-3.71));
}

TEST_F(Keys, FlowCommandsLeaveShapeChoosingAndSetTheDirection) {
  rotate = 1;  // not touched by the flow commands
  movelight = 1;
  special(key_up, 0, 0);
  EXPECT_EQ(choose_surface, 0);
  EXPECT_EQ(rotate, 1);
  EXPECT_EQ(movelight, 1);
  EXPECT_EQ(still_ok, 1);
  EXPECT_EQ(tm, 0.0001);
  EXPECT_EQ(line_colour(current_view()), (std::array<float, 3>{0, 0.2f, 0}))
      << "dark green after a step";

  metric = 1;
  const double tm_before = tm;
  // The view is switched to the metric before this step, so the step also shows that a flow
  // command keeps it.
  special(key_down, 0, 0);
  EXPECT_EQ(dt, -0.0001);
  EXPECT_EQ(tm, tm_before) << "a backward step leaves the flow time alone";
  EXPECT_EQ(metric, 1) << "the view stays the metric view";
  special(key_up, 0, 0);
  EXPECT_EQ(dt, 0.0001);
  EXPECT_EQ(tm, tm_before + 0.0001);
  EXPECT_EQ(redisplay_requests, 3);
}

TEST_F(Keys, AFailedFlowCommandRestoresTheMetricAndTurnsTheLinesBlack) {
  // The backward flow of the round sphere breaks down within 85 steps.
  metric_snapshot before = metric_snapshot::take();
  int presses = 0;
  while (still_ok == 1 && presses < 100) {
    // Retaken before every press, so when the loop ends it holds the metric from just before the
    // failing command, which is what the restored metric must equal.
    before = metric_snapshot::take();
    special(key_down, 0, 0);
    ++presses;
  }
  ASSERT_EQ(still_ok, 0) << "no failure within 100 backward steps";
  EXPECT_TRUE(unchanged_since(before)) << "the failed command (press " << presses << ")";
  EXPECT_EQ(line_colour(current_view()), (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(redisplay_requests, presses);

  // Every further command fails in the same way, forward ones too, and tm stays.
  before = metric_snapshot::take();
  special(key_up, 0, 0);
  EXPECT_EQ(still_ok, 0);
  EXPECT_TRUE(unchanged_since(before));

  // "n" brings back the starting shape of the current coefficients, health and time as they are.
  keyboard('n', 0, 0);
  EXPECT_EQ(still_ok, 0);
  EXPECT_EQ(choose_surface, 1);
  EXPECT_EQ(line_colour(current_view()), (std::array<float, 3>{0, 0, 1})) << "blue while choosing";
  // The comparison runs in reverse here: the snapshot holds the result of n, and the reset then
  // rebuilds the start state to compare with it. This works because the test never changes the
  // coefficients.
  const metric_snapshot after_n = metric_snapshot::take();
  reset_program_state();
  EXPECT_TRUE(unchanged_since(after_n));
}

TEST_F(Keys, NewShapeFromTheMenuKeepsTheFlowedSurface) {
  special(key_up, 0, 0);
  const metric_snapshot flowed = metric_snapshot::take();
  main_menu_select(menu_new_shape);
  // Unlike the n key, the menu entry leaves the flowed metric in place.
  EXPECT_TRUE(unchanged_since(flowed));
  // The chained assignment sets the global and keeps a copy, so the checks below show that
  // switching the spotlight off and on does not reset its angles.
  const int spin_x = spinxlight = 37;
  const int spin_y = spinylight = -12;
  spotlight_select(menu_spotlight_off);
  spotlight_select(menu_spotlight_on);
  EXPECT_EQ(spinxlight, spin_x);
  EXPECT_EQ(spinylight, spin_y);
}

}  // namespace
}  // namespace qf
