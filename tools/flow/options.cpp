#include "tools/flow/options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "tools/flow/files.h"
#include "tools/flow/numbers.h"

namespace qf::flow {

namespace {

// Quotes a piece of the command line for a message.
std::string quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

bool ends_with_png(std::string_view path) {
  if (path.size() < 4) {
    return false;
  }
  std::string tail(path.substr(path.size() - 4));
  for (char& c : tail) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return tail == ".png";
}

// One axis "MIN:MAX:N" of the --atlas grid.
std::string parse_axis(std::string_view text, const char* name, grid_axis& axis) {
  const auto first = text.find(':');
  const auto second = first == std::string_view::npos ? first : text.find(':', first + 1);
  if (second == std::string_view::npos || text.find(':', second + 1) != std::string_view::npos) {
    return std::string("--atlas: the ") + name + " axis " + quoted(text) +
           " is not of the form MIN:MAX:N";
  }
  const auto min = parse_double(text.substr(0, first));
  const auto max = parse_double(text.substr(first + 1, second - first - 1));
  const auto count = parse_integer(text.substr(second + 1));
  if (!min || !max) {
    return std::string("--atlas: the ") + name + " axis " + quoted(text) +
           " has a bound that is not a finite number";
  }
  if (!count || *count < 1 || *count > max_axis_count) {
    return std::string("--atlas: the ") + name + " axis " + quoted(text) +
           " needs a member count N from 1 to " + std::to_string(max_axis_count);
  }
  if (*count == 1 ? *min != *max : !(*min < *max)) {
    return std::string("--atlas: the ") + name + " axis " + quoted(text) +
           (*count == 1 ? " has one member, so MIN and MAX must be equal" : " needs MIN below MAX");
  }
  axis = {*min, *max, static_cast<int>(*count)};
  return {};
}

std::string parse_grid(std::string_view text, options& opts) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos) {
    return "--atlas: " + quoted(text) + " is not of the form C3MIN:C3MAX:N3,C5MIN:C5MAX:N5";
  }
  std::string error = parse_axis(text.substr(0, comma), "c3", opts.c3_axis);
  if (error.empty()) {
    error = parse_axis(text.substr(comma + 1), "c5", opts.c5_axis);
  }
  return error;
}

std::string parse_shard(std::string_view text, options& opts) {
  const auto slash = text.find('/');
  const auto index =
      slash == std::string_view::npos ? std::nullopt : parse_integer(text.substr(0, slash));
  const auto count =
      slash == std::string_view::npos ? std::nullopt : parse_integer(text.substr(slash + 1));
  if (!index || !count || *count < 1 || *count > 1'000'000 || *index < 0 || *index >= *count) {
    return "--shard: " + quoted(text) + " is not I/K with 0 <= I < K <= 1000000";
  }
  opts.shard_index = static_cast<int>(*index);
  opts.shard_count = static_cast<int>(*count);
  return {};
}

}  // namespace

parse_result parse_options(int argc, const char* const* argv) {
  options opts;
  bool steps_given = false;
  // Options that only make sense in one mode, remembered so that a wrong combination can be
  // named in the message.
  std::string run_only;    // last option given that belongs to a single run
  std::string atlas_only;  // last option given that belongs to the atlas
  bool atlas = false;
  bool chart = false;

  auto fail = [](std::string message) { return parse_result{std::nullopt, std::move(message)}; };

  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view name = arg;
    std::optional<std::string_view> inline_value;
    if (arg.starts_with("--")) {
      if (const auto eq = arg.find('='); eq != std::string_view::npos) {
        name = arg.substr(0, eq);
        inline_value = arg.substr(eq + 1);
      }
    }
    // Fetches the value of an option with one value: inline after '=' or the next argument.
    auto value = [&]() -> std::optional<std::string_view> {
      if (inline_value) {
        return inline_value;
      }
      if (i + 1 < argc) {
        return std::string_view(argv[++i]);
      }
      return std::nullopt;
    };
    auto missing = [&]() { return fail(std::string(name) + ": missing value"); };
    auto number = [&](double& target) -> std::string {
      const auto text = value();
      if (!text) {
        return std::string(name) + ": missing value";
      }
      const auto parsed = parse_double(*text);
      if (!parsed) {
        return std::string(name) + ": " + quoted(*text) + " is not a finite number";
      }
      target = *parsed;
      return {};
    };
    auto flag_only = [&]() -> std::string {
      return inline_value ? std::string(name) + " takes no value" : std::string();
    };

    std::string error;
    if (name == "--help" || name == "-h") {
      opts.mode = tool_mode::help;
      return {opts, {}};
    } else if (name == "--version") {
      opts.mode = tool_mode::version;
      return {opts, {}};
    } else if (name == "--c3") {
      error = number(opts.c3);
      run_only = name;
    } else if (name == "--c5") {
      error = number(opts.c5);
      run_only = name;
    } else if (name == "--steps") {
      const auto text = value();
      if (!text) {
        return missing();
      }
      const auto parsed = parse_integer(*text);
      if (!parsed || *parsed < 0 || *parsed > max_steps) {
        return fail("--steps: " + quoted(*text) + " is not a whole number from 0 to " +
                    std::to_string(max_steps));
      }
      opts.steps = *parsed;
      steps_given = true;
    } else if (name == "--backward") {
      error = flag_only();
      opts.backward = true;
      run_only = name;
    } else if (name == "--quiet") {
      error = flag_only();
      opts.quiet = true;
    } else if (name == "--state") {
      const auto text = value();
      if (!text || text->empty()) {
        return text ? fail("--state: empty file name") : missing();
      }
      opts.state_path = std::string(*text);
      run_only = name;
    } else if (name == "--mesh") {
      const auto text = value();
      if (!text || text->empty()) {
        return text ? fail("--mesh: empty file name") : missing();
      }
      opts.mesh_path = std::string(*text);
      run_only = name;
    } else if (name == "--mesh-every") {
      // Two values: K and DIR, always as separate arguments.
      if (inline_value || i + 2 >= argc) {
        return fail("--mesh-every: needs two values, K and DIR");
      }
      const std::string_view k_text = argv[++i];
      const std::string_view dir = argv[++i];
      const auto k = parse_integer(k_text);
      if (!k || *k < 1 || *k > max_steps) {
        return fail("--mesh-every: " + quoted(k_text) + " is not a whole number from 1 to " +
                    std::to_string(max_steps));
      }
      if (dir.empty()) {
        return fail("--mesh-every: empty directory name");
      }
      opts.mesh_every = *k;
      opts.mesh_dir = std::string(dir);
      run_only = name;
    } else if (name == "--atlas") {
      const auto text = value();
      if (!text) {
        return missing();
      }
      error = parse_grid(*text, opts);
      atlas = true;
    } else if (name == "--jobs") {
      const auto text = value();
      if (!text) {
        return missing();
      }
      const auto parsed = parse_integer(*text);
      if (!parsed || *parsed < 1 || *parsed > 4096) {
        return fail("--jobs: " + quoted(*text) + " is not a whole number from 1 to 4096");
      }
      opts.jobs = static_cast<int>(*parsed);
      atlas_only = name;
    } else if (name == "--shard") {
      const auto text = value();
      if (!text) {
        return missing();
      }
      error = parse_shard(*text, opts);
      atlas_only = name;
    } else if (name == "--plot") {
      const auto text = value();
      if (!text) {
        return missing();
      }
      if (!ends_with_png(*text)) {
        return fail("--plot: " + quoted(*text) + " does not end in .png");
      }
      opts.plot_path = std::string(*text);
      atlas_only = name;
    } else if (name == "--chart") {
      const auto text = value();
      if (!text) {
        return missing();
      }
      if (!ends_with_png(*text)) {
        return fail("--chart: " + quoted(*text) + " does not end in .png");
      }
      opts.chart_path = std::string(*text);
      chart = true;
    } else if (arg.starts_with("-") && arg != "-") {
      return fail("unknown option " + quoted(arg) + " (see --help)");
    } else {
      opts.chart_inputs.emplace_back(arg);
    }
    if (!error.empty()) {
      return fail(std::move(error));
    }
  }

  if (chart) {
    if (atlas || !run_only.empty() || !atlas_only.empty() || steps_given || opts.quiet) {
      return fail("--chart takes only CSV files written by quellform-flow");
    }
    if (opts.chart_inputs.empty()) {
      return fail("--chart: no CSV file given");
    }
    opts.mode = tool_mode::chart;
    return {opts, {}};
  }
  if (!opts.chart_inputs.empty()) {
    return fail("unexpected argument " + quoted(opts.chart_inputs.front()) + " (see --help)");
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
    opts.mode = tool_mode::atlas;
  } else if (!atlas_only.empty()) {
    return fail(atlas_only + " needs --atlas");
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
    return what + ": directory " + quoted(dir) + " does not exist";
  }
  if (::access(dir.c_str(), W_OK | X_OK) != 0) {
    return what + ": directory " + quoted(dir) + " is not writable";
  }
  return {};
}

std::string check_file(const std::string& path, const std::string& what) {
  if (!path.empty() && path.back() == '/') {
    return what + ": " + quoted(path) + " names a directory, not a file";
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return what + ": " + quoted(path) + " is a directory";
  }
  return check_directory(directory_of(path), what);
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
  std::string error;
  if (opts.state_path && *opts.state_path != "-") {
    error = check_file(*opts.state_path, "--state");
  }
  if (error.empty() && opts.mesh_path) {
    error = check_file(*opts.mesh_path, "--mesh");
  }
  if (error.empty() && opts.plot_path) {
    error = check_file(*opts.plot_path, "--plot");
  }
  // Last, so that a command line refused for another reason leaves no new directory behind.
  if (error.empty() && opts.mesh_every > 0) {
    error = ensure_directory(opts.mesh_dir, "--mesh-every");
  }
  if (error.empty() && opts.mode == tool_mode::chart) {
    error = check_file(opts.chart_path, "--chart");
    for (const auto& input : opts.chart_inputs) {
      if (!error.empty()) {
        break;
      }
      if (::access(input.c_str(), R_OK) != 0) {
        error = "--chart: cannot read " + quoted(input);
      }
    }
  }
  return error;
}

std::string usage_text() {
  return R"(Usage:
  quellform-flow [--c3 X] [--c5 Y] [--steps N] [--backward] [--state FILE] [--quiet]
                 [--mesh FILE] [--mesh-every K DIR]
  quellform-flow --atlas C3MIN:C3MAX:N3,C5MIN:C5MAX:N5 [--steps N] [--jobs J] [--shard I/K]
                 [--plot FILE.png] [--quiet]
  quellform-flow --chart FILE.png TABLE.csv...
  quellform-flow --help | --version

Runs the Ricci flow of a rotationally symmetric metric on the 2-sphere, starting from the shape
r = (sin phi + c3 sin 3phi + c5 sin 5phi) / (1 + 3 c3 + 5 c5), headless.

Single run: N flow commands (default 0), forward or with --backward backward in time, one CSV
row per command on standard output:
  command,direction,outcome,tm,t,still_ok,h,area,meridian,k_min,k_max,roundness,t_extinct
  --c3 X, --c5 Y      coefficients of the starting shape (default 0: the round sphere)
  --steps N           number of flow commands, 0 to 10000000
  --backward          flow backward in time (the down arrow of the window)
  --state FILE        write the final state as JSON ("-": standard output, implies --quiet)
  --quiet             no CSV table
  --mesh FILE         write the final surface as a PLY mesh (an OBJ mesh if FILE ends in .obj)
  --mesh-every K DIR  write DIR/flow-NNNNNNNN.ply at the start, every K commands and after
                      the last one

Atlas: every member of the grid (end points included; c3 outer, c5 varying fastest), each flowed
forward until its first fallback or N commands (default 3000); one CSV row per member:
  c3,c5,embeds,area0,t_extinct0,commands,first_fallback,t_fail,ratio
  --jobs J            worker processes (default: all available cores); the table is the same
  --shard I/K         only the members whose index is I modulo K (0 <= I < K)
  --plot FILE.png     also draw the table as a heat map of ratio = t_fail / t_extinct0

Chart: from single-run tables written earlier, draw area, roundness and t_extinct against flow
time, one curve per table, labelled with its file name; from atlas tables (for example the
shards of a job array), draw the heat map that --plot draws.

Exit status: 0 success (a fallback is an outcome, not an error); 1 the starting shape cannot be
embedded, or an output could not be written; 2 bad command line.
)";
}

}  // namespace qf::flow
