// The command line of quellform-flow, parsed into plain values. Parsing only looks at the text;
// whether the named files can be written is checked separately (check_paths), before anything
// runs, so that bad input never leaves a half-done run or a stray file behind.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "solver/metric_state.h"
#include "solver/start_shape.h"
#include "tools/flow/picture.h"

namespace qf::flow {

// Largest step count the tool accepts.
inline constexpr long long max_steps = 10'000'000;
// Commands of one atlas member when --steps is not given.
inline constexpr long long default_atlas_steps = 3'000;
// Largest number of members along one axis of the atlas grid, of the whole grid, and of a grid
// that --plot draws (one cell per member).
inline constexpr int max_axis_count = 100'000;
inline constexpr long long max_atlas_members = 100'000'000;
inline constexpr long long max_plot_members = 4'000'000;

enum class tool_mode {
  run,      // one flow from one starting shape (the default)
  atlas,    // --atlas: every member of a grid of starting shapes
  chart,    // --chart: draw CSV tables written earlier by the tool
  help,     // --help
  version,  // --version
};

// One axis of the atlas grid: `count` values from `min` to `max`, both included
// (count = 1 means min alone, and then min must equal max).
struct grid_axis {
  double min = 0;
  double max = 0;
  int count = 1;
};

// One curve file of --atlas-files, read and started once while the options were read.
struct atlas_file_member {
  std::string name;    // the path as its line of the list writes it (the table's file column)
  std::string path;    // that path from the list's own directory (an absolute one as it stands)
  long long line = 0;  // its line in the list, from 1
  std::string sha256;  // of the file's bytes as read
  std::vector<double> r;
  std::vector<double> z;
};

struct options {
  tool_mode mode = tool_mode::run;
  // Starting shape and flow.
  double c3 = 0;
  double c5 = 0;
  // --shape c3=A,c5=B,...: every odd mode 3 .. 21 of the family (those not named 0); unset
  // without it, when --c3, --c5 (or --profile) give the start. With --atlas it is the base of
  // the grid: its higher modes c7 .. c21 are every member's, c3 and c5 (which it must leave 0)
  // the grid's.
  std::optional<family_modes> shape;
  // --profile FILE: the file as given and the meridian curve read from it (checked and started
  // once while the options were read, so a run never begins with a curve it must refuse).
  std::optional<std::string> profile_path;
  std::vector<double> profile_r;
  // What the reading of the curve changed or wants said, one line each with the option and the
  // file in front, the curve's size first (shown on standard error before the run).
  std::vector<std::string> profile_notes;
  // SHA-256 of the curve file's bytes as read at the start ("" if it could not be read again).
  std::string profile_sha256;
  // The arguments as given, the program's name first (the states' command_line).
  std::vector<std::string> command_line;
  std::vector<double> profile_z;
  // --grid N and --dt DT: the solver's resolution, N grid points (ghosts included, odd, from
  // grid_points_min to grid_points_max) and the step dt (solver/metric_state.h). The defaults are
  // the window's; given_resolution says that either was given (the atlas line then records them).
  // With --dimension 3, grid counts the 3-sphere's nodes from pole to pole instead.
  int grid = default_grid_points;
  double dt = default_dt;
  bool given_resolution = false;
  long long steps = 0;  // flow commands; default 0 (run) or default_atlas_steps (atlas)
  // --dimension 2 (the 2-sphere, default) or 3 (the 3-sphere, tools/flow/three_sphere_run.h), with
  // its end rule --pinch-below and its --surgery radius (unset without it).
  int dimension = 2;
  double pinch_below = 1e-3;
  std::optional<double> surgery;
  bool backward = false;
  bool quiet = false;                     // no CSV table on standard output
  std::optional<std::string> state_path;  // --state FILE; "-" is standard output
  std::optional<std::string> mesh_path;   // --mesh FILE (.ply, .obj or .stl)
  long long mesh_every = 0;               // --mesh-every K DIR: K > 0, or 0 when not asked
  long long state_every = 0;              // --state-every K DIR: K > 0, or 0 when not asked
  std::string state_dir;
  std::string mesh_dir;
  // --overwrite: the numbered files of an earlier run in the directories of --frames-every,
  // --mesh-every and --thumbnails are removed before the run; without it they stop the run.
  bool overwrite = false;
  // Atlas.
  // --atlas-files LIST: the list as given and its members in its order; the members take the
  // place of the grid (atlas_member_count(), tools/flow/atlas_table.h).
  std::optional<std::string> atlas_files_path;
  std::vector<atlas_file_member> atlas_files;
  grid_axis c3_axis;
  grid_axis c5_axis;
  int jobs = 0;  // worker processes; 0 = one per available core
  int shard_index = 0;
  int shard_count = 1;
  std::optional<std::string> plot_path;  // --plot FILE.png
  // Normalized flow (solver/normalize.h): --normalized, and --round-below R for the atlas.
  bool normalized = false;
  double round_below = 1e-4;
  bool until_round = false;  // --until-round: a member ends at its first command with roundness < R
  // Pictures, drawn as the window draws the state (tools/flow/picture.h). `picture` holds the
  // view, size, turn, spin and spotlight; without --size its size is 800x800 for a single run and
  // default_thumbnail_side square for the thumbnails of the atlas.
  picture_options picture;
  std::optional<std::string> picture_path;  // --picture FILE.png: the final state
  long long frames_every = 0;               // --frames-every K DIR: K > 0, or 0 when not asked
  std::string frames_dir;
  std::optional<std::string> movie_path;      // --movie FILE (.mp4, .webm or .gif)
  long long movie_every = 1;                  // --every K: a movie frame every K commands
  int movie_fps = 30;                         // --fps N
  std::optional<std::string> thumbnails_dir;  // --thumbnails DIR (atlas)
  // Chart: the PNG and the CSV tables to draw.
  std::string chart_path;
  std::vector<std::string> chart_inputs;
};

struct parse_result {
  std::optional<options> parsed;  // set on success
  std::string error;              // one line, set on failure
};

// Parses argv[1..argc-1]. Accepts "--name value" and "--name=value" for options with one value.
parse_result parse_options(int argc, const char* const* argv);

// Checks that every file the options name can be created (its directory exists and is
// writable, and the name is not a directory) and that --mesh-every's directory is a writable
// directory, creating it and its missing parents when all else is well (a missing directory of
// an output file stays an error); the same for the directories of --frames-every and
// --thumbnails. For --movie also that the format and size suit it and that ffmpeg is on PATH.
// Before all that, that no two outputs name the same file; for --chart, that its tables are
// files, each given once. Last, that the directories of numbered files hold none of an earlier
// run that this one would write (stale_series_files, tools/flow/output_names.h); with
// --overwrite, that they can all be removed (the run removes them when it is sure to start).
// Returns an empty string when all is well, else a one-line message.
std::string check_paths(const options& opts);

// The --help text.
std::string usage_text();

}  // namespace qf::flow
