// One frame: camera, model rotation, the fixed light and the spotlight, the chosen view, and the
// projection, drawn into whatever OpenGL context is current from the solver's state (read only)
// and a view description (render/view.h). Nothing here knows of a window: showing the finished
// frame is the caller's business.
//
// Camera: the eye at the origin looking down -z, the model frame 30 units away along -z;
// perspective with a vertical field of view of 40 degrees, near plane 1, far plane 100.
#pragma once

#include <array>

#include "render/view.h"
#include "util/vector_matrix.h"

namespace qf {

// Distance from the eye to the origin of the model frame, model units.
inline constexpr float camera_distance = 30.0f;
// Vertical field of view, degrees.
inline constexpr double field_of_view = 40.0;

// The model matrix of the surface view, 16 doubles in OpenGL's column-major order (for
// glMultMatrixd): its upper-left block is S * A with A = trackball read row by row and S the spin
// about the viewing axis, [[cs, sn, 0], [-sn, cs, 0], [0, 0, 1]]; no translation.
std::array<double, 16> model_rotation(double cs, double sn, const Matrix_3_3& trackball);

// Aspect ratio width / height in single precision; a height of 0 or less counts as 1, so a
// picture shrunk to nothing never divides by zero.
float reshape_aspect(int width, int height);

// Turns on what every frame relies on: lighting, lights 0 and 1, depth testing with GL_LEQUAL.
// Called once, after the OpenGL context exists.
void enable_lighting_and_depth();

// Viewport over the whole picture (a size below 0 counts as 0), perspective projection with
// reshape_aspect(width, height), and back to the model-view matrix stack. The picture is then
// enlarged about its centre by `picture_scale` and, in a picture narrower than it is tall, shrunk
// by width / height, so that the field of view spans the smaller side: what a square picture of
// that side shows, centred, is shown whole. With picture_scale 1 and width >= height the
// projection is gluPerspective's alone.
void set_projection(int width, int height, double picture_scale = 1);

// The view chosen in `chosen` (its metric, choosing, spin, trackball, spotlight, size and
// picture_scale fields) completed from the solver's state: still_ok from the solver, rotation =
// model_rotation(spin_cos, spin_sin, trackball), and the curvature colours (asked for by
// chosen.curvature_colours) on only in the surface view, then on the scale of the metric now
// (measured_curvature_scale(), render/overlay_facts.h). Reads still_ok, h, m, sm.
view_description described_view(const view_description& chosen);

// Draws one frame of `view` into the current context:
// set_projection(view.width, view.height, view.picture_scale);
// clears colour and depth, point size 1; in the surface view places light 1 in eye coordinates
// and turns the model by view.rotation, in the metric view only moves it 30 units away; places
// or disables the spotlight (light 0, turned by spinxlight / 2 degrees about x, then
// spinylight / 2 degrees about y); draw_surface(view);
// restores the model-view matrix. Expects the model-view matrix stack current and leaves it so,
// as deep as it found it. Reads the solver's x, y, h, m, para_i; writes only OpenGL state.
void draw_frame(const view_description& view);

}  // namespace qf
