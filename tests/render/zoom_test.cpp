// The zoom factor of zoom to fit: the radius of the profile and the enlargement that keeps the
// silhouette the size it had when the shape was chosen.
#include "render/zoom.h"

#include <gtest/gtest.h>

#include <cmath>

#include "solver/metric_state.h"

namespace qf {
namespace {

TEST(Zoom, ProfileRadiusAndTheFactorThatKeepsTheSilhouette) {
  grid_vector px{};
  grid_vector py{};
  for (int k = 0; k < grid_size; ++k) {
    const double phi = (k - 1) * pi / 798;
    px[k] = -0.5 * std::cos(phi);
    py[k] = 0.5 * std::sin(phi);
  }
  px[300] = NAN;
  EXPECT_NEAR(profile_radius(px, py), 0.5, 1e-12) << "a sphere of radius 0.5; NaN passed over";
  py[400] = 0.75;
  EXPECT_DOUBLE_EQ(profile_radius(px, py), std::hypot(px[400], 0.75));

  // A sphere of profile radius 1 seen from 30 units (model radius 7) and one of radius r: the
  // factor makes the smaller one's silhouette as large, by the silhouette's own geometry.
  for (const double r : {1.0, 0.5, 0.2, 0.05}) {
    const double f = zoom_factor(1.0, r);
    const double silhouette_then = std::tan(std::asin(7.0 / 30));
    const double silhouette_now = f * std::tan(std::asin(7 * r / 30));
    EXPECT_NEAR(silhouette_now, silhouette_then, 1e-12) << r;
    if (r < 1) {
      EXPECT_GT(f, 1 / r) << r << ": more than the plain ratio, for perspective";
    }
  }
  EXPECT_EQ(zoom_factor(1, 1), 1);
  for (const auto& [a, b] :
       {std::pair{0.0, 1.0}, std::pair{1.0, 0.0}, std::pair{1.0, -1.0}, std::pair{double(NAN), 1.0},
        std::pair{1.0, double(NAN)}, std::pair{5.0, 1.0}, std::pair{1.0, double(INFINITY)}}) {
    EXPECT_EQ(zoom_factor(a, b), 1) << a << " " << b;
  }
  EXPECT_EQ(zoom_factor(1, 1e-9), 1000) << "bounded";
}

// Two fingers: the picture follows their spread, within the bounds, and a spread that is no
// distance leaves the zoom where it was.
TEST(Zoom, APinchScalesByTheFingersSpreadWithinItsBounds) {
  const struct {
    double before, spread_before, spread_now, expected;
  } cases[] = {
      {1, 100, 200, 2},    // spread to twice the distance: twice the size
      {2, 200, 100, 1},    // closed to half: half
      {1.5, 80, 80, 1.5},  // fingers that moved together: unchanged
      {1, 100, 1e6, most_pinch_zoom},
      {1, 100, 1, least_pinch_zoom},
      {1, 0, 50, 1},  // both fingers on one point at the press
      {3, 50, 0, 3},
      {3, 50, NAN, 3},
      {3, INFINITY, 50, 3},
      {40, 50, 50, most_pinch_zoom},
      {NAN, 50, 100, 1},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(pinched_zoom(c.before, c.spread_before, c.spread_now), c.expected)
        << c.before << " from " << c.spread_before << " to " << c.spread_now;
  }
  // Spreading and closing back by the same fingers returns to the zoom it started from.
  EXPECT_DOUBLE_EQ(pinched_zoom(pinched_zoom(1.25, 90, 170), 170, 90), 1.25);
}

}  // namespace
}  // namespace qf
