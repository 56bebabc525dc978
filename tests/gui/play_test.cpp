// The real window's play under Xvfb: the space bar runs the flow until it breaks down, and the
// area-keeping flow holds the size while it plays.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/gui/picture.h"
#include "tests/gui/screen_checks.h"
#include "tests/gui/window_fixture.h"
#include "tests/gui/x_session.h"

namespace qf::gui {
namespace {

using WindowPlay = Window;

TEST_F(WindowPlay, SpacePlaysUntilTheBreakdownAndSaysSo) {
  expect_frame("blue lines", has_blue_lines);
  window.key("plus plus");  // 16 commands per frame
  window.key("space");
  expect_frame("green lines while playing", has_green_lines);
  // The round sphere's forward flow breaks down after about 1200 commands: the lines turn
  // black and the words appear, though the info overlay is off.
  const screenshot s = expect_frame(
      "black lines and the breakdown in words",
      [](const screenshot& s) { return has_black_lines(s) && shows_text(s); }, 90);
  EXPECT_LT(silhouette_right(s), 0.45 * sphere_silhouette) << "shrunk to about a third";
  // Stopped by itself: nothing moves any more.
  usleep(500000);
  const screenshot later = window.shot();
  EXPECT_TRUE(difference(s, later).empty());
}

TEST_F(WindowPlay, TheAreaKeepingFlowKeepsTheSilhouettesSizeWhileItPlays) {
  expect_frame("blue lines", has_blue_lines);
  window.key("a");
  window.key("plus plus plus");  // 32 commands per frame
  window.key("space");
  expect_frame("green lines while playing", has_green_lines);
  // Plain, the sphere would be below two thirds of its size within 750 commands and break down
  // after about 1200; kept at its area it stays the size it was, healthy, frame after frame.
  for (int k = 0; k < 6; ++k) {
    usleep(500000);
    const screenshot s = window.shot();
    EXPECT_NEAR(silhouette_right(s), sphere_silhouette, 3) << "after " << 0.5 * (k + 1) << " s";
    EXPECT_TRUE(has_green_lines(s)) << "after " << 0.5 * (k + 1) << " s";
  }
  // Switched off while playing: the plain flow shrinks it.
  window.key("a");
  expect_frame(
      "a shrunk sphere",
      [](const screenshot& s) { return silhouette_right(s) < 0.8 * sphere_silhouette; }, 60);
  window.key("space");
}

}  // namespace
}  // namespace qf::gui
