// Pictures of the flow made without a display: the frame of the solver state composed by render/
// (render/compose.h) into an offscreen OpenGL context (headless/offscreen.h) and written as PNG
// files or handed to a movie. The view (trackball, spin, spotlight) is given here as plain angles
// and turned into the view description that the same drags and key presses give.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "output/png.h"
#include "output/temporary_file.h"
#include "render/compose.h"
#include "render/view.h"
#include "solver/flow_record.h"
#include "util/trackball.h"
#include "util/vector_matrix.h"

namespace qf::flow {

// Size of a picture when none is asked for, and of an atlas thumbnail, in pixels.
inline constexpr int default_picture_side = default_frame_side;
inline constexpr int default_thumbnail_side = 160;

// The trackball's turn from drag angles (util/trackball.h).
using qf::trackball_pixels_per_radian;
using qf::trackball_turn;

enum class picture_view {
  surface,  // the surface of revolution, lit
  metric,   // the coefficients h, m and the outline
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
  // Spin about the viewing axis in radians, clockwise on screen for a positive angle (one press
  // of the right arrow is 0.01).
  double spin = 0;
  // Spotlight angles in degrees, about the x axis and then about the y axis (a middle drag
  // down or right by one pixel adds half a degree to the first or the second).
  double spotlight_x = 0;
  double spotlight_y = 0;
  // The curvature colours and their colour bar (the surface view only: the metric view has no
  // surface to colour).
  bool curvature = false;
  // The info overlay at the top left (in the metric view with the value scale at the left edge).
  bool overlay = false;
  // Zoom to fit (the window's key z): the surface view enlarged so that the surface keeps the
  // size it had at the start of the run.
  bool zoom_to_fit = false;
};

// The lines of the info overlay (overlay_lines_now, render/overlay_facts.h) for the solver state
// now after the flow of `record`, shown in `view`: a still picture, not playing, naming no keys,
// its commands backward in time when `backward`, zoomed to fit by view.picture_scale when `zoom`,
// no note.
std::vector<std::string> picture_overlay_lines(const flow_record& record,
                                               const view_description& view, bool backward,
                                               bool zoom = false);

// The spotlight angle in half degrees for `degrees`: rounded to the nearest half degree and
// reduced modulo a full turn keeping the sign, to -719 ... 719, the range a middle drag keeps it
// in. `degrees` must be finite.
int spotlight_half_degrees(double degrees);

// The view of the solver state now: the view, size, trackball, spin and spotlight from `picture`,
// the spotlight on; blue lines while `choosing` (no flow command has run since the shape was
// chosen); completed by described_view (render/frame.h): the colour that still_ok gives, the
// model matrix, and with picture.curvature in the surface view the curvature colours on the
// scale of the metric now.
view_description picture_view_description(const picture_options& picture, bool choosing);

// The drawing surface of the pictures of this process: one offscreen context, opened on first
// use at the size asked for (and reopened when another size is asked for). It must be opened in
// the process that draws: a context made before a fork is never used by the child.
//
// Opens (or keeps) the context at width x height with the lighting and depth test every frame
// relies on. Returns "" or the one-line message of the failure.
std::string prepare_canvas(int width, int height);

// Composes `view` (of the canvas's size) with compose_frame (render/compose.h): over it at the
// top left the `info_lines` of the info overlay (none when null; in the metric view then also the
// value scale at the left edge), with the curvature colour bar under them when
// view.curvature_colours is on (the bar alone without info lines). Reads the finished frame into
// `rgb`, which is resized to 3 * width * height bytes, rows top first. Opens the canvas when
// needed. Reads the solver's state; returns "" or a one-line message.
std::string draw_picture(const view_description& view, std::vector<std::uint8_t>& rgb,
                         const std::vector<std::string>* info_lines = nullptr);

// draw_picture, then the PNG at `path` (written under a temporary name and renamed; a link at
// `path` treated as `rule` says, see output/temporary_file.h), with `texts` as its text chunks
// (the run's parameters, picture_texts_now of render/overlay_facts.h).
// With `batch`, the file is added to it and renamed when the batch is committed.
std::string write_picture(const std::string& path, const view_description& view,
                          const std::vector<std::string>* info_lines = nullptr,
                          std::span<const output::png_text> texts = {},
                          output::link_rule rule = output::link_rule::follow,
                          output::output_batch* batch = nullptr);

// Closes the canvas; harmless when none is open.
void close_canvas();

// Tries, in a short-lived child process, whether a canvas of `width` x `height` can be opened, so
// that a process that is about to fork workers learns it without ever holding a context itself,
// and a process short of memory learns it from a child that Mesa may crash (or hang: the child
// is killed after 30 s) instead of crashing itself. Returns "" or a one-line message: the
// child's own, or how it ended.
std::string probe_canvas_in_child(int width = 1, int height = 1);

}  // namespace qf::flow
