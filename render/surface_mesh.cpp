#include "render/surface_mesh.h"

#include "render/gl.h"

#include <cmath>
#include <vector>

#include "render/curvature_colours.h"
#include "render/hidden_quads.h"
#include "solver/measures.h"
#include "solver/metric_state.h"

namespace qf {

namespace {

lift lift_of(int normal_flag) {
  return normal_flag == 1 ? lift::on_surface : lift::line;
}

// NOTE: the frame hands OpenGL whole arrays instead of one call per vertex: the vertices are the
// same numbers in the same order, so the same triangles and lines are drawn, but a band becomes
// one item of one multiple draw instead of a begin/end pair with its own material calls, and the
// driver takes the whole surface in four draws. The arrays are program-wide scratch, rebuilt from
// x, y, para_i every frame.
// The normal and position of a vertex lie next to each other, six floats, with nothing between
// vertices: the stride handed to OpenGL is the size of one.
static_assert(sizeof(mesh_vertex) == 6 * sizeof(float));
shaded_vertices surface_vertices;
std::array<std::array<float, 3>, shaded_vertex_count> surface_colours;
std::array<std::array<float, 3>, line_vertex_count> line_positions;

// The diffuse colour of each vertex of the shaded surface when the curvature colours are on:
// the colour of the Gaussian curvature at the vertex's grid index, times the grey material's
// diffuse 0.8 so that white comes out as bright as the plain surface. Only the indices the
// surface uses (the rings and the poles) are filled. As long as the grid; it grows only when
// the window's state is made finer.
struct vertex_colours {
  bool on = false;
  std::vector<std::array<float, 3>> rgb;

  void fill(const view_description& view) {
    on = view.curvature_colours;
    if (!on) {
      return;
    }
    const int points = window_state().points;
    rgb.resize(static_cast<std::size_t>(points));
    auto set = [&](int i) {
      const std::array<float, 3> c = curvature_colour(gaussian_curvature(i), view.curvature);
      rgb[static_cast<std::size_t>(i)] = {0.8f * c[0], 0.8f * c[1], 0.8f * c[2]};
    };
    set(north_pole);
    set(window_state().south_pole);
    for (int r = 0; r < ring_count; ++r) {
      set(ring_index(points, r));
    }
  }
  const std::array<float, 3>& of(int i) const { return rgb[static_cast<std::size_t>(i)]; }
};

// The cosine and sine of every ring_angle(k), k = 0 ... angle_steps, rounded to float as
// surface_vertex rounds them: every band, cap and parallel turns its profile points by these.
struct angle_table {
  std::array<float, angle_steps + 1> c{};
  std::array<float, angle_steps + 1> s{};
  angle_table() {
    for (int k = 0; k <= angle_steps; ++k) {
      c[static_cast<std::size_t>(k)] = static_cast<float>(std::cos(ring_angle(k)));
      s[static_cast<std::size_t>(k)] = static_cast<float>(std::sin(ring_angle(k)));
    }
  }
};
const angle_table angles;

// surface_vertex at the angle ring_angle(k), from the table.
mesh_vertex ring_vertex(int k, int i, int normal_flag) {
  const auto a = static_cast<std::size_t>(k);
  return revolve_grid_point<float>(x, y, i, angles.c[a], angles.s[a], lift_of(normal_flag));
}

// Walks the shaded surface in drawing order, calling visit(k, i, centre) for each vertex: the
// angle step k and grid index i of a ring vertex, or for a cap's centre the pole's grid index
// with centre set. The bands from ring 0 up, each strip alternating ring r and ring r + 1 at
// every angle (the last angle, 2 pi, closes the band); then the caps, the upper first. The top
// rim is ring 780, one below the last, so the band 780 ... 790 is covered twice. The rings are
// those of the window state's grid.
template <typename Visit>
void walk_shaded_layout(Visit&& visit) {
  const int points = window_state().points;
  for (int r = 0; r < band_count; ++r) {
    for (int k = 0; k <= angle_steps; ++k) {
      visit(k, ring_index(points, r), false);
      visit(k, ring_index(points, r + 1), false);
    }
  }
  for (const auto& [centre, rim] :
       {std::pair{grid_south_pole(points), ring_index(points, ring_count - 2)},
        std::pair{north_pole, ring_index(points, 0)}}) {
    visit(0, centre, true);
    for (int k = 0; k <= angle_steps; ++k) {
      visit(k, rim, false);
    }
  }
}

// The colour of every shaded vertex, when the colours are on: that of its grid index.
void fill_colours(const vertex_colours& colours) {
  if (!colours.on) {
    return;
  }
  std::size_t n = 0;
  walk_shaded_layout([&](int, int i, bool) { surface_colours[n++] = colours.of(i); });
}

// Fills the line vertices: 33 meridians (the last on top of the first), each through the
// meridian points of the window state's grid (1, 11, ..., 791, 799 at 801); then the 16
// parallels.
void fill_lines() {
  const int points = window_state().points;
  int n = 0;
  auto put = [&](const mesh_vertex& v) {
    line_positions[static_cast<std::size_t>(n++)] = v.position;
  };
  for (int j = 0; j < meridian_count; ++j) {
    const double theta = (2 * j * pi) * 0.03125;
    const float c = static_cast<float>(std::cos(theta));
    const float sn = static_cast<float>(std::sin(theta));
    for (int v = 0; v < meridian_points; ++v) {
      put(revolve_grid_point<float>(x, y, meridian_point(points, v), c, sn, lift::line));
    }
  }
  for (int p = 0; p < n_parallels; ++p) {
    const double index = para_i[static_cast<std::size_t>(p)];
    for (int k = 0; k <= angle_steps; ++k) {
      const auto a = static_cast<std::size_t>(k);
      put(revolve_between<float>(x, y, index, angles.c[a], angles.s[a], lift::line));
    }
  }
}

}  // namespace

int skip_hidden_quads = 1;
int band_quads_drawn = 0;
int line_segments_drawn = 0;

void set_surface_material() {
  // OpenGL's own ambient reflectance, set again because the curvature colours (colour material
  // on ambient and diffuse) leave their last colour in it.
  static const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  static const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
  static const GLfloat emission[4] = {0.05f, 0.05f, 0.05f, 1.0f};
  // The largest specular exponent OpenGL takes (0 ... 128; beyond it the call is refused with
  // GL_INVALID_VALUE and the exponent stays as it was). The material's specular colour is
  // OpenGL's black, so the exponent changes no pixel: it is set so that the surface asks for
  // nothing GL refuses, and so that a pipeline that took any value (the browser's layer) would
  // shine as the desktop does once a specular colour is given.
  static const GLfloat shininess[1] = {128.0f};
  glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT, GL_EMISSION, emission);
  glMaterialfv(GL_FRONT, GL_SHININESS, shininess);
}

void fill_shaded_vertices(shaded_vertices& out) {
  std::size_t n = 0;
  walk_shaded_layout([&](int k, int i, bool centre) {
    if (!centre) {
      out[n++] = ring_vertex(k, i, 1);
      return;
    }
    // A cap's centre is lifted like a line vertex, and its normal is the axis.
    mesh_vertex middle = surface_vertex(0, i, 0);
    middle.normal = {0.0f, i == north_pole ? -1.0f : 1.0f, 0.0f};
    out[n++] = middle;
  });
}

mesh_vertex surface_vertex(double theta, int i, int normal_flag) {
  const float c = static_cast<float>(std::cos(theta));
  const float s = static_cast<float>(std::sin(theta));
  return revolve_grid_point<float>(x, y, i, c, s, lift_of(normal_flag));
}

std::array<float, 3> line_colour(const view_description& view) {
  if (view.choosing) {
    return {0.0f, 0.0f, 1.0f};
  }
  if (view.still_ok) {
    return {0.0f, 0.2f, 0.0f};
  }
  return {0.0f, 0.0f, 0.0f};
}

void draw_full_surface(const view_description& view) {
  static vertex_colours colours;
  colours.fill(view);
  fill_shaded_vertices(surface_vertices);
  fill_colours(colours);
  fill_lines();

  static quad_mask drawn;
  if (skip_hidden_quads == 1) {
    frame_camera camera;
    glGetDoublev(GL_MODELVIEW_MATRIX, camera.modelview.data());
    glGetDoublev(GL_PROJECTION_MATRIX, camera.projection.data());
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    camera.width = viewport[2];
    camera.height = viewport[3];
    select_drawn_quads(surface_vertices, camera, drawn);
  } else {
    for (auto& band : drawn) {
      band.fill(true);
    }
  }
  static segment_mask drawn_segments;
  select_drawn_segments(drawn, para_i, drawn_segments);
  static strip_runs band_runs;
  static strip_runs line_runs;
  make_strip_runs(drawn, band_runs);
  make_line_runs(drawn_segments, line_runs);
  band_quads_drawn = 0;
  for (const auto& band : drawn) {
    for (const bool quad : band) {
      band_quads_drawn += quad ? 1 : 0;
    }
  }
  line_segments_drawn = 0;
  for (int r = 0; r < line_runs.size; ++r) {
    line_segments_drawn += line_runs.count[static_cast<std::size_t>(r)] - 1;
  }

  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(mesh_vertex), surface_vertices[0].position.data());
  glNormalPointer(GL_FLOAT, sizeof(mesh_vertex), surface_vertices[0].normal.data());
  if (colours.on) {
    // The vertex colours stand for the material's diffuse and ambient colour, so the coloured
    // surface is lit as the grey one is, and the ambient light shows its colours on the dark side.
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(3, GL_FLOAT, 0, surface_colours.data());
  }
  // With the colours on, the diffuse part of this is overridden by the vertex colours.
  set_surface_material();
  // NOTE: the lines lie on the surface, lifted by only line_lift; where a facet between two rings
  // bulges towards the viewer past its chords, the depth test would hide stretches of them. The
  // offset pushes the filled surface back by a depth that grows with its slope, so the lines in
  // front stay whole.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.0f, 1.0f);
  // NOTE: the back faces that no pixel can show are left out (render/hidden_quads.h), and the
  // stretches of line on them. Culling every back face in OpenGL would spare the rasteriser a
  // little more, but along the outline, where faces turn edge-on, the multisampled coverage of
  // the culled faces differs from that of the faces in front, and some 40 pixels of the outline
  // came out one or more levels different; so would the few pixels where a steep front face's
  // polygon offset lets a back face show. The faces kept are drawn as pieces of their band's
  // strip, from the same vertices in the same order, so that each is the triangle it was.
  static_assert(sizeof(GLint) == sizeof(int) && sizeof(GLsizei) == sizeof(int));
  glMultiDrawArrays(GL_TRIANGLE_STRIP, band_runs.first.data(), band_runs.count.data(),
                    band_runs.size);
  glDrawArrays(GL_TRIANGLE_FAN, south_cap_first, cap_vertices);
  glDrawArrays(GL_TRIANGLE_FAN, north_cap_first, cap_vertices);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisableClientState(GL_NORMAL_ARRAY);
  if (colours.on) {
    glDisableClientState(GL_COLOR_ARRAY);
    glDisable(GL_COLOR_MATERIAL);
  }

  glDisable(GL_LIGHTING);
  const std::array<float, 3> c = line_colour(view);
  glColor3f(c[0], c[1], c[2]);
  glVertexPointer(3, GL_FLOAT, 0, line_positions.data());
  glMultiDrawArrays(GL_LINE_STRIP, line_runs.first.data(), line_runs.count.data(), line_runs.size);
  glDisableClientState(GL_VERTEX_ARRAY);
  glEnable(GL_LIGHTING);
}

}  // namespace qf
