// Start-up of the window program: which display to open, which window to ask for, and the menus.
#pragma once

#include <string>

namespace qf {

// GLUT display-mode bits (checked against GLUT's headers where the window is opened).
inline constexpr unsigned mode_rgb = 0x0000;
inline constexpr unsigned mode_double = 0x0002;
inline constexpr unsigned mode_depth = 0x0010;
inline constexpr unsigned mode_multisample = 0x0080;

// The display mode of the window: RGB, double-buffered, with a depth buffer, and multisampled
// when the display can offer that (multisample_possible); a display without a multisampled
// visual still gets its window, with aliased edges, rather than the program ending.
unsigned window_display_mode(bool multisample_possible);

// Sets the display mode of the window to come through `set_mode` (glutInitDisplayMode): first
// with multisampling; if `mode_possible` (glutGet(GLUT_DISPLAY_MODE_POSSIBLE)) then says 0,
// again without it. Returns the mode set last.
unsigned choose_display_mode(void (*set_mode)(unsigned), int (*mode_possible)());

// The X display that glutInit will try to open: the argument after the first "-display" on the
// command line (argv[1 ...], as glutInit reads it), otherwise `environment_display` (the value of
// DISPLAY, or nullptr when it is not set), otherwise the empty string.
std::string display_to_open(int argc, const char* const* argv, const char* environment_display);

// The one-line message for a display that cannot be opened, e.g.
//   quellform: cannot open X display ":7"
// or, with no display named at all,
//   quellform: cannot open X display "" (DISPLAY is not set)
std::string no_display_message(const std::string& name);

// Builds the pop-up menus from spotlight_menu_entries() (callback spotlight_select),
// view_menu_entries() (callback view_select) and main_menu_entries() (callback
// main_menu_select, attached to the right button; app/callbacks.h), and registers the menu
// status callback that keeps menu_open (app/window_state.h). Needs GLUT and the main window,
// current; defined in glut_menus.cpp, which only the window program links.
void make_menus();

// Labels the menus' entries from the state now, where a label has changed; nothing while a menu
// is open (GLUT does not allow it). The window runs it before each frame.
void label_menus();

}  // namespace qf
