// What the window shows and does beyond the surface and the metric view: the overlays, the
// colouring and zoom of the surface, a line of news for the user, and play (app/play.h). Written
// by the keys, the menu and the play ticks, read by the drawing. The values given are those at
// program start (reset_window_state(), which reset_program_state() calls).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "render/overlay_text.h"
#include "solver/flow_command.h"
#include "solver/start_shape.h"
#include "solver/three_sphere.h"

namespace qf {

// 1: the info overlay (mode, numbers, play) at the top left. 0 at start (1 with --info).
extern int show_info;
// 1: the help overlay (every key, button and menu entry). 0 at start.
extern int show_help;
// The page of the help shown while show_help is 1, from 0 (window_help_pages, app/help_table.h:
// a window too small for the whole help shows it in pages); 0 at start.
extern int help_page;
// 1: the surface is coloured by its Gaussian curvature. 0 at start.
extern int curvature_colours;
// 1: zoom to fit, the picture scaled so that the surface keeps the size it had when its shape
// was chosen. 0 at start.
extern int zoom_to_fit;
// A line of news: a switch's answer (tell()), the picture just saved, or why it could not be, why
// play did not start, why a shape was refused. Shown in the corner (corner_lines_at,
// app/display.h) until it fades (note_fades_at) or the next key press or menu choice clears it
// (clear_news()). Empty at start.
extern std::string window_note;
// 1: window_note tells of something that failed. 0 at start.
extern int note_alert;
// 1: nothing has been done yet, and the corner says what to do first (first_minute_hint,
// render/overlay_text.h) while the info overlay and the help are off; cleared by the first key,
// drag or menu choice (clear_news() and the drags). 1 at start.
extern int show_hint;
// 1: play ran into the breakdown of the flow (the words in the corner come from still_ok, however
// the breakdown was reached); set when play runs into it, cleared by the next key press or menu
// choice. 0 at start.
extern int show_breakdown;

// ---- Guidance -----------------------------------------------------------------------------------

// 1: the guidance layer is on: the first-minute hint, the words after a breakdown, the notes that
// answer a switch and the words of a refused drag, all in the corner block only (the surface's
// pixels are the same either way). 0: the corner shows nothing unless the info overlay or the
// help is on. 1 at start; the key g and --no-guidance turn it off.
extern int guidance;
// Seconds on the steady clock (steady_seconds()) after which window_note is no longer shown: a
// switch's answer (tell()) fades note_seconds after it was given; infinity for a note that stays
// until the next action. Infinity at start.
extern double note_fades_at;
// The direction of the flow command that fell back last (the breakdown's), for its explanation;
// forward at start.
extern flow_direction breakdown_direction;
// 1 once the window has said that the down arrow runs the flow backward and is no undo (the first
// down arrow of the run); 0 at start.
extern int told_backward;

// Seconds for which a switch's answer is shown.
inline constexpr double note_seconds = 2;

// The steady clock, seconds (any origin, never going back).
double steady_seconds();

// A switch answers: window_note = words, note_alert = 0, note_fades_at = steady_seconds() +
// note_seconds, and a redraw then (request_redisplay_after, app/window_seam.h) to take it away.
// Does nothing to the note with guidance off.
void tell(const std::string& words);

// window_note is to be shown at steady-clock time `now`: not empty and not yet faded.
bool note_showing(double now);

// ---- Play (app/play.h) --------------------------------------------------------------------------

// Bounds of the pace of play, flow commands per frame (app/play.h: play_frames_per_second frames
// a second); "+" doubles, "-" halves. The slowest is one command every eight frames, the fastest
// 1024 in each frame. At the start pace the round sphere's whole life, 1203 commands, lasts
// 1203 / (2 * 60) = 10.0 s.
inline constexpr double fewest_commands_per_frame = 0.125;
inline constexpr double most_commands_per_frame = 1024;
inline constexpr double start_play_pace = 2;

// 1 while playing; 0 at start.
extern int playing;
// Direction of the commands that play runs: that of the last arrow (up or down) pressed, forward
// again once a new shape is chosen; forward at start.
extern flow_direction play_direction;
// Flow commands per frame while playing, a power of two in fewest_commands_per_frame ...
// most_commands_per_frame; start_play_pace at start.
extern double play_pace;
// Steady-clock time of the last play tick, seconds (app/play.h); NaN before the first tick of a
// play, and at start.
extern double play_last_tick;
// Flow commands earned by the clock but not yet run, in [0, 1) between ticks; 0 at start.
extern double play_credit;
// 1: this play ends once the area-keeping flow has made the surface round (it did not start
// round); 0 at start.
extern int play_stops_when_round;

// 1 while a pop-up menu is open (menu_status(), app/callbacks.h), so that Escape closes it
// instead of ending the program; 0 at start.
extern int menu_open;

// ---- The page (web/page_main.cpp) --------------------------------------------------------------

// 1: the program runs in the browser's page, whose help, hint and menu say what the page does
// where it differs from the window (help_for::page, app/help_table.h). Set by the page before it
// starts and not reset; 0 in the window.
extern int in_page;
// Pixels of the frame per pixel that the overlay's text is sized in: the page's
// devicePixelRatio, so that its text is sized in CSS pixels by the window's rule (overlay_font_px,
// render/compose.h) and stays readable on a dense screen. Set by the page, not reset; 1 in the
// window, whose pixels it so leaves as they are.
extern double text_pixel_ratio;
// The enlargement asked for by two fingers spreading or closing on the page (a pinch), times
// that of zoom to fit, in the surface view (current_zoom(), app/window_facts.h); within
// least_pinch_zoom ... most_pinch_zoom (pinched_zoom, render/zoom.h). 1 at start, and always in
// the window.
extern double picture_zoom;

// ---- Saving a picture
// -----------------------------------------------------------------------------

// 1: the next frame, once drawn, is saved as a picture (the key p, the menu's "Save picture");
// 0 at start.
extern int save_requested;

// ---- The 3-sphere (app/three_sphere_window.h) ---------------------------------------------------

// One 3-sphere on screen: the whole before a cut, or one of the two pieces after it.
struct sphere_piece {
  three_sphere state;  // its metric now (solver/three_sphere.h)
  // How its flow ended (pinched or extinct), once it has; its state then stays as it ended.
  std::optional<three_sphere_ending> ending;
  // Flow time (the state's t_real) at which it ended, the end predicted from its last state;
  // NaN while it flows.
  double t_end;
};

// 2: the window shows the 2-sphere (the solver's arrays); 3: the 3-sphere of sphere_pieces. 2 at
// start (3 with --dimension 3).
extern int window_dimension;
// The 3-sphere's pieces: the whole before a cut, north then south after it; empty at start (and
// in dimension 2).
extern std::vector<sphere_piece> sphere_pieces;
// The 3-sphere as its shape was chosen, which n and Return start from again; unset at start (and
// in dimension 2).
extern std::optional<three_sphere> sphere_start;
// The family member it was chosen as (c3, c5, ...); unset at start, for a start from a curve
// (--profile) and in dimension 2.
extern std::optional<family_modes> sphere_start_modes;
// When a flow counts as ended (solver/three_sphere.h): start_largest the chosen shape's largest
// radius, pinch_fraction 1e-3 (the batch tool's default), keep_volume the volume kept by the
// volume-keeping flow (a) or 0 for the plain flow, carry_round_below 0 (a shape that has rounded
// is flowed on to its point, as shown). Its defaults at start.
extern three_sphere_end_rule sphere_rule;
// The neck radius at which the flow cuts by itself (--surgery RHO), in the units of psi (the round
// unit 3-sphere's radius 1); unset at start: only c cuts, at the neck as it is.
extern std::optional<double> sphere_surgery_radius;
// The flow time (on the pieces' own clock t) that play and the up arrow have asked the pieces to
// reach; each piece steps while its next step ends at or before it. 0 at start.
extern double sphere_flow_target;
// States of the whole on its way to the pinch, each with a neck at most 0.8 times the one before,
// newest last: a neck thinner than the grid can cap is cut at the newest of them that it can.
// Empty at start and after every new shape.
extern std::vector<three_sphere> sphere_cut_candidates;
// Where the middles of the two pieces lie on the axis (piece_centres,
// geometry/three_sphere_profile.h, of their drawing at the cut), profile units, north first; empty
// at start and before a cut.
extern std::vector<double> sphere_piece_centres;
// The flow time (t_real) of the cut and the neck radius it was made at (units of psi); NaN at
// start and before a cut.
extern double sphere_cut_t;
extern double sphere_cut_radius;

// How the whole, as chosen, ends under the plain flow: its ending and the end's flow time,
// computed ahead on a copy of the start (flow_to_end) when first asked for, so that the info
// overlay can show psi_min^2 / (T - t) on the way to a pinch at T. A start whose neck opens on
// the way rounds: extinct, its t_end NaN (the forecast stops where the neck opens).
struct sphere_end_forecast {
  bool made = false;  // computed yet (sphere_forecast_now, app/three_sphere_window.h)
  three_sphere_ending ending = three_sphere_ending::failed;
  double t_end = 0;
};
// Not made at start and after every new shape; made once asked for.
extern sphere_end_forecast sphere_forecast;

// Every variable above to its start value (without touching the play tick registration).
void reset_window_state();

// The user acts (again): window_note empty, note_alert = 0, note_fades_at = infinity,
// show_breakdown = 0, show_hint = 0.
void clear_news();

}  // namespace qf
