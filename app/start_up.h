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

// Builds the pop-up menus: the Spotlight submenu ("Turn off" 0, "Turn on" 1, callback
// spotlight_select), the View submenu ("Info" 31, "Help" 32, "Curvature colours" 33, "Zoom to
// fit" 34, "Reset view" 35, callback view_select), then the main menu ("New shape" 21, "Flow" 7,
// the submenu "Spotlight", "Quit" 999, the submenu "View", "Play / pause" 41, "Save picture" 42,
// callback main_menu_select), attached to the right button. Needs GLUT and a window; defined in
// glut_menus.cpp, which only the window program links.
void make_menus();

}  // namespace qf
