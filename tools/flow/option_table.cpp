/*
 * Holds the option table from which the command line and its help are built, each row joining an
 * option's name, help text and mode to the code that reads its values. A reader gets the values as
 * text, converts and checks them, and stores the result in the `options` object that all readers
 * share. It returns an error message, or an empty string when the value is accepted. Readers see
 * one option at a time, in whatever order the user typed them, so rules that join several options
 * have to wait until all are read.
 */
#include "tools/flow/option_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "solver/start_profile.h"
#include "solver/start_shape.h"
#include "solver/three_sphere.h"
#include "tools/flow/atlas_files.h"
#include "tools/flow/mesh.h"
#include "tools/flow/picture.h"
#include "util/profile_file.h"
#include "util/sha256.h"

namespace qf::flow {

namespace {

// The notes of what reading a curve file for `what` ("--profile 'FILE': ") changed. The note on
// the curve's size comes later (profile_size_note in options.cpp), once --dt is known: it counts
// the flow commands of the run's own step.
std::vector<std::string> profile_notes(const std::string& what, const profile_points& points) {
  // Each note gets the option and file in front, so that it still makes sense when printed apart
  // from the reading: a note N becomes "--profile 'a.csv': N". No notes give an empty list.
  std::vector<std::string> notes;
  for (const std::string& note : points.notes) {
    notes.push_back(what + note);
  }
  return notes;
}

// Row order is the order of --help within a heading. A value count of 0 makes command_line
// register a flag, any other count an option with that many values. A row that leaves out the last
// field belongs to option_group::none. --help and --version have no reader, so code that calls
// readers must test for nullptr first.
const option_entry option_rows[] = {
    {"-h,--help", "", 0, role::help, "show this help and exit", nullptr},
    {"--version", "", 0, role::version, "show the version and exit", nullptr},

    {"--c3", "X", 1, role::run, "coefficient of sin 3phi in the starting shape (default 0)",
     [](const char* name, values given, options& opts) {
       // No range is checked here, because what is acceptable depends on c3 and c5 together: the
       // shape is divided by 1 + 3 c3 + 5 c5, which for c3 = -0.2 is 0.4 with c5 = 0 but 0 with c5
       // = -0.08.
       return read_number(name, given, opts.c3);
     }},
    {"--c5", "Y", 1, role::run,
     "coefficient of sin 5phi in the starting shape (default 0; both 0:\n"
     "the round sphere)",
     [](const char* name, values given, options& opts) {
       return read_number(name, given, opts.c5);
     }},
    {"--shape", "c3=A,c5=B,...", 1, role::shared,
     "the starting shape r = (sin phi + sum c_k sin k phi) / (1 + sum k c_k)\n"
     "with the odd modes c3, c5, ..., c21 (those not named are 0); with\n"
     "--atlas the base of its grid: the modes c7 ... c21 of every member\n"
     "(c3 and c5 are the grid's and are not named)",
     [](const char* name, values given, options& opts) {
       // The first test guards given[0]; the second treats an empty value, as in "--shape=", like
       // one that was left out.
       if (given.empty() || given[0].empty()) {
         return missing(name);
       }
       // The modes start at zero, which is what gives those not named their value of 0. Parsing
       // into a local keeps opts.shape as it was when the text is refused. That c3 and c5 may not
       // be named with --atlas cannot be decided here, since --atlas may still follow on the
       // command line.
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
       // Reading can block on a named pipe, so the callback tells the user why nothing happens. It
       // writes to standard error, which keeps the message out of a CSV table on standard output.
       profile_points points = read_profile_file(path, [&what] {
         std::fprintf(stderr,
                      "quellform-flow: %sa named pipe no program writes to yet; "
                      "waiting up to 10 s for one\n",
                      what.c_str());
       });
       // This return comes before the first write to opts, so a refused curve leaves no
       // half-filled profile behind.
       if (!points.problem.empty()) {
         return what + points.problem;
       }
       // NOTE: the whole start is tried once every option is read (at the grid of --grid), so
       // that every curve the run would refuse is refused before anything runs.
       opts.profile_notes = profile_notes(what, points);
       // A hash that cannot be made is not an error here: the field is left empty and the curve is
       // still accepted.
       opts.profile_sha256 = sha256_of_file(path).value_or("");
       opts.profile_path = path;
       // The coordinates are moved, not copied, so `points` must not be used for them after this;
       // the notes were taken from it above.
       opts.profile_r = std::move(points.r);
       opts.profile_z = std::move(points.z);
       return std::string();
     }},
    {"--dimension", "3", 1, role::run,
     "the 3-sphere, flowed until its neck pinches or it shrinks to a point\n"
     "(no --steps), one CSV row now and then; 2, the default, is the 2-sphere",
     [](const char* name, values given, options& opts) {
       // Starts at the default so that the assignment below has a defined value even if the text
       // is refused. That assignment is unconditional, so the field means something only when the
       // returned error is empty.
       long long d = 2;
       std::string error = read_count(name, given, 2, 3, d);
       opts.dimension = static_cast<int>(d);
       return error;
     }},
    {"--pinch-below", "R", 1, role::run,
     "with --dimension 3: end at the neck below R times the start's largest\n"
     "radius r0, or at |Rm| above 1/(R r0)^2 (0 < R < 0.5, default 1e-3)",
     [](const char* name, values given, options& opts) {
       std::string error = read_number(name, given, opts.pinch_below);
       // Both ends are excluded: 0.499 passes, 0.5 does not. Writing the test as a negated range
       // also makes it refuse a NaN, for which every comparison is false. given[0] is touched only
       // after read_number reported no error.
       if (error.empty() && !(opts.pinch_below > 0 && opts.pinch_below < 0.5)) {
         error = std::string(name) + ": " + in_quotes(given[0]) + " is not between 0 and 0.5";
       }
       return error;
     }},
    {"--surgery", "RHO", 1, role::run,
     "with --dimension 3: when the neck reaches radius RHO (> 0), cut it there,\n"
     "cap both sides and flow each piece on to its own end",
     [](const char* name, values given, options& opts) {
       double rho = 0;
       std::string error = read_number(name, given, rho);
       // Only the sign is tested at this point; the radius is not compared with the size of the
       // starting shape, which other options determine.
       if (error.empty() && !(rho > 0)) {
         error = std::string(name) + ": " + in_quotes(given[0]) + " is not a radius above 0";
       }
       opts.surgery = rho;
       return error;
     }},
    {"--steps", "N", 1, role::shared,
     "number of flow commands, 0 to 10000000 (single run: default 0;\n"
     "atlas: default 3000)",
     [](const char* name, values given, options& opts) {
       // 0 is a valid count, and max_steps itself is allowed. The default depends on the mode (0
       // for a single run, 3000 for the atlas), so it is not chosen here.
       return read_count(name, given, 0, max_steps, opts.steps);
     }},
    {"--backward", "", 0, role::run, "flow backward in time (the down arrow of the window)",
     [](const char*, values, options& opts) {
       // A flag has no values to read and cannot fail, so its reader ignores the name and the
       // values, sets one field and returns the empty string that means success.
       opts.backward = true;
       return std::string();
     }},
    {"--state", "FILE", 1, role::run,
     "write the final state as JSON (\"-\": standard output, implies --quiet)",
     [](const char* name, values given, options& opts) {
       std::string path;
       std::string error = read_file_name(name, given, path);
       // The path alone is stored: nothing here turns on opts.quiet for the name "-".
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
    {"--grid", "N", 1, role::shared,
     "grid points along the meridian, poles and two ghost points included:\n"
     "an odd number from 201 to 12801 (default 801); with --dimension 3 the\n"
     "nodes from pole to pole, 9 to 100001 (default 801)",
     [](const char* name, values given, options& opts) {
       // NOTE: the two dimensions count their grids differently; which range holds is known
       // once every option is read (check_dimension_options(), tools/flow/options.cpp).
       long long points = 0;
       // The limits are the union of both dimensions' ranges, by the help text 9 to 100001. A
       // value such as 500 therefore passes here, although the 2-sphere needs an odd number; the
       // stricter check follows later. The explicit long long lets std::min and std::max take
       // limits of different integer types.
       std::string error =
           read_count(name, given, std::min<long long>(grid_points_min, three_sphere_min_points),
                      std::max<long long>(grid_points_max, three_sphere_max_points), points);
       // The range check comes first, so the narrowing to int cannot lose digits. given_resolution
       // records that the user chose the resolution, which the number cannot show: a typed 801
       // looks the same as the default. --dt sets the same flag.
       if (error.empty()) {
         opts.grid = static_cast<int>(points);
         opts.given_resolution = true;
       }
       return error;
     }},
    {"--dt", "DT", 1, role::shared,
     "time step of one flow substep, a positive number (default 0.0001);\n"
     "a step too large for the grid and the start is refused",
     [](const char* name, values given, options& opts) {
       double value = 0;
       std::string error = read_number(name, given, value);
       // Zero, negative values and NaN all fail this test. Whether a positive step is too large
       // depends on the grid and the start, so it cannot be judged here.
       if (error.empty() && !(value > 0)) {
         error = std::string(name) + ": " + in_quotes(given[0]) + " is not a positive number";
       }
       if (error.empty()) {
         opts.dt = value;
         opts.given_resolution = true;
       }
       return error;
     }},
    {"--quiet", "", 0, role::shared, "no CSV table",
     [](const char*, values, options& opts) {
       opts.quiet = true;
       return std::string();
     }},
    {"--mesh", "FILE", 1, role::run,
     "write the final surface as a mesh, PLY, OBJ or binary STL as FILE\n"
     "ends in .ply, .obj or .stl (with --dimension 3 the end --picture draws)",
     [](const char* name, values given, options& opts) {
       std::string path;
       std::string error = read_file_name(name, given, path);
       // The test of `error` must come first, so that the ending is looked at only for a name that
       // was accepted. A wrong ending is reported while options are read, before the flow has been
       // computed.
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
       // The row's value count of 2 makes K and DIR arrive together in `given`; read_series takes
       // both and fills the interval and the directory as a pair. --state-every and --frames-every
       // work the same way with their own fields.
       return read_series(name, given, opts.mesh_every, opts.mesh_dir);
     }},
    {"--state-every", "K DIR", 2, role::run,
     "write DIR/state-NNNNNNNN.json, the state as --state writes it, at the\n"
     "start, every K commands and after the last one",
     [](const char* name, values given, options& opts) {
       return read_series(name, given, opts.state_every, opts.state_dir);
     }},

    {"--overwrite", "", 0, role::shared,
     "remove the numbered files an earlier run left in the directory of\n"
     "--frames-every, --mesh-every, --state-every or --thumbnails (without\n"
     "it they stop the run)",
     [](const char*, values, options& opts) {
       opts.overwrite = true;
       return std::string();
     }},
    {"--picture", "FILE.png", 1, role::run,
     "draw the final state as the window shows it after the same commands;\n"
     "with --dimension 3 the end: the pinch, or the pieces as --surgery cut them",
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
     "after the last one (DIR is created if missing); with --dimension 3 every\n"
     "K moments, 24 for each factor 10 by which the time left to the end falls",
     [](const char* name, values given, options& opts) {
       return read_series(name, given, opts.frames_every, opts.frames_dir);
     }},
    {"--movie", "FILE", 1, role::run,
     "make a movie of the same frames through ffmpeg: .mp4 (H.264), .webm\n"
     "(VP9) or .gif",
     [](const char* name, values given, options& opts) {
       std::string path;
       // Unlike --mesh, this reader makes no test of its own on the file's ending.
       std::string error = read_file_name(name, given, path);
       if (error.empty()) {
         opts.movie_path = path;
       }
       return error;
     }},
    {"--every", "K", 1, role::run,
     "a movie frame every K commands (default 1; with --dimension 3 moments)",
     [](const char* name, values given, options& opts) {
       // The lower limit is 1, not 0 as for --steps, because an interval of 0 commands would never
       // advance to a next frame. That --movie must be present is expressed by the row's
       // option_group::movie, so the order of the two on the command line does not matter.
       return read_count(name, given, 1, max_steps, opts.movie_every);
     },
     option_group::movie},
    {"--fps", "N", 1, role::run, "movie frames per second, 1 to 240 (default 30)",
     [](const char* name, values given, options& opts) {
       long long fps = 0;
       std::string error = read_count(name, given, 1, 240, fps);
       // The value is read as long long, the type read_count fills, and narrowed only once it is
       // known to lie between 1 and 240.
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
       // The comparison is exact, so "Surface" or "metric " is refused. The view stays as it was
       // in that case.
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
       // The list is built after read_pair has stored the pair, so it holds the new angles. The
       // first error is kept: after a bad X, Y is not checked and cannot replace the message. The
       // limit is about 6.283, so "6.28,0" passes and "7,0" does not. given[0] is the whole text
       // "X,Y", whichever angle is being checked.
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
         // The angle is already in opts when its limit is checked, so a refusal is signalled by
         // the returned message and not by an unchanged field.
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
       // The same scheme as for --turn, but the limit is in degrees. The angles are kept as
       // read_pair delivers them; this reader does no rounding to half degrees.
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
     "window's key k; the surface view only); with --dimension 3 by the scalar\n"
     "curvature R in units of the round 3-sphere's of equal volume",
     [](const char*, values, options& opts) {
       // That colouring applies to the surface view alone is not checked here, since --view metric
       // may come later on the command line. The same holds for --zoom-to-fit.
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
    {"--atlas-files", "LIST", 1, role::atlas,
     "flow every curve file that LIST names, one path a line (relative to\n"
     "LIST's directory; empty lines and # comments skipped), each as --profile\n"
     "would: one row per file in place of the grid",
     [](const char* name, values given, options& opts) {
       std::string path;
       if (std::string error = read_file_name(name, given, path); !error.empty()) {
         return error;
       }
       // NOTE: every member's start is tried once every option is read (at the grid of
       // --grid), as --profile's is, so that no run begins with a curve it must refuse.
       if (std::string error = read_atlas_file_list(path, opts.atlas_files, opts.profile_notes);
           !error.empty()) {
         return error;
       }
       // Stored last, so this reader does not record the path of a list it refused.
       opts.atlas_files_path = path;
       return std::string();
     }},
    {"--jobs", "J", 1, role::atlas_only,
     "worker processes (default: usable CPUs, at most SLURM_CPUS_PER_TASK)",
     [](const char* name, values given, options& opts) {
       long long jobs = 0;
       std::string error = read_count(name, given, 1, 4096, jobs);
       // The default number of workers is not worked out here; opts.jobs changes only when a count
       // from 1 to 4096 was given.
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
       // R must be strictly positive, and NaN fails too. A refused value leaves the default
       // threshold in place, because the field is set only below.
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
       // Sets only the wish to stop early; the threshold R stays in opts.round_below, so the two
       // options can be given in either order.
       opts.until_round = true;
       return std::string();
     }},
    {"--plot", "FILE.png", 1, role::atlas_only,
     "also draw the table as a heat map of ratio = t_fail / t_extinct0\n"
     "(with --atlas-files a bar per file)",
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
       // The directory goes through a local first, so opts.thumbnails_dir is set only for a name
       // that read_directory accepted.
       if (error.empty()) {
         opts.thumbnails_dir = dir;
       }
       return error;
     }},

    {"--chart", "FILE.png", 1, role::chart,
     "draw the CSV tables TABLE.csv... given after it into FILE.png",
     [](const char* name, values given, options& opts) {
       // Only the picture's name is this option's value, as the value count of 1 says. The tables
       // after it are collected by command_line as plain arguments.
       return read_png_name(name, given, opts.chart_path);
     }},
};

}  // namespace

// The span takes its length from the array, so a new row is included without a count to update.
// The array has static storage, which matters because command_line keeps pointers to its rows.
const std::span<const option_entry> option_table = option_rows;

}  // namespace qf::flow
