// The picture options against the window itself: the same drags and keys given to the window's
// callbacks in this process leave the view the batch tool builds from the options' angles, and
// the same commands leave the info overlay's lines the tool draws.
#include <gtest/gtest.h>

#include <cmath>

#include "app/callbacks.h"
#include "app/display.h"
#include "app/flow_record.h"
#include "app/program_state.h"
#include "app/seam_counter.h"
#include "app/window_facts.h"
#include "render/overlay_text.h"
#include "solver/flow_command.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "solver/start_shape.h"
#include "tools/flow/picture.h"
#include "tools/flow/picture_run.h"

namespace qf {
namespace {

struct drag {
  int button;
  int x0, y0, x1, y1;
};

void give(const drag& d) {
  mouse(d.button, button_down, d.x0, d.y0);
  motion(d.x1, d.y1);
  mouse(d.button, button_up, d.x1, d.y1);
}

// The view of the window after `drags` and `right_arrows` presses of the right arrow (after 'f',
// which ends shape choosing, so that a left drag turns the trackball).
view_description window_view(const std::vector<drag>& drags, int right_arrows) {
  reset_program_state();
  reset_seam_counts();
  keyboard('f', 0, 0);
  for (const drag& d : drags) {
    give(d);
  }
  for (int k = 0; k < right_arrows; ++k) {
    special(key_right, 0, 0);
  }
  return current_view();
}

TEST(PictureView, AnglesGiveTheViewTheWindowsDragsAndKeysGive) {
  struct case_ {
    std::vector<drag> drags;
    int right_arrows;
    flow::picture_options options;
  };
  auto with = [](double tx, double ty, double spin, double sx, double sy) {
    flow::picture_options o;
    o.turn_x = tx;
    o.turn_y = ty;
    o.spin = spin;
    o.spotlight_x = sx;
    o.spotlight_y = sy;
    return o;
  };
  const case_ cases[] = {
      // Down 150 pixels: 0.5 radian about the horizontal axis.
      {{{left_button, 400, 300, 400, 450}}, 0, with(0.5, 0, 0, 0, 0)},
      // Up: the other way.
      {{{left_button, 400, 450, 400, 300}}, 0, with(-0.5, 0, 0, 0, 0)},
      // Right 90 pixels: 0.3 radian about the vertical axis; left: the other way.
      {{{left_button, 300, 400, 390, 400}}, 0, with(0, 0.3, 0, 0, 0)},
      {{{left_button, 390, 400, 300, 400}}, 0, with(0, -0.3, 0, 0, 0)},
      // Both, first down then right, then spun by 30 presses of the right arrow.
      {{{left_button, 400, 300, 400, 450}, {left_button, 300, 400, 390, 400}},
       30,
       with(0.5, 0.3, 0.3, 0, 0)},
      // The spotlight: 60 down and 40 right with the middle button, half a degree a pixel.
      {{{middle_button, 400, 400, 440, 460}}, 0, with(0, 0, 0, 30, 20)},
      // A long drag wraps within one turn, keeping the sign: 800 half degrees are 80.
      {{{middle_button, 0, 0, -800, 800}}, 0, with(0, 0, 0, 400, -400)},
  };
  for (const case_& c : cases) {
    const view_description window = window_view(c.drags, c.right_arrows);
    const view_description tool = flow::picture_view_description(c.options, false);
    const std::string which =
        "turn " + std::to_string(c.options.turn_x) + "," + std::to_string(c.options.turn_y) +
        " spin " + std::to_string(c.options.spin) + " spotlight " +
        std::to_string(c.options.spotlight_x) + "," + std::to_string(c.options.spotlight_y);
    for (std::size_t k = 0; k < 9; ++k) {
      // The window composes its turn from unit vectors and products: equal to rounding.
      EXPECT_NEAR(tool.trackball.e[k], window.trackball.e[k], 1e-14) << which << " entry " << k;
    }
    EXPECT_NEAR(tool.spin_cos, window.spin_cos, 1e-15) << which;
    EXPECT_NEAR(tool.spin_sin, window.spin_sin, 1e-15) << which;
    EXPECT_EQ(tool.spinxlight, window.spinxlight) << which;
    EXPECT_EQ(tool.spinylight, window.spinylight) << which;
    EXPECT_EQ(tool.spotlight, window.spotlight) << which;
    EXPECT_EQ(tool.metric, window.metric) << which;
    EXPECT_EQ(tool.choosing, window.choosing) << which;
    EXPECT_EQ(tool.width, window.width) << which;
    EXPECT_EQ(tool.height, window.height) << which;
  }
}

TEST(PictureView, SpotlightDegreesRoundToTheNearestHalfDegree) {
  EXPECT_EQ(flow::spotlight_half_degrees(10.2), 20);
  EXPECT_EQ(flow::spotlight_half_degrees(10.3), 21);
  EXPECT_EQ(flow::spotlight_half_degrees(-10.3), -21);
  EXPECT_EQ(flow::spotlight_half_degrees(359.9), 0);  // 719.8 rounds to a full turn
  EXPECT_EQ(flow::spotlight_half_degrees(-359.5), -719);
  EXPECT_EQ(flow::spotlight_half_degrees(1e300), static_cast<int>(std::fmod(2e300, 720.0)));
}

TEST(PictureView, MetricViewAndLineColoursFollowTheOptionsAndTheRun) {
  reset_program_state();
  flow::picture_options options;
  options.view = flow::picture_view::metric;
  options.width = 320;
  options.height = 200;
  const view_description start = flow::picture_view_description(options, true);
  EXPECT_EQ(start.metric, 1);
  EXPECT_EQ(start.choosing, 1);
  EXPECT_EQ(start.width, 320);
  EXPECT_EQ(start.height, 200);
  still_ok = 0;
  const view_description failed = flow::picture_view_description(options, false);
  EXPECT_EQ(failed.choosing, 0);
  EXPECT_EQ(failed.still_ok, 0);
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

// The overlay the tool draws after a run is the window's after the same commands, line for line:
// healthy, broken down (the peanut's first fallback is command 534), backward, in the metric
// view, with the curvature colours, with the area kept (the tool's --normalized, the window's a
// pressed at the start) and at the start, before any command.
TEST(PictureView, TheOverlayIsTheWindowsAfterTheSameCommands) {
  struct case_ {
    double c3, c5;
    long long steps;
    bool backward, metric, curvature, normalized;
  };
  const case_ cases[] = {
      {0.2, 0.1, 20, false, false, false, false}, {0.3, 0.1, 540, false, false, false, false},
      {0, 0, 100, true, false, false, false},     {0.3, 0.1, 30, false, true, false, false},
      {0.3, 0.1, 30, false, false, true, false},  {0.3, 0.1, 600, false, false, true, true},
      {0.3, 0.1, 0, false, false, false, false},
  };
  for (const case_& c : cases) {
    const std::string which =
        "c3 " + std::to_string(c.c3) + " c5 " + std::to_string(c.c5) + " steps " +
        std::to_string(c.steps) + (c.backward ? " backward" : "") + (c.metric ? " metric" : "") +
        (c.curvature ? " curvature" : "") + (c.normalized ? " normalized" : "");
    // The tool's run, as run_single drives it, with no picture file: the record alone.
    flow::options opts;
    opts.c3 = c.c3;
    opts.c5 = c.c5;
    opts.steps = c.steps;
    opts.backward = c.backward;
    opts.normalized = c.normalized;
    opts.picture.view = c.metric ? flow::picture_view::metric : flow::picture_view::surface;
    opts.picture.curvature = c.curvature;
    opts.picture.overlay = true;
    flow::run_pictures pictures(opts);
    ASSERT_TRUE(start_shape(c.c3, c.c5)) << which;
    normalized_flow = c.normalized ? 1 : 0;
    flow_record rec;
    rec.start();
    ASSERT_EQ(pictures.after_command(0, rec), "") << which;
    for (long long k = 1; k <= c.steps; ++k) {
      run_recorded_command(rec, c.backward ? flow_direction::backward : flow_direction::forward);
      ASSERT_EQ(pictures.after_command(k, rec), "") << which;
    }
    const std::vector<std::string> tool = flow::picture_overlay_lines(
        pictures.record(), flow::picture_view_description(opts.picture, c.steps == 0),
        c.backward);

    // The window: the same shape, i (and m, k, a as asked), then the arrows.
    reset_program_state();
    reset_seam_counts();
    ASSERT_TRUE(start_shape(c.c3, c.c5)) << which;
    note_shape_chosen();
    keyboard('i', 0, 0);
    if (c.metric) keyboard('m', 0, 0);
    if (c.curvature) keyboard('k', 0, 0);
    if (c.normalized) keyboard('a', 0, 0);
    for (long long k = 0; k < c.steps; ++k) special(c.backward ? key_down : key_up, 0, 0);
    // The window's facts drawn as a picture draws them (no keys named, no play): the same lines.
    // Its own lines name the keys and end with play, unless it broke down.
    overlay_facts facts = current_overlay_facts();
    const std::vector<std::string> own = overlay_lines(facts);
    EXPECT_TRUE(facts.broken_down || own.back().starts_with("paused: space plays ")) << own.back();
    facts.window = false;
    facts.commands_per_second = 0;
    const std::vector<std::string> window = overlay_lines(facts);
    EXPECT_EQ(joined(tool), joined(window)) << which;
    if (c.steps == 540) {
      EXPECT_NE(joined(tool).find("broke down at t = 0.2132"), std::string::npos)
          << joined(tool);
    }
  }
}

}  // namespace
}  // namespace qf
