#include "render/surface_mesh.h"

#include <GL/gl.h>

#include <cmath>

#include "app/program_state.h"
#include "solver/metric_state.h"

namespace qf {

namespace {

// Normal of the surface of revolution at the profile point i, in the (away from the axis, along
// the axis) plane: a, b with a >= 0, and the length |(a, b)| in single precision.
struct profile_normal {
  float a;
  float b;
};

profile_normal normal_at(int i) {
  // NOTE: (x[i+1] - x[i-1], y[i+1] - y[i-1]) is the tangent of the profile; turning it a quarter
  // turn gives (x[i-1] - x[i+1], y[i+1] - y[i-1]). Since x grows along the grid the first
  // component, the part pointing away from the axis, is >= 0; the sign flip keeps it so where a
  // flowed profile is not monotone.
  float a = static_cast<float>(x[i - 1] - x[i + 1]);
  float b = static_cast<float>(y[i + 1] - y[i - 1]);
  if (a < 0) {
    a = -a;
    b = -b;
  }
  const float length = static_cast<float>(std::sqrt(static_cast<double>(a * a + b * b)));
  if (!(length > 0)) {
    // Both neighbours coincide (or the profile holds a NaN): no tangent to turn. The direction
    // straight away from the axis is the normal of a cylinder through the point, and the one a
    // surface of revolution has wherever its profile runs parallel to the axis.
    return profile_normal{1.0f, 0.0f};
  }
  return profile_normal{a / length, b / length};
}

mesh_vertex vertex_from(float c, float s, float axial, float radius, profile_normal n,
                        int normal_flag) {
  mesh_vertex v{};
  v.normal = {n.a * c, n.b, n.a * s};
  float r = radius;
  float along = axial;
  if (normal_flag != 1) {
    r = radius + line_lift * n.a;
    along = axial + line_lift * n.b;
  }
  v.position = {surface_scale * (r * c), surface_scale * along, surface_scale * (r * s)};
  return v;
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

void set_line_colour() {
  const std::array<float, 3> c = line_colour();
  glColor3f(c[0], c[1], c[2]);
}

// Angle of step k of a full turn in 50 steps.
double ring_angle(int k) {
  return (2 * k * pi) / 50;
}

void draw_cap(float normal_y, int centre, int rim) {
  glBegin(GL_TRIANGLE_FAN);
  set_surface_material();
  glNormal3f(0, normal_y, 0);
  // The centre vertex takes the normal just set; it is lifted like a line vertex.
  make_vertex(0, centre, 0);
  for (int k = 0; k <= 50; ++k) {
    make_vertex(ring_angle(k), rim, 1);
  }
  glEnd();
}

}  // namespace

double clamp_parallel_index(double s) {
  if (!(s >= south_pole)) {
    return s >= north_pole ? s : north_pole;  // NaN fails both tests and ends here as 1
  }
  return south_pole;
}

mesh_vertex surface_vertex(double theta, int i, int normal_flag) {
  const float c = static_cast<float>(std::cos(theta));
  const float s = static_cast<float>(std::sin(theta));
  return vertex_from(c, s, static_cast<float>(x[i]), static_cast<float>(y[i]), normal_at(i),
                     normal_flag);
}

mesh_vertex surface_vertex_d(double theta, double s, int normal_flag) {
  const double clamped = clamp_parallel_index(s);
  const int i = static_cast<int>(std::floor(clamped));
  const float t = static_cast<float>(clamped - i);
  const float c = static_cast<float>(std::cos(theta));
  const float sn = static_cast<float>(std::sin(theta));
  // NOTE: only the height is interpolated; the radius is that of the grid point below, so a
  // parallel is a circle of the lower ring's radius at the interpolated height.
  const float axial = (1 - t) * static_cast<float>(x[i]) + t * static_cast<float>(x[i + 1]);
  return vertex_from(c, sn, axial, static_cast<float>(y[i]), normal_at(i), normal_flag);
}

std::array<float, 3> line_colour() {
  if (choose_surface == 1) {
    return {0.0f, 0.0f, 1.0f};
  }
  if (still_ok == 1) {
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

void draw_full_surface() {
  // Shaded bands between the rings 10, 20, ..., 790; the last angle, 2 pi, closes each band.
  for (int r = 10; r < 789; r += 10) {
    glBegin(GL_TRIANGLE_STRIP);
    set_surface_material();
    for (int k = 0; k <= 50; ++k) {
      const double theta = ring_angle(k);
      make_vertex(theta, r, 1);
      make_vertex(theta, r + 10, 1);
    }
    glEnd();
  }
  // Pole caps. The top rim is ring 780, so the band 780 ... 790 is covered twice.
  draw_cap(1.0f, south_pole, 780);
  draw_cap(-1.0f, north_pole, 10);

  glDisable(GL_LIGHTING);
  // 33 meridians, the last on top of the first.
  for (int j = 0; j <= 32; ++j) {
    glBegin(GL_LINE_STRIP);
    set_line_colour();
    const double theta = (2 * j * pi) * 0.03125;
    for (int i = 1; i <= 791; i += 10) {
      make_vertex(theta, i, 0);
    }
    make_vertex(theta, south_pole, 0);
    glEnd();
  }
  for (int p = 0; p < n_parallels; ++p) {
    glBegin(GL_LINE_STRIP);
    set_line_colour();
    for (int k = 0; k <= 50; ++k) {
      make_vertex_d(ring_angle(k), para_i[p], 0);
    }
    glEnd();
  }
  glEnable(GL_LIGHTING);
}

}  // namespace qf
