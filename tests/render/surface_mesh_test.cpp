#include "render/surface_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/metric_view.h"
#include "solver/metric_state.h"
#include "solver/start_shape.h"
#include "tests/support/array_checks.h"

namespace qf {
namespace {

// Every case starts from the round unit sphere, as the program starts.
class Mesh : public testing::Test {
 protected:
  void SetUp() override { start_shape(0, 0); }
};

// A vector of floats widened to doubles (exactly), for the bit-for-bit checks of
// tests/support/array_checks.h, which compare doubles.
template <std::size_t n>
std::array<double, n> widened(const std::array<float, n>& v) {
  std::array<double, n> w{};
  for (std::size_t k = 0; k < n; ++k) {
    w[k] = v[k];
  }
  return w;
}

double length(const std::array<float, 3>& v) {
  return std::sqrt(double{v[0]} * v[0] + double{v[1]} * v[1] + double{v[2]} * v[2]);
}

TEST_F(Mesh, TheRoundSphereIsDrawnWithRadiusSevenAboutTheOrigin) {
  // The profile of the round unit sphere is 1.0005 long from pole to centre (the embedding's
  // quadrature error), so the radius is 7 to within 7 * 0.0006; single precision adds 1e-6.
  for (int i = 1; i <= 799; i += 6) {
    for (int k = 0; k <= 50; k += 7) {
      const double theta = 2 * k * pi / 50;
      const mesh_vertex v = surface_vertex(theta, i, 1);
      SCOPED_TRACE(testing::Message() << "i = " << i << ", theta = " << theta);
      EXPECT_NEAR(length(v.position), 7.0, 7 * 0.0006);
      EXPECT_NEAR(length(v.normal), 1.0, 1e-6);
      if (i > 1 && i < 799) {
        // On a sphere about the origin the normal is the direction of the position.
        double cosine = 0;
        for (int c = 0; c < 3; ++c) {
          cosine += v.normal[c] * v.position[c] / length(v.position);
        }
        EXPECT_GT(cosine, 1 - 1e-5);
      }
    }
  }
  // The axis is the model Y axis, pole 1 at the bottom, pole 799 on top.
  EXPECT_LT(surface_vertex(0, 1, 1).position[1], -6.99);
  EXPECT_GT(surface_vertex(0, 799, 1).position[1], 6.99);
  EXPECT_NEAR(surface_vertex(0, 400, 1).position[0], 7.0, 1e-5);
  EXPECT_NEAR(surface_vertex(pi / 2, 400, 1).position[2], 7.0, 1e-5);
}

TEST_F(Mesh, LinesAreLiftedOffTheSurfaceAlongTheNormal) {
  for (int i : {1, 2, 100, 400, 701, 799}) {
    for (double theta : {0.0, 1.3, 4.0}) {
      const mesh_vertex on = surface_vertex(theta, i, 1);
      const mesh_vertex lifted = surface_vertex(theta, i, 0);
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(lifted.position[c] - on.position[c], 7 * 0.0015 * on.normal[c], 1e-6)
            << "i = " << i << ", theta = " << theta << ", component " << c;
      }
    }
  }
}

TEST_F(Mesh, NormalPointsAwayFromTheAxisEvenWhereItIsUndefined) {
  // Both neighbours of 300 on one point: no tangent. Then a profile running backwards at 500:
  // the underside of an overhang, whose outward normal faces the axis.
  x[299] = x[301];
  y[299] = y[301];
  std::swap(x[499], x[501]);
  for (double theta : {0.0, 0.7, 2.5, 5.9}) {
    const mesh_vertex flat = surface_vertex(theta, 300, 1);
    EXPECT_TRUE(arrays_near("degenerate normal", flat.normal,
                            std::array<double, 3>{std::cos(theta), 0, std::sin(theta)}, 1e-7));
    const mesh_vertex back = surface_vertex(theta, 500, 1);
    EXPECT_LT(back.normal[0] * std::cos(theta) + back.normal[2] * std::sin(theta), 0)
        << "theta = " << theta;
  }
  // A NaN in the profile gives the same fallback rather than a NaN normal.
  x[600] = std::numeric_limits<double>::quiet_NaN();
  const mesh_vertex nan_neighbour = surface_vertex(0, 601, 1);
  EXPECT_EQ(nan_neighbour.normal[0], 1.0f);
  EXPECT_EQ(nan_neighbour.normal[1], 0.0f);
}

// A vertex of a parallel as the surface view makes it: between grid points at the fractional
// index s, the angle's cosine and sine rounded to float.
mesh_vertex parallel_vertex(double theta, double s, lift how) {
  return revolve_between<float>(x, y, s, static_cast<float>(std::cos(theta)),
                                static_cast<float>(std::sin(theta)), how);
}

TEST_F(Mesh, ParallelsInterpolateTheHeightButNotTheRadius) {
  for (double theta : {0.0, 2.0}) {
    const mesh_vertex grid = surface_vertex(theta, 425, 0);
    const mesh_vertex parallel = parallel_vertex(theta, 425.0, lift::line);
    EXPECT_TRUE(
        arrays_identical("integral index", widened(parallel.position), widened(grid.position)));

    const mesh_vertex between = parallel_vertex(theta, 425.25, lift::on_surface);
    const double height = 7 * (0.75 * x[425] + 0.25 * x[426]);
    EXPECT_NEAR(between.position[1], height, 1e-5);
    EXPECT_NEAR(between.position[0], 7 * y[425] * std::cos(theta), 1e-5);
    EXPECT_NEAR(between.position[2], 7 * y[425] * std::sin(theta), 1e-5);
  }
}

TEST_F(Mesh, ParallelIndicesAreClampedIntoTheGrid) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct clamp_case {
    double s, expected;
  };
  const clamp_case cases[] = {{-5, 1},        {0, 1},     {0.5, 1},     {1, 1},
                              {400.5, 400.5}, {799, 799}, {799.5, 799}, {1e300, 799},
                              {nan, 1},       {-inf, 1},  {inf, 799}};
  for (const clamp_case& c : cases) {
    EXPECT_EQ(clamp_parallel_index(default_grid_points, c.s), c.expected) << "s = " << c.s;
    // Out-of-range indices draw what their clamped value draws (and read nothing outside the
    // arrays, which the sanitizer build checks).
    const mesh_vertex v = parallel_vertex(0.3, c.s, lift::line);
    const mesh_vertex w = parallel_vertex(0.3, c.expected, lift::line);
    EXPECT_TRUE(arrays_identical("clamped parallel", widened(v.position), widened(w.position)))
        << "s = " << c.s;
    para_i[3] = c.s;
    EXPECT_TRUE(std::isfinite(parallel_end_point(3, +1)[1])) << "s = " << c.s;
  }
}

TEST_F(Mesh, LineColourShowsChoosingHealthAndFailure) {
  struct colour_case {
    bool choose, ok;
    std::array<float, 3> expected;
  };
  const colour_case cases[] = {{true, true, {0, 0, 1}},
                               {true, false, {0, 0, 1}},
                               {false, true, {0, 0.2f, 0}},
                               {false, false, {0, 0, 0}}};
  for (const colour_case& c : cases) {
    view_description view;
    view.choosing = c.choose;
    view.still_ok = c.ok;
    EXPECT_EQ(line_colour(view), c.expected) << "choose " << c.choose << ", still_ok " << c.ok;
  }
}

// The metric view spreads any grid over the same width, -10 to 10 - 20 / N, centred between the
// equator's two neighbours, so a finer grid's points stay on screen.
TEST(MetricView, EveryGridSpansTheSameWidth) {
  for (const int n : {201, 801, 1601, 12801}) {
    SCOPED_TRACE(testing::Message() << "grid " << n);
    const grid_vector v(n);
    const int e = grid_equator(n);
    EXPECT_EQ(metric_graph_point(v, 0)[0], -10.0f);
    EXPECT_FLOAT_EQ(metric_graph_point(v, n - 1)[0], static_cast<float>(10 - 20.0 / n));
    EXPECT_EQ(metric_graph_point(v, e)[0], -metric_graph_point(v, e + 1)[0]);
    EXPECT_FLOAT_EQ(metric_graph_point(v, e + 1)[0], static_cast<float>(10.0 / n));
    EXPECT_EQ(metric_graph_point(v, e)[1], -8.0f);
  }
}

TEST_F(Mesh, MetricViewPlotsTheCoefficientsAndTheOutline) {
  // h = 1 lies on the row at height 2; a zero at height -8; the grid spans -10 ... 9.975.
  EXPECT_EQ(metric_graph_point(h, 0), (std::array<float, 3>{-10.0f, 2.0f, 0.0f}));
  EXPECT_EQ(metric_graph_point(h, 800)[0], static_cast<float>(399.5 * 20 / 801));
  EXPECT_EQ(metric_graph_point(m, 1)[1], -8.0f);
  EXPECT_EQ(metric_graph_point(h, 400)[0], static_cast<float>(-10.0 / 801));

  // The outline of the round sphere: a circle of radius 5 (to the embedding's 0.0006).
  for (int j = 1; j <= 799; j += 9) {
    for (int side : {+1, -1}) {
      const std::array<float, 3> p = outline_point(j, side);
      EXPECT_NEAR(length(p), 5.0, 5 * 0.0006) << "j = " << j;
      EXPECT_GE(side * p[0], 0) << "j = " << j;
    }
  }

  // A parallel on a grid point lies on that point's outline; between grid points both its
  // half-width and height are interpolated.
  para_i[0] = 300;
  para_i[1] = 300.5;
  EXPECT_EQ(parallel_end_point(0, +1), outline_point(300, +1));
  EXPECT_EQ(parallel_end_point(0, -1), outline_point(300, -1));
  const std::array<float, 3> half = parallel_end_point(1, +1);
  EXPECT_NEAR(half[0], 5 * 0.5 * (y[300] + y[301]), 1e-6);
  EXPECT_NEAR(half[1], 5 * 0.5 * (x[300] + x[301]), 1e-6);
}

}  // namespace
}  // namespace qf
