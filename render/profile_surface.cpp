/*
 * Turns each profile, a row of points, into vertex arrays by revolving the points about an axis,
 * then draws them with OpenGL. The first three functions are pure fillers that replace their
 * output vectors. The drawing function runs them profile by profile: shaded strips first, with
 * optional colours, then unlit lines on top. Positions and colours match only because both fillers
 * walk bands and angle steps in the same order.
 */
#include "render/profile_surface.h"

#include "render/gl.h"

#include <cmath>

#include "render/curvature_colours.h"
#include "render/surface_mesh.h"

namespace qf {

namespace {

struct turn {
  double c;
  double s;
};

turn ring_turn(int k) {
  return {std::cos(ring_angle(k)), std::sin(ring_angle(k))};
}

}  // namespace

void profile_shaded_vertices(const revolved_profile& p, std::vector<surface_point<float>>& out) {
  out.clear();
  const int n = static_cast<int>(p.height.size());
  // The guard matters for an empty profile: n - 1 would be -1, and the negative product would turn
  // into a huge size_t. With one point the result is empty too.
  out.reserve(static_cast<std::size_t>(n > 1 ? (n - 1) * band_vertices : 0));
  for (int j = 0; j + 1 < n; ++j) {
    for (int k = 0; k <= angle_steps; ++k) {
      const turn t = ring_turn(k);
      out.push_back(revolved_point(p, j, t.c, t.s, lift::on_surface));
      out.push_back(revolved_point(p, j + 1, t.c, t.s, lift::on_surface));
    }
  }
}

void profile_vertex_colours(const revolved_profile& p, std::vector<std::array<float, 3>>& out) {
  out.clear();
  const int n = static_cast<int>(p.height.size());
  // Missing or mismatched units leave `out` empty, so a caller must test the sizes before handing
  // the colours to OpenGL.
  if (p.colour_units.size() != p.height.size()) {
    return;
  }
  auto colour = [&](int j) {
    const std::array<float, 3> c =
        curvature_colour_of_units(p.colour_units[static_cast<std::size_t>(j)]);
    return std::array<float, 3>{0.8f * c[0], 0.8f * c[1], 0.8f * c[2]};
  };
  // Curvature does not vary with the angle, so one colour per point serves its whole ring.
  for (int j = 0; j + 1 < n; ++j) {
    const std::array<float, 3> a = colour(j);
    const std::array<float, 3> b = colour(j + 1);
    for (int k = 0; k <= angle_steps; ++k) {
      out.push_back(a);
      out.push_back(b);
    }
  }
}

void profile_line_vertices(const revolved_profile& p, std::vector<std::array<float, 3>>& positions,
                           std::vector<int>& first, std::vector<int>& count) {
  positions.clear();
  first.clear();
  count.clear();
  const int n = static_cast<int>(p.height.size());
  auto begin_line = [&]() { first.push_back(static_cast<int>(positions.size())); };
  // Needs a preceding begin_line, whose start it subtracts. With 5 points, the second meridian
  // starts at 5 and ends at size 10, giving a count of 5.
  auto end_line = [&]() { count.push_back(static_cast<int>(positions.size()) - first.back()); };
  for (int j = 0; j < meridian_count; ++j) {
    // 0.03125 is 1/32, so j = 8 gives pi / 2.
    const double theta = (2 * j * pi) * 0.03125;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    begin_line();
    for (int i = 0; i < n; ++i) {
      positions.push_back(revolved_point(p, i, c, s, lift::line).position);
    }
    end_line();
  }
  for (const double q : p.parallels) {
    begin_line();
    for (int k = 0; k <= angle_steps; ++k) {
      const turn t = ring_turn(k);
      positions.push_back(revolved_between(p, q, t.c, t.s, lift::line).position);
    }
    end_line();
  }
}

void draw_profile_surfaces(const view_description& view) {
  // Scratch kept between calls to reuse its memory; `first` and `count` serve the strips, then the
  // lines.
  static std::vector<surface_point<float>> vertices;
  static std::vector<std::array<float, 3>> colours;
  static std::vector<std::array<float, 3>> lines;
  static std::vector<int> first;
  static std::vector<int> count;
  static_assert(sizeof(surface_point<float>) == 6 * sizeof(float));
  static_assert(sizeof(GLint) == sizeof(int) && sizeof(GLsizei) == sizeof(int));
  for (const revolved_profile& p : view.profiles) {
    // With fewer than two points there is no band, and vertices[0] below would not exist.
    if (p.height.size() < 2 || p.distance.size() != p.height.size()) {
      continue;
    }
    profile_shaded_vertices(p, vertices);
    const bool coloured = view.curvature_colours && p.colour_units.size() == p.height.size();
    if (coloured) {
      profile_vertex_colours(p, colours);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(surface_point<float>), vertices[0].position.data());
    glNormalPointer(GL_FLOAT, sizeof(surface_point<float>), vertices[0].normal.data());
    if (coloured) {
      glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
      glEnable(GL_COLOR_MATERIAL);
      glEnableClientState(GL_COLOR_ARRAY);
      glColorPointer(3, GL_FLOAT, 0, colours.data());
    }
    // Set again for each profile, because a coloured one before it leaves its last colour in the
    // material.
    set_surface_material();
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.0f, 1.0f);
    const int strips = static_cast<int>(p.height.size()) - 1;
    first.clear();
    count.clear();
    for (int j = 0; j < strips; ++j) {
      first.push_back(j * band_vertices);
      count.push_back(band_vertices);
    }
    glMultiDrawArrays(GL_TRIANGLE_STRIP, first.data(), count.data(), strips);
    glDisable(GL_POLYGON_OFFSET_FILL);
    // The line array holds bare positions, so normals and colours must be off before it is drawn;
    // an enabled colour array would also override glColor3f.
    glDisableClientState(GL_NORMAL_ARRAY);
    if (coloured) {
      glDisableClientState(GL_COLOR_ARRAY);
      glDisable(GL_COLOR_MATERIAL);
    }

    glDisable(GL_LIGHTING);
    const std::array<float, 3> c = line_colour(view);
    glColor3f(c[0], c[1], c[2]);
    // Filled before glVertexPointer, since growing the vector can move its storage.
    profile_line_vertices(p, lines, first, count);
    glVertexPointer(3, GL_FLOAT, 0, lines.data());
    glMultiDrawArrays(GL_LINE_STRIP, first.data(), count.data(), static_cast<int>(first.size()));
    glDisableClientState(GL_VERTEX_ARRAY);
    glEnable(GL_LIGHTING);
  }
}

}  // namespace qf
