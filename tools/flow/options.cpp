#include "tools/flow/options.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "solver/metric_state.h"
#include "solver/stability.h"
#include "solver/start_check.h"
#include "solver/start_profile.h"
#include "solver/start_shape.h"
#include "tools/flow/atlas.h"
#include "tools/flow/atlas_bars.h"
#include "tools/flow/atlas_files.h"
#include "tools/flow/atlas_table.h"
#include "tools/flow/numbers.h"
#include "tools/flow/option_help.h"
#include "tools/flow/option_values.h"
#include "util/quoted_word.h"

namespace qf::flow {

namespace {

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

// The 3-sphere's run ends by itself and writes a table, a state, pictures and a mesh of its
// surface: the options of the 2-sphere's commands, series of meshes and states and metric view
// have no meaning there, and its own options none without it.
std::string check_dimension_options(const CLI::App& app, const options& opts) {
  if (opts.dimension != 3) {
    for (const char* own : {"--pinch-below", "--surgery"}) {
      if (app.count(own) > 0) {
        return std::string(own) + " needs --dimension 3";
      }
    }
    if (app.count("--grid") > 0 && !valid_grid_points(opts.grid)) {
      const std::string given = in_quotes(std::to_string(opts.grid));
      return opts.grid % 2 == 0 && opts.grid >= grid_points_min && opts.grid <= grid_points_max
                 ? "--grid: " + given + " is even (the equator must be a grid point)"
                 : "--grid: " + given + " is not a whole number from " +
                       std::to_string(grid_points_min) + " to " + std::to_string(grid_points_max);
    }
    return {};
  }
  // The 3-sphere's step follows its grid (tools/flow/three_sphere_run.h).
  for (const char* other : {"--steps", "--backward", "--mesh-every", "--dt", "--state-every"}) {
    if (app.count(other) > 0) {
      return std::string(other) + " cannot be used with --dimension 3";
    }
  }
  // The metric view draws the 2-sphere's coefficients h and m; the 3-sphere's pictures are of
  // its surface.
  if (opts.picture.view == picture_view::metric) {
    return "--view metric cannot be used with --dimension 3";
  }
  if (opts.normalized && opts.surgery) {
    return "--surgery cannot be used with --normalized";
  }
  return {};
}

// The starts of the atlas, before anything runs (only the 2-sphere has an atlas). A base shape
// (--shape with --atlas) names only the modes above c5, and the corners of its grid must be
// resolved by the atlas's grid, as a single run's start must (each member is checked again as it
// is flowed, run_atlas_members()). Every curve of --atlas-files starts as --profile starts: it
// embeds once smoothed, its step is stable, and the grid resolves it; the first that does not
// refuses the run, named with its line.
std::string check_atlas_starts(const options& opts) {
  if (opts.atlas_files_path) {
    if (opts.shape) {
      return "--atlas-files cannot be used with --shape";
    }
    for (const atlas_file_member& m : opts.atlas_files) {
      const std::string place = atlas_file_place(*opts.atlas_files_path, m);
      solver_state trial(opts.grid, opts.dt);
      if (const profile_problem problem = start_profile(trial, m.r, m.z);
          problem != profile_problem::none) {
        return place + refusal_text(problem, m.r, m.z, trial);
      }
      if (const double largest = largest_stable_dt(trial);
          opts.given_resolution && opts.dt > largest) {
        return place + "--dt " + format_short(opts.dt) + " is above " + format_short(largest) +
               ", the largest stable step of this start at --grid " + std::to_string(opts.grid);
      }
      const start_resolution r = resolve_profile_start(opts.grid, opts.dt, m.r, m.z);
      if (!within_tolerance(r.measured)) {
        return place + start_refusal(r, opts.dt);
      }
    }
    return {};
  }
  if (!opts.shape) {
    return {};
  }
  // NOTE: c3 and c5 are the grid's; a base that named them too would say two things of one
  // coefficient, and which the user meant is not for the tool to guess.
  for (int i = 0; i < 2; ++i) {
    if ((*opts.shape)[i] != 0) {
      return std::string("--shape with --atlas: c") + (i == 0 ? "3" : "5") +
             " is given by the grid of --atlas; the base names only the modes c7 to c21";
    }
  }
  const std::int64_t last3 = opts.c3_axis.count - 1;
  const std::int64_t last5 = opts.c5_axis.count - 1;
  for (const std::int64_t index :
       {std::int64_t{0}, last5, last3 * opts.c5_axis.count, last3 * opts.c5_axis.count + last5}) {
    if (std::string error = unresolved_member(opts, atlas_member(opts, index)); !error.empty()) {
      return error;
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
  opts.command_line.assign(argv, argv + argc);
  bool steps_given = false;
  bool round_below_given = false;
  std::string run_only;    // last option given that belongs to a single run
  std::string atlas_only;  // last option given that belongs to the atlas
  bool atlas = false;
  std::string atlas_name;  // the option that asked for the atlas: --atlas or --atlas-files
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
        if (atlas) {
          return fail(name + " cannot be used with " + atlas_name);
        }
        atlas = true;
        atlas_name = name;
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
  if (const std::string error = check_dimension_options(line.app, opts); !error.empty()) {
    return fail(error);
  }
  // A curve's size note goes first among its notes, counted in commands of the run's own step.
  if (opts.profile_path) {
    if (std::string size = curve_size_note(opts.profile_r, opts.profile_z, opts.dt);
        !size.empty()) {
      opts.profile_notes.insert(opts.profile_notes.begin(),
                                "--profile " + in_quotes(*opts.profile_path) + ": " + size);
    }
  }
  // The 2-sphere's resolution and its starts (the 3-sphere takes its own,
  // tools/flow/three_sphere_run.h).
  if (opts.dimension == 2) {
    if (opts.profile_path || (opts.given_resolution && !opts.atlas_files_path)) {
      // The whole start, smoothing and embedding included, at the run's resolution: a curve that
      // does not start there, or a step too large for the start, is refused before anything runs.
      // (Every member of the family starts with h = 1, so the atlas's members share one bound.)
      solver_state trial(opts.grid, opts.dt);
      if (opts.profile_path) {
        if (const profile_problem problem = start_profile(trial, opts.profile_r, opts.profile_z);
            problem != profile_problem::none) {
          return fail("--profile " + in_quotes(*opts.profile_path) + ": " +
                      refusal_text(problem, opts.profile_r, opts.profile_z, trial));
        }
      } else {
        start_family(trial, opts.shape && !atlas ? *opts.shape : family_modes{opts.c3, opts.c5});
      }
      if (const double largest = largest_stable_dt(trial);
          opts.given_resolution && opts.dt > largest) {
        return fail("--dt " + format_short(opts.dt) + " is above " + format_short(largest) +
                    ", the largest stable step of this start at --grid " +
                    std::to_string(opts.grid));
      }
    }
    // A start beyond the two-mode family is measured at its resolution: one the grid does not
    // resolve is refused, naming a grid that does. (The family's members are never measured.)
    const bool higher_modes = opts.shape && std::any_of(opts.shape->begin() + 2, opts.shape->end(),
                                                        [](double c) { return c != 0; });
    if (!atlas && (opts.profile_path || higher_modes)) {
      const start_resolution r =
          opts.profile_path
              ? resolve_profile_start(opts.grid, opts.dt, opts.profile_r, opts.profile_z)
              : resolve_family_start(opts.grid, opts.dt, *opts.shape);
      // (A shape that does not embed, at this grid or any finer one, is refused further on
      // as every shape that cannot be embedded is.)
      if (refused_for_resolution(r)) {
        return fail(std::string(opts.profile_path ? "--profile" : "--shape") + ": " +
                    start_refusal(r, opts.dt));
      }
    }
  }
  if (atlas) {
    if (!run_only.empty()) {
      return fail(run_only + " cannot be used with " + atlas_name);
    }
    if (const std::string error = check_atlas_starts(opts); !error.empty()) {
      return fail(error);
    }
    const long long members = atlas_member_count(opts);
    if (members > max_atlas_members) {
      return fail("--atlas: " + std::to_string(members) + " members are more than the " +
                  std::to_string(max_atlas_members) + " one run takes; split the grid");
    }
    // A list of curves has no c3 x c5 plane for the heat map: its picture is a bar per file.
    if (opts.plot_path && opts.atlas_files_path && members > max_bar_members) {
      return fail("--plot: " + std::to_string(members) + " curve files are more than the " +
                  std::to_string(max_bar_members) + " bars one picture shows");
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

}  // namespace qf::flow
