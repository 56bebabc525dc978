// The resolution a user asks the window for: the readers of a grid and a step that the command
// line (--grid, --dt) and the page's link (grid=, dt=) share, in the batch tool's words, and the
// link's taking of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qf {

// The readers of a grid and a step, the command line's and the page link's: "" with `grid` or
// `dt` set, or the end of the refusal after the quoted text ("is even (the equator must be a grid
// point)", "is not a whole number from 201 to 12801"; "is not a positive number" or the number
// reader's wording), the target left alone.
std::string grid_text_problem(std::string_view text, int& grid);
std::string dt_text_problem(std::string_view text, double& dt);

// "" when `step` is at most largest_stable_dt of the window state's start, else "is above
// LARGEST, the largest stable step of this start at " + grid_name + N ("--grid 801").
std::string step_above_stable(double step, const std::string& grid_name);

// The page link's grid= and dt= (null: not in the link): each refused value is ignored with a
// warning line for the console ("quellform: grid=800 is even (...); ignoring it"); the window's
// state is remade at what remains and reset_program_state() run; a step above the grid's stable
// step falls back to the default resolution with a warning. Returns the warnings, in order.
std::vector<std::string> apply_link_resolution(const char* grid_text, const char* dt_text);

}  // namespace qf
