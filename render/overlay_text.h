// The words and numbers of the info overlay, as a function of plain facts about the program, so
// that they can be checked without a window and drawn by the window and by the batch tool's
// pictures alike. The facts are gathered elsewhere (overlay_facts_now, render/overlay_facts.h):
// the measures of the metric from the solver state, the rest from a flow record
// (solver/flow_record.h) and the view. Nothing here reads program-wide state, and nothing here
// draws: plain text, no OpenGL.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "solver/metric_state.h"  // n_higher_modes
#include "util/number_text.h"     // full_number: the one text form of every number written

namespace qf {

// What a left drag and the flow are doing, as the line colours show it.
enum class overlay_mode {
  choosing,  // shape choosing on (blue lines)
  flowing,   // shape choosing off, the flow healthy (dark green lines)
  stopped,   // shape choosing off, a flow command fell back (black lines)
};

struct overlay_facts {
  overlay_mode mode = overlay_mode::choosing;
  // Coefficients of the starting shape; higher_modes[i] that of sin (7 + 2 i) phi (0: not shown).
  double c3 = 0;
  double c5 = 0;
  std::array<double, n_higher_modes> higher_modes{};
  // The shape was started from a meridian curve (a file), not from coefficients: drags do not
  // change it and c3, c5 mean nothing.
  bool from_curve = false;
  // Flow commands run since the shape on screen was chosen, failed ones included, and of them
  // those that fell back.
  long long commands = 0;
  long long failed = 0;
  // Flow time since the shape was chosen: 4 dt per command that did not fall back, with the sign
  // of dt (the batch tool's column t).
  double t = 0;
  // Predicted lifetime of the shape, area(0) / (8 pi), flow time units.
  double lifetime = 0;
  // Measures of the metric now: area, roundness, k_min, k_max (solver/measures.h).
  double area = 0;
  double roundness = 0;
  double k_min = 0;
  double k_max = 0;
  // Mean Gaussian curvature 4 pi / area (Gauss-Bonnet), the white of the curvature colours.
  double k_mean = 0;
  // The batch tool's columns total_curvature (4 pi by Gauss-Bonnet) and entropy (NaN where it
  // has no value: K <= 0 somewhere).
  double total_curvature = 0;
  double entropy = 0;
  // The area-keeping (normalized) flow: switched on, and its clocks t_real (the flow time of the
  // unnormalized flow the state stands for) and tau (the normalized time), solver/normalize.h.
  bool normalized = false;
  double t_real = 0;
  double tau = 0;
  // The still_ok flag of the solver is 0: every flow command falls back until a drag.
  bool broken_down = false;
  // Flow time t at which the flow broke down (meaningful while broken_down).
  double breakdown_t = 0;
  // The command that broke it down ran backward in time (meaningful while broken_down).
  bool broken_backward = false;
  // Play (space bar): running, its direction, its pace in flow commands per second of wall
  // time. A pace of 0 means no play to speak of (a picture of the batch tool): no line for it.
  bool playing = false;
  bool play_forward = true;
  double commands_per_second = 0;
  // Zoom to fit on, and the factor by which the picture is enlarged.
  bool zoom = false;
  double zoom_factor = 1;
  // The metric view instead of the surface view.
  bool metric_view = false;
  // Curvature colours on.
  bool curvature_colours = false;
  // A line of news for the user (a picture saved, or why it could not be), empty for none.
  std::string note;
  // The window's overlay, which names the keys that act; a picture's (false) only describes.
  bool window = false;
};

// The lines of the info overlay, top to bottom, each at most overlay_line_chars characters, so
// that the block stays within the top left 420 x 260 pixels of an 800 x 800 window:
//   the mode in words (with the window's keys for it), or where the flow broke down; c3 and c5
//   to 0.001 and every higher mode that is not 0 (or, for a shape from a curve, that it is one);
//   the steps accepted and failed and t; the lifetime area(0)/(8 pi) with t (t_real while the
//   area is kept) as a percentage of it; area and roundness; the range of K; the total curvature
//   and the entropy; the area-keeping flow with t_real and tau (left out after a breakdown with
//   the area not kept, where the breakdown's lines name a); zoom when on; the labels of the
//   metric view in words when it is shown; what the breakdown means and what to do
//   (breakdown_lines); the note; last the play state and pace (the window's, where
//   commands_per_second > 0, and not after a breakdown, when play cannot start). Numbers in the
//   short form of screen_number(); the exact ones are the batch tool's and the text chunks' of a
//   saved picture. Any value may be NaN or infinite.
std::vector<std::string> overlay_lines(const overlay_facts& facts);

// The longest line of the overlay, characters.
inline constexpr std::size_t overlay_line_chars = 49;

// `lines` with every line longer than overlay_line_chars (in code points) broken between words,
// the rest of it indented by two on the next line; a word longer than a line (a path) is broken
// where the line ends, keeping each sign whole.
std::vector<std::string> wrapped(const std::vector<std::string>& lines);

// The breakdown told so that it teaches, as what it is: where it came (t, and the share of the
// predicted lifetime where that means something: a lifetime that is positive and finite and t
// not below 0); forward (`backward` false), that the surface was shrinking to a point and the
// discrete flow stops just before; backward, that the backward flow undoes its smoothing, so
// that ripples grow until the surface cannot be drawn (the backward heat equation), and that the
// down arrow is no undo. In the window (`window`) what to do next: a to go on with the area kept
// to the round sphere (unless the area is kept already, `area_kept`), Return to start the shape
// again. Each line at most overlay_line_chars characters.
std::vector<std::string> breakdown_lines(double breakdown_t, double lifetime, bool window,
                                         bool area_kept = false, bool backward = false);

// The window's line for a user who has done nothing yet: what to do first; `from_curve` for a
// window that started on a meridian curve, where drags turn the surface.
std::string first_minute_hint(bool from_curve = false);

}  // namespace qf
