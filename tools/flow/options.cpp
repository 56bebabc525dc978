#include "tools/flow/options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "headless/movie.h"
#include "headless/offscreen.h"
#include "output/temporary_file.h"
#include "solver/start_profile.h"
#include "tools/flow/atlas_table.h"
#include "tools/flow/files.h"
#include "tools/flow/mesh.h"
#include "tools/flow/numbers.h"
#include "tools/flow/output_names.h"
#include "tools/flow/text.h"
#include "util/profile_file.h"
#include "util/quoted_word.h"

namespace qf::flow {

namespace {

// Quotes a piece of the command line for a message.
// A word of the command line in a message: in single quotes, its control characters escaped
// (util/quoted_word.h), so that the message stays one line of text.
std::string in_quotes(std::string_view text) {
  return quoted_word(text, '\'');
}

// ---- Reading the values of the options
// -----------------------------------------------------------

// Each reader takes the values given to one occurrence of its option (as many as the option
// declares; fewer when the command line ended or another option came first), stores them in
// `opts`, and returns an empty string or a one-line message.
using values = std::span<const std::string>;
using reader = std::string (*)(const char* name, values given, options& opts);

std::string missing(const char* name) {
  return std::string(name) + ": missing value";
}

// A finite number, nothing before or after it.
std::string read_number(const char* name, values given, double& target) {
  if (given.empty() || given[0].empty()) {
    return missing(name);
  }
  const auto parsed = parse_double(given[0]);
  if (!parsed) {
    return std::string(name) + ": " + in_quotes(given[0]) + " " + number_refusal(given[0]);
  }
  target = *parsed;
  return {};
}

// A whole number from `low` to `high`.
std::string read_count(const char* name, values given, long long low, long long high,
                       long long& target) {
  if (given.empty() || given[0].empty()) {
    return missing(name);
  }
  const auto parsed = parse_integer(given[0]);
  if (!parsed || *parsed < low || *parsed > high) {
    return std::string(name) + ": " + in_quotes(given[0]) + " is not a whole number from " +
           std::to_string(low) + " to " + std::to_string(high);
  }
  target = *parsed;
  return {};
}

// A file name that is not empty.
std::string read_file_name(const char* name, values given, std::string& target) {
  if (given.empty() || given[0].empty()) {
    return std::string(name) + ": empty file name";
  }
  target = given[0];
  return {};
}

// A file name ending in .png, in any case.
std::string read_png_name(const char* name, values given, std::string& target) {
  if (given.empty() || given[0].empty()) {
    return missing(name);
  }
  if (!ends_with_ignoring_case(given[0], ".png")) {
    return std::string(name) + ": " + in_quotes(given[0]) + " does not end in .png";
  }
  target = given[0];
  return {};
}

// An angle of at most one full turn either way: beyond it the same view has a smaller angle, and
// a number such as 1e9 is a slip, not a view.
std::string check_angle(const char* name, std::string_view text, double value, double full_turn,
                        const char* unit) {
  if (!(std::fabs(value) <= full_turn)) {
    return std::string(name) + ": " + in_quotes(text) + " is more than a full turn (" +
           format_short(full_turn) + " " + unit + ") either way";
  }
  return {};
}

// Two finite numbers "A,B".
std::string read_pair(const char* name, values given, double& first, double& second) {
  if (given.empty() || given[0].empty()) {
    return missing(name);
  }
  const std::string_view text = given[0];
  const auto comma = text.find(',');
  const auto a =
      comma == std::string_view::npos ? std::nullopt : parse_double(text.substr(0, comma));
  const auto b =
      comma == std::string_view::npos ? std::nullopt : parse_double(text.substr(comma + 1));
  if (!a || !b) {
    // A number out of range is named as such; anything else is not of the form A,B.
    if (comma != std::string_view::npos) {
      for (const std::string_view part : {text.substr(0, comma), text.substr(comma + 1)}) {
        if (!parse_double(part) && !part.empty() && number_refusal(part) != number_refusal("")) {
          return std::string(name) + ": " + in_quotes(part) + " in " + in_quotes(text) + " " +
                 number_refusal(part);
        }
      }
    }
    return std::string(name) + ": " + in_quotes(text) + " is not two finite numbers A,B";
  }
  first = *a;
  second = *b;
  return {};
}

// A picture size "WxH" in pixels, each 1 ... offscreen_max_side.
std::string read_size(const char* name, values given, options& opts) {
  if (given.empty() || given[0].empty()) {
    return missing(name);
  }
  const std::string_view text = given[0];
  const auto x = text.find_first_of("xX");
  const auto w = x == std::string_view::npos ? std::nullopt : parse_integer(text.substr(0, x));
  const auto h = x == std::string_view::npos ? std::nullopt : parse_integer(text.substr(x + 1));
  const long long side = headless::offscreen_max_side;
  if (!w || !h || *w < 1 || *h < 1 || *w > side || *h > side) {
    return std::string(name) + ": " + in_quotes(text) +
           " is not a size WxH of whole numbers from 1 to " + std::to_string(side);
  }
  opts.picture.width = static_cast<int>(*w);
  opts.picture.height = static_cast<int>(*h);
  return {};
}

// A directory name that is not empty.
std::string read_directory(const char* name, values given, std::string& target) {
  if (given.empty() || given[0].empty()) {
    return std::string(name) + ": empty directory name";
  }
  target = given[0];
  return {};
}

// Every member of an axis as the atlas computes it (atlas_member) must be a finite number and
// greater than the one before: the mean of two huge bounds overflows (-1e308:1e308:4 would give
// members of -inf and inf), and members closer than the numbers' resolution, or than the 15
// digits the members are rounded to, coincide (0:4.9e-324:3 would run 0 twice). Either would
// only show after the run, as a chart that cannot be drawn or a table with one member twice.
std::string check_axis_members(std::string_view text, const char* name, const grid_axis& axis) {
  double previous = 0;
  for (int i = 0; i < axis.count; ++i) {
    const double value = axis_value(axis, i);
    if (!std::isfinite(value)) {
      return std::string("--atlas: the ") + name + " axis " + in_quotes(text) + " has member " +
             std::to_string(i) + " out of the range of numbers (" + format_short(value) +
             "); use bounds nearer 0";
    }
    if (i > 0 && !(value > previous)) {
      return std::string("--atlas: the ") + name + " axis " + in_quotes(text) + " has members " +
             std::to_string(i - 1) + " and " + std::to_string(i) + " both " + format_short(value) +
             "; use fewer members or bounds further apart";
    }
    previous = value;
  }
  return {};
}

// One axis "MIN:MAX:N" of the --atlas grid.
std::string parse_axis(std::string_view text, const char* name, grid_axis& axis) {
  const auto first = text.find(':');
  const auto second = first == std::string_view::npos ? first : text.find(':', first + 1);
  if (second == std::string_view::npos || text.find(':', second + 1) != std::string_view::npos) {
    return std::string("--atlas: the ") + name + " axis " + in_quotes(text) +
           " is not of the form MIN:MAX:N";
  }
  const auto min = parse_double(text.substr(0, first));
  const auto max = parse_double(text.substr(first + 1, second - first - 1));
  const auto count = parse_integer(text.substr(second + 1));
  if (!min || !max) {
    const std::string_view bound =
        !min ? text.substr(0, first) : text.substr(first + 1, second - first - 1);
    if (number_refusal(bound) != number_refusal("")) {
      return std::string("--atlas: the ") + name + " axis " + in_quotes(text) + " has a bound " +
             in_quotes(bound) + " that " + number_refusal(bound);
    }
    return std::string("--atlas: the ") + name + " axis " + in_quotes(text) +
           " has a bound that is not a finite number";
  }
  if (!count || *count < 1 || *count > max_axis_count) {
    return std::string("--atlas: the ") + name + " axis " + in_quotes(text) +
           " needs a member count N from 1 to " + std::to_string(max_axis_count);
  }
  if (*count == 1 ? *min != *max : !(*min < *max)) {
    return std::string("--atlas: the ") + name + " axis " + in_quotes(text) +
           (*count == 1 ? " has one member, so MIN and MAX must be equal" : " needs MIN below MAX");
  }
  axis = {*min, *max, static_cast<int>(*count)};
  return check_axis_members(text, name, axis);
}

std::string read_grid(const char* name, values given, options& opts) {
  if (given.empty() || given[0].empty()) {
    return missing(name);
  }
  const std::string_view text = given[0];
  const auto comma = text.find(',');
  if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos) {
    return "--atlas: " + in_quotes(text) + " is not of the form C3MIN:C3MAX:N3,C5MIN:C5MAX:N5";
  }
  std::string error = parse_axis(text.substr(0, comma), "c3", opts.c3_axis);
  if (error.empty()) {
    error = parse_axis(text.substr(comma + 1), "c5", opts.c5_axis);
  }
  return error;
}

std::string read_shard(const char* name, values given, options& opts) {
  if (given.empty() || given[0].empty()) {
    return missing(name);
  }
  const std::string_view text = given[0];
  const auto slash = text.find('/');
  const auto index =
      slash == std::string_view::npos ? std::nullopt : parse_integer(text.substr(0, slash));
  const auto count =
      slash == std::string_view::npos ? std::nullopt : parse_integer(text.substr(slash + 1));
  if (!index || !count || *count < 1 || *count > 1'000'000 || *index < 0 || *index >= *count) {
    return "--shard: " + in_quotes(text) + " is not I/K with 0 <= I < K <= 1000000";
  }
  opts.shard_index = static_cast<int>(*index);
  opts.shard_count = static_cast<int>(*count);
  return {};
}

// ---- The options
// ---------------------------------------------------------------------------------

// Which runs an option belongs to; the mode rules are checked from this alone.
enum class role {
  help,     // --help: ends parsing, whatever follows
  version,  // --version: likewise
  run,      // only a single run takes it
  atlas,    // --atlas itself, which selects the atlas
  atlas_only,
  chart,   // --chart itself, which selects the chart
  shared,  // a single run and the atlas
};

// What an option shapes beyond its mode, for the rules that it needs a certain output.
enum class option_group {
  none,
  picture,  // how the pictures look: needs --picture, --frames-every or --movie (with --atlas:
            // --thumbnails)
  movie,    // how the movie is made: needs --movie
};

// One option of the tool. To add one: a field in `options`, a line here.
struct option_entry {
  const char* name;        // "--c3"; "-h,--help" gives a short form too
  const char* value_text;  // what its values are called in the help ("X"); "" for a flag
  int value_count;         // 0 (a flag), 1 or 2; values always follow as separate arguments
                           // or, for the first, after '='
  role kind;
  const char* help;  // its line(s) in --help
  reader read;       // stores its values; nullptr for a flag without effect beyond its role
  option_group group = option_group::none;
};

const option_entry option_table[] = {
    {"-h,--help", "", 0, role::help, "show this help and exit", nullptr},
    {"--version", "", 0, role::version, "show the version and exit", nullptr},

    {"--c3", "X", 1, role::run, "coefficient of sin 3phi in the starting shape (default 0)",
     [](const char* name, values given, options& opts) {
       return read_number(name, given, opts.c3);
     }},
    {"--c5", "Y", 1, role::run,
     "coefficient of sin 5phi in the starting shape (default 0; both 0:\n"
     "the round sphere)",
     [](const char* name, values given, options& opts) {
       return read_number(name, given, opts.c5);
     }},
    {"--shape", "c3=A,c5=B,...", 1, role::run,
     "the starting shape r = (sin phi + sum c_k sin k phi) / (1 + sum k c_k)\n"
     "with the odd modes c3, c5, ..., c21 (those not named are 0)",
     [](const char* name, values given, options& opts) {
       if (given.empty() || given[0].empty()) {
         return missing(name);
       }
       family_modes modes{};
       if (std::string error = family_modes_from_text(given[0], modes); !error.empty()) {
         return std::string(name) + ": " + error;
       }
       opts.shape = modes;
       return std::string();
     }},
    {"--profile", "FILE", 1, role::run,
     "start from the meridian curve in FILE: a CSV with the header r,z and at\n"
     "least 8 points from one pole (r = 0) to the other (r = 0), r > 0 between",
     [](const char* name, values given, options& opts) {
       std::string path;
       if (std::string error = read_file_name(name, given, path); !error.empty()) {
         return error;
       }
       const std::string what = std::string(name) + " " + in_quotes(path) + ": ";
       profile_points points = read_profile_file(path, [&what] {
         std::fprintf(stderr,
                      "quellform-flow: %sa named pipe no program writes to yet; "
                      "waiting up to 10 s for one\n",
                      what.c_str());
       });
       if (!points.problem.empty()) {
         return what + points.problem;
       }
       // NOTE: the whole start is tried here, smoothing and embedding included, so that every
       // curve the run would refuse is refused before anything runs.
       if (const profile_problem problem = start_profile(points.r, points.z);
           problem != profile_problem::none) {
         return what + to_string(problem);
       }
       opts.profile_path = path;
       opts.profile_r = std::move(points.r);
       opts.profile_z = std::move(points.z);
       return std::string();
     }},
    {"--steps", "N", 1, role::shared,
     "number of flow commands, 0 to 10000000 (single run: default 0;\n"
     "atlas: default 3000)",
     [](const char* name, values given, options& opts) {
       return read_count(name, given, 0, max_steps, opts.steps);
     }},
    {"--backward", "", 0, role::run, "flow backward in time (the down arrow of the window)",
     [](const char*, values, options& opts) {
       opts.backward = true;
       return std::string();
     }},
    {"--state", "FILE", 1, role::run,
     "write the final state as JSON (\"-\": standard output, implies --quiet)",
     [](const char* name, values given, options& opts) {
       std::string path;
       std::string error = read_file_name(name, given, path);
       if (error.empty()) {
         opts.state_path = path;
       }
       return error;
     }},
    {"--normalized", "", 0, role::shared,
     "after every accepted command rescale the metric to the starting area\n"
     "(the area-normalized flow); t_real, tau, log_scale are its clocks",
     [](const char*, values, options& opts) {
       opts.normalized = true;
       return std::string();
     }},
    {"--quiet", "", 0, role::shared, "no CSV table",
     [](const char*, values, options& opts) {
       opts.quiet = true;
       return std::string();
     }},
    {"--mesh", "FILE", 1, role::run,
     "write the final surface as a mesh, PLY, OBJ or binary STL as FILE\n"
     "ends in .ply, .obj or .stl",
     [](const char* name, values given, options& opts) {
       std::string path;
       std::string error = read_file_name(name, given, path);
       if (error.empty() && !mesh_format_of(path)) {
         error = std::string(name) + ": '" + path + "' does not end in .ply, .obj or .stl";
       }
       if (error.empty()) {
         opts.mesh_path = path;
       }
       return error;
     }},
    {"--mesh-every", "K DIR", 2, role::run,
     "write DIR/flow-NNNNNNNN.ply at the start, every K commands and after\n"
     "the last one",
     [](const char* name, values given, options& opts) {
       if (given.size() < 2) {
         return std::string(name) + ": needs two values, K and DIR";
       }
       std::string error = read_count(name, given, 1, max_steps, opts.mesh_every);
       if (error.empty() && given[1].empty()) {
         error = std::string(name) + ": empty directory name";
       }
       if (error.empty()) {
         opts.mesh_dir = given[1];
       }
       return error;
     }},

    {"--overwrite", "", 0, role::shared,
     "remove the numbered files an earlier run left in the directory of\n"
     "--frames-every, --mesh-every or --thumbnails (without it they stop\n"
     "the run)",
     [](const char*, values, options& opts) {
       opts.overwrite = true;
       return std::string();
     }},
    {"--picture", "FILE.png", 1, role::run,
     "draw the final state as the window shows it after the same commands",
     [](const char* name, values given, options& opts) {
       std::string path;
       std::string error = read_png_name(name, given, path);
       if (error.empty()) {
         opts.picture_path = path;
       }
       return error;
     }},
    {"--frames-every", "K DIR", 2, role::run,
     "draw DIR/frame-000000.png, ... at the start, every K commands and\n"
     "after the last one (DIR is created if missing)",
     [](const char* name, values given, options& opts) {
       if (given.size() < 2) {
         return std::string(name) + ": needs two values, K and DIR";
       }
       std::string error = read_count(name, given, 1, max_steps, opts.frames_every);
       if (error.empty()) {
         error = read_directory(name, given.subspan(1), opts.frames_dir);
       }
       return error;
     }},
    {"--movie", "FILE", 1, role::run,
     "make a movie of the same frames through ffmpeg: .mp4 (H.264), .webm\n"
     "(VP9) or .gif",
     [](const char* name, values given, options& opts) {
       std::string path;
       std::string error = read_file_name(name, given, path);
       if (error.empty()) {
         opts.movie_path = path;
       }
       return error;
     }},
    {"--every", "K", 1, role::run, "a movie frame every K commands (default 1)",
     [](const char* name, values given, options& opts) {
       return read_count(name, given, 1, max_steps, opts.movie_every);
     },
     option_group::movie},
    {"--fps", "N", 1, role::run, "movie frames per second, 1 to 240 (default 30)",
     [](const char* name, values given, options& opts) {
       long long fps = 0;
       std::string error = read_count(name, given, 1, 240, fps);
       if (error.empty()) {
         opts.movie_fps = static_cast<int>(fps);
       }
       return error;
     },
     option_group::movie},
    {"--view", "surface|metric", 1, role::shared,
     "what the pictures show: the surface (default) or the metric view",
     [](const char* name, values given, options& opts) {
       if (given.empty() || given[0].empty()) {
         return missing(name);
       }
       if (given[0] == "surface") {
         opts.picture.view = picture_view::surface;
       } else if (given[0] == "metric") {
         opts.picture.view = picture_view::metric;
       } else {
         return std::string(name) + ": " + in_quotes(given[0]) + " is neither surface nor metric";
       }
       return std::string();
     },
     option_group::picture},
    {"--size", "WxH", 1, role::shared,
     "picture size in pixels (default 800x800; thumbnails 160x160)", read_size,
     option_group::picture},
    {"--turn", "X,Y", 1, role::shared,
     "trackball turn in radians about the screen's horizontal axis, then\n"
     "its vertical axis (300 pixels of drag in the window are 1 radian),\n"
     "each at most 2 pi either way",
     [](const char* name, values given, options& opts) {
       std::string error = read_pair(name, given, opts.picture.turn_x, opts.picture.turn_y);
       for (const double angle : {opts.picture.turn_x, opts.picture.turn_y}) {
         if (error.empty()) {
           error = check_angle(name, given[0], angle, 2 * std::numbers::pi, "radians");
         }
       }
       return error;
     },
     option_group::picture},
    {"--spin", "A", 1, role::shared,
     "turn in radians about the viewing axis, clockwise (the right arrow:\n"
     "0.01), at most 2 pi either way",
     [](const char* name, values given, options& opts) {
       std::string error = read_number(name, given, opts.picture.spin);
       if (error.empty()) {
         error = check_angle(name, given[0], opts.picture.spin, 2 * std::numbers::pi, "radians");
       }
       return error;
     },
     option_group::picture},
    {"--spotlight", "A,B", 1, role::shared,
     "spotlight angles in degrees about the x and the y axis, to the nearest\n"
     "half degree (a middle drag: half a degree per pixel), each -360 to 360",
     [](const char* name, values given, options& opts) {
       std::string error =
           read_pair(name, given, opts.picture.spotlight_x, opts.picture.spotlight_y);
       for (const double angle : {opts.picture.spotlight_x, opts.picture.spotlight_y}) {
         if (error.empty()) {
           error = check_angle(name, given[0], angle, 360, "degrees");
         }
       }
       return error;
     },
     option_group::picture},
    {"--curvature", "", 0, role::shared,
     "colour the surface by its Gaussian curvature, with the colour bar (the\n"
     "window's key k; the surface view only)",
     [](const char*, values, options& opts) {
       opts.picture.curvature = true;
       return std::string();
     },
     option_group::picture},
    {"--zoom-to-fit", "", 0, role::run,
     "keep the surface at the size it had at the start, the picture enlarged as\n"
     "it shrinks (the window's key z; the surface view only)",
     [](const char*, values, options& opts) {
       opts.picture.zoom_to_fit = true;
       return std::string();
     },
     option_group::picture},
    {"--overlay", "", 0, role::run,
     "draw the info overlay at the top left as the window's key i shows it\n"
     "after the same commands",
     [](const char*, values, options& opts) {
       opts.picture.overlay = true;
       return std::string();
     },
     option_group::picture},

    {"--atlas", "C3MIN:C3MAX:N3,C5MIN:C5MAX:N5", 1, role::atlas,
     "flow every member of this grid of starting shapes", read_grid},
    {"--jobs", "J", 1, role::atlas_only,
     "worker processes (default: usable CPUs, at most SLURM_CPUS_PER_TASK)",
     [](const char* name, values given, options& opts) {
       long long jobs = 0;
       std::string error = read_count(name, given, 1, 4096, jobs);
       if (error.empty()) {
         opts.jobs = static_cast<int>(jobs);
       }
       return error;
     }},
    {"--shard", "I/K", 1, role::atlas_only,
     "only the members whose index is I modulo K (0 <= I < K)", read_shard},
    {"--round-below", "R", 1, role::atlas_only,
     "with --normalized: report the first command at which the roundness\n"
     "falls below R, a positive number (default 1e-4)",
     [](const char* name, values given, options& opts) {
       double value = 0;
       std::string error = read_number(name, given, value);
       if (error.empty() && !(value > 0)) {
         error = std::string(name) + ": " + in_quotes(given[0]) + " is not a positive number";
       }
       if (error.empty()) {
         opts.round_below = value;
       }
       return error;
     }},
    {"--until-round", "", 0, role::atlas_only,
     "with --normalized: end a member at the first command whose roundness\n"
     "falls below R (its row then counts the commands up to that one)",
     [](const char*, values, options& opts) {
       opts.until_round = true;
       return std::string();
     }},
    {"--plot", "FILE.png", 1, role::atlas_only,
     "also draw the table as a heat map of ratio = t_fail / t_extinct0",
     [](const char* name, values given, options& opts) {
       std::string path;
       std::string error = read_png_name(name, given, path);
       if (error.empty()) {
         opts.plot_path = path;
       }
       return error;
     }},

    {"--thumbnails", "DIR", 1, role::atlas_only,
     "draw DIR/member-NNNNNNNNN-start.png and -end.png for every member that\n"
     "embeds: its start and its last accepted command (DIR is created if\n"
     "missing)",
     [](const char* name, values given, options& opts) {
       std::string dir;
       std::string error = read_directory(name, given, dir);
       if (error.empty()) {
         opts.thumbnails_dir = dir;
       }
       return error;
     }},

    {"--chart", "FILE.png", 1, role::chart,
     "draw the CSV tables TABLE.csv... given after it into FILE.png",
     [](const char* name, values given, options& opts) {
       return read_png_name(name, given, opts.chart_path);
     }},
};

// The headings of --help, with the paragraph under each; an option's heading follows from its
// role.
const char* heading_of(role kind) {
  switch (kind) {
    case role::run:
      return "Single run options";
    case role::atlas:
    case role::atlas_only:
      return "Atlas options";
    case role::chart:
      return "Chart options";
    case role::shared:
      return "Options of a single run and of the atlas";
    default:
      return "Options";
  }
}

const std::map<std::string, std::string, std::less<>> heading_prose = {
    {"Single run options",
     "Single run: N flow commands (default 0), forward or with --backward backward in time, one "
     "CSV\nrow per command on standard output:\n"
     "  command,direction,outcome,tm,t,still_ok,h,area,meridian,k_min,k_max,roundness,t_extinct,\n"
     "  t_real,tau,log_scale,total_curvature,entropy\n"},
    {"Atlas options",
     "Atlas: every member of the grid (end points included; c3 outer, c5 varying fastest), each "
     "flowed\nforward until its first fallback or N commands (default 3000); one CSV row per "
     "member:\n  c3,c5,embeds,area0,t_extinct0,commands,first_fallback,t_fail,ratio\n"
     "and with --normalized also commands_to_round,tau_round,t_real_round (empty when the\n"
     "roundness does not fall below R within N commands), below a first line\n"
     "  # quellform-flow VERSION --atlas ... --steps N ...\n"
     "that says what made the table (the same in every shard of one run)\n"},
    {"Chart options",
     "Chart: from single-run tables written earlier, draw area, roundness and t_extinct against "
     "flow\ntime, one curve per table, labelled with its file name; from atlas tables (for example "
     "the\nshards of a job array), draw the heat map that --plot draws.\n"},
};

const char* const usage_lines =
    R"(Usage:
  quellform-flow [--c3 X] [--c5 Y] [--steps N] [--backward] [--normalized] [--state FILE]
                 [--quiet] [--mesh FILE] [--mesh-every K DIR] [--overwrite]
                 [--picture FILE.png] [--frames-every K DIR] [--movie FILE [--every K] [--fps N]]
                 [--view surface|metric] [--size WxH] [--turn X,Y] [--spin A] [--spotlight A,B]
                 [--curvature] [--overlay] [--zoom-to-fit]
                 (--shape c3=A,c5=B,... or --profile FILE in place of --c3 and --c5)
  quellform-flow --atlas C3MIN:C3MAX:N3,C5MIN:C5MAX:N5 [--steps N] [--jobs J] [--shard I/K]
                 [--normalized [--round-below R] [--until-round]] [--plot FILE.png]
                 [--thumbnails DIR [picture options]] [--overwrite] [--quiet]
  quellform-flow --chart FILE.png TABLE.csv...
  quellform-flow --help | --version
)";

const char* const description =
    "Runs the Ricci flow of a rotationally symmetric metric on the 2-sphere, starting from the "
    "shape\nr = (sin phi + c3 sin 3phi + c5 sin 5phi) / (1 + 3 c3 + 5 c5), headless.";

const char* const footer =
    "Exit status: 0 success (a fallback is an outcome, not an error); 1 the starting shape cannot "
    "be\nembedded, an output could not be written, or pictures cannot be drawn here (no EGL "
    "display);\n2 bad command line (also: ffmpeg not on PATH for --movie); 130, 143, 129 "
    "stopped by\nSIGINT, SIGTERM, SIGHUP.\n"
    "QUELLFORM_FFMPEG_STALL_SECONDS (1 to 86400, default 600): how long ffmpeg may take no "
    "frame, or\nnot end, before the movie fails.";

// The library's help layout with the tool's synopsis, its headings' paragraphs and the value
// names of the table (no "x 2" or type names).
class help_layout : public CLI::Formatter {
 public:
  help_layout() { column_width(22); }
  std::string make_usage(const CLI::App*, std::string) const override {
    return std::string(usage_lines) + "\n" + description + "\n\n";
  }
  std::string make_description(const CLI::App*) const override { return {}; }
  std::string make_positionals(const CLI::App*) const override { return {}; }
  std::string make_group(std::string group, bool is_positional,
                         std::vector<const CLI::Option*> opts) const override {
    std::string text = CLI::Formatter::make_group(group, is_positional, std::move(opts));
    // The library puts an empty line between groups and starts each heading with one more; that
    // second one separates a paragraph from its heading, and under a heading without a
    // paragraph it would make two empty lines in a row (the synopsis ends with its own).
    if (const auto prose = heading_prose.find(group); prose != heading_prose.end()) {
      return prose->second + text;
    }
    return text.starts_with('\n') ? text.substr(1) : text;
  }
  std::string make_option_opts(const CLI::Option* opt) const override {
    const std::string& text = opt->get_option_text();
    return text.empty() ? std::string() : " " + text;
  }
};

// The command line as the library sees it: every option of the table (each occurrence's values
// kept, in order) and the arguments that are not options. Values are taken as text; the readers
// above decide what they mean.
struct command_line {
  CLI::App app{description, "quellform-flow"};
  std::map<const CLI::Option*, const option_entry*> entry_of;
  std::vector<std::string> arguments;

  command_line() {
    app.set_help_flag();  // --help is an option of the table, handled in its turn
    app.allow_extras();   // unknown options are named in the tool's own message
    app.formatter(std::make_shared<help_layout>());
    app.footer(footer);
    for (const option_entry& entry : option_table) {
      CLI::Option* opt = nullptr;
      if (entry.value_count == 0) {
        opt = app.add_flag(entry.name, entry.help)->disable_flag_override();
      } else {
        opt = app.add_option(entry.name, entry.help)
                  ->expected(entry.value_count)
                  ->take_all()
                  ->option_text(entry.value_text);
      }
      opt->group(heading_of(entry.kind));
      entry_of.emplace(opt, &entry);
    }
    app.add_option("TABLE.csv", arguments)->take_all();
  }
};

// One start only: --shape and --profile each replace --c3 and --c5, and each other.
std::string check_start_options(const CLI::App& app) {
  const auto given = [&](const char* name) { return app.count(name) > 0; };
  for (const char* start : {"--shape", "--profile"}) {
    if (app.count(start) > 1) {
      return std::string(start) + " given twice";
    }
  }
  for (const char* start : {"--profile", "--shape"}) {
    for (const char* other : {"--c3", "--c5", "--shape"}) {
      if (std::string_view(start) != other && given(start) && given(other)) {
        return std::string(start) + " cannot be used with " + other;
      }
    }
  }
  return {};
}

}  // namespace

parse_result parse_options(int argc, const char* const* argv) {
  // NOTE: values reach some messages inside other texts' quotes (a --shape list, a file name):
  // their control characters are escaped here, so that every refusal is one line of text.
  auto fail = [](const std::string& message) {
    return parse_result{std::nullopt, one_line(message)};
  };
  command_line line;
  try {
    line.app.parse(argc, argv);
  } catch (const CLI::ArgumentMismatch& e) {
    // What the library itself refuses: a flag given a value ("backward was given a disallowed
    // flag override") or an option whose value is missing ("--c3: 1 required X missing").
    const std::string what = e.what();
    if (what.find(" was given a disallowed flag override") != std::string::npos) {
      return fail("--" + what.substr(0, what.find(' ')) + " takes no value");
    }
    if (const auto colon = what.find(':'); what.starts_with("--") && colon != std::string::npos) {
      return fail(what.substr(0, colon) + ": missing value");
    }
    return fail(what);
  } catch (const CLI::ParseError& e) {
    return fail(e.what());
  }

  // The options in the order given: values are read (and refused) in that order, and --help or
  // --version ends the reading where it stands.
  options opts;
  bool steps_given = false;
  bool round_below_given = false;
  std::string run_only;    // last option given that belongs to a single run
  std::string atlas_only;  // last option given that belongs to the atlas
  bool atlas = false;
  bool chart = false;
  bool not_chart = false;                          // an option other than --chart was given
  std::map<const CLI::Option*, std::size_t> used;  // values of each option read so far
  std::string picture_setting;                     // last option given that shapes the pictures
  std::string movie_setting;                       // last option given that shapes the movie
  bool size_given = false;
  std::set<const CLI::Option*> seen;  // the options read so far
  for (const CLI::Option* opt : line.app.parse_order()) {
    const auto found = line.entry_of.find(opt);
    if (found == line.entry_of.end()) {
      continue;  // an argument that is not an option
    }
    const option_entry& entry = *found->second;
    const std::vector<std::string>& all = opt->results();
    std::size_t& first = used[opt];
    const std::size_t count =
        std::min(all.size() - std::min(first, all.size()), std::size_t(entry.value_count));
    if (entry.value_count > 0 && count == 0 && first > 0) {
      continue;  // the library lists an option once per value it took; this one was read
    }
    const values given(all.data() + std::min(first, all.size()), count);
    first += count;
    const std::string name = std::string(opt->get_name());
    // NOTE: a second value would silently replace the first; which one the user meant is not
    // for the tool to guess.
    if (!seen.insert(opt).second && entry.kind != role::help && entry.kind != role::version) {
      return fail(name + " is given more than once");
    }
    not_chart = not_chart || entry.kind != role::chart;
    switch (entry.kind) {
      case role::help:
        opts.mode = tool_mode::help;
        return {opts, {}};
      case role::version:
        opts.mode = tool_mode::version;
        return {opts, {}};
      case role::run:
        run_only = name;
        break;
      case role::atlas:
        atlas = true;
        break;
      case role::atlas_only:
        atlas_only = name;
        round_below_given = round_below_given || name == "--round-below";
        break;
      case role::chart:
        chart = true;
        break;
      case role::shared:
        steps_given = steps_given || name == "--steps";
        break;
    }
    if (entry.group == option_group::picture) {
      picture_setting = name;
    }
    if (entry.group == option_group::movie) {
      movie_setting = name;
    }
    size_given = size_given || name == "--size";
    if (entry.read != nullptr) {
      if (std::string error = entry.read(name.c_str(), given, opts); !error.empty()) {
        return fail(error);
      }
    }
  }
  // Unknown options come after --help: "--help --whatever" still shows the help.
  if (const auto unknown = line.app.remaining(); !unknown.empty()) {
    return fail("unknown option " + in_quotes(unknown.front()) + " (see --help)");
  }
  opts.chart_inputs = line.arguments;

  if (chart) {
    if (not_chart) {
      return fail("--chart takes only CSV files written by quellform-flow");
    }
    if (opts.chart_inputs.empty()) {
      return fail("--chart: no CSV file given");
    }
    opts.mode = tool_mode::chart;
    return {opts, {}};
  }
  if (round_below_given && !opts.normalized) {
    return fail("--round-below needs --normalized");
  }
  if (opts.until_round && !opts.normalized) {
    return fail("--until-round needs --normalized");
  }
  if (!opts.chart_inputs.empty()) {
    return fail("unexpected argument " + in_quotes(opts.chart_inputs.front()) + " (see --help)");
  }
  if (const std::string error = check_start_options(line.app); !error.empty()) {
    return fail(error);
  }
  if (atlas) {
    if (!run_only.empty()) {
      return fail(run_only + " cannot be used with --atlas");
    }
    const long long members =
        static_cast<long long>(opts.c3_axis.count) * static_cast<long long>(opts.c5_axis.count);
    if (members > max_atlas_members) {
      return fail("--atlas: " + std::to_string(members) + " members are more than the " +
                  std::to_string(max_atlas_members) + " one run takes; split the grid");
    }
    if (opts.plot_path && members > max_plot_members) {
      return fail("--plot: a grid of " + std::to_string(members) + " members is more than the " +
                  std::to_string(max_plot_members) + " one picture shows");
    }
    if (!steps_given) {
      opts.steps = default_atlas_steps;
    }
    if (!picture_setting.empty() && !opts.thumbnails_dir) {
      return fail(picture_setting + " needs --thumbnails with --atlas");
    }
    if (!size_given) {
      opts.picture.width = default_thumbnail_side;
      opts.picture.height = default_thumbnail_side;
    }
    opts.mode = tool_mode::atlas;
  } else if (!atlas_only.empty()) {
    return fail(atlas_only + " needs --atlas");
  } else {
    if (!movie_setting.empty() && !opts.movie_path) {
      return fail(movie_setting + " needs --movie");
    }
    if (!picture_setting.empty() && !opts.picture_path && opts.frames_every == 0 &&
        !opts.movie_path) {
      return fail(picture_setting + " needs --picture, --frames-every or --movie");
    }
  }
  return {opts, {}};
}

namespace {

// The directory part of a file name ("." when there is none).
std::string directory_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string check_directory(const std::string& dir, const std::string& what) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return what + ": directory " + in_quotes(dir) + " does not exist";
  }
  if (::access(dir.c_str(), W_OK | X_OK) != 0) {
    return what + ": directory " + in_quotes(dir) + " is not writable";
  }
  return {};
}

// The writers' own rules for the name (output/temporary_file.h: links, hard links, NAME_MAX and
// PATH_MAX), asked before the run so that a name they would refuse never costs the run first.
std::string check_output_rules(const std::string& path, output::link_rule rule,
                               const std::string& what) {
  if (std::string error = output::check_output_name(path, rule); !error.empty()) {
    return what + ": " + error;
  }
  // A temporary made and removed again: a directory that takes no new file (/proc, a file
  // system out of inodes) is found now, not after the run.
  output::temporary_file probe;
  if (std::string error = output::create_temporary_beside(path, probe, rule); !error.empty()) {
    return what + ": " + error;
  }
  output::discard_temporary(probe);
  return {};
}

std::string check_file(const std::string& path, const std::string& what) {
  if (!path.empty() && path.back() == '/') {
    return what + ": " + in_quotes(path) + " names a directory, not a file";
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return what + ": " + in_quotes(path) + " is a directory";
  }
  if (std::string error = check_directory(directory_of(path), what); !error.empty()) {
    return error;
  }
  return check_output_rules(path, output::link_rule::follow, what);
}

// Creates a missing output directory with its parents (as mkdir -p would), then checks it as
// check_directory() does.
std::string ensure_directory(const std::string& dir, const std::string& what) {
  if (const std::string error = make_directories(dir); !error.empty()) {
    return what + ": " + error;
  }
  return check_directory(dir, what);
}

}  // namespace

std::string check_paths(const options& opts) {
  std::string error = same_output_paths(opts);
  if (error.empty() && opts.state_path && *opts.state_path != "-") {
    error = check_file(*opts.state_path, "--state");
  }
  if (error.empty() && opts.mesh_path) {
    error = check_file(*opts.mesh_path, "--mesh");
  }
  if (error.empty() && opts.plot_path) {
    error = check_file(*opts.plot_path, "--plot");
  }
  if (error.empty() && opts.picture_path) {
    error = check_file(*opts.picture_path, "--picture");
  }
  if (error.empty() && opts.movie_path) {
    error = headless::check_movie_request(*opts.movie_path, opts.picture.width, opts.picture.height,
                                          opts.movie_fps);
    if (error.empty()) {
      error = check_file(*opts.movie_path, "--movie");
    }
    if (error.empty()) {
      error = headless::check_ffmpeg_on_path();
    }
  }
  // Last, so that a command line refused for another reason leaves no new directory behind.
  if (error.empty() && opts.mesh_every > 0) {
    error = ensure_directory(opts.mesh_dir, "--mesh-every");
  }
  if (error.empty() && opts.frames_every > 0) {
    error = ensure_directory(opts.frames_dir, "--frames-every");
  }
  if (error.empty() && opts.thumbnails_dir) {
    error = ensure_directory(*opts.thumbnails_dir, "--thumbnails");
  }
  if (error.empty() && opts.mode == tool_mode::chart) {
    error = check_file(opts.chart_path, "--chart");
    for (std::size_t i = 0; i < opts.chart_inputs.size() && error.empty(); ++i) {
      const std::string& input = opts.chart_inputs[i];
      struct stat info {};
      if (::access(input.c_str(), R_OK) != 0) {
        error = "--chart: cannot read " + in_quotes(input);
      } else if (::stat(input.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = "--chart: " + in_quotes(input) + " is a directory, not a table";
      } else if (std::find(opts.chart_inputs.begin(),
                           opts.chart_inputs.begin() + static_cast<std::ptrdiff_t>(i),
                           input) != opts.chart_inputs.begin() + static_cast<std::ptrdiff_t>(i)) {
        error = "--chart: " + in_quotes(input) + " is given twice";
      }
    }
  }
  // Last of all, once nothing else stops the run: the numbered files of an earlier run are refused,
  // or (with --overwrite) checked to be removable; the run removes them once it is sure to start.
  if (error.empty()) {
    error = stale_series_files(opts);
  }
  return error;
}

std::string usage_text() {
  command_line line;
  return line.app.help();
}

}  // namespace qf::flow
