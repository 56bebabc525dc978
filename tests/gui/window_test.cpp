// The real window under Xvfb: what a user sees after real key presses, drags and menu choices.
//
// Geometry of the picture (the camera of the program, reproduced in picture.cpp): the eye looks
// down -z at the model 30 units away with a 40-degree vertical field of view, so in an 800-pixel
// high window one model unit at the model's origin spans 400 / (30 tan 20 deg) = 36.6 pixels.
// The round sphere, radius 7 (1.0005 after the embedding's quadrature), shows a silhouette of
// radius 400 tan(asin(7.0035 / 30)) / tan(20 deg) = 263.9 pixels about the window's centre.
//
// Tolerances, in pixels, from that geometry:
//  - line positions, 2 px: lines are 1 px wide and multisampled (up to 1 px of blur either
//    side); they are lifted 0.0105 model units (0.4 px) off the surface; the chords of the
//    parallels (50 per turn) lie within 0.5 px of the circles the prediction samples.
//  - the silhouette, 3 px: the same 1 px line width and the lift, plus the facets (the 50-gon of
//    a ring lies within 7 (1 - cos(pi / 50)) = 0.014 units = 0.5 px of the circle) and the
//    perspective's rounding to whole pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "solver/metric_state.h"
#include "tests/gui/picture.h"
#include "tests/gui/screen_checks.h"
#include "tests/gui/window_fixture.h"
#include "tests/gui/x_session.h"

namespace qf::gui {
namespace {

// Black pixels in the brightly lit lower right of the sphere (levels 100 and more): only black
// lines make them. A few lines cross the region; their fully covered pixels are counted.
int black_in_the_light(const screenshot& s) {
  int dark = 0;
  for (int y = 420; y < 560; ++y) {
    for (int x = 480; x < 600; ++x) {
      const std::array<int, 3> p = s.at(x, y);
      dark += std::max({p[0], p[1], p[2]}) < 12 ? 1 : 0;
    }
  }
  return dark;
}

TEST_F(Window, StartsWithTheRoundSphereInBlue) {
  const screenshot s = expect_frame("blue lines", has_blue_lines);
  ASSERT_EQ(s.width, 800);
  ASSERT_EQ(s.height, 800);
  // Silhouette: centred, the size that the camera and the scale 7 give (3 px).
  for (const auto& [dx, dy] :
       {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
    EXPECT_NEAR(extent(s, dx > 0 ? 400 : 399, dy > 0 ? 400 : 399, dx, dy), sphere_silhouette, 3)
        << "direction " << dx << ", " << dy;
  }
  EXPECT_TRUE(lines_match(s, identity_rotation(), blue_line));
  EXPECT_EQ(count(s, green_line), 0);
}

TEST_F(Window, LineColoursShowChoosingFlowAndFailure) {
  expect_frame("blue lines while choosing", has_blue_lines);
  window.key("f");
  screenshot s = expect_frame("dark green lines after f", [](const screenshot& s) {
    return has_green_lines(s) && count(s, blue_line) == 0;
  });
  EXPECT_TRUE(lines_match(s, identity_rotation(), green_line));
  EXPECT_EQ(black_in_the_light(s), 0) << "green lines are never that dark";
  window.key("n");
  expect_frame("blue lines after n",
               [](const screenshot& s) { return has_blue_lines(s) && count(s, green_line) == 0; });
  window.key("Up");
  expect_frame("dark green lines after a flow step",
               [](const screenshot& s) { return has_green_lines(s) && count(s, blue_line) == 0; });
  // The backward flow of the round sphere breaks down within 85 steps; later commands fail too.
  window.key("Down", 100);
  s = expect_frame("black lines after a failed flow command", [](const screenshot& s) {
    return count(s, green_line) == 0 && count(s, blue_line) == 0 && black_in_the_light(s) > 60;
  });
}

TEST_F(Window, RightArrowSpinsThePictureClockwise) {
  expect_frame("blue lines", has_blue_lines);
  window.key("Right", 30);  // 0.3 radian
  const screenshot s =
      expect_frame("the lines turned clockwise by 0.3 radian",
                   [](const screenshot& s) { return bool(lines_match(s, spin(0.3), blue_line)); });
  EXPECT_TRUE(lines_match(s, spin(0.3), blue_line));
  EXPECT_FALSE(lines_match(s, spin(-0.3), blue_line)) << "turned the other way";
}

TEST_F(Window, LeftDragTurnsTheSurfaceWithTheTrackball) {
  window.key("f");
  expect_frame("green lines", has_green_lines);
  // 120 px right and 90 px up, in four motion events: the near side follows the drag, by
  // hypot(120, 90) / 300 = 0.5 radian measured from the press.
  window.drag(1, 400, 400, 520, 310, 4);
  const rotation expected = turn_towards(120, 90, 0.5);
  const screenshot s = expect_frame("the surface turned by the drag", [&](const screenshot& s) {
    return bool(lines_match(s, expected, green_line));
  });
  EXPECT_TRUE(lines_match(s, expected, green_line));
  EXPECT_FALSE(lines_match(s, turn_towards(-120, -90, 0.5), green_line)) << "turned backwards";
  EXPECT_FALSE(lines_match(s, identity_rotation(), green_line)) << "not turned";
}

TEST_F(Window, MiddleDragSwingsTheSpotlight) {
  // At start the spotlight comes from the model's +x side: the centre of the disc, facing the
  // viewer, gets only the emission and the ambient light, 255 (0.05 + 0.2 * 0.2) = 23.
  screenshot s = expect_frame("blue lines", has_blue_lines);
  EXPECT_NEAR(median_level(s, 400, 400, 6), 23, 8);
  // 180 px left: spinylight = -180, a quarter turn about the vertical axis: the light now comes
  // from the viewer's side and the centre adds the full diffuse 0.8: 255 * 0.89 = 227. The
  // tolerance covers Gouraud interpolation across a facet and 8-bit rounding.
  window.drag(2, 500, 400, 320, 400, 3);
  s = expect_frame("the centre lit by the spotlight",
                   [](const screenshot& s) { return median_level(s, 400, 400, 6) > 200; });
  EXPECT_NEAR(median_level(s, 400, 400, 6), 227, 12);
}

TEST_F(Window, LeftDragInShapeChoosingChangesTheShape) {
  expect_frame("blue lines", has_blue_lines);
  // 100 px right: c3 = 0.1, a sphere drawn out along its axis and pulled in at the waist.
  window.drag(1, 300, 300, 400, 300, 5);
  c3 = 0.1;
  init();
  ASSERT_EQ(make_xy(), 1);
  const screenshot s = expect_frame("the shape of c3 = 0.1", [](const screenshot& s) {
    return bool(lines_match(s, identity_rotation(), blue_line));
  });
  const double half_width = extent(s, 400, 400, 1, 0);
  const double top = extent(s, 400, 399, 0, -1);
  // Equator radius 7 y[400] at depth 30 - 7 y[400] (silhouette near the equator); top pole at
  // 7 x[799], seen at depth about 30.
  EXPECT_NEAR(half_width, project(7 * y[400], 0, 0).x - 399.5, 6) << "waist";
  EXPECT_NEAR(top, 399.5 - project(0, 7 * x[799], 0).y, 6) << "pole";
  EXPECT_LT(half_width, sphere_silhouette - 40);
}

TEST_F(Window, MetricViewShowsTheCoefficientsAndTheOutline) {
  window.key("m");
  // h = 1 at height 2: the row of green points at 400 - 2 * 36.6 = 326.7 px from the top,
  // across the window from x = 400 - 10 * 36.6 = 34 to 766.
  const screenshot s = expect_frame("the metric view", [](const screenshot& s) {
    const std::array<int, 3> p = s.at(100, 326);
    const std::array<int, 3> q = s.at(100, 327);
    return (p[1] > 150 && p[0] < 50) || (q[1] > 150 && q[0] < 50);
  });
  const screen_point row_left = project(-10, 2, 0);
  const screen_point row_right = project(399.5 * 20 / 801, 2, 0);
  int green_in_row = 0;
  int green_elsewhere = 0;
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      const std::array<int, 3> p = s.at(x, y);
      if (!(p[1] > 100 && p[0] < 60 && p[2] < 60)) continue;
      const bool in_row =
          std::abs(y - row_left.y) <= 1.5 && x >= row_left.x - 2 && x <= row_right.x + 2;
      (in_row ? green_in_row : green_elsewhere) += 1;
    }
  }
  // 801 points about 0.91 px apart: nearly every pixel of the row.
  EXPECT_GT(green_in_row, 600);
  EXPECT_LT(green_elsewhere, 20) << "green only on the row of h = 1";
  // White outline: a circle of radius 5 units = 183 px around the centre, points about 1.4 px
  // apart; every 5-degree sector must hold white pixels within 2 px of that radius.
  const double radius = project(5, 0, 0).x - 399.5;
  int sectors_found = 0;
  for (int sector = 0; sector < 72; ++sector) {
    bool found = false;
    for (double a = sector * 5.0; a < sector * 5.0 + 5 && !found; a += 0.25) {
      for (double r = radius - 2; r <= radius + 2 && !found; r += 0.5) {
        const int x = static_cast<int>(std::lround(399.5 + r * std::cos(a * pi / 180)));
        const int y = static_cast<int>(std::lround(399.5 - r * std::sin(a * pi / 180)));
        const std::array<int, 3> p = s.at(x, y);
        found = p[0] > 150 && p[1] > 150 && p[2] > 150;
      }
    }
    sectors_found += found ? 1 : 0;
  }
  EXPECT_EQ(sectors_found, 72);
}

TEST_F(Window, MenuChoosesFlowSwitchesTheSpotlightAndQuits) {
  expect_frame("blue lines", has_blue_lines);
  ASSERT_TRUE(window.choose_from_menu(200, 200, 1, 8)) << window.error();  // "Flow"
  expect_frame("green lines after Flow",
               [](const screenshot& s) { return has_green_lines(s) && count(s, blue_line) == 0; });
  // The right side, lit by the spotlight from +x (normal about (0.7, 0, 0.7): 0.8 * 0.7 of the
  // white light on top of the emission and ambient light), darkens to 23 without it.
  const screenshot lit = window.shot();
  const double right_lit = median_level(lit, 590, 330, 6);
  EXPECT_GT(right_lit, 120);
  ASSERT_TRUE(window.choose_from_menu(200, 200, 2, 8, 0, 2)) << window.error();  // "Turn off"
  expect_frame("the right side dark without the spotlight",
               [](const screenshot& s) { return median_level(s, 590, 330, 6) < 40; });
  ASSERT_TRUE(window.choose_from_menu(200, 200, 2, 8, 1, 2)) << window.error();  // "Turn on"
  expect_frame("the spotlight back", [&](const screenshot& s) {
    return std::abs(median_level(s, 590, 330, 6) - right_lit) <= 2;
  });
  ASSERT_TRUE(window.choose_from_menu(200, 200, 3, 8)) << window.error();  // "Quit"
  EXPECT_EQ(window.wait_for_exit(answer_timeout), 0);
}

// A resized window shows the round sphere whole and round, centred, at the size the smaller side
// gives: the 40 degrees of the field of view span the height of a wide window and the width of a
// tall one.
TEST_F(Window, AResizedWindowShowsTheWholeSphereRound) {
  struct size_case {
    int width, height;
  };
  const size_case cases[] = {{800, 400}, {400, 800}};
  expect_frame("blue lines", has_blue_lines);
  for (const size_case& c : cases) {
    const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
    run_command("xdotool search --onlyvisible --name '^Quellform$' windowsize %@ " +
                std::to_string(c.width) + " " + std::to_string(c.height));
    const double radius = sphere_silhouette * std::min(c.width, c.height) / 800;
    const int cx = c.width / 2;
    const int cy = c.height / 2;
    const screenshot s = expect_frame(("the sphere in " + size).c_str(), [&](const screenshot& s) {
      return s.width == c.width && s.height == c.height &&
             std::abs(extent(s, cx, cy, 1, 0) - radius) < 3;
    });
    EXPECT_NEAR(extent(s, cx, cy, 1, 0), radius, 3) << size;
    EXPECT_NEAR(extent(s, cx - 1, cy, -1, 0), radius, 3) << size;
    EXPECT_NEAR(extent(s, cx, cy, 0, 1), radius, 3) << size;
    EXPECT_NEAR(extent(s, cx, cy - 1, 0, -1), radius, 3) << size;
  }
}

TEST_F(Window, QAndEscapeQuitWithStatusZero) {
  expect_frame("blue lines", has_blue_lines);
  window.key("q");
  EXPECT_EQ(window.wait_for_exit(answer_timeout), 0);
  ASSERT_TRUE(window.start()) << window.error();
  window.key("Escape");
  EXPECT_EQ(window.wait_for_exit(answer_timeout), 0);
}

TEST(CommandLineWithoutADisplay, HelpVersionAndUnknownOptions) {
  int status = -1;
  const std::string help =
      run_command("env -u DISPLAY '" + program_path() + "' --help 2>/dev/null", &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(help.starts_with("Usage: quellform")) << help;
  EXPECT_NE(help.find("space"), std::string::npos);
  const std::string version =
      run_command("env -u DISPLAY '" + program_path() + "' --version 2>/dev/null", &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(version.starts_with("quellform ")) << version;
  const std::string bad =
      run_command("env -u DISPLAY '" + program_path() + "' --frobnicate 2>&1 >/dev/null", &status);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(std::count(bad.begin(), bad.end(), '\n'), 1) << bad;
  EXPECT_NE(bad.find("--frobnicate"), std::string::npos) << bad;
}

TEST(NoDisplay, EndsWithOneLineNamingTheDisplay) {
  struct case_ {
    const char* environment;
    const char* named;
  };
  for (const case_& c : {case_{"env -u DISPLAY", "\"\" (DISPLAY is not set)"},
                         case_{"env DISPLAY=:9731", "\":9731\""}}) {
    int status = 0;
    const std::string out =
        run_command(std::string(c.environment) + " '" + program_path() + "' 2>&1", &status);
    EXPECT_NE(status, 0) << c.environment;
    EXPECT_EQ(out, std::string("quellform: cannot open X display ") + c.named + "\n");
  }
}

}  // namespace
}  // namespace qf::gui
