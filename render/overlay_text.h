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
#include "util/number_text.h"  // full_number: the one text form of every number written

namespace qf {

// What a left drag and the flow are doing, as the line colours show it.
enum class overlay_mode {
  choosing,  // shape choosing on (blue lines)
  flowing,   // shape choosing off, the flow healthy (dark green lines)
  stopped,   // shape choosing off, a flow command fell back (black lines)
};

// Flow commands per frame of play when the window starts (the + and - keys double and halve it).
inline constexpr int start_commands_per_frame = 4;

struct overlay_facts {
  overlay_mode mode = overlay_mode::choosing;
  // Coefficients of the starting shape; higher_modes[i] that of sin (7 + 2 i) phi (0: not shown).
  double c3 = 0;
  double c5 = 0;
  std::array<double, n_higher_modes> higher_modes{};
  // The shape was started from a meridian curve (a file), not from coefficients: drags do not
  // change it and c3, c5 mean nothing.
  bool from_curve = false;
  // Flow commands run since the shape on screen was chosen, failed ones included.
  long long commands = 0;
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
  // Play (space bar): running, its direction, commands per frame.
  bool playing = false;
  bool play_forward = true;
  int commands_per_frame = start_commands_per_frame;
  // Zoom to fit on, and the factor by which the picture is enlarged.
  bool zoom = false;
  double zoom_factor = 1;
  // The metric view instead of the surface view.
  bool metric_view = false;
  // Curvature colours on.
  bool curvature_colours = false;
  // A line of news for the user (a picture saved, or why it could not be), empty for none.
  std::string note;
};

// The lines of the info overlay, top to bottom:
//   the mode in words (with what a left drag does), c3 and c5 and every higher mode that is not 0
//   (or, for a shape from a curve, that it is one and drags leave it alone), the commands and t
//   (with t, or t_real while the area is kept, as a percentage of the lifetime), area and
//   roundness, k_min and k_max, the total curvature and the entropy, the area-keeping flow on or off with t_real and tau, the play state and speed,
//   zoom and curvature colours when on, the labels of the metric view when it is shown, the
//   breakdown in words with what to do (two lines, broken after the colon), and the note. Numbers
//   the batch tool also prints are written with full_number(). Any value may be NaN or infinite.
std::vector<std::string> overlay_lines(const overlay_facts& facts);

// The sentence shown after a breakdown, e.g. "the flow broke down at t = 0.2132 (91 % of its
// predicted lifetime): drag with the left button to choose a shape and start again". The
// percentage is left out where it means nothing (a lifetime that is not positive and finite, or
// t below 0 after a backward flow).
std::string breakdown_sentence(double breakdown_t, double lifetime);

// breakdown_sentence() as two lines, broken after its colon, so that it fits the window.
std::vector<std::string> breakdown_lines(double breakdown_t, double lifetime);

}  // namespace qf
