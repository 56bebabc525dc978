// The input callbacks of the window program: keys, pointer and the two pop-up menus. They change
// the program state (app/program_state.h and the solver's) and ask for redraws through
// app/window_seam.h; none of them draws or touches OpenGL, so they can be driven in-process.
//
// The key, button and button-state codes are GLUT's (checked against GLUT's headers where the
// program registers the callbacks), repeated here so that this layer needs no GLUT header.
#pragma once

#include <string>
#include <vector>

namespace qf {

// GLUT special-key codes of the arrow keys.
inline constexpr int key_left = 100;
inline constexpr int key_up = 101;
inline constexpr int key_right = 102;
inline constexpr int key_down = 103;
// GLUT mouse buttons and their states.
inline constexpr int left_button = 0;
inline constexpr int middle_button = 1;
inline constexpr int right_button = 2;
inline constexpr int button_down = 0;
inline constexpr int button_up = 1;

// Values of the pop-up menu entries.
inline constexpr int menu_new_shape = 21;
inline constexpr int menu_flow = 7;
inline constexpr int menu_quit = 999;
inline constexpr int menu_spotlight_off = 0;
inline constexpr int menu_spotlight_on = 1;
inline constexpr int menu_play = 41;
inline constexpr int menu_save_picture = 42;
inline constexpr int menu_start_again = 43;
inline constexpr int menu_cut_neck = 44;
// Values of the View submenu's entries.
inline constexpr int menu_view_info = 31;
inline constexpr int menu_view_help = 32;
inline constexpr int menu_view_curvature = 33;
inline constexpr int menu_view_zoom = 34;
inline constexpr int menu_view_reset = 35;
inline constexpr int menu_view_area_keeping = 36;

// Special keys (the pointer position x, y is ignored). Each of the four arrows stops playing
// (stop_playing()). Left / right: rot_angle -1 / +1, then rot_cos, rot_sin = cos, sin of
// 0.01 rot_angle. Up / down: choose_surface = 0, play_direction = forward / backward and one
// forward / backward flow command with the record kept (record_flow_command, app/flow_record.h).
// Each of these four clears the news (clear_news(), app/window_state.h) and requests a redraw;
// the first down arrow of the run with the guidance on also tells (tell()) that it runs the flow
// backward and is no undo (told_backward = 1). Every other key changes nothing and requests none.
void special(int key, int x, int y);

// Character keys (pointer position ignored): the handler of the key's entry in the window's key
// table (find_window_key, app/window_keys.h), which says what each does; a key not in the table
// does nothing and requests no redraw. In short:
//  'f' flow mode: choose_surface = 0, rotate = 0, movelight = 0;
//  'm' metric view: metric = 1;         's' surface view: metric = 0;
//  'n' new shape: stop_playing(), rotate = 0, movelight = 0, choose_surface = 1, init(),
//      make_xy() (its verdict ignored; still_ok, tm, dt, c3, c5 unchanged),
//      start_normalization() (solver/normalize.h: the area kept and the clocks those of this
//      shape; the area-keeping flow stays on or off), note_shape_chosen(),
//      play_direction = forward; init() rebuilds the family member, or the curve the window
//      started from;
//  Return: start this shape again: stop_playing(), still_ok = 1, init(), make_xy(),
//      start_normalization(), note_shape_chosen(), play_direction = forward, as an accepted
//      shape drag leaves them (the modes unchanged), so that the flow and play work at once
//      after a breakdown;
//  'i' toggles show_info; 'k', 'z' toggle curvature_colours, zoom_to_fit and tell() what they
//      did; 'g' toggles guidance and says so in a note that fades even with guidance off;
//  'h' or '?': the help: show_help = 1 at help_page 0 when off; when on, the next help_page
//      where window_help_pages() (app/help_table.h) has one for this window size, else
//      show_help = 0 (so where the help fits on one page, a toggle);
//  'a' with still_ok = 1: the area-keeping flow on / off, set_normalized_flow(normalized_flow
//      != 1) (solver/normalize.h), so that on, the area now is the one kept; with still_ok = 0
//      (after a breakdown) it goes on instead: stop_playing(), still_ok = 1, normalized_flow =
//      1, area_target = shape_record.start_area and the state scaled to it as an accepted
//      command of the area-keeping flow scales it, with the clocks standing still
//      (after_accepted_command() with dt = 0 for its length, dt then as before),
//      choose_surface = 0, play_direction = forward. Either way tell() says what it did;
//  'r' reset_view();   'p' request_picture() (display() tells the saved file's name);
//  ' ' toggle_play();  '+' play_faster();  '-' play_slower() (app/play.h), each of the last two
//      telling the pace;
//  'q': end_program(), at once, without a redraw;
//  Escape: with a menu open (menu_open, app/window_state.h), close_menus() (app/window_seam.h):
//      the menu closes and nothing else happens; with the help shown, show_help = 0 (help_page
//      0) and a redraw; otherwise as 'q'.
// Each but q and Escape clears the news (clear_news(), app/window_state.h) first (' ' before it
// plays, so its own note stays) and requests a redraw, even when it changes nothing.
void keyboard(unsigned char key, int x, int y);

// The view as at start: rmat and refmat the identity, rot_angle 0 (rot_cos 1, rot_sin 0),
// spinxlight and spinylight 0. Nothing else changes (not the spotlight's on or off, not zoom).
void reset_view();

// Asks for the frame now shown to be saved as a picture: save_requested = 1 (app/window_state.h);
// display() saves it once drawn (app/display.h). No redraw of its own.
void request_picture();

// Mouse buttons, at window pixel (x, y), y downwards. Never requests a redraw.
//  left down, choose_surface == 0 or a shape from a curve (lopsided != 0): trackball press:
//                                  oxpos = x, oypos = -y, refmat = rmat,
//                                  origx = x, origy = y, rotate = 1;
//  left down, choose_surface != 0 (and lopsided == 0): origx = x, origy = y, rotate = 0;
//  left up: rotate = 0;  middle down: origx = x, origy = y, movelight = 1;  middle up:
//  movelight = 0;  anything else: nothing.
void mouse(int button, int state, int x, int y);

// Pointer movement while a button is held. Three steps in this order, each under its own flag:
//  trackball (rotate != 0 and metric != 1): rmat = drag_turn(drag from the press, spin, refmat)
//    (util/trackball.h: A R A^T refmat, trackball_pixels_per_radian, the drag direction turned
//    by the spin); exactly back on the press
//    point, rmat = refmat and motion returns at once;
//  spotlight (movelight != 0): spinxlight += y - origy, spinylight += x - origx, each taken as
//    the remainder of the division by 720 (sign of the sum); origx = x, origy = y;
//  shape (choose_surface != 0): still_ok = 1, save_metric(), c3 += 0.001 (x - origx),
//    c5 += 0.001 (y - origy), init(); if make_xy() rejects the shape, with the guidance on
//    window_note = refused_shape_words(shape_refusal_now()) (app/shape_refusal.h) with
//    note_alert = 1, then restore_metric(), the old c3, c5 and make_xy() again, else (the words
//    of an earlier refusal cleared) start_normalization(), note_shape_chosen() and
//    play_direction = forward; origx = x, origy = y either way. With a shape from a curve
//    (lopsided != 0) only origx = x, origy = y: the curve has no coefficients to move (its
//    drags turn it, mouse() starting the trackball for them).
// Each step that runs requests a redraw.
void motion(int x, int y);

// The main menu: 21 "New shape": choose_surface = 1, rotate = 0, movelight = 0; 7 "Flow":
// choose_surface = 0, rotate = 0, movelight = 0; both stop playing and request a redraw (neither
// rebuilds the shape). 999 "Quit": end_program(). 41 "Play / pause": as the space bar;
// 42 "Save picture": as the key p; 43 "Start this shape again": as Return; 44 "Cut the neck": as
// the key c (in dimension 3, where the menu has the entry). Each but Quit clears
// the news (clear_news(), app/window_state.h). Any other value: nothing.
void main_menu_select(int value);

// One entry of a pop-up menu as it is shown now: its label, with the key that does the same and,
// for a switch, whether it is on ("Info (i): on"), and its value for the menu's callback (for a
// submenu, the entry of the main menu that opens it, -1).
struct menu_entry {
  std::string label;
  int value;
};

// The entries of the three menus in their order, labelled from the state now (app/window_state.h,
// app/program_state.h, solver/normalize.h). The main menu: "New shape", "Flow (f)", the submenu
// "Spotlight: on" / "Spotlight: off", "Quit (q)" (in the page, in_page: "Close overlays (q)"),
// the submenu "View", "Play / pause (space)" (": playing" while it plays), "Save picture (p)",
// "Start this shape again (Return)" and, in dimension 3, "Cut the neck (c)". View: "Info
// (i)", "Help (h)", "Curvature colours (k)", "Zoom to fit (z)", each with ": on" or ": off",
// "Reset view (r)", "Area-keeping flow (a)" (in dimension 3 "Volume-keeping flow (a)") with ": on"
// or ": off". Spotlight: "Turn off", "Turn
// on". The window's menus are built from them and labelled again whenever a frame is drawn with
// no menu open.
std::vector<menu_entry> main_menu_entries();
std::vector<menu_entry> view_menu_entries();
std::vector<menu_entry> spotlight_menu_entries();

// A pop-up menu opened (true) or closed (false), as the window system tells it: menu_open
// (app/window_state.h); a menu that was open and closes asks for a redraw.
void menu_status(bool open);

// The Spotlight submenu: 0 "Turn off" and 1 "Turn on" stop playing, set spotlight to the value,
// clear window_note and request a redraw; any other value does nothing.
void spotlight_select(int value);

// The View submenu: 31 "Info", 32 "Help", 33 "Curvature colours", 34 "Zoom to fit", 35 "Reset
// view", 36 "Area-keeping flow": as the keys i, h, k, z, r and a. Any other value does nothing.
void view_select(int value);

}  // namespace qf
