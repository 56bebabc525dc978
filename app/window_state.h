// What the window shows and does beyond the surface and the metric view: the overlays, the
// colouring and zoom of the surface, a line of news for the user, and play (app/play.h). Written
// by the keys, the menu and the play ticks, read by the drawing. The values given are those at
// program start (reset_window_state(), which reset_program_state() calls).
#pragma once

#include <string>

#include "render/overlay_text.h"
#include "solver/flow_command.h"

namespace qf {

// 1: the info overlay (mode, numbers, play) at the top left. 0 at start (1 with --info).
extern int show_info;
// 1: the help overlay (every key, button and menu entry). 0 at start.
extern int show_help;
// 1: the surface is coloured by its Gaussian curvature. 0 at start.
extern int curvature_colours;
// 1: zoom to fit, the picture scaled so that the surface keeps the size it had when its shape
// was chosen. 0 at start.
extern int zoom_to_fit;
// A line of news: the picture just saved, or why it could not be, or why play did not start.
// Shown in the info overlay; with note_alert 1 also on its own when the overlay is off. Cleared
// by the next key press or menu choice (clear_news()). Empty at start.
extern std::string window_note;
// 1: window_note tells of something that failed. 0 at start.
extern int note_alert;
// 1: the breakdown of the flow is told in words even with the info overlay off; set when play
// runs into it, cleared by the next key press or menu choice. 0 at start.
extern int show_breakdown;

// ---- Play (app/play.h) --------------------------------------------------------------------------

// Bounds of the commands per frame; "+" doubles, "-" halves. The start is
// start_commands_per_frame (render/overlay_text.h), the speed a still picture reports.
inline constexpr int fewest_commands_per_frame = 1;
inline constexpr int most_commands_per_frame = 1024;

// 1 while playing; 0 at start.
extern int playing;
// Direction of the commands that play runs: that of the last arrow (up or down) pressed;
// forward at start.
extern flow_direction play_direction;
// Flow commands per frame while playing, a power of two in 1 ... 1024; 4 at start.
extern int commands_per_frame;

// ---- Saving a picture
// -----------------------------------------------------------------------------

// 1: the next frame, once drawn, is saved as a picture (the key p, the menu's "Save picture");
// 0 at start.
extern int save_requested;

// Every variable above to its start value (without touching the play tick registration).
void reset_window_state();

// The user acts again: window_note empty, note_alert = 0, show_breakdown = 0.
void clear_news();

}  // namespace qf
