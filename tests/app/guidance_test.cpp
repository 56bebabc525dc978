// The guidance layer followed word for word, in-process: the words in the corner name keys, and
// each named key is pressed and must do what the words say. Breakdowns forward and backward, the
// way on with the area kept, the notes that answer a switch and fade, Escape with the help open,
// a curve's start and the words of a refused drag.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/callbacks.h"
#include "app/display.h"
#include "app/flow_record.h"
#include "app/help_table.h"
#include "app/play.h"
#include "app/program_state.h"
#include "app/seam_counter.h"
#include "app/shape_refusal.h"
#include "app/window_keys.h"
#include "app/window_state.h"
#include "solver/measures.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "solver/start_shape.h"
#include "tests/app/app_fixture.h"

namespace qf {
namespace {

using Guidance = AppTest;

std::string corner_now() {
  std::string all;
  for (const std::string& line : corner_lines_at(steady_seconds())) all += line + "\n";
  return all;
}

bool says(const std::string& text, const std::string& words) {
  return text.find(words) != std::string::npos;
}

// Plays until play stops by itself; false when it has not stopped within `most_ticks`.
bool play_until_it_stops(long most_ticks) {
  for (long k = 0; k < most_ticks && playing == 1; ++k) play_tick();
  return playing == 0;
}

// The peanut c3 = 0.3, c5 = 0.1, chosen as a drag chooses it, with nothing else done yet.
void start_peanut() {
  ASSERT_TRUE(start_shape(0.3, 0.1));
  note_shape_chosen();
  clear_news();
}

double roundness_now() {
  return roundness(curvature_extremes(), metric_area());
}

// The plain flow played into its breakdown, then the words followed: a, then space, to the
// round sphere. Before, a after a breakdown only switched the area-keeping flow and space
// refused to play.
TEST_F(Guidance, AfterABreakdownAThenSpacePlaysToTheRoundSphere) {
  start_peanut();
  keyboard('f', 0, 0);
  keyboard(' ', 0, 0);
  for (int k = 0; k < 9; ++k) keyboard('+', 0, 0);  // 1024 commands a tick
  ASSERT_TRUE(play_until_it_stops(100));
  ASSERT_EQ(still_ok, 0) << "the plain flow breaks down";
  const std::string words = corner_now();
  EXPECT_TRUE(says(words, "shrinks to a point")) << words;
  ASSERT_TRUE(says(words, "a: keep the area, flow on to the round sphere")) << words;
  EXPECT_TRUE(says(words, "Return: start this shape again")) << words;

  const double t_real_before = t_real;
  const double tau_before = tau;
  const double start_area = shape_record.start_area;
  keyboard('a', 0, 0);
  EXPECT_EQ(still_ok, 1) << "a goes on from the last healthy state";
  EXPECT_EQ(normalized_flow, 1);
  EXPECT_NEAR(metric_area() / start_area, 1, 1e-12) << "scaled back to the starting area";
  EXPECT_EQ(make_xy(), 1) << "the scaled profile embeds";
  EXPECT_EQ(t_real, t_real_before) << "the clocks stand still while the state is scaled";
  EXPECT_EQ(tau, tau_before);
  EXPECT_GT(log_scale, 0) << "the shrunken surface was enlarged";
  EXPECT_TRUE(says(corner_now(), "area kept from here")) << corner_now();

  keyboard(' ', 0, 0);
  ASSERT_EQ(playing, 1) << corner_now();
  ASSERT_TRUE(play_until_it_stops(200)) << "no end of play within 200 ticks";
  EXPECT_EQ(still_ok, 1) << "it went on without a breakdown";
  EXPECT_LT(roundness_now(), round_enough);
  EXPECT_TRUE(says(corner_now(), "round: roundness")) << corner_now();
  EXPECT_GT(t_real, t_real_before) << "t_real runs on as the clock of the flow it rescales";
}

// The other key the words name: Return starts the shape again, and the flow works.
TEST_F(Guidance, AfterABreakdownReturnStartsTheShapeAgain) {
  start_peanut();
  for (int k = 0; k < 2000 && still_ok == 1; ++k) special(key_up, 0, 0);
  ASSERT_EQ(still_ok, 0);
  keyboard(return_key, 0, 0);
  EXPECT_EQ(still_ok, 1);
  EXPECT_EQ(shape_record.commands, 0);
  special(key_up, 0, 0);
  EXPECT_EQ(still_ok, 1);
  EXPECT_FALSE(says(corner_now(), "broke down")) << corner_now();
}

// a never turns the area-keeping flow off without a word: after a breakdown with it on, a keeps
// it on and goes on; on a healthy flow each press says which way it went.
TEST_F(Guidance, ANeverTurnsTheAreaKeepingFlowOffSilently) {
  keyboard('f', 0, 0);
  keyboard('a', 0, 0);
  ASSERT_EQ(normalized_flow, 1);
  EXPECT_TRUE(says(corner_now(), "area-keeping flow on")) << corner_now();
  for (int k = 0; k < 300 && still_ok == 1; ++k) special(key_down, 0, 0);
  ASSERT_EQ(still_ok, 0) << "the backward flow breaks down with the area kept too";
  keyboard('a', 0, 0);
  EXPECT_EQ(normalized_flow, 1) << "a after a breakdown goes on, area kept";
  EXPECT_EQ(still_ok, 1);
  keyboard('a', 0, 0);
  EXPECT_EQ(normalized_flow, 0);
  EXPECT_TRUE(says(corner_now(), "area-keeping flow off")) << corner_now();
}

// A backward breakdown is told as the backward heat equation's, with the arrow keys and the
// overlay off, and the first down arrow says once that it is no undo.
TEST_F(Guidance, ABackwardBreakdownIsExplainedAsOne) {
  keyboard('f', 0, 0);
  special(key_down, 0, 0);
  EXPECT_TRUE(says(corner_now(), "not an undo")) << corner_now();
  special(key_up, 0, 0);
  special(key_down, 0, 0);
  EXPECT_FALSE(says(corner_now(), "not an undo")) << "said once only";
  for (int k = 0; k < 300 && still_ok == 1; ++k) special(key_down, 0, 0);
  ASSERT_EQ(still_ok, 0);
  // A further command forwards falls back too; the breakdown stays the backward one.
  special(key_up, 0, 0);
  const std::string words = corner_now();
  EXPECT_TRUE(says(words, "running backward")) << words;
  EXPECT_TRUE(says(words, "backward heat equation")) << words;
  EXPECT_FALSE(says(words, "shrinks to a point")) << words;
  // The keys it names work from here: a, then space, flows forwards to the round sphere.
  ASSERT_TRUE(says(words, "a: keep the area")) << words;
  keyboard('a', 0, 0);
  keyboard(' ', 0, 0);
  for (int k = 0; k < 9; ++k) keyboard('+', 0, 0);
  ASSERT_EQ(playing, 1);
  ASSERT_TRUE(play_until_it_stops(200));
  EXPECT_EQ(still_ok, 1);
  EXPECT_LT(roundness_now(), round_enough);
}

// Every switch answers with a note in the corner with the overlay off, and the note fades
// note_seconds later; the window is asked to redraw then.
TEST_F(Guidance, EverySwitchAnswersWithANoteThatFades) {
  struct case_ {
    unsigned char key;
    const char* words;
  };
  const case_ cases[] = {
      {'a', "area-keeping flow on"},     {'+', "pace of play: 240 steps/s"},
      {'-', "pace of play: 60 steps/s"}, {'z', "zoom to fit on: ×1"},
      {'k', "curvature colours on"},     {'g', "guidance off"},
  };
  for (const case_& c : cases) {
    reset_program_state();
    reset_seam_counts();
    clear_news();
    keyboard(c.key, 0, 0);
    const double now = steady_seconds();
    std::string shown;
    for (const std::string& line : corner_lines_at(now)) shown += line + "\n";
    EXPECT_TRUE(says(shown, c.words)) << c.key << ": " << shown;
    EXPECT_EQ(timed_redisplay_requests, 1) << c.key;
    EXPECT_TRUE(corner_lines_at(now + note_seconds + 0.01).empty()) << c.key << ": not faded";
  }
}

// With guidance off the corner is empty after a breakdown, a refused drag and a switch: the
// window as it is without the layer.
TEST_F(Guidance, WithGuidanceOffTheCornerStaysEmpty) {
  guidance = 0;
  show_hint = 1;
  EXPECT_TRUE(corner_now().empty()) << corner_now();
  keyboard('k', 0, 0);
  keyboard('f', 0, 0);
  special(key_down, 0, 0);
  for (int k = 0; k < 300 && still_ok == 1; ++k) special(key_down, 0, 0);
  ASSERT_EQ(still_ok, 0);
  EXPECT_TRUE(corner_now().empty()) << corner_now();
  keyboard('n', 0, 0);
  mouse(left_button, button_down, 100, 100);
  motion(100 + 830, 100);
  EXPECT_TRUE(corner_now().empty()) << corner_now();
}

// Escape with the help shown closes the help and does not quit; in a small window each page
// says how to close it, and h turns the pages and then closes.
TEST_F(Guidance, EscapeClosesTheHelpAndSmallWindowPagesSayHow) {
  keyboard('h', 0, 0);
  ASSERT_EQ(show_help, 1);
  keyboard(27, 0, 0);
  EXPECT_EQ(show_help, 0);
  EXPECT_EQ(end_requests, 0) << "Escape with the help open ended the program";
  keyboard(27, 0, 0);
  EXPECT_EQ(end_requests, 1) << "with the help closed Escape quits";

  window_width = 400;
  window_height = 400;
  const help_pages help = window_help_pages(window_width, window_height);
  ASSERT_GT(help.pages.size(), 1u);
  for (std::size_t k = 0; k < help.pages.size(); ++k) {
    EXPECT_TRUE(says(help.pages[k].back(), "Escape"))
        << "page " << k << ": " << help.pages[k].back();
  }
  for (std::size_t k = 0; k < help.pages.size(); ++k) {
    keyboard('h', 0, 0);
    EXPECT_EQ(show_help, 1) << "page " << k;
    EXPECT_EQ(help_page, static_cast<int>(k));
  }
  keyboard('h', 0, 0);
  EXPECT_EQ(show_help, 0) << "h after the last page closes the help";
}

// A window opened on a curve greets with what works there, and a left drag turns the surface.
TEST_F(Guidance, ACurveStartGreetsWithWhatWorksAndDragsTurnIt) {
  curve_h = h;
  curve_m = m;
  curve_sm = sm;
  curve_para_i = para_i;
  curve_para_l = para_l;
  lopsided = 1;
  show_hint = 1;
  const std::string hint = corner_now();
  EXPECT_TRUE(says(hint, "drag turns")) << hint;
  EXPECT_TRUE(says(hint, "f or ↑ flows")) << hint;
  EXPECT_TRUE(says(hint, "n: the curve")) << hint;
  ASSERT_EQ(choose_surface, 1);
  const metric_snapshot before = metric_snapshot::take();
  mouse(left_button, button_down, 400, 400);
  motion(460, 400);
  EXPECT_NE(rmat[0], 1.0) << "the drag turned the surface";
  EXPECT_TRUE(unchanged_since(before));
  EXPECT_TRUE(corner_now().empty()) << "the drag takes the hint away: " << corner_now();
}

// A refused drag says why, one message for each reason the embedding has; the shape stays.
TEST_F(Guidance, ARefusedDragSaysWhy) {
  struct case_ {
    int dx, dy;  // pixels from the round sphere: c3 += 0.001 dx, c5 += 0.001 dy
    shape_refusal why;
    const char* words;
  };
  const case_ cases[] = {
      {830, 0, shape_refusal::pinched_waist, "the waist's radius falls below 0.05"},
      {1500, 0, shape_refusal::negative_radius, "the radius turns negative"},
      {0, -50, shape_refusal::too_steep, "too steep to draw"},
  };
  for (const case_& c : cases) {
    reset_program_state();
    const metric_snapshot before = metric_snapshot::take();
    mouse(left_button, button_down, 100, 100);
    motion(100 + c.dx, 100 + c.dy);
    EXPECT_TRUE(unchanged_since(before)) << c.words << ": the last shape that can be drawn stays";
    const std::string shown = corner_now();
    EXPECT_TRUE(says(shown, c.words)) << c.dx << ", " << c.dy << ": " << shown;
    // The reason itself, for the coefficients of the drag.
    const double old_c3 = c3;
    const double old_c5 = c5;
    c3 += 0.001 * c.dx;
    c5 += 0.001 * c.dy;
    init();
    EXPECT_EQ(shape_refusal_now(), c.why) << c.words;
    c3 = old_c3;
    c5 = old_c5;
    init();
    make_xy();
    // The next accepted drag takes the words away.
    motion(101 + c.dx, 100 + c.dy);
    EXPECT_FALSE(says(corner_now(), "refused")) << corner_now();
  }
  // A NaN in a shape with nothing cut off, and a shape that embeds.
  reset_program_state();
  sm[400] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(shape_refusal_now(), shape_refusal::not_a_number);
  EXPECT_TRUE(says(refused_shape_words(shape_refusal::not_a_number), "NaN"));
  init();
  EXPECT_EQ(shape_refusal_now(), shape_refusal::none);
  EXPECT_EQ(refused_shape_words(shape_refusal::none), "");
}

// A menu that closes asks for a redraw (without a window manager nothing else repaints where it
// was); one that opens does not.
TEST_F(Guidance, AMenuThatClosesAsksForARedraw) {
  menu_status(true);
  EXPECT_EQ(redisplay_requests, 0);
  menu_status(false);
  EXPECT_EQ(redisplay_requests, 1);
  menu_status(false);
  EXPECT_EQ(redisplay_requests, 1) << "only a menu that was open";
}

}  // namespace
}  // namespace qf
