#include "render/metric_view.h"

#include "render/gl.h"

#include <cmath>

#include "geometry/surface_of_revolution.h"
#include "render/profile_surface.h"
#include "render/surface_mesh.h"

namespace qf {

std::array<float, 3> metric_graph_point(const grid_vector& v, int i) {
  // NOTE: the product (i - 400.5) * 20 is formed before the division by 801, so that the
  // equator's two neighbours i = 400 and 401 land at -/+ 10/801 exactly; on a grid of N points
  // the same with the equator (N - 1) / 2 and N, so the N points span the same width.
  const int points = static_cast<int>(v.size());
  const double centre = grid_equator(points) + 0.5;
  const double across = (i - centre) * 20 / points;
  const double height = 10 * v[static_cast<std::size_t>(i)] - 8;
  return {static_cast<float>(across), static_cast<float>(height), 0.0f};
}

std::array<float, 3> outline_point(int j, int side) {
  const std::size_t k = static_cast<std::size_t>(j);
  return {static_cast<float>(side * outline_scale * y[k]), static_cast<float>(outline_scale * x[k]),
          0.0f};
}

std::array<float, 3> parallel_end_point(int p, int side) {
  const double s =
      clamp_parallel_index(static_cast<int>(x.size()), para_i[static_cast<std::size_t>(p)]);
  const std::size_t i = static_cast<std::size_t>(std::floor(s));
  const double t = s - std::floor(s);
  // Unlike the surface mesh, both the radius and the height are interpolated here.
  const double radius = y[i] + t * (y[i + 1] - y[i]);
  const double axial = x[i] + t * (x[i + 1] - x[i]);
  return {static_cast<float>(side * outline_scale * radius),
          static_cast<float>(outline_scale * axial), 0.0f};
}

namespace {

void vertex(const std::array<float, 3>& p) {
  glVertex3f(p[0], p[1], p[2]);
}

}  // namespace

void draw_surface(const view_description& view) {
  if (!view.metric && !view.profiles.empty()) {
    draw_profile_surfaces(view);
    return;
  }
  if (!view.metric) {
    draw_full_surface(view);
    return;
  }
  glDisable(GL_LIGHTING);
  glBegin(GL_POINTS);
  glColor3f(0, 0, 1);
  const int points = window_state().points;
  for (int i = 0; i < points; ++i) {
    vertex(metric_graph_point(m, i));
  }
  glColor3f(0, 1, 0);
  for (int i = 0; i < points; ++i) {
    vertex(metric_graph_point(h, i));
  }
  glColor3f(1, 1, 1);
  for (int j = north_pole; j <= window_state().south_pole; ++j) {
    vertex(outline_point(j, +1));
    vertex(outline_point(j, -1));
  }
  glEnd();
  for (int p = 0; p < n_parallels; ++p) {
    glBegin(GL_LINE_STRIP);
    glColor3f(1, 1, 1);
    vertex(parallel_end_point(p, +1));
    vertex(parallel_end_point(p, -1));
    glEnd();
  }
  glEnable(GL_LIGHTING);
}

}  // namespace qf
