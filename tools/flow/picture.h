// Pictures of the flow made without a display: the window's own frame of the solver state, drawn
// by render/ into an offscreen OpenGL context (headless/offscreen.h) and written as PNG files or
// handed to a movie. The window's view state (trackball, spin, spotlight) is given here as plain
// angles and turned into the view description the window would hold after the same drags and
// key presses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/view.h"
#include "util/vector_matrix.h"

namespace qf::flow {

// Size of a picture when none is asked for, and of an atlas thumbnail, in pixels.
inline constexpr int default_picture_side = 800;
inline constexpr int default_thumbnail_side = 160;

// Pixels of window drag per radian of trackball turn, as the window's trackball takes them.
inline constexpr double trackball_pixels_per_radian = 300;

enum class picture_view {
  surface,  // the surface of revolution, lit (the window's 's' key)
  metric,   // the coefficients h, m and the outline (the window's 'm' key)
};

// What a picture shows beyond the solver's state.
struct picture_options {
  picture_view view = picture_view::surface;
  int width = default_picture_side;   // pixels, 1 ... offscreen_max_side
  int height = default_picture_side;  // pixels, 1 ... offscreen_max_side
  // Trackball turn in radians: first about the screen's horizontal axis (pointing right; a
  // positive angle brings the top of the surface towards the viewer), then about the screen's
  // vertical axis (pointing up; a positive angle brings the near side to the right).
  double turn_x = 0;
  double turn_y = 0;
  // Spin about the viewing axis in radians, clockwise on screen for a positive angle (the
  // window's right arrow adds 0.01).
  double spin = 0;
  // Spotlight angles in degrees, about the x axis and then about the y axis (a middle drag
  // down or right by one pixel adds half a degree to the first or the second).
  double spotlight_x = 0;
  double spotlight_y = 0;
  // The curvature colours and their colour bar, as the window's 'k' key shows them (the surface
  // view only, as in the window).
  bool curvature = false;
  // The info overlay at the top left, as the window's 'i' key shows it (in the metric view with
  // the value scale at the left edge).
  bool overlay = false;
};

// What a run has done by the state drawn, as the info overlay reports it; kept by the run
// (tools/flow/picture_run.h) the way the window keeps its flow record.
struct picture_record {
  double c3 = 0;
  double c5 = 0;
  long long commands = 0;  // flow commands run, those that fell back included
  double t = 0;            // 4 dt per command that did not fall back (the table's t)
  double start_area = 0;   // metric_area() of the starting shape
  bool backward = false;   // the commands ran backward in time (the window's down arrow)
};

// The lines of the window's info overlay (render/overlay_text.h) for the solver state now after
// the commands of `record`: the mode (choosing before the first command, else flowing or
// stopped by still_ok), the record's numbers, the lifetime extinction_time(0, start_area), the
// measures of render/overlay_facts.h, not playing with the window's starting speed in the
// direction of the commands, `view` for the metric view and the curvature colours; no zoom, no
// note. After a fallback the breakdown is at the record's t, as in the window, where t stops at
// the first fallback.
std::vector<std::string> picture_overlay_lines(const picture_record& record,
                                               const view_description& view);

// The trackball matrix (row by row) the window holds after a drag straight down by
// trackball_pixels_per_radian * turn_x pixels and then one straight right by
// trackball_pixels_per_radian * turn_y pixels, starting from the identity with no spin:
// R_y(turn_y) R_x(turn_x), right-handed rotations about the screen's x (right) and y (up) axes.
Matrix_3_3 trackball_turn(double turn_x, double turn_y);

// The window's spotlight angle in half degrees for `degrees`: rounded to the nearest half degree
// and reduced as a drag reduces it, keeping the sign, to -719 ... 719. `degrees` must be finite.
int spotlight_half_degrees(double degrees);

// The view the window shows of the solver state now after the same commands: the view, size,
// trackball, spin and spotlight from `picture`, the spotlight on; blue lines while `choosing`
// (no flow command has run since the shape was chosen), else the colour that still_ok gives;
// with picture.curvature in the surface view the curvature colours on the scale of the metric
// now (measured_curvature_scale(), render/overlay_facts.h).
view_description picture_view_description(const picture_options& picture, bool choosing);

// The drawing surface of the pictures of this process: one offscreen context, opened on first
// use at the size asked for (and reopened when another size is asked for). It must be opened in
// the process that draws: a context made before a fork is never used by the child.
//
// Opens (or keeps) the context at width x height with the lighting and depth test every frame
// relies on. Returns "" or the one-line message of the failure.
std::string prepare_canvas(int width, int height);

// Draws `view` (of the canvas's size) and over it what the window draws at the top left: the
// `info_lines` of the info overlay (none when null; in the metric view then also the value
// scale at the left edge), with the curvature colour bar under them when view.curvature_colours
// is on (the bar alone without info lines). Reads the finished frame into `rgb`, which is
// resized to 3 * width * height bytes, rows top first. Opens the canvas when needed. Reads the
// solver's state; returns "" or a one-line message.
std::string draw_picture(const view_description& view, std::vector<std::uint8_t>& rgb,
                         const std::vector<std::string>* info_lines = nullptr);

// draw_picture, then the PNG at `path` (written under a temporary name and renamed).
std::string write_picture(const std::string& path, const view_description& view,
                          const std::vector<std::string>* info_lines = nullptr);

// Closes the canvas; harmless when none is open.
void close_canvas();

// Tries, in a short-lived child process, whether a canvas can be opened at all, so that a
// process that is about to fork workers learns it without ever holding a context itself.
// Returns "" or the child's one-line message.
std::string probe_canvas_in_child();

}  // namespace qf::flow
