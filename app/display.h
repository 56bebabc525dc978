// The window program's side of drawing: the display and reshape callbacks, and the view
// description (render/view.h) filled from the program-wide state of app/program_state.h. The
// drawing itself is render/'s; showing the frame and asking for a redraw go through
// app/window_seam.h, so none of this needs GLUT.
#pragma once

#include <string>
#include <vector>

#include "app/help_table.h"
#include "render/view.h"

namespace qf {

// The view the program state asks for now: metric, choose_surface, rot_cos, rot_sin, rmat,
// spotlight, spinxlight, spinylight, window_width and window_height, copied; the picture scale of
// zoom to fit (current_zoom(), app/window_facts.h); curvature_colours asked for; completed by
// described_view (render/frame.h): still_ok, the model matrix, the colours' scale.
view_description current_view();

// The lines of the block at the top left while the help is off, as a frame drawn at steady-clock
// time `now` (steady_seconds(), app/window_state.h) shows them: the info overlay with the note
// while it shows (show_info); otherwise the guidance layer (guidance): the first-minute hint
// (show_hint; first_minute_hint(lopsided != 0)), the breakdown explained (while still_ok = 0:
// breakdown_lines, forward or backward by breakdown_direction) and window_note until it fades
// (note_showing); with guidance off only a note that tells of a failure (note_alert) or the
// fading answer to g. Broken into lines of the overlay's width (wrapped()).
std::vector<std::string> corner_lines_at(double now);

// The size of the text of the block at the top left while the help is off, pixels:
// overlay_font_px (render/compose.h) of the window's size in the units its text is read in
// (window_width / text_pixel_ratio x window_height / text_pixel_ratio, app/window_state.h: the
// page's CSS pixels; the window's own), times text_pixel_ratio; with the guidance on, never
// below 10 of those units. (With the guidance off the block keeps to the corner, corner_block,
// and may come out smaller.)
double corner_font_px();

// The help's pages as this window shows them: window_help_pages (app/help_table.h) for its size,
// in the page's words where it runs in the page (in_page) and with its text sized in the page's
// CSS pixels (text_pixel_ratio, app/window_state.h).
help_pages current_help_pages();

// The display callback: in the surface view (metric == 0) keeps the model matrix of
// current_view() in rotation_matrix; composes current_view() with compose_frame
// (render/compose.h) into the window's context, with at the top left the help (show_help), else
// else the lines of corner_lines_at() (the info overlay or the guidance layer), with the
// curvature colour bar under them while the colours are on and the help is off; in the metric
// view with the info overlay, the value scale at the left edge. If save_requested, saves the
// frame as it will be shown (read_shown_frame, render/overlay.h) in the working directory
// (app/picture_file.h), prints its path on standard output (or a message on standard error, and
// in the overlay: window_note, note_alert, when the picture cannot be had: a window larger than
// most_picture_side, no memory, no name, a write that fails; then no file is left under the name)
// and asks for a redraw to show the news. Swaps the
// buffers (swap_buffers(), app/window_seam.h).
void display();

// The reshape callback: window_width = width, window_height = height; viewport and projection
// for that size (set_projection, render/frame.h); a redraw request (request_redisplay(),
// app/window_seam.h).
void myReshape(int width, int height);

}  // namespace qf
