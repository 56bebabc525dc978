#include "render/surface_mesh.h"

#include <GL/gl.h>

#include <cmath>

#include "render/curvature_colours.h"
#include "solver/measures.h"
#include "solver/metric_state.h"

namespace qf {

namespace {

lift lift_of(int normal_flag) {
  return normal_flag == 1 ? lift::on_surface : lift::line;
}

void emit(const mesh_vertex& v, int normal_flag) {
  if (normal_flag == 1) {
    glNormal3f(v.normal[0], v.normal[1], v.normal[2]);
  }
  glVertex3f(v.position[0], v.position[1], v.position[2]);
}

void set_surface_material() {
  static const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
  static const GLfloat emission[4] = {0.05f, 0.05f, 0.05f, 1.0f};
  static const GLfloat shininess[1] = {200.0f};
  glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT, GL_EMISSION, emission);
  glMaterialfv(GL_FRONT, GL_SHININESS, shininess);
}

void set_line_colour(const view_description& view) {
  const std::array<float, 3> c = line_colour(view);
  glColor3f(c[0], c[1], c[2]);
}

// The diffuse colour of each vertex of the shaded surface when the curvature colours are on:
// the colour of the Gaussian curvature at the vertex's grid index, times the grey material's
// diffuse 0.8 so that white comes out as bright as the plain surface. Only the indices the
// surface uses (the rings and the poles) are filled.
struct vertex_colours {
  bool on = false;
  std::array<std::array<float, 3>, grid_size> rgb{};

  void fill(const view_description& view) {
    on = view.curvature_colours == 1;
    if (!on) {
      return;
    }
    auto set = [&](int i) {
      const std::array<float, 3> c = curvature_colour(gaussian_curvature(i), view.curvature);
      rgb[static_cast<std::size_t>(i)] = {0.8f * c[0], 0.8f * c[1], 0.8f * c[2]};
    };
    set(north_pole);
    set(south_pole);
    for (int r = 0; r < ring_count; ++r) {
      set(ring_index(r));
    }
  }
  void colour(int i) const {
    if (on) {
      const std::array<float, 3>& c = rgb[static_cast<std::size_t>(i)];
      glColor3f(c[0], c[1], c[2]);
    }
  }
};

void draw_cap(const vertex_colours& colours, float normal_y, int centre, int rim) {
  glBegin(GL_TRIANGLE_FAN);
  set_surface_material();
  glNormal3f(0, normal_y, 0);
  // The centre vertex takes the normal just set; it is lifted like a line vertex.
  colours.colour(centre);
  make_vertex(0, centre, 0);
  for (int k = 0; k <= angle_steps; ++k) {
    colours.colour(rim);
    make_vertex(ring_angle(k), rim, 1);
  }
  glEnd();
}

}  // namespace

mesh_vertex surface_vertex(double theta, int i, int normal_flag) {
  const float c = static_cast<float>(std::cos(theta));
  const float s = static_cast<float>(std::sin(theta));
  return revolve_grid_point<float>(x, y, i, c, s, lift_of(normal_flag));
}

mesh_vertex surface_vertex_d(double theta, double s, int normal_flag) {
  const float c = static_cast<float>(std::cos(theta));
  const float sn = static_cast<float>(std::sin(theta));
  return revolve_between<float>(x, y, s, c, sn, lift_of(normal_flag));
}

std::array<float, 3> line_colour(const view_description& view) {
  if (view.choosing == 1) {
    return {0.0f, 0.0f, 1.0f};
  }
  if (view.still_ok == 1) {
    return {0.0f, 0.2f, 0.0f};
  }
  return {0.0f, 0.0f, 0.0f};
}

void make_vertex(double theta, int i, int normal_flag) {
  emit(surface_vertex(theta, i, normal_flag), normal_flag);
}

void make_vertex_d(double theta, double s, int normal_flag) {
  emit(surface_vertex_d(theta, s, normal_flag), normal_flag);
}

void draw_full_surface(const view_description& view) {
  static vertex_colours colours;
  colours.fill(view);
  if (colours.on) {
    // The vertex colours stand for the material's diffuse colour, so the coloured surface is lit
    // as the grey one is.
    glColorMaterial(GL_FRONT, GL_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
  }
  // NOTE: the lines lie on the surface, lifted by only line_lift; where a facet between two rings
  // bulges towards the viewer past its chords, the depth test would hide stretches of them. The
  // offset pushes the filled surface back by a depth that grows with its slope, so the lines in
  // front stay whole.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.0f, 1.0f);
  // Shaded bands between consecutive rings; the last angle, 2 pi, closes each band.
  for (int r = 0; r + 1 < ring_count; ++r) {
    glBegin(GL_TRIANGLE_STRIP);
    set_surface_material();
    for (int k = 0; k <= angle_steps; ++k) {
      const double theta = ring_angle(k);
      colours.colour(ring_index(r));
      make_vertex(theta, ring_index(r), 1);
      colours.colour(ring_index(r + 1));
      make_vertex(theta, ring_index(r + 1), 1);
    }
    glEnd();
  }
  // Pole caps. The top rim is ring 780, one below the last, so the band 780 ... 790 is covered
  // twice.
  draw_cap(colours, 1.0f, south_pole, ring_index(ring_count - 2));
  draw_cap(colours, -1.0f, north_pole, first_ring);
  glDisable(GL_POLYGON_OFFSET_FILL);
  if (colours.on) {
    glDisable(GL_COLOR_MATERIAL);
  }

  glDisable(GL_LIGHTING);
  // 33 meridians, the last on top of the first.
  for (int j = 0; j <= 32; ++j) {
    glBegin(GL_LINE_STRIP);
    set_line_colour(view);
    const double theta = (2 * j * pi) * 0.03125;
    for (int i = 1; i <= 791; i += 10) {
      make_vertex(theta, i, 0);
    }
    make_vertex(theta, south_pole, 0);
    glEnd();
  }
  for (int p = 0; p < n_parallels; ++p) {
    glBegin(GL_LINE_STRIP);
    set_line_colour(view);
    for (int k = 0; k <= angle_steps; ++k) {
      make_vertex_d(ring_angle(k), para_i[static_cast<std::size_t>(p)], 0);
    }
    glEnd();
  }
  glEnable(GL_LIGHTING);
}

}  // namespace qf
