#include "render/frame.h"

#include "render/gl.h"

#include <algorithm>

#include "render/metric_view.h"
#include "render/overlay_facts.h"
#include "solver/metric_state.h"

namespace qf {

std::array<double, 16> model_rotation(double cs, double sn, const Matrix_3_3& a) {
  // NOTE: column-major: element (row r, column k) at index 4k + r. Rows 0 and 1 of the block are
  // the rows of the trackball matrix mixed by the spin, row 2 is its last row: S * A, the
  // trackball turn first, then the spin about the viewing axis (clockwise on screen for a
  // positive angle).
  std::array<double, 16> r{};
  r[0] = cs * a[0] + sn * a[3];
  r[1] = cs * a[3] - sn * a[0];
  r[2] = a[6];
  r[3] = 0;
  r[4] = cs * a[1] + sn * a[4];
  r[5] = cs * a[4] - sn * a[1];
  r[6] = a[7];
  r[7] = 0;
  r[8] = cs * a[2] + sn * a[5];
  r[9] = cs * a[5] - sn * a[2];
  r[10] = a[8];
  r[11] = 0;
  r[12] = 0;
  r[13] = 0;
  r[14] = 0;
  r[15] = 1;
  return r;
}

float reshape_aspect(int width, int height) {
  const int usable_height = height > 0 ? height : 1;
  return static_cast<float>(width) / static_cast<float>(usable_height);
}

void enable_lighting_and_depth() {
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHT1);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_DEPTH_TEST);
}

void set_projection(int width, int height, double picture_scale) {
  // NOTE: GL refuses a negative viewport size (GL_INVALID_VALUE); a size below 0 is an empty
  // picture.
  glViewport(0, 0, std::max(width, 0), std::max(height, 0));
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // NOTE: the 40 degrees of the perspective span the height. Scaling x and y of the clip
  // coordinates (before the division by w) scales the picture about its centre and leaves depth,
  // lighting and the line widths alone; by width / height in a tall window, the 40 degrees span
  // the width instead.
  double scale = picture_scale;
  if (width > 0 && height > 0 && width < height) {
    scale *= static_cast<double>(width) / height;
  }
  if (scale != 1) {
    glScaled(scale, scale, 1);
  }
  gluPerspective(field_of_view, reshape_aspect(width, height), 1, 100);
  glMatrixMode(GL_MODELVIEW);
}

view_description described_view(const view_description& chosen) {
  view_description view = chosen;
  view.still_ok = still_ok == 1;
  view.rotation = model_rotation(view.spin_cos, view.spin_sin, view.trackball);
  // NOTE: the colours are those of the Gaussian curvature of the surface; the metric view draws
  // the coefficients as curves and has no surface to colour.
  view.curvature_colours = chosen.curvature_colours && !view.metric;
  if (view.curvature_colours) {
    view.curvature = measured_curvature_scale();
  }
  return view;
}

void draw_frame(const view_description& view) {
  static const GLfloat fixed_position[4] = {0.0f, -70.0f, 0.0f, 0.0f};
  static const GLfloat fixed_diffuse[4] = {0.8f, 0.4f, 0.4f, 1.0f};
  // NOTE: with the curvature colours on, the fixed light is white, so that its rosy tint is not
  // read as curvature, and the ambient light is raised (from OpenGL's 0.2), so that the colours
  // still read on the side that the fixed light leaves dark.
  static const GLfloat neutral_diffuse[4] = {0.7f, 0.7f, 0.7f, 1.0f};
  static const GLfloat plain_ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  static const GLfloat coloured_ambient[4] = {0.45f, 0.45f, 0.45f, 1.0f};
  const bool coloured = view.curvature_colours && !view.metric;
  static const GLfloat spot_position[4] = {100.0f, 0.0f, 0.0f, 0.0f};
  static const GLfloat spot_specular[4] = {0.0f, 0.95f, 0.0f, 1.0f};

  // The frame carries its own projection, so that it comes out the same in any context of the
  // given size, whatever was drawn there before.
  set_projection(view.width, view.height, view.picture_scale);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glPointSize(1);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, coloured ? coloured_ambient : plain_ambient);
  glPushMatrix();
  if (!view.metric) {
    // The model-view matrix is still the identity: light 1 is given in eye coordinates and so
    // stays fixed relative to the viewer, below the picture.
    glLightfv(GL_LIGHT1, GL_POSITION, fixed_position);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, coloured ? neutral_diffuse : fixed_diffuse);
    glLoadIdentity();
    glTranslatef(0, 0, -camera_distance);
    glMultMatrixd(view.rotation.data());
  } else {
    glLoadIdentity();
    glTranslatef(0, 0, -camera_distance);
  }
  if (view.spotlight) {
    // The spotlight is given in the model frame, so in the surface view it turns with the
    // surface, and the drag angles turn it further.
    glEnable(GL_LIGHT0);
    glPushMatrix();
    glRotatef(static_cast<float>(view.spinxlight * 0.5), 1, 0, 0);
    glRotatef(static_cast<float>(view.spinylight * 0.5), 0, 1, 0);
    glLightfv(GL_LIGHT0, GL_POSITION, spot_position);
    glLightfv(GL_LIGHT0, GL_SPECULAR, spot_specular);
    glPopMatrix();
  } else {
    glDisable(GL_LIGHT0);
  }
  draw_surface(view);
  glPopMatrix();
}

}  // namespace qf
