// The drawing of a 3-sphere of revolution: its profile in R^4 against the shapes whose embedding
// is known (the round S^3 is a circle, a cylinder rises at unit speed), the embedding verdict,
// the colour scale's unit on the round S^3, and the profile as it is handed to the drawing.
#include "geometry/three_sphere_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace qf {
namespace {

constexpr double pi = std::numbers::pi;

// The round S^3 of radius r on a grid of `points` nodes: psi = r sin(s / r), s in 0 ... pi r.
three_sphere round_sphere(double r, int points) {
  std::vector<double> psi(static_cast<std::size_t>(points));
  for (int k = 0; k < points; ++k) {
    psi[static_cast<std::size_t>(k)] = r * std::sin(pi * k / (points - 1));
  }
  psi.front() = 0;
  psi.back() = 0;
  three_sphere_grid grid;
  grid.points = points;
  auto s = three_sphere::from_radius(psi, pi * r, grid);
  EXPECT_TRUE(s.has_value());
  return *s;
}

TEST(ThreeSphereProfile, RoundSphereIsACircleOfItsRadiusAndItsCurvatureTheUnit) {
  struct round_case {
    double r;
    int points;
    double circle_tolerance;  // relative to r
    double unit_tolerance;
  };
  for (const round_case c : {round_case{1, 801, 1e-5, 1e-4}, round_case{0.3, 801, 1e-5, 1e-4},
                             round_case{2.5, 201, 1e-4, 1e-3}}) {
    SCOPED_TRACE(testing::Message() << "r = " << c.r << ", " << c.points << " points");
    const three_sphere s = round_sphere(c.r, c.points);
    const three_sphere_profile p = profile_of(s);
    ASSERT_EQ(p.height.size(), static_cast<std::size_t>(c.points));
    EXPECT_TRUE(p.embedded);
    EXPECT_LE(p.steepest, 1 + embedding_slack);
    // Centred on the origin, the north pole at the bottom.
    EXPECT_NEAR(p.height.front(), -c.r, c.circle_tolerance * c.r);
    EXPECT_NEAR(p.height.back(), c.r, c.circle_tolerance * c.r);
    const std::vector<double> u = scalar_curvature_units(s);
    for (int k = 0; k < c.points; ++k) {
      const auto i = static_cast<std::size_t>(k);
      ASSERT_NEAR(std::hypot(p.height[i], p.distance[i]), c.r, c.circle_tolerance * c.r)
          << "node " << k;
      ASSERT_NEAR(u[i], 1.0, c.unit_tolerance) << "node " << k;
    }
  }
}

TEST(ThreeSphereProfile, ACylinderRisesAtUnitSpeedAndASteepRadiusIsNotEmbedded) {
  // Caps of radius 1 (psi = sin s) joined by a cylinder of radius 1: psi_s = 0 along it.
  const double ds = pi / 200;
  const int cap = 100;  // nodes of each quarter-circle cap
  const int tube = 300;
  std::vector<double> psi;
  std::vector<double> slope;
  for (int k = 0; k <= cap; ++k) {
    psi.push_back(std::sin(k * ds));
    slope.push_back(std::cos(k * ds));
  }
  for (int k = 1; k <= tube; ++k) {
    psi.push_back(1);
    slope.push_back(0);
  }
  for (int k = cap - 1; k >= 0; --k) {
    psi.push_back(std::sin(k * ds));
    slope.push_back(-std::cos(k * ds));
  }
  const three_sphere_profile p = profile_of_radius(psi, slope, ds);
  EXPECT_TRUE(p.embedded);
  for (int k = cap + 1; k <= cap + tube; ++k) {
    const auto i = static_cast<std::size_t>(k);
    ASSERT_NEAR(p.height[i] - p.height[i - 1], ds, 1e-15) << "node " << k;
  }
  // The whole: two quarter circles of radius 1 and the tube's length.
  EXPECT_NEAR(p.height.back() - p.height.front(), 2 + tube * ds, 1e-4);

  // A radius that grows faster than its arc length on some nodes: no embedding there, the verdict
  // says so and names the steepest node, and the curve runs flat across them.
  std::vector<double> steep = slope;
  const int worst = cap + 7;
  for (int k = cap + 5; k <= cap + 9; ++k) {
    steep[static_cast<std::size_t>(k)] = k == worst ? 1.3 : 1.1;
  }
  const three_sphere_profile q = profile_of_radius(psi, steep, ds);
  EXPECT_FALSE(q.embedded);
  EXPECT_EQ(q.steepest_node, worst);
  EXPECT_DOUBLE_EQ(q.steepest, 1.3);
  for (int k = cap + 6; k <= cap + 9; ++k) {
    const auto i = static_cast<std::size_t>(k);
    ASSERT_EQ(q.height[i], q.height[i - 1]) << "node " << k;
  }
  // A slope that exceeds 1 by less than the rounding of its difference quotient still counts.
  std::vector<double> rounded = slope;
  rounded[static_cast<std::size_t>(cap / 2)] = 1 + embedding_slack / 2;
  EXPECT_TRUE(profile_of_radius(psi, rounded, ds).embedded);
}

TEST(ThreeSphereProfile, TheDrawnProfileKeepsTheNeckAndSpreadsItsParallelsAlongTheMeridian) {
  // A dumbbell on a grid finer than the drawing keeps: its neck node, off the thinned nodes, must
  // be drawn at its radius.
  const int points = 4001;
  const double neck_at = 0.4128;
  std::vector<double> psi(static_cast<std::size_t>(points));
  for (int k = 0; k < points; ++k) {
    const double phi = pi * k / (points - 1);
    psi[static_cast<std::size_t>(k)] =
        std::sin(phi) * (0.02 + std::pow(std::sin(0.5 * pi * (phi / pi - neck_at) / 0.6), 2));
  }
  psi.front() = 0;
  psi.back() = 0;
  // The thinnest node away from the poles; off the every-third nodes the thinning keeps.
  int neck = 100;
  for (int k = 100; k < points - 100; ++k) {
    if (psi[static_cast<std::size_t>(k)] < psi[static_cast<std::size_t>(neck)]) {
      neck = k;
    }
  }
  ASSERT_NE(neck % 3, 0);
  std::vector<double> slope(psi.size(), 0.0);
  const three_sphere_profile p = profile_of_radius(psi, slope, pi / (points - 1));
  std::vector<double> units(psi.size());
  for (std::size_t k = 0; k < units.size(); ++k) {
    units[k] = static_cast<double>(k);
  }
  const revolved_profile drawn = drawn_profile(p, units);
  EXPECT_LE(drawn.height.size(), static_cast<std::size_t>(drawn_points_max) + 8);
  EXPECT_EQ(drawn.colour_units.size(), drawn.height.size());
  bool neck_drawn = false;
  for (std::size_t j = 0; j < drawn.height.size(); ++j) {
    // Each kept point carries its own node's height, distance and colour.
    const auto k = static_cast<std::size_t>(drawn.colour_units[j]);
    ASSERT_EQ(drawn.height[j], p.height[k]) << "point " << j;
    ASSERT_EQ(drawn.distance[j], p.distance[k]) << "point " << j;
    neck_drawn = neck_drawn || static_cast<int>(k) == neck;
  }
  EXPECT_EQ(drawn.colour_units.front(), 0);
  EXPECT_EQ(drawn.colour_units.back(), points - 1);
  EXPECT_TRUE(neck_drawn) << "neck node " << neck;
  // The parallels lie at equal steps of the node index, whatever was thinned: the node the
  // fractional index stands for, read back through the kept nodes' numbers.
  ASSERT_EQ(drawn.parallels.size(), static_cast<std::size_t>(drawn_parallels));
  for (int i = 0; i < drawn_parallels; ++i) {
    const double q = drawn.parallels[static_cast<std::size_t>(i)];
    const auto j = static_cast<std::size_t>(std::floor(q));
    const double a = drawn.colour_units[j];
    const double b = drawn.colour_units[std::min(j + 1, drawn.colour_units.size() - 1)];
    ASSERT_NEAR(a + (q - std::floor(q)) * (b - a), (i + 0.5) * (points - 1) / drawn_parallels, 1e-9)
        << "parallel " << i;
  }
}

TEST(ThreeSphereProfile, PiecesLieAlongTheAxisNorthFirstWithAGapAndCentred) {
  const three_sphere_profile big = profile_of(round_sphere(1, 201));
  const three_sphere_profile small = profile_of(round_sphere(0.25, 201));
  const std::vector<revolved_profile> laid =
      side_by_side({drawn_profile(big), drawn_profile(small)});
  ASSERT_EQ(laid.size(), 2u);
  const double tall = big.height.back() - big.height.front();
  const double short_one = small.height.back() - small.height.front();
  const double gap = piece_gap_fraction * (tall + short_one);
  const double whole = tall + short_one + gap;
  EXPECT_NEAR(laid[0].height.front(), -0.5 * whole, 1e-12);
  EXPECT_NEAR(laid[1].height.front() - laid[0].height.back(), gap, 1e-12);
  EXPECT_NEAR(laid[1].height.back(), 0.5 * whole, 1e-12);
  // Each piece keeps its shape: moved, not changed.
  EXPECT_NEAR(laid[1].height.back() - laid[1].height.front(),
              small.height.back() - small.height.front(), 1e-12);
  EXPECT_EQ(laid[1].distance, drawn_profile(small).distance);
}

TEST(RevolvedProfile, NormalsPointOutOfTheBody) {
  // On a circle of radius 2 about the origin the outward normal is the radius' direction; the
  // poles face down and up along the axis.
  revolved_profile p;
  const int n = 81;
  for (int j = 0; j < n; ++j) {
    const double a = pi * j / (n - 1);
    p.height.push_back(-2 * std::cos(a));
    p.distance.push_back(2 * std::sin(a));
  }
  for (int j = 0; j < n; ++j) {
    const auto i = static_cast<std::size_t>(j);
    const profile_direction<double> d = revolved_normal(p, j);
    ASSERT_NEAR(d.a, p.distance[i] / 2, 2e-3) << "point " << j;
    ASSERT_NEAR(d.b, p.height[i] / 2, 2e-3) << "point " << j;
  }
  // Turned a quarter: the model point and normal lie along +Z.
  const surface_point<float> v = revolved_point(p, n / 2, 0, 1, lift::on_surface);
  EXPECT_NEAR(v.position[2], surface_scale * 2, 1e-5);
  EXPECT_NEAR(v.normal[2], 1, 1e-5);
  EXPECT_NEAR(revolved_radius({p}), 2, 1e-12);
}

}  // namespace
}  // namespace qf
