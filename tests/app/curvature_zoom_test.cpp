// The curvature colour map and the zoom factor: arithmetic the drawing relies on.
#include <gtest/gtest.h>

#include <cmath>

#include "render/curvature_colours.h"
#include "render/zoom.h"
#include "solver/metric_state.h"

namespace qf {
namespace {

// The fixed scale in u = K area / (4 pi): its colours at the turning points, linear between,
// constant beyond, whatever the surface's own range.
TEST(CurvatureColours, OneFixedScaleInUnitsOfTheMeanCurvature) {
  const std::array<float, 3> violet{0.55f, 0.15f, 0.7f}, blue{0.15f, 0.3f, 1.0f},
      white{1, 1, 1}, red{1.0f, 0.15f, 0.1f};
  const struct {
    double u;
    std::array<float, 3> colour;
  } knots[] = {{-9, violet}, {-2, violet}, {0, blue}, {1, white}, {3, red}, {40, red}};
  for (const auto& knot : knots) {
    EXPECT_EQ(curvature_colour_of_units(knot.u), knot.colour) << knot.u;
    // The same colour for the same u, whatever the unit: a sphere of any size.
    for (const double mean : {0.01, 1.25, 300.0}) {
      const std::array<float, 3> c = curvature_colour(knot.u * mean, {mean, 0, 0});
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(c[j], knot.colour[j], 1e-6) << knot.u << " " << mean;
    }
  }
  // Halfway between the knots, halfway between their colours.
  const struct {
    double u;
    std::array<float, 3> from, to;
  } halves[] = {{-1, blue, violet}, {0.5, white, blue}, {2, white, red}};
  for (const auto& h : halves) {
    const std::array<float, 3> c = curvature_colour_of_units(h.u);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(c[j], (h.from[j] + h.to[j]) / 2, 1e-6) << h.u << " " << j;
  }
  // A sphere round to 1e-3 (u within 1 +- 1e-3) is white to a quarter of one level of 255.
  for (const double u : {1 - 1e-3, 1 + 1e-3}) {
    for (const float v : curvature_colour_of_units(u)) EXPECT_GT(v, 1 - 0.25f / 255) << u;
  }
  // Monotone from red to blue: a larger u is never bluer, and negative u is told apart from
  // u just above 0 by its red: violet has more red than blue does.
  float last_blue_minus_red = 2;
  for (double u = 0; u <= 4; u += 0.01) {
    const std::array<float, 3> c = curvature_colour_of_units(u);
    EXPECT_LE(c[2] - c[0], last_blue_minus_red + 1e-6f) << u;
    last_blue_minus_red = c[2] - c[0];
  }
  EXPECT_GT(curvature_colour_of_units(-1.5)[0], curvature_colour_of_units(0.1)[0] + 0.2f);
}

TEST(CurvatureColours, NotANumberOrNoUnitIsGrey) {
  const std::array<float, 3> grey{0.5f, 0.5f, 0.5f};
  EXPECT_EQ(curvature_colour_of_units(NAN), grey);
  for (const double mean : {0.0, -1.0, double(NAN), double(INFINITY)}) {
    EXPECT_EQ(curvature_colour(1, {mean, 0, 2}), grey) << mean;
  }
  EXPECT_EQ(curvature_colour(NAN, {1, 0, 2}), grey);
  for (const double k : {double(INFINITY), -double(INFINITY)}) {
    for (const float v : curvature_colour(k, {1, 0, 2})) {
      EXPECT_TRUE(std::isfinite(v)) << k;
    }
  }
}

TEST(Zoom, ProfileRadiusAndTheFactorThatKeepsTheSilhouette) {
  grid_array px{};
  grid_array py{};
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

}  // namespace
}  // namespace qf
