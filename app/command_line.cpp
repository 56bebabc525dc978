#include "app/command_line.h"

#include <algorithm>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "app/flow_record.h"
#include "app/help_table.h"
#include "app/resolution_text.h"
#include "app/three_sphere_window.h"
#include "app/window_state.h"
#include "base/number_reading.h"
#include "solver/metric_state.h"
#include "solver/stability.h"
#include "solver/start_check.h"
#include "solver/start_profile.h"
#include "solver/start_shape.h"
#include "util/number_text.h"
#include "util/profile_file.h"
#include "util/quoted_word.h"

#ifndef QUELLFORM_VERSION
// Used when the build defines no version; a definition from the build must be a quoted string,
// since version_text() joins it to other text.
#define QUELLFORM_VERSION "unknown"
#endif

namespace qf {

namespace {

// GLUT's own options: those that take the next argument as their value and those that do not.
constexpr std::array<std::string_view, 2> glut_with_value{"-display", "-geometry"};
constexpr std::array<std::string_view, 5> glut_flags{"-iconic", "-direct", "-indirect", "-gldebug",
                                                     "-sync"};

// Whole words only, case included: "-iconic" matches, "-icon" does not. The size n is deduced, so
// tables of different lengths share this function.
template <std::size_t n>
bool one_of(std::string_view word, const std::array<std::string_view, n>& words) {
  for (const std::string_view w : words) {
    if (word == w) {
      return true;
    }
  }
  return false;
}

command_line refused(const std::string& message) {
  command_line line;
  line.action = start_action::error;
  // NOTE: a --shape or --profile value reaches the message inside other texts' quotes: their
  // control characters are escaped here, so that every refusal is one line of text.
  line.message = "quellform: " + one_line(message) + " (quellform --help lists the options)";
  return line;
}

// Reads the value of --shape or --profile into `line` (the modes, or the curve from the file);
// "" or what is wrong. The start itself is tried by try_start, at the resolution asked for.
std::string read_start(std::string_view option, const char* value, command_line& line) {
  if (line.shape || line.profile_path) {
    return line.shape && option == "--shape" ? "--shape given twice"
           : line.profile_path && option == "--profile"
               ? "--profile given twice"
               : "--shape and --profile exclude each other";
  }
  if (option == "--shape") {
    family_modes modes{};
    if (const std::string error = family_modes_from_text(value, modes); !error.empty()) {
      return "--shape: " + error;
    }
    line.shape = modes;
    return {};
  }
  const std::string what = "--profile \"" + std::string(value) + "\": ";
  profile_points points = read_profile_file(value, [&what] {
    std::fprintf(stderr,
                 "quellform: %sa named pipe no program writes to yet; waiting up to 10 s "
                 "for one\n",
                 one_line(what).c_str());
  });
  if (!points.problem.empty()) {
    return what + points.problem;
  }
  line.profile_path = value;
  line.profile_r = std::move(points.r);
  line.profile_z = std::move(points.z);
  line.profile_notes = std::move(points.notes);
  return {};
}

// Tries the start of --shape or --profile on the window's state (`shape_text` the --shape value
// as given), so that a shape the window could not show ends the program before any window
// opens; "" or what is wrong.
std::string try_start(const command_line& line, const std::string& shape_text) {
  if (line.shape) {
    return start_family(*line.shape)
               ? std::string()
               : "--shape: the starting shape " + shape_text + " cannot be embedded";
  }
  if (line.profile_path) {
    if (const profile_problem problem = start_profile(line.profile_r, line.profile_z);
        problem != profile_problem::none) {
      return "--profile \"" + *line.profile_path +
             "\": " + refusal_text(problem, line.profile_r, line.profile_z);
    }
  }
  return {};
}

// A start beyond the two-mode family (--shape with a mode above c5, or --profile) that the
// window's grid does not resolve, measured as the batch tool measures it (solver/start_check.h):
// "" or the tool's line naming a grid that does. The family itself is never measured.
std::string unresolved_start(const command_line& line) {
  const solver_state& s = window_state();
  if (line.profile_path) {
    const start_resolution r =
        resolve_profile_start(s.points, s.step, line.profile_r, line.profile_z);
    return refused_for_resolution(r) ? "--profile: " + start_refusal(r, s.step) : std::string();
  }
  if (line.shape &&
      std::any_of(line.shape->begin() + 2, line.shape->end(), [](double c) { return c != 0; })) {
    const start_resolution r = resolve_family_start(s.points, s.step, *line.shape);
    return refused_for_resolution(r) ? "--shape: " + start_refusal(r, s.step) : std::string();
  }
  return {};
}

// The 3-sphere the command line opens on: the family member of --shape (all modes 0 without
// it: the round 3-sphere) or the curve of --profile.
std::optional<three_sphere> three_sphere_of(const command_line& line) {
  if (line.profile_path) {
    return three_sphere_from_curve(line.profile_r, line.profile_z);
  }
  return three_sphere_from_family(line.shape.value_or(family_modes{}));
}

// The start of --dimension 3 tried: "" or what is wrong, in the batch tool's words.
std::string try_three_sphere(const command_line& line) {
  const std::string what = line.profile_path ? "--profile \"" + *line.profile_path + "\": "
                           : line.shape      ? std::string("--shape: ")
                                             : std::string();
  const std::optional<three_sphere> start = three_sphere_of(line);
  if (!start) {
    return what +
           "the starting shape's radius is not positive between the poles: it is no 3-sphere "
           "of revolution";
  }
  if (!three_sphere_embeds(*start)) {
    return what +
           "the starting shape's radius changes faster than its arc length (|psi_s| > 1): "
           "its 3-sphere cannot be drawn in space";
  }
  return {};
}

}  // namespace

void start_command_line_shape(const command_line& line) {
  if (line.dimension == 3) {
    if (const std::optional<three_sphere> start = three_sphere_of(line)) {
      start_three_sphere(*start);
      if (!line.profile_path) {
        sphere_start_modes = line.shape.value_or(family_modes{});
      }
      sphere_surgery_radius = line.surgery;
    }
    return;
  }
  if (line.shape) {
    start_family(*line.shape);
  } else if (line.profile_path) {
    start_profile(line.profile_r, line.profile_z);
  } else {
    return;
  }
  note_shape_chosen();
  if (line.profile_path && !line.profile_notes.empty()) {
    // NOTE: one line, as every note of the window is; the corner breaks it where it is too long.
    std::string words = "--profile \"" + *line.profile_path + "\": ";
    for (std::size_t i = 0; i < line.profile_notes.size(); ++i) {
      words += (i > 0 ? "; " : "") + line.profile_notes[i];
    }
    window_note = one_line(words);
    note_alert = 0;
    note_fades_at = std::numeric_limits<double>::infinity();
  }
}

command_line read_command_line(int argc, char** argv) {
  command_line line;
  std::string shape_text;
  if (argc > 0) {
    line.glut_arguments.push_back(argv[0]);
  }
  for (int k = 1; k < argc; ++k) {
    const std::string_view word = argv[k];
    if (word == "--help" || word == "-h") {
      line.action = start_action::help;
      break;
    }
    if (word == "--version") {
      line.action = start_action::version;
      break;
    }
    if (word == "--info") {
      line.info = true;
    } else if (word == "--no-guidance") {
      line.no_guidance = true;
    } else if (word == "--shape" || word == "--profile") {
      if (k + 1 >= argc) {
        return refused(std::string(word) + " needs a value");
      }
      if (const std::string error = read_start(word, argv[k + 1], line); !error.empty()) {
        return refused(error);
      }
      if (word == "--shape") {
        shape_text = argv[k + 1];
      }
      ++k;
    } else if (word == "--dimension" || word == "--surgery") {
      if (k + 1 >= argc) {
        return refused(std::string(word) + " needs a value");
      }
      const std::string_view text = argv[k + 1];
      double value = 0;
      const bool read = read_finite_number(text, value) == number_problem::none;
      if (word == "--dimension") {
        if (!read || (value != 2 && value != 3)) {
          return refused("--dimension: " + quoted_word(text, '"') +
                         " is not a whole number from 2 to 3");
        }
        line.dimension = static_cast<int>(value);
      } else {
        if (!read || !(value > 0) || !std::isfinite(value)) {
          return refused("--surgery: " + quoted_word(text, '"') + " is not a radius above 0");
        }
        line.surgery = value;
      }
      ++k;
    } else if (word == "--grid" || word == "--dt") {
      if (k + 1 >= argc) {
        return refused(std::string(word) + " needs a value");
      }
      if (const std::string why = word == "--grid" ? grid_text_problem(argv[k + 1], line.grid)
                                                   : dt_text_problem(argv[k + 1], line.dt);
          !why.empty()) {
        return refused(std::string(word) + ": " + quoted_word(argv[k + 1], '"') + " " + why);
      }
      line.resolution_given = true;
      ++k;
    } else if (one_of(word, glut_with_value)) {
      if (k + 1 >= argc) {
        return refused(std::string(word) + " needs a value");
      }
      line.glut_arguments.push_back(argv[k]);
      line.glut_arguments.push_back(argv[k + 1]);
      ++k;
    } else if (one_of(word, glut_flags)) {
      line.glut_arguments.push_back(argv[k]);
    } else if (word.starts_with("-")) {
      return refused("unknown option " + quoted_word(word, '"'));
    } else {
      return refused("unexpected argument " + quoted_word(word, '"'));
    }
  }
  if (line.action != start_action::run) {
    line.glut_arguments.clear();
  } else if (line.dimension == 3) {
    if (line.resolution_given) {
      return refused(
          "--grid and --dt cannot be used with --dimension 3 (the 3-sphere's step "
          "follows its own grid)");
    }
    if (const std::string error = try_three_sphere(line); !error.empty()) {
      return refused(error);
    }
  } else if (line.surgery) {
    return refused("--surgery needs --dimension 3");
  } else {
    if (line.resolution_given) {
      window_state().resize(line.grid, line.dt);
      set_solver_parameters();
    }
    if (const std::string error = try_start(line, shape_text); !error.empty()) {
      return refused(error);
    }
    if (const std::string error = unresolved_start(line); !error.empty()) {
      return refused(error);
    }
    if (line.profile_path) {
      // The size note first, at the step the window will flow with.
      line.profile_notes = curve_notes(line.profile_r, line.profile_z, line.profile_notes, line.dt);
    }
    if (line.resolution_given) {
      // The round sphere when no start was named: the step must be stable for what opens.
      if (!line.shape && !line.profile_path) {
        start_shape(0, 0);
      }
      // NOTE: every family member starts with h = 1, so a drag or n never asks for less.
      if (const std::string why = step_above_stable(line.dt, "--grid "); !why.empty()) {
        return refused("--dt " + shortest_number(line.dt) + " " + why);
      }
    }
  }
  line.glut_arguments.push_back(nullptr);
  return line;
}

std::string help_text() {
  std::string text =
      "Usage: quellform [--info] [--no-guidance] [--shape c3=A,c5=B,... | --profile FILE]\n"
      "                 [--grid N] [--dt DT] [--dimension 2|3] [--surgery RHO]\n"
      "                 [GLUT options]\n"
      "       quellform --help | --version\n"
      "\n"
      "Shows the Ricci flow on a rotationally symmetric 2-sphere in a window: choose a starting\n"
      "shape by dragging, then flow it with the up arrow or play it with the space bar.\n"
      "\n"
      "Options:\n"
      "  --info          start with the info overlay on (key i)\n"
      "  --no-guidance   start with the guidance off (key g): no hints, notes or words\n"
      "                  after a breakdown or a refused shape\n"
      "  --shape c3=A,c5=B,...\n"
      "                  open on r = (sin phi + sum c_k sin k phi) / (1 + sum k c_k), the odd\n"
      "                  modes c3 ... c21 (those not named are 0); drags move c3 and c5\n"
      "  --profile FILE  open on the meridian curve in FILE, a CSV with the header r,z and\n"
      "                  at least 8 points from pole (r = 0) to pole; drags turn it\n"
      "  --grid N        grid points along the meridian, poles and two ghost points\n"
      "                  included: an odd number from " +
      std::to_string(grid_points_min) + " to " + std::to_string(grid_points_max) + " (default " +
      std::to_string(default_grid_points) +
      ")\n"
      "  --dt DT         time step of one flow substep, a positive number (default\n"
      "                  " +
      screen_number(default_dt) +
      "); a step too large for the grid and the start is refused\n"
      "  --dimension 3   the 3-sphere: the shape's radius as that of its 2-sphere fibres,\n"
      "                  flowed until its neck pinches or it shrinks to a point (c cuts\n"
      "                  the neck); 2, the default, is the 2-sphere\n"
      "  --surgery RHO   with --dimension 3: cut the neck by itself when it reaches radius\n"
      "                  RHO (> 0); both pieces flow on to their own ends\n"
      "  --help, -h      print this help and exit\n"
      "  --version       print the version and exit\n"
      "  -display NAME   the X display to open (otherwise $DISPLAY)\n"
      "  -geometry WxH+X+Y, -iconic, -direct, -indirect, -gldebug, -sync\n"
      "                  passed to GLUT\n"
      "\n";
  for (const std::string& line : help_lines(help_for::terminal)) {
    text += line + "\n";
  }
  return text;
}

std::string version_text() {
  return std::string("quellform ") + QUELLFORM_VERSION + "\n";
}

}  // namespace qf
