// The program-wide state of the window program beyond the solver's: the mode flags that decide
// what the keys and the mouse do, and the view state that the frame turns into OpenGL state.
// Written by the callbacks (keyboard, special, mouse, motion, reshape and the two menus), read by
// display(), which hands them to the drawing as a view description (app/display.h). Every variable
// lives for the whole run; the values given are those at program start, which reset_program_state()
// brings back.
#pragma once

#include <array>

#include "util/vector_matrix.h"

namespace qf {

// ---- Mode flags (ints that only ever hold 0 or 1) ---------------------------------------------

// 1: a left drag edits the starting shape (shape choosing); 0: it turns the surface. 1 at start.
extern int choose_surface;
// 1 while a left drag turns the surface with the trackball. 0 at start.
extern int rotate;
// 1 while a middle drag swings the spotlight. 0 at start.
extern int movelight;
// 1: the metric view (coefficients, outline, parallels); 0: the surface view. 0 at start.
extern int metric;
// 1: the spotlight (light 0) is on. 1 at start.
extern int spotlight;

// ---- View state -------------------------------------------------------------------------------

// Turn of the picture about the viewing axis, in hundredths of a radian; no bound, no wrap.
// 0 at start.
extern int rot_angle;
// cos and sin of 0.01 * rot_angle; 1 and 0 at start.
extern double rot_cos;
extern double rot_sin;
// Current trackball rotation (row by row), read by the frame; identity at start.
extern Matrix_3_3 rmat;
// Trackball rotation at the press that started the current drag; identity at start.
extern Matrix_3_3 refmat;
// Model matrix of the surface view, 16 doubles in OpenGL's column-major order, kept by
// display() (app/display.h) from the view it draws, model_rotation(rot_cos, rot_sin, rmat), before
// each surface-view frame; zero at start (until the first surface-view frame).
extern std::array<double, 16> rotation_matrix;
// Spotlight angles in half degrees (about the x axis, then about the y axis), each within
// -719 ... 719. 0 at start.
extern int spinxlight;
extern int spinylight;
// Size of the window in pixels as the last reshape gave it (GLUT reshapes before the first
// frame); any int, a size below 0 counting as 0 when drawn. 800 and 800 at start.
extern int window_width;
extern int window_height;

// ---- Pointer positions (window pixels, origin top left, y downwards) ---------------------------

// Pointer at the last press or handled event, for the spotlight and shape steps. 0 at start.
extern int origx;
extern int origy;
// Pointer at the latest trackball event, y negated. 0 at start.
extern int xpos;
extern int ypos;
// Pointer at the press that started the trackball drag, y negated. 0 at start.
extern int oxpos;
extern int oypos;

// Brings the whole program to the state in which main enters the event loop: every variable
// above to its start value, every solver array zeroed and then the solver parameters set
// (n_fft = 50, do_deriv_adj = 1, still_ok = 1, dt = 0.0001, tm = 0, c3 = c5 = 0), the round
// unit sphere built by init() with its profile by make_xy(), rmat and refmat the identity; the
// window's overlays, play and picture state to their start (reset_window_state(),
// app/window_state.h) and the flow record to the round sphere just chosen (note_shape_chosen(),
// app/flow_record.h, with shape_record.breakdown_t = 0).
// Touches no OpenGL state. Lets the tests (and anything else that drives the callbacks
// in-process) start every case from the same state, whatever ran before.
void reset_program_state();

}  // namespace qf
