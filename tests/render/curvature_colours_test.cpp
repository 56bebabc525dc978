// The curvature colour map: arithmetic the drawing relies on.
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
  for (int step = 0; step <= 400; ++step) {
    const double u = 0.01 * step;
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

}  // namespace
}  // namespace qf
