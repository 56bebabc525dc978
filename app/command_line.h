// The window program's command line: its own options (--help, --version, --info) and GLUT's,
// which pass through to glutInit unchanged. Read before any display is opened, so that --help
// and --version work without one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "solver/metric_state.h"
#include "solver/start_shape.h"

namespace qf {

// What main does after reading the command line.
enum class start_action {
  run,      // open the window
  help,     // print help_text() on standard output, exit 0
  version,  // print version_text() on standard output, exit 0
  error,    // print `message` (one line) on standard error, exit 2
};

struct command_line {
  start_action action = start_action::run;
  // --info: the info overlay is on from the start.
  bool info = false;
  // --no-guidance: the guidance layer (app/window_state.h) is off from the start.
  bool no_guidance = false;
  // --shape c3=A,c5=B,...: the member of the family to open on (every odd mode c3 .. c21, those
  // not named 0); unset: the round sphere.
  std::optional<family_modes> shape;
  // --profile FILE: the file as given and the meridian curve read from it, to open on instead.
  std::optional<std::string> profile_path;
  std::vector<double> profile_r;
  std::vector<double> profile_z;
  // Its notes, as the batch tool gives them for the curve: its size when it will flow very
  // slowly or very fast (curve_size_note at the window's step) first, then what reading it
  // changed (an end taken as on the axis, a repeated pole point merged); each "note: ...".
  std::vector<std::string> profile_notes;
  // --grid N, --dt DT: the window state's resolution (solver/metric_state.h), the default's unless
  // given; resolution_given when either was.
  int grid = default_grid_points;
  double dt = default_dt;
  bool resolution_given = false;
  // --dimension 2 (the 2-sphere, default) or 3 (the 3-sphere, app/three_sphere_window.h).
  int dimension = 2;
  // --surgery RHO (dimension 3): the neck radius at which the flow cuts by itself; unset: only c
  // cuts.
  std::optional<double> surgery;
  // The line for standard error when action is error (without the line end).
  std::string message;
  // argv for glutInit: the program name and GLUT's options with their values, in their order,
  // without the program's own options; null-terminated, as argv is (pointers into the argv
  // given to read_command_line).
  std::vector<char*> glut_arguments;
};

// Reads argv[1 ...]: "--help" and "-h", "--version", "--info", "--no-guidance", "--shape LIST",
// "--profile FILE" (each checked: a mode list that is not one, a shape that cannot be embedded, a
// file or a curve that cannot be read or started are errors naming the problem; at most one of the
// two, once), "--grid N" (odd, grid_points_min ... grid_points_max) and "--dt DT" (a positive
// number, at most largest_stable_dt of the start at that grid, solver/stability.h), in the batch
// tool's words; GLUT's "-display NAME",
// "-geometry WxH+X+Y" (value required) and "-iconic", "-direct", "-indirect", "-gldebug",
// "-sync". The first of --help and --version decides; anything else (an unknown option, a word
// that is no option, a GLUT option without its value) is an error naming it, in one line of
// text (control characters in the word shown as escapes: \n, \t, \r, \xNN; \\ and \").
// "--dimension N" (2 or 3) and "--surgery RHO" (a radius above 0, with --dimension 3 only), in
// the batch tool's words; with --dimension 3 the start is tried as a 3-sphere (its radius
// positive between the poles and |psi_s| <= 1, app/three_sphere_window.h) and --grid and --dt are
// refused (the 3-sphere's step follows its own grid).
// With --grid or --dt the window's state is remade at that resolution (window_state().resize)
// before the start is tried there, once every word is read; a refused resolution leaves it so
// too (the program ends).
command_line read_command_line(int argc, char** argv);

// Opens on the shape the command line asks for, after reset_program_state(): start_family() of
// --shape or start_profile() of --profile, and the flow record started for it
// (note_shape_chosen()); without either nothing changes, the round sphere stays. A curve's notes
// (profile_notes) become the window's note, one line after the file's name, shown with the
// guidance until the first action (window_note, app/window_state.h). With --dimension 3,
// start_three_sphere() (app/three_sphere_window.h) of the family member of --shape (the round
// 3-sphere without it) or of the curve of --profile, with sphere_start_modes and
// sphere_surgery_radius set from the line.
void start_command_line_shape(const command_line& line);

// The usage, the options and the key table (app/help_table.h), ending in a line end.
std::string help_text();

// "quellform VERSION" and a line end.
std::string version_text();

}  // namespace qf
