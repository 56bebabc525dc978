// The window's 3-sphere (quellform --dimension 3): the rotationally symmetric metric
// g = ds^2 + psi(s)^2 g(S^2) of solver/three_sphere.h, flowed by the up arrow and by play until
// its neck pinches or it shrinks to a point, cut at the neck by c, each piece then flowed on to
// its own end side by side with the other. The state it works on is in app/window_state.h
// (window_dimension, sphere_pieces, ...); nothing here draws or touches OpenGL.
//
// Play is paced in flow time: the pinch happens in the last fraction of a percent of the flow's
// life, where the neck closes like psi_min^2 ~ 2 (T - t). A frame of play therefore runs a fixed
// share of the time the flow has left (frame_flow_time), so that the time left, and with it the
// neck's radius squared, shrinks by the same factor in every frame: at the start pace the neck
// takes ln(100) / sphere_frame_share = 737 frames (12 s at 60 frames a second) to go from 1 % of
// the start's largest radius to the pinch at 0.1 % of it, and ln(9) / sphere_frame_share = 352
// frames (5.9 s) from 0.3 % of it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/window_state.h"
#include "geometry/revolved_profile.h"
#include "output/png.h"
#include "render/curvature_colours.h"
#include "solver/start_shape.h"
#include "solver/three_sphere.h"

namespace qf {

// The share of the flow's time left that one frame of play runs at the start pace
// (start_play_pace, app/window_state.h); in proportion to play_pace at other paces.
inline constexpr double sphere_frame_share = 1.0 / 160;
// The largest share of the time left one frame may run, whatever the pace: even the fastest
// play comes to the end in frames, not in one jump.
inline constexpr double sphere_most_frame_share = 0.5;
// The most solver steps one piece takes in a frame (about 50 ms of steps at the default grid): a
// frame that would need more runs these and drops the rest, so play slows down instead of
// stalling the window.
inline constexpr long long sphere_most_steps_per_frame = 8192;

// The flow time one frame runs when the flow has `time_left` (>= 0, on the state's own clock) at
// `pace` (flow commands per frame, as play_pace): time_left * min(sphere_frame_share * pace /
// start_play_pace, sphere_most_frame_share); 0 for a time left that is not positive or not
// finite.
double frame_flow_time(double time_left, double pace);

// The time `piece` has left to its end on its own clock t: (t_end_estimate - t_real)
// exp(log_scale) of its measures (three_sphere_measures); 0 once it has ended.
double piece_time_left(const sphere_piece& piece);

// The least time left over the pieces that still flow; 0 when none does.
double sphere_time_left();

// True while some piece still flows.
bool sphere_flowing();

// A start of the 3-sphere from the family (h = 1, s = phi, psi the family's radius) or from a
// meridian curve (r, z; its arc length s, north its end of smaller z), at the solver's default
// grid; nothing when the radius is not positive between the poles.
std::optional<three_sphere> three_sphere_from_family(const family_modes& modes);
std::optional<three_sphere> three_sphere_from_curve(std::span<const double> r,
                                                    std::span<const double> z);

// The 3-sphere's profile can be drawn as a surface in space: |psi_s| <= 1 at every node (the
// slice through the axis of a hypersurface of revolution in R^4 climbs dz/ds = sqrt(1 -
// psi_s^2)), allowing 1e-9 for rounding.
bool three_sphere_embeds(const three_sphere& state);

// Opens dimension 3 on `start`: window_dimension = 3, sphere_start = start, sphere_pieces the
// start alone, sphere_rule.start_largest its largest radius (keep_volume 0), sphere_flow_target
// = its t, the cut candidates cleared, the cut's time and radius NaN, the forecast
// (sphere_forecast) not yet made.
void start_three_sphere(const three_sphere& start);

// sphere_forecast, made first if it was not (a flow of a copy of sphere_start to its pinch, or
// to where its neck opens: some tenths of a second for a thin neck at the default grid). Unmade
// without a start.
const sphere_end_forecast& sphere_forecast_now();

// n and Return in dimension 3: start_three_sphere(*sphere_start), the volume-keeping flow kept on
// or off as it was (the volume kept being the start's).
void start_three_sphere_again();

// What advancing the pieces did.
struct sphere_advance {
  long long steps = 0;      // solver steps taken, over all pieces
  bool ended = false;       // some piece ended in this advance
  bool cut = false;         // the neck reached sphere_surgery_radius and the whole was cut
  bool cut_failed = false;  // it reached it, but was too thin for the grid to cap
};

// Brings every piece that still flows towards sphere_flow_target + flow_time: each steps while
// its next step ends at or before that time (at most sphere_most_steps_per_frame steps; a piece
// held back by that bound makes the target its time, so that no debt piles up), a piece ending
// (ending_of, solver/three_sphere.h) stops there with its ending and t_end set. On the way the
// whole keeps its cut candidates and, with sphere_surgery_radius set, is cut by itself once its
// neck is at most that radius (cut_three_sphere; its words then in window_note until the next
// action). sphere_flow_target then holds the new target.
sphere_advance advance_three_sphere(double flow_time);

// The up arrow in dimension 3: the flow time of one frame of play at the start pace,
// advance_three_sphere(frame_flow_time(sphere_time_left(), start_play_pace)); a flow that has
// ended takes no step.
sphere_advance three_sphere_command();

// c: surgery at the neck of the whole (three_sphere::cut_at_neck): at the neck as it is now, or,
// where the grid cannot cap a neck that thin, at the newest cut candidate it can. The two pieces,
// north first, replace the whole and flow on from the cut's time (sphere_cut_t, sphere_cut_radius
// set; sphere_flow_target their t). Returns the words that say what was done, or why nothing was:
// no neck, already cut, the volume-keeping flow (which the cut does not keep).
std::string cut_three_sphere();

// The volume-keeping flow (a) in dimension 3, on or off: on, the volume of the whole now is kept
// (sphere_rule.keep_volume, the steps normalized_step()s); refused after a cut and once the
// flow has ended. Returns the words.
std::string toggle_three_sphere_volume();

// psi_min^2 / (T - t) of the whole now, T the forecast pinch (sphere_forecast_now; made here if
// it was not), psi_min and t in the flow's own lengths and clock (under the volume-keeping flow
// the state's neck^2 divided by C = exp(log_scale), and t_real): it tends to 2, slowly, as the
// neck closes (2 (1 - 1 / (2 |ln(T - t)|)) for a neck pinching like a cylinder's). Nothing after
// a cut, without a neck, once t has reached T, or when the forecast is no pinch.
std::optional<double> pinch_ratio_now();

// The drawing of the pieces now (geometry/three_sphere_profile.h): each piece's profile
// (profile_of) thinned for drawing (drawn_profile), with its scalar curvature in units of the
// round S^3 of its volume (scalar_curvature_units) as its colours when `colours`; after a cut the
// two along the axis, north lowest, each centred where the cut left it (sphere_piece_centres),
// so that it shrinks there. Empty in dimension 2.
std::vector<revolved_profile> three_sphere_drawing(bool colours);

// The colour bar's scale for that drawing: mean 1 (the colours are already in units) and the
// least and greatest R / R_V over the pieces.
curvature_scale three_sphere_colour_scale(const std::vector<revolved_profile>& drawing);

// The radius of the sphere about the origin that holds the drawing of sphere_start, profile
// units: the size zoom to fit keeps in dimension 3.
double three_sphere_chosen_radius();

// The info overlay in dimension 3: the start, the clocks, the neck (radius, place, the time to
// the pinch it predicts, psi_min^2 / (T - t) with T the forecast pinch), |Rm|, the bulbs, the
// volume, and after a cut each piece; play's pace.
std::vector<std::string> three_sphere_info_lines();

// The guidance layer's words in dimension 3 for the state now: at the pinch, at a rounding end,
// when the neck has opened, after a cut and as each piece vanishes; empty while nothing is to be
// said.
std::vector<std::string> three_sphere_guidance_lines();

// The text chunks of a picture in dimension 3: those of every picture of the pieces
// (three_sphere_picture_texts, render/three_sphere_facts.h: dimension, t, flow, grid, dt,
// pieces, and the neck's figures of each piece), then the start ("c3" and "c5", or "curve" 1),
// "endings" (per piece, joined by commas: "flowing", or its ending and t_end joined by "/", e.g.
// "pinched/0.0472"), and after a cut "t_cut" and "cut_radius".
std::vector<output::png_text> three_sphere_window_picture_texts();

}  // namespace qf
