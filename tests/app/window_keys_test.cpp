// The window's new keys and menu entries, and the info overlay's numbers against the batch
// tool's table for the same shape and commands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/callbacks.h"
#include "app/flow_record.h"
#include "app/help_table.h"
#include "app/play.h"
#include "app/window_facts.h"
#include "app/window_seam.h"
#include "app/window_state.h"
#include "render/overlay_text.h"
#include "render/zoom.h"
#include "solver/measures.h"
#include "solver/normalize.h"
#include "solver/start_shape.h"
#include "tests/app/app_fixture.h"

namespace qf {
namespace {

using WindowKeys = AppTest;

TEST_F(WindowKeys, ToggleKeysAndTheirMenuEntries) {
  struct case_ {
    const char* name;
    void (*press)();
    int* flag;
  };
  const case_ cases[] = {
      {"i", [] { keyboard('i', 0, 0); }, &show_info},
      {"h", [] { keyboard('h', 0, 0); }, &show_help},
      {"?", [] { keyboard('?', 0, 0); }, &show_help},
      {"k", [] { keyboard('k', 0, 0); }, &curvature_colours},
      {"z", [] { keyboard('z', 0, 0); }, &zoom_to_fit},
      {"View Info", [] { view_select(menu_view_info); }, &show_info},
      {"View Help", [] { view_select(menu_view_help); }, &show_help},
      {"View Curvature colours", [] { view_select(menu_view_curvature); }, &curvature_colours},
      {"View Zoom to fit", [] { view_select(menu_view_zoom); }, &zoom_to_fit},
      {"a", [] { keyboard('a', 0, 0); }, &normalized_flow},
      {"View Area-keeping flow", [] { view_select(menu_view_area_keeping); }, &normalized_flow},
  };
  for (const case_& c : cases) {
    reset_program_state();
    reset_seam_counts();
    const metric_snapshot before = metric_snapshot::take();
    c.press();
    EXPECT_EQ(*c.flag, 1) << c.name;
    c.press();
    EXPECT_EQ(*c.flag, 0) << c.name;
    EXPECT_EQ(redisplay_requests, 2) << c.name;
    EXPECT_TRUE(unchanged_since(before)) << c.name;
    EXPECT_EQ(choose_surface, 1) << c.name << ": the mode stays";
  }
}

TEST_F(WindowKeys, ResetViewBringsBackTheStartViewOnly) {
  for (void (*press)() : {+[] { keyboard('r', 0, 0); }, +[] { view_select(menu_view_reset); }}) {
    reset_program_state();
    special(key_right, 0, 0);
    special(key_right, 0, 0);
    rmat = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    refmat = rmat;
    spinxlight = 100;
    spinylight = -300;
    spotlight = 0;
    zoom_to_fit = 1;
    special(key_up, 0, 0);
    const metric_snapshot flowed = metric_snapshot::take();
    press();
    for (int k = 0; k < 9; ++k) {
      EXPECT_EQ(rmat[k], k % 4 == 0 ? 1 : 0) << k;
      EXPECT_EQ(refmat[k], rmat[k]) << k;
    }
    EXPECT_EQ(rot_angle, 0);
    EXPECT_EQ(rot_cos, 1.0);
    EXPECT_EQ(rot_sin, 0.0);
    EXPECT_EQ(spinxlight, 0);
    EXPECT_EQ(spinylight, 0);
    EXPECT_EQ(spotlight, 0) << "on or off stays";
    EXPECT_EQ(zoom_to_fit, 1);
    EXPECT_TRUE(unchanged_since(flowed));
  }
}

TEST_F(WindowKeys, QAndEscapeQuitAtOnce) {
  for (const int key : {int('q'), 27}) {
    reset_seam_counts();
    keyboard(static_cast<unsigned char>(key), 0, 0);
    EXPECT_EQ(end_requests, 1) << key;
    EXPECT_EQ(redisplay_requests, 0) << key;
  }
}

// With a menu open Escape is the menu's: it closes the menu and nothing else happens; q still
// quits.
TEST_F(WindowKeys, EscapeWithAMenuOpenClosesTheMenu) {
  menu_status(true);
  EXPECT_EQ(menu_open, 1);
  keyboard(27, 0, 0);
  EXPECT_EQ(menu_closings, 1);
  EXPECT_EQ(end_requests, 0) << "Escape closes the menu, it does not quit";
  EXPECT_EQ(redisplay_requests, 0);
  EXPECT_EQ(menu_open, 0);
  menu_status(true);
  menu_status(false);
  keyboard(27, 0, 0);
  EXPECT_EQ(end_requests, 1) << "with the menu closed again, Escape quits";
  EXPECT_EQ(menu_closings, 1);
  menu_status(true);
  keyboard('q', 0, 0);
  EXPECT_EQ(end_requests, 2);
}

// The menus' labels name the key of each entry and show each switch's state as it is now.
TEST_F(WindowKeys, MenuLabelsShowTheKeyAndTheState) {
  const auto label_of = [](const std::vector<menu_entry>& entries, int value) {
    for (const menu_entry& e : entries) {
      if (e.value == value) return e.label;
    }
    return std::string("(none)");
  };
  struct case_ {
    int value;
    unsigned char key;
    const char* off;
    const char* on;
  };
  const case_ view[] = {
      {menu_view_info, 'i', "Info (i): off", "Info (i): on"},
      {menu_view_help, 'h', "Help (h): off", "Help (h): on"},
      {menu_view_curvature, 'k', "Curvature colours (k): off", "Curvature colours (k): on"},
      {menu_view_zoom, 'z', "Zoom to fit (z): off", "Zoom to fit (z): on"},
      {menu_view_area_keeping, 'a', "Area-keeping flow (a): off", "Area-keeping flow (a): on"}};
  for (const case_& c : view) {
    EXPECT_EQ(label_of(view_menu_entries(), c.value), c.off);
    keyboard(c.key, 0, 0);
    EXPECT_EQ(label_of(view_menu_entries(), c.value), c.on);
    view_select(c.value);
    EXPECT_EQ(label_of(view_menu_entries(), c.value), c.off) << "the entry switches it back";
  }
  EXPECT_EQ(label_of(view_menu_entries(), menu_view_reset), "Reset view (r)");
  // The main menu: the first four in their places, the submenus' labels, the play state.
  std::vector<menu_entry> main = main_menu_entries();
  ASSERT_EQ(main.size(), 8u);
  EXPECT_EQ(main[0].value, menu_new_shape);
  EXPECT_EQ(main[1].label, "Flow (f)");
  EXPECT_EQ(main[2].label, "Spotlight: on");
  EXPECT_EQ(main[2].value, -1);
  EXPECT_EQ(main[3].label, "Quit (q)");
  // A page cannot quit: there the entry closes the overlays, as its q does.
  in_page = 1;
  EXPECT_EQ(main_menu_entries()[3].label, "Close overlays (q)");
  in_page = 0;
  EXPECT_EQ(main[4].value, -1);
  EXPECT_EQ(label_of(main, menu_play), "Play / pause (space)");
  EXPECT_EQ(label_of(main, menu_start_again), "Start this shape again (Return)");
  spotlight_select(menu_spotlight_off);
  keyboard(' ', 0, 0);
  main = main_menu_entries();
  EXPECT_EQ(main[2].label, "Spotlight: off");
  EXPECT_EQ(label_of(main, menu_play), "Play / pause (space): playing");
  // The new entry does what Return does.
  special(key_down, 0, 0);
  for (int k = 0; k < 100; ++k) special(key_down, 0, 0);
  ASSERT_EQ(still_ok, 0);
  main_menu_select(menu_start_again);
  EXPECT_EQ(still_ok, 1);
  EXPECT_EQ(shape_record.commands, 0);
}

TEST_F(WindowKeys, PAndSavePictureAskForTheNextFrameToBeSaved) {
  keyboard('p', 0, 0);
  EXPECT_EQ(save_requested, 1);
  EXPECT_EQ(redisplay_requests, 1);
  reset_program_state();
  main_menu_select(menu_save_picture);
  EXPECT_EQ(save_requested, 1);
}

TEST_F(WindowKeys, PlayingStopsWhenTheUserTakesOver) {
  struct case_ {
    const char* name;
    void (*act)();
  };
  const case_ cases[] = {
      {"left", [] { special(key_left, 0, 0); }},
      {"right", [] { special(key_right, 0, 0); }},
      {"up", [] { special(key_up, 0, 0); }},
      {"down", [] { special(key_down, 0, 0); }},
      {"n", [] { keyboard('n', 0, 0); }},
      {"Return", [] { keyboard('\r', 0, 0); }},
      {"space", [] { keyboard(' ', 0, 0); }},
      {"menu New shape", [] { main_menu_select(menu_new_shape); }},
      {"menu Flow", [] { main_menu_select(menu_flow); }},
      {"menu Play / pause", [] { main_menu_select(menu_play); }},
      {"menu Turn off", [] { spotlight_select(menu_spotlight_off); }},
      {"shape drag",
       [] {
         choose_surface = 1;
         mouse(left_button, button_down, 100, 100);
         motion(110, 100);
       }},
  };
  for (const case_& c : cases) {
    reset_program_state();
    set_play_ticks(false);
    keyboard(' ', 0, 0);
    ASSERT_EQ(playing, 1) << c.name;
    play_tick();
    c.act();
    EXPECT_EQ(playing, 0) << c.name;
    EXPECT_EQ(play_ticks_registered, 0) << c.name;
  }
  // The view keys leave it playing.
  reset_program_state();
  keyboard(' ', 0, 0);
  for (const unsigned char key : {'i', 'h', 'k', 'z', 'r', 'm', 's', 'f', '+', '-', 'p'}) {
    keyboard(key, 0, 0);
    EXPECT_EQ(playing, 1) << key;
  }
  view_select(menu_view_info);
  EXPECT_EQ(playing, 1);
  // A trackball drag and a spotlight drag turn the picture while it plays, as the help says.
  const Matrix_3_3 before = rmat;
  mouse(left_button, button_down, 300, 300);
  motion(360, 300);
  mouse(left_button, button_up, 360, 300);
  mouse(middle_button, button_down, 300, 300);
  motion(300, 340);
  mouse(middle_button, button_up, 300, 340);
  EXPECT_EQ(playing, 1) << "the drags do not stop play";
  EXPECT_NE(rmat[0], before[0]) << "the trackball turned";
  EXPECT_EQ(spinxlight, 40) << "the spotlight swung";
  play_tick();
  EXPECT_EQ(playing, 1);
}

TEST_F(WindowKeys, TheLastArrowSetsTheDirectionOfPlay) {
  special(key_down, 0, 0);
  EXPECT_EQ(play_direction, flow_direction::backward);
  play_pace = 4;
  keyboard(' ', 0, 0);
  const double t = shape_record.t;
  play_tick();
  EXPECT_NEAR(shape_record.t, t - 4 * 4 * 0.0001, 1e-15) << "four commands backwards";
  special(key_up, 0, 0);
  EXPECT_EQ(play_direction, flow_direction::forward);
  special(key_left, 0, 0);
  EXPECT_EQ(play_direction, flow_direction::forward) << "the turn keys are not flow arrows";
}

TEST_F(WindowKeys, ShapeChoosingStartsTheRecordAgain) {
  for (int k = 0; k < 5; ++k) special(key_up, 0, 0);
  EXPECT_EQ(shape_record.commands, 5);
  // A drag to another shape: the record starts from it.
  main_menu_select(menu_new_shape);
  mouse(left_button, button_down, 100, 100);
  motion(150, 100);
  EXPECT_EQ(shape_record.commands, 0);
  EXPECT_EQ(shape_record.t, 0);
  EXPECT_TRUE(same_bits(shape_record.start_area, metric_area()));
  EXPECT_TRUE(same_bits(chosen_radius, profile_radius(x, y)));
  special(key_up, 0, 0);
  keyboard('n', 0, 0);
  EXPECT_EQ(shape_record.commands, 0) << "n brings back the starting shape";
  // A refused shape leaves the record alone.
  special(key_up, 0, 0);
  keyboard('n', 0, 0);
  special(key_up, 0, 0);
  main_menu_select(menu_new_shape);
  mouse(left_button, button_down, 100, 100);
  motion(100, 100 - 900);  // c5 - 0.9: no embedding
  EXPECT_EQ(shape_record.commands, 1);
}

// After a breakdown Return builds the starting shape again as an accepted drag onto it would:
// the same metric, profile and record, the flag set, so the next ↑ and play work at once; n
// brings the shape back with the flag still cleared, as it always did.
TEST_F(WindowKeys, ReturnStartsTheShapeAgainHealthyAfterABreakdown) {
  // The shape a drag chooses, c3 = 0.3, taken as the reference state of a fresh choice.
  main_menu_select(menu_new_shape);
  mouse(left_button, button_down, 100, 100);
  motion(400, 100);
  ASSERT_EQ(still_ok, 1);
  const metric_snapshot chosen = metric_snapshot::take();
  const double chosen_area = shape_record.start_area;

  keyboard('f', 0, 0);
  special(key_down, 0, 0);  // plays backwards from here
  keyboard(' ', 0, 0);
  play_pace = 1024;
  for (int k = 0; k < 10 && playing == 1; ++k) play_tick();
  ASSERT_EQ(playing, 0);
  ASSERT_EQ(still_ok, 0) << "the backward flow breaks down";

  keyboard('n', 0, 0);
  EXPECT_EQ(still_ok, 0) << "n leaves the flag as it was";
  keyboard('\r', 0, 0);
  EXPECT_EQ(still_ok, 1);
  EXPECT_TRUE(unchanged_since(chosen));
  EXPECT_EQ(shape_record.commands, 0);
  EXPECT_EQ(shape_record.t, 0);
  EXPECT_TRUE(same_bits(shape_record.start_area, chosen_area));
  EXPECT_EQ(play_direction, flow_direction::forward) << "a new shape plays forwards";
  EXPECT_EQ(choose_surface, 1) << "the mode stays that of n";

  special(key_up, 0, 0);
  EXPECT_EQ(still_ok, 1) << "the first step after Return is accepted";
  EXPECT_EQ(shape_record.commands, 1);
  keyboard('\r', 0, 0);
  keyboard('f', 0, 0);
  reset_seam_counts();
  keyboard(' ', 0, 0);
  EXPECT_EQ(playing, 1) << "play starts at once";
  play_pace = 256;
  play_tick();
  EXPECT_EQ(shape_record.commands, 256);
  EXPECT_EQ(still_ok, 1);
  keyboard('\r', 0, 0);
  EXPECT_EQ(playing, 0) << "Return takes over from play";
  EXPECT_EQ(play_ticks_registered, 0);
  // The solver's clock tm ran on during the forward play; like a drag, Return leaves it.
  metric_snapshot again = chosen;
  again.tm_ = tm;
  EXPECT_TRUE(unchanged_since(again));
}

// A drag, n and Return each start a shape that plays forwards, whatever arrow came before.
TEST_F(WindowKeys, ANewShapePlaysForwards) {
  const struct {
    const char* name;
    void (*choose)();
  } cases[] = {
      {"n", [] { keyboard('n', 0, 0); }},
      {"Return", [] { keyboard('\r', 0, 0); }},
      {"drag",
       [] {
         main_menu_select(menu_new_shape);
         mouse(left_button, button_down, 100, 100);
         motion(110, 100);
       }},
  };
  for (const auto& c : cases) {
    reset_program_state();
    special(key_down, 0, 0);
    ASSERT_EQ(play_direction, flow_direction::backward);
    c.choose();
    EXPECT_EQ(play_direction, flow_direction::forward) << c.name;
  }
}

// h turns the pages of a help that the window holds only in part, and closes after the last; at
// the default size the whole help is one page and h is the on / off switch it always was.
TEST_F(WindowKeys, HTurnsTheHelpsPagesInASmallWindow) {
  for (const auto& [width, height] : {std::pair{800, 800}, std::pair{400, 400}}) {
    reset_program_state();
    window_width = width;
    window_height = height;
    const std::size_t pages = window_help_pages(width, height).pages.size();
    EXPECT_EQ(pages == 1, width == 800) << width << " x " << height << ": " << pages;
    for (std::size_t k = 0; k < pages; ++k) {
      keyboard(k % 2 == 0 ? 'h' : '?', 0, 0);
      EXPECT_EQ(show_help, 1) << width << ", press " << k;
      EXPECT_EQ(help_page, static_cast<int>(k)) << width;
    }
    keyboard('h', 0, 0);
    EXPECT_EQ(show_help, 0) << width << ": closed after the last page";
    keyboard('h', 0, 0);
    EXPECT_EQ(help_page, 0) << width << ": opens at the first page again";
  }
}

TEST_F(WindowKeys, ZoomFollowsTheShrinkingSurface) {
  EXPECT_EQ(current_zoom(), 1);
  keyboard('z', 0, 0);
  EXPECT_EQ(current_zoom(), 1) << "nothing has shrunk yet";
  for (int k = 0; k < 300; ++k) special(key_up, 0, 0);
  const double factor = current_zoom();
  EXPECT_DOUBLE_EQ(factor, zoom_factor(chosen_radius, profile_radius(x, y)));
  // The round sphere: radius sqrt(1 - 2 t) at t = 0.12.
  EXPECT_NEAR(1 / factor, std::sqrt(1 - 2 * 0.12), 0.01);
  keyboard('m', 0, 0);
  EXPECT_EQ(current_zoom(), 1) << "not in the metric view";
}

// The page's pinch enlarges the surface view over zoom to fit, not the metric view, and z's
// answer tells the factor of zoom to fit alone.
TEST_F(WindowKeys, APinchScalesTheSurfaceOverZoomToFit) {
  for (int k = 0; k < 300; ++k) special(key_up, 0, 0);
  picture_zoom = 2;
  EXPECT_EQ(current_zoom(), 2) << "zoom to fit off";
  keyboard('z', 0, 0);
  const double fit = zoom_factor(chosen_radius, profile_radius(x, y));
  EXPECT_DOUBLE_EQ(current_zoom(), 2 * fit);
  char words[32];
  std::snprintf(words, sizeof words, "×%.3g,", fit);
  EXPECT_NE(window_note.find(words), std::string::npos) << window_note;
  keyboard('m', 0, 0);
  EXPECT_EQ(current_zoom(), 1) << "not in the metric view";
  reset_program_state();
  EXPECT_EQ(picture_zoom, 1) << "a new start has no pinch";
}

// One row of the batch tool's table, split at the commas.
std::vector<std::string> last_row(const std::string& arguments) {
  const std::string command = std::string("'") + QUELLFORM_FLOW_PROGRAM + "' " + arguments;
  FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  char buffer[4096];
  std::size_t n;
  while (pipe != nullptr && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  if (pipe != nullptr) pclose(pipe);
  std::istringstream lines(text);
  std::string line, last;
  while (std::getline(lines, line)) last = line;
  std::vector<std::string> fields;
  std::istringstream cells(last);
  while (std::getline(cells, line, ',')) fields.push_back(line);
  return fields;
}

bool has_line(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

// The overlay's facts are the batch tool's numbers bit for bit: t, area, k_min, k_max,
// roundness, total curvature and entropy after the same commands from the same shape (columns t
// 4, area 7, k_min 9, k_max 10, roundness 11, total_curvature 16, entropy 17), healthy and after a
// breakdown; its lines show them in the short form of 6 significant digits, with the accepted and
// failed commands counted apart.
TEST_F(WindowKeys, TheOverlayShowsTheBatchToolsNumbers) {
  struct case_ {
    double c3, c5;
    int steps;
    bool backward;
    overlay_mode mode;
  };
  for (const case_& c : {case_{0, 0, 20, false, overlay_mode::flowing},
                         case_{0.3, 0.1, 120, false, overlay_mode::flowing},
                         case_{0.3, 0.1, 540, false, overlay_mode::stopped},
                         case_{0, 0, 100, true, overlay_mode::stopped}}) {
    reset_program_state();
    ASSERT_TRUE(start_shape(c.c3, c.c5));  // parameters, coefficients, shape, profile
    note_shape_chosen();
    for (int k = 0; k < c.steps; ++k) special(c.backward ? key_down : key_up, 0, 0);
    char arguments[128];
    std::snprintf(arguments, sizeof arguments, "--c3 %.17g --c5 %.17g --steps %d%s", c.c3, c.c5,
                  c.steps, c.backward ? " --backward" : "");
    const std::vector<std::string> row = last_row(arguments);
    ASSERT_GE(row.size(), 13u) << arguments;
    const overlay_facts f = current_overlay_facts();
    EXPECT_EQ(f.mode, c.mode) << arguments;
    EXPECT_EQ(f.commands, c.steps);
    EXPECT_EQ(full_number(f.t), row[4]) << arguments;
    EXPECT_EQ(full_number(f.area), row[7]) << arguments;
    EXPECT_EQ(full_number(f.k_min), row[9]) << arguments;
    EXPECT_EQ(full_number(f.k_max), row[10]) << arguments;
    EXPECT_EQ(full_number(f.roundness), row[11]) << arguments;
    EXPECT_EQ(f.broken_down, row[2] == "fallback") << arguments;
    // The total curvature and the entropy (column 16, and 17: empty where it has no value).
    ASSERT_GE(row.size(), 17u) << arguments;
    EXPECT_EQ(full_number(f.total_curvature), row[16]) << arguments;
    const std::string entropy_field = row.size() > 17 ? row[17] : "";
    EXPECT_EQ(std::isnan(f.entropy) ? "" : full_number(f.entropy), entropy_field) << arguments;
    const std::vector<std::string> lines = overlay_lines(f);
    const auto shown = [&](int column) {
      return screen_number(std::strtod(row[static_cast<std::size_t>(column)].c_str(), nullptr));
    };
    EXPECT_TRUE(has_line(lines, "∫K dA " + shown(16) + " (4π")) << arguments;
    EXPECT_TRUE(
        has_line(lines, entropy_field.empty() ? std::string("no entropy") : "entropy " + shown(17)))
        << arguments;
    EXPECT_TRUE(has_line(lines, "t = " + shown(4))) << arguments;
    EXPECT_TRUE(has_line(lines, "area " + shown(7) + ", roundness " + shown(11))) << arguments;
    EXPECT_TRUE(has_line(lines, "K from " + shown(9) + " to " + shown(10))) << arguments;
    if (f.broken_down) {
      EXPECT_TRUE(same_bits(f.breakdown_t, f.t)) << "t stays at the breakdown";
      const bool backward = std::string(arguments).find("--backward") != std::string::npos;
      EXPECT_EQ(f.broken_backward, backward) << arguments;
      EXPECT_TRUE(
          has_line(lines, backward ? "broke down running backward at t = " : "broke down at t = "))
          << arguments;
      EXPECT_GT(f.failed, 0) << arguments;
      EXPECT_TRUE(has_line(lines, std::to_string(f.commands - f.failed) + " steps accepted, " +
                                      std::to_string(f.failed) + " failed"))
          << arguments;
      if (c.c3 == 0.3) {
        // The peanut's first fallback comes at command 534, t = 0.2132; the six after it fail
        // too.
        EXPECT_EQ(f.failed, 7);
        EXPECT_TRUE(has_line(lines, "broke down at t = 0.2132, 9")) << arguments;
      }
    } else {
      EXPECT_EQ(f.failed, 0);
    }
  }
}

// Relative distance of the area now from `target`.
double area_error(double target) {
  return std::abs(metric_area() - target) / target;
}

// "a" keeps the area the surface has when it is pressed, not the starting shape's: after 200
// plain commands of the peanut the area has shrunk by a third, and from then on it stays.
TEST_F(WindowKeys, AKeepsTheAreaOfTheMomentUntilPressedAgain) {
  ASSERT_TRUE(start_shape(0.3, 0.1));
  note_shape_chosen();
  for (int k = 0; k < 200; ++k) special(key_up, 0, 0);
  const double shrunk = metric_area();
  ASSERT_LT(shrunk, 0.8 * shape_record.start_area) << "the plain flow shrinks the surface";
  const metric_snapshot before = metric_snapshot::take();
  reset_seam_counts();
  keyboard('a', 0, 0);
  EXPECT_EQ(normalized_flow, 1);
  EXPECT_TRUE(same_bits(area_target, shrunk)) << "the target is the area at the key press";
  EXPECT_TRUE(unchanged_since(before)) << "switching on rescales nothing by itself";
  EXPECT_EQ(redisplay_requests, 1);
  EXPECT_EQ(choose_surface, 0) << "the mode stays";
  // Every accepted command now ends at the target, to rounding (tolerance 1e-12 relative).
  for (int k = 1; k <= 200; ++k) {
    special(key_up, 0, 0);
    ASSERT_EQ(still_ok, 1) << "command " << k;
    ASSERT_LE(area_error(shrunk), 1e-12) << "command " << k << ": area " << metric_area();
  }
  // A backward command is kept at the same area too.
  special(key_down, 0, 0);
  EXPECT_LE(area_error(shrunk), 1e-12);
  // Off again: the next command shrinks the surface as the plain flow does.
  keyboard('a', 0, 0);
  EXPECT_EQ(normalized_flow, 0);
  const double kept = metric_area();
  special(key_up, 0, 0);
  EXPECT_LT(metric_area(), kept * (1 - 1e-4)) << "the plain flow shrinks the surface again";
  // On once more: the target is the area now, which is smaller than the first target.
  keyboard('a', 0, 0);
  EXPECT_TRUE(same_bits(area_target, metric_area()));
  EXPECT_LT(area_target, shrunk);
}

// A new shape starts the clocks anew, from 0 at its first command, and keeps
// the switch as it was; its target is then the new shape's area.
TEST_F(WindowKeys, ANewShapeStartsTheClocksAnewWithTheSwitchKept) {
  struct case_ {
    const char* name;
    void (*choose)();
  };
  const case_ cases[] = {
      {"n", [] { keyboard('n', 0, 0); }},
      {"a drag",
       [] {
         main_menu_select(menu_new_shape);
         mouse(left_button, button_down, 100, 100);
         motion(150, 120);
       }},
  };
  for (const case_& c : cases) {
    reset_program_state();
    keyboard('a', 0, 0);
    for (int k = 0; k < 30; ++k) special(key_up, 0, 0);
    ASSERT_GT(t_real, 0) << c.name;
    ASSERT_GT(tau, 0) << c.name;
    ASSERT_GT(log_scale, 0) << c.name << ": the kept surface has been enlarged";
    c.choose();
    EXPECT_EQ(normalized_flow, 1) << c.name;
    EXPECT_EQ(t_real, 0) << c.name;
    EXPECT_EQ(tau, 0) << c.name;
    EXPECT_EQ(log_scale, 0) << c.name;
    EXPECT_TRUE(same_bits(area_target, metric_area())) << c.name;
    EXPECT_TRUE(same_bits(area_target, shape_record.start_area)) << c.name;
    const double target = area_target;
    for (int k = 0; k < 10; ++k) special(key_up, 0, 0);
    EXPECT_LE(area_error(target), 1e-12) << c.name;
  }
}

// With "a" pressed at the start, the window's commands are the batch tool's --normalized run:
// area, t_real and tau of the overlay equal its columns area 7, t_real 13 and tau 14 text for
// text; the overlay says the flow is on and gives the percentage of the lifetime in t_real.
TEST_F(WindowKeys, TheOverlayShowsTheAreaKeepingFlowAndItsClocks) {
  ASSERT_TRUE(start_shape(0.3, 0.1));
  note_shape_chosen();
  std::vector<std::string> lines = overlay_lines(current_overlay_facts());
  EXPECT_TRUE(has_line(lines, "area-keeping flow off (a turns it on)"));
  keyboard('a', 0, 0);
  constexpr int steps = 300;
  for (int k = 0; k < steps; ++k) special(key_up, 0, 0);
  const std::vector<std::string> row =
      last_row("--c3 0.3 --c5 0.1 --normalized --steps " + std::to_string(steps));
  ASSERT_GE(row.size(), 16u);
  const overlay_facts f = current_overlay_facts();
  EXPECT_TRUE(f.normalized);
  EXPECT_EQ(full_number(f.area), row[7]);
  EXPECT_EQ(full_number(f.t_real), row[13]);
  EXPECT_EQ(full_number(f.tau), row[14]);
  lines = overlay_lines(f);
  const auto shown = [&](int column) {
    return screen_number(std::strtod(row[static_cast<std::size_t>(column)].c_str(), nullptr));
  };
  EXPECT_TRUE(has_line(lines, "area kept (a): t_real " + shown(13) + ", τ " + shown(14)));
  // With the area kept the surface was enlarged after every command, and a larger surface flows
  // more slowly: t_real, the time the shrinking surface needed, is less than t, and the
  // percentage is taken of t_real.
  EXPECT_LT(f.t_real, f.t);
  char percentage[64];
  std::snprintf(percentage, sizeof percentage, ", t_real at %.1f %%", 100 * f.t_real / f.lifetime);
  EXPECT_TRUE(has_line(lines, percentage)) << percentage;
  keyboard('a', 0, 0);
  lines = overlay_lines(current_overlay_facts());
  EXPECT_TRUE(same_bits(t_real, std::strtod(row[13].c_str(), nullptr)))
      << "switching off keeps the clocks";
  EXPECT_TRUE(has_line(lines, ", t at ")) << "the plain flow's percentage is of t";
}

}  // namespace
}  // namespace qf
