// The real window's view under Xvfb: zoom to fit, the curvature colours, resetting the view.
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

using WindowView = Window;

TEST_F(WindowView, ZoomToFitKeepsTheSilhouettesSize) {
  expect_frame("blue lines", has_blue_lines);
  window.key("plus plus plus");  // 32 commands per frame
  window.key("space");
  // Shrink to below two thirds of the start, then pause.
  expect_frame(
      "a shrunk sphere",
      [](const screenshot& s) { return silhouette_right(s) < 0.65 * sphere_silhouette; }, 60);
  window.key("space");
  usleep(300000);
  const double shrunk = silhouette_right(window.shot());
  window.key("z");
  const screenshot zoomed = expect_frame("the sphere back at its size", [](const screenshot& s) {
    return std::abs(silhouette_right(s) - sphere_silhouette) < 4;
  });
  for (const auto& [dx, dy] :
       {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
    EXPECT_NEAR(extent(zoomed, dx > 0 ? 400 : 399, dy > 0 ? 400 : 399, dx, dy), sphere_silhouette,
                4)
        << "direction " << dx << ", " << dy;
  }
  window.key("z");
  expect_frame("the shrunk size again",
               [&](const screenshot& s) { return std::abs(silhouette_right(s) - shrunk) < 2; });
}

TEST_F(WindowView, CurvatureColoursARedEndsAndABlueWaistOnAPeanut) {
  expect_frame("blue lines", has_blue_lines);
  // c3 = 0.3 (300 px right), then c5 = 0.1 (100 px down), in steps of 10 px.
  window.drag(1, 100, 300, 400, 300, 30);
  window.drag(1, 400, 300, 400, 400, 10);
  // The spotlight towards the viewer (180 px left), so the front is lit in white.
  window.drag(2, 500, 400, 320, 400, 3);
  window.key("f");
  const screenshot grey = expect_frame("green lines", has_green_lines);
  window.key("k");
  const screenshot coloured =
      expect_frame("colours", [&](const screenshot& s) { return !difference(grey, s).empty(); });
  // The waist at the centre of the picture (negative curvature there): blue. The ends, along the
  // axis above and below it: red.
  const double top = extent(coloured, 400, 399, 0, -1);
  const double bottom = extent(coloured, 400, 400, 0, 1);
  auto median_colour = [&](int x, int y) {
    std::vector<int> r, b;
    for (int dy = -4; dy <= 4; ++dy) {
      for (int dx = -4; dx <= 4; ++dx) {
        const std::array<int, 3> p = coloured.at(x + dx, y + dy);
        if (green_line(p)) continue;
        r.push_back(p[0]);
        b.push_back(p[2]);
      }
    }
    std::nth_element(r.begin(), r.begin() + r.size() / 2, r.end());
    std::nth_element(b.begin(), b.begin() + b.size() / 2, b.end());
    return std::pair{r[r.size() / 2], b[b.size() / 2]};
  };
  const auto [waist_r, waist_b] = median_colour(400, 400);
  EXPECT_GT(waist_b, waist_r + 40) << "waist red " << waist_r << ", blue " << waist_b;
  for (const int y : {int(400 - 0.8 * top), int(400 + 0.8 * bottom)}) {
    const auto [end_r, end_b] = median_colour(400, y);
    EXPECT_GT(end_r, end_b + 40) << "end at y " << y << ": red " << end_r << ", blue " << end_b;
  }
  EXPECT_TRUE(has_green_lines(coloured)) << "the lines keep their colour";
}

TEST_F(WindowView, ResetViewUndoesTrackballSpinAndSpotlight) {
  window.key("f");
  const screenshot start = expect_frame("green lines", has_green_lines);
  window.drag(1, 400, 400, 520, 310, 4);
  window.key("Right", 30);
  window.drag(2, 500, 400, 320, 400, 3);
  expect_frame("a turned picture", [](const screenshot& s) {
    return !lines_match(s, identity_rotation(), green_line);
  });
  window.key("r");
  const screenshot reset = expect_frame(
      "the picture as at start", [&](const screenshot& s) { return difference(start, s).empty(); });
  EXPECT_TRUE(lines_match(reset, identity_rotation(), green_line));
}

}  // namespace
}  // namespace qf::gui
