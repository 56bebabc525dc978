#include "geometry/surface_of_revolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "solver/metric_state.h"
#include "tests/support/array_checks.h"

namespace qf {
namespace {

// The unit circle as a profile, sampled on the grid itself (ghost points included): height
// -cos phi on the axis, distance sin phi from it, phi_k = (k - 1) pi / 798. Its surface of
// revolution is the sphere of radius 7 about the origin, and the chord-based normal of a circle
// is exactly radial, so positions and normals are right to rounding alone.
struct circle_profile {
  grid_vector x{};
  grid_vector y{};
  circle_profile() {
    for (int k = 0; k < grid_size; ++k) {
      const double phi = (k - 1) * dphi;
      x[static_cast<std::size_t>(k)] = -std::cos(phi);
      y[static_cast<std::size_t>(k)] = std::sin(phi);
    }
  }
};

template <typename Real>
double norm(const std::array<Real, 3>& v) {
  return std::sqrt(double{v[0]} * v[0] + double{v[1]} * v[1] + double{v[2]} * v[2]);
}

template <typename Real>
std::array<double, 3> widened(const std::array<Real, 3>& v) {
  return {double{v[0]}, double{v[1]}, double{v[2]}};
}

// Rounding error allowed for values of order 7: single precision for the window's arithmetic,
// double for the export's.
template <typename Real>
constexpr double tolerance = std::is_same_v<Real, float> ? 4e-6 : 1e-13;

template <typename Real>
class Revolution : public testing::Test {};
using number_types = testing::Types<float, double>;
TYPED_TEST_SUITE(Revolution, number_types);

TYPED_TEST(Revolution, TheUnitCircleBecomesTheSphereOfRadiusSevenWithRadialNormals) {
  using Real = TypeParam;
  const double tol = tolerance<Real>;
  const circle_profile circle;
  for (int i = 1; i <= south_pole; ++i) {
    for (int k = 0; k <= angle_steps; ++k) {
      const double theta = ring_angle(k);
      const Real c = static_cast<Real>(std::cos(theta));
      const Real s = static_cast<Real>(std::sin(theta));
      SCOPED_TRACE(testing::Message() << "i = " << i << ", k = " << k);
      const surface_point<Real> on =
          revolve_grid_point<Real>(circle.x, circle.y, i, c, s, lift::on_surface);
      ASSERT_NEAR(norm(on.position), 7.0, 7 * tol);
      ASSERT_NEAR(norm(on.normal), 1.0, tol);
      // Radial: the normal is the position divided by the radius. Not at the poles, where the
      // mirrored neighbours leave only the axis direction (see profile_normal).
      if (i != north_pole && i != south_pole) {
        std::array<double, 3> direction = widened(on.position);
        for (double& e : direction) {
          e /= 7;
        }
        ASSERT_TRUE(arrays_near("normal", widened(on.normal), direction, 2 * tol));
        // A line vertex lies line_lift further out, along the same normal.
        const surface_point<Real> line =
            revolve_grid_point<Real>(circle.x, circle.y, i, c, s, lift::line);
        ASSERT_NEAR(norm(line.position), 7 * (1 + line_lift), 7 * tol);
      }
    }
  }
  // The axis is the Y axis, the pole at index 1 at the bottom, theta = 0 towards +X, a quarter
  // turn towards +Z.
  const surface_point<Real> bottom =
      revolve_grid_point<Real>(circle.x, circle.y, north_pole, 1, 0, lift::on_surface);
  EXPECT_NEAR(bottom.position[1], -7, 7 * tol);
  const surface_point<Real> top =
      revolve_grid_point<Real>(circle.x, circle.y, south_pole, 1, 0, lift::on_surface);
  EXPECT_NEAR(top.position[1], 7, 7 * tol);
  const surface_point<Real> equator_x =
      revolve_grid_point<Real>(circle.x, circle.y, 400, 1, 0, lift::on_surface);
  EXPECT_NEAR(equator_x.position[0], 7, 7 * tol);
  const surface_point<Real> equator_z =
      revolve_grid_point<Real>(circle.x, circle.y, 400, 0, 1, lift::on_surface);
  EXPECT_NEAR(equator_z.position[2], 7, 7 * tol);
}

TYPED_TEST(Revolution, TheNormalPointsAwayFromTheAxisWhereTheTangentFails) {
  using Real = TypeParam;
  circle_profile p;
  // Both neighbours of 300 on one point: no tangent. Then a profile running backwards at 500
  // (the underside of an overhang, whose outward normal faces the axis), and a NaN beside 601.
  p.x[299] = p.x[301];
  p.y[299] = p.y[301];
  std::swap(p.x[499], p.x[501]);
  p.x[600] = std::numeric_limits<double>::quiet_NaN();
  struct normal_case {
    int i;
    bool degenerate;
    bool faces_axis;
  };
  for (const normal_case& n : {normal_case{300, true, false}, normal_case{601, true, false},
                               normal_case{500, false, true}, normal_case{200, false, false}}) {
    const profile_direction<Real> d = profile_normal<Real>(p.x, p.y, n.i);
    if (n.degenerate) {
      EXPECT_EQ(d.a, Real{1}) << "i = " << n.i;
      EXPECT_EQ(d.b, Real{0}) << "i = " << n.i;
    } else {
      EXPECT_EQ(d.a < 0, n.faces_axis) << "i = " << n.i << ", a = " << d.a;
      EXPECT_NEAR(double{d.a} * d.a + double{d.b} * d.b, 1, tolerance<Real>) << "i = " << n.i;
    }
  }
  for (double theta : {0.0, 0.7, 2.5, 5.9}) {
    const Real c = static_cast<Real>(std::cos(theta));
    const Real s = static_cast<Real>(std::sin(theta));
    const surface_point<Real> flat = revolve_grid_point<Real>(p.x, p.y, 300, c, s, lift::line);
    EXPECT_TRUE(arrays_identical("degenerate normal", widened(flat.normal),
                                 std::array<double, 3>{double{c}, 0, double{s}}))
        << "theta = " << theta;
  }
}

TYPED_TEST(Revolution, ParallelsInterpolateTheHeightButNotTheRadius) {
  using Real = TypeParam;
  const circle_profile circle;
  const Real c = static_cast<Real>(std::cos(2.0));
  const Real s = static_cast<Real>(std::sin(2.0));
  const surface_point<Real> grid =
      revolve_grid_point<Real>(circle.x, circle.y, 425, c, s, lift::line);
  const surface_point<Real> at_grid =
      revolve_between<Real>(circle.x, circle.y, 425.0, c, s, lift::line);
  EXPECT_TRUE(arrays_identical("position", widened(at_grid.position), widened(grid.position)));
  EXPECT_TRUE(arrays_identical("normal", widened(at_grid.normal), widened(grid.normal)));

  const surface_point<Real> between =
      revolve_between<Real>(circle.x, circle.y, 425.25, c, s, lift::on_surface);
  const std::array<double, 3> expected{7 * circle.y[425] * c,
                                       7 * (0.75 * circle.x[425] + 0.25 * circle.x[426]),
                                       7 * circle.y[425] * s};
  EXPECT_TRUE(arrays_near("between", widened(between.position), expected, 7 * tolerance<Real>));
  // Out of the grid's range the index is clamped: nothing outside the arrays is read.
  EXPECT_TRUE(arrays_identical(
      "clamped", widened(revolve_between<Real>(circle.x, circle.y, 1e9, c, s, lift::line).position),
      widened(revolve_between<Real>(circle.x, circle.y, 799, c, s, lift::line).position)));
}

// The sampled surface of the solver's own round unit sphere, as the mesh export takes it.
TEST(SampledSurface, TheRoundSphereIsSampledOnTheRingsAndAnglesWithItsGridIndices) {
  set_solver_parameters();
  init();
  ASSERT_EQ(make_xy(), 1);
  const auto sampled = std::make_unique<sampled_surface>();
  sample_surface(x, y, *sampled);

  EXPECT_EQ(ring_index(default_grid_points, 0), 10);
  EXPECT_EQ(ring_index(default_grid_points, ring_count - 1), 790);
  EXPECT_EQ(last_ring, 790);
  EXPECT_EQ(sampled_vertex(3, angle_steps), sampled_vertex(3, 0)) << "2 pi closes the ring";

  const std::size_t top = sampled_vertex_count - 1;
  EXPECT_EQ(sampled->grid_index[0], north_pole);
  EXPECT_EQ(sampled->grid_index[top], south_pole);
  EXPECT_TRUE(arrays_identical("bottom pole", sampled->positions[0],
                               std::array<double, 3>{0, 7 * x[north_pole], 0}));
  EXPECT_TRUE(arrays_identical("top pole", sampled->positions[top],
                               std::array<double, 3>{0, 7 * x[south_pole], 0}));
  EXPECT_TRUE(
      arrays_identical("bottom normal", sampled->normals[0], std::array<double, 3>{0, -1, 0}));
  EXPECT_TRUE(
      arrays_identical("top normal", sampled->normals[top], std::array<double, 3>{0, 1, 0}));

  // The profile of the round unit sphere is 1.0005 long from pole to centre (the embedding's
  // quadrature error), so the radius is 7 to within 7 * 0.0006.
  for (int r = 0; r < ring_count; ++r) {
    for (int k = 0; k < angle_steps; ++k) {
      SCOPED_TRACE(testing::Message() << "ring " << r << ", angle step " << k);
      const auto v = static_cast<std::size_t>(sampled_vertex(r, k));
      ASSERT_EQ(sampled->grid_index[v], ring_index(default_grid_points, r));
      const double theta = ring_angle(k);
      const surface_point<double> p =
          revolve_grid_point<double>(x, y, ring_index(default_grid_points, r), std::cos(theta),
                                     std::sin(theta), lift::on_surface);
      ASSERT_TRUE(arrays_identical("position", sampled->positions[v], p.position));
      ASSERT_TRUE(arrays_identical("normal", sampled->normals[v], p.normal));
      const double radius = norm(p.position);
      ASSERT_NEAR(radius, 7, 7 * 0.0006);
      double cosine = 0;
      for (std::size_t e = 0; e < 3; ++e) {
        cosine += p.normal[e] * p.position[e] / radius;
      }
      ASSERT_GT(cosine, 1 - 1e-5) << "the normal of a sphere about the origin is radial";
    }
  }
}

// At any grid the rings and meridian points are the grid's points nearest the phi of the
// default grid's (half a spacing at most), in order, between the poles and with room for the
// neighbours the normals read; ring_below finds the ring at or under every index.
TEST(SurfaceRings, FollowTheGridAtTheSamePhi) {
  for (const int n : {201, 203, 401, 801, 1601, 4799, 12801}) {
    SCOPED_TRACE(testing::Message() << "grid " << n);
    const double spacing = 1.0 / (n - 3);  // of phi / pi
    for (int r = 0; r < ring_count; ++r) {
      const int i = ring_index(n, r);
      const double wanted = (first_ring + r * ring_spacing - 1) / 798.0;
      ASSERT_LE(std::abs((i - 1) * spacing - wanted), 0.5 * spacing + 1e-12) << "ring " << r;
      ASSERT_GE(i, 2) << "ring " << r;
      ASSERT_LE(i, n - 3) << "ring " << r;
      if (r > 0) {
        ASSERT_GT(i, ring_index(n, r - 1)) << "ring " << r;
      }
      ASSERT_EQ(ring_below(n, i), r) << "ring " << r;
      ASSERT_EQ(ring_below(n, i - 1), r - 1) << "ring " << r;
    }
    EXPECT_EQ(ring_below(n, n - 2), ring_count - 1);
    EXPECT_EQ(meridian_point(n, 0), 1);
    EXPECT_EQ(meridian_point(n, meridian_points - 1), n - 2);
    for (int j = 1; j < meridian_points; ++j) {
      ASSERT_GT(meridian_point(n, j), meridian_point(n, j - 1)) << "meridian point " << j;
      if (j + 1 < meridian_points) {
        const double wanted = (10.0 * j) / 798;
        ASSERT_LE(std::abs((meridian_point(n, j) - 1) * spacing - wanted), 0.5 * spacing + 1e-12)
            << "meridian point " << j;
      }
    }
    EXPECT_EQ(clamp_parallel_index(n, 1e9), n - 2);
    EXPECT_EQ(clamp_parallel_index(n, std::numeric_limits<double>::quiet_NaN()), 1);
  }
  // The default grid's own indices, unchanged.
  for (int r = 0; r < ring_count; ++r) {
    ASSERT_EQ(ring_index(default_grid_points, r), 10 + 10 * r);
    ASSERT_EQ(ring_below(default_grid_points, 10 + 10 * r + 9), r);
  }
  for (int j = 0; j + 1 < meridian_points; ++j) {
    ASSERT_EQ(meridian_point(default_grid_points, j), 1 + 10 * j);
  }
}

}  // namespace
}  // namespace qf
