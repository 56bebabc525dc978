// One frame: camera, model rotation, the fixed light and the spotlight, the chosen view, and the
// projection. display() is the only place where the view state of app/program_state.h becomes
// OpenGL state; outside it the model-view matrix is the identity for the whole run.
//
// Camera: the eye at the origin looking down -z, the model frame 30 units away along -z;
// perspective with a vertical field of view of 40 degrees, near plane 1, far plane 100.
#pragma once

namespace qf {

// Distance from the eye to the origin of the model frame, model units.
inline constexpr float camera_distance = 30.0f;
// Vertical field of view, degrees.
inline constexpr double field_of_view = 40.0;

// Rebuilds rotation_matrix (column-major, for glMultMatrixd) from rot_cos, rot_sin and rmat: its
// upper-left block is S * A with A = rmat read row by row and S the spin about the viewing axis,
// [[cs, sn, 0], [-sn, cs, 0], [0, 0, 1]]; no translation.
void build_rotation_matrix();

// Aspect ratio width / height in single precision; a height of 0 or less counts as 1, so a
// window shrunk to nothing never divides by zero.
float reshape_aspect(int width, int height);

// Turns on what every frame relies on: lighting, lights 0 and 1, depth testing with GL_LEQUAL.
// Called once, after the window (and its OpenGL context) exists.
void enable_lighting_and_depth();

// The display callback: clears colour and depth, point size 1; in the surface view places
// light 1 in eye coordinates, rebuilds rotation_matrix and turns the model by it, in the metric
// view only moves it 30 units away; places or disables the spotlight (light 0, turned by
// spinxlight / 2 degrees about x, then spinylight / 2 degrees about y); draw_surface(); restores
// the model-view matrix and swaps the buffers (swap_buffers(), app/window_seam.h).
void display();

// The reshape callback: viewport over the whole window, perspective projection with
// reshape_aspect(width, height), back to the model-view matrix stack, and a redraw request
// (request_redisplay(), app/window_seam.h).
void myReshape(int width, int height);

}  // namespace qf
