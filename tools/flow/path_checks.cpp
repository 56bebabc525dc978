// The checks of every path the options name, made before anything runs (check_paths).
#include <unistd.h>

#include <algorithm>
#include <cstddef>

#include "headless/movie.h"
#include "output/place_check.h"
#include "tools/flow/files.h"
#include "tools/flow/option_values.h"
#include "tools/flow/options.h"
#include "tools/flow/output_names.h"

namespace qf::flow {

namespace {

// "WHAT: directory 'DIR' ..." when no file can be made in `dir`, else "".
std::string check_directory(const std::string& dir, const std::string& what) {
  switch (output::check_directory_place(dir)) {
    case output::directory_problem::missing:
      return what + ": directory " + in_quotes(dir) + " does not exist";
    case output::directory_problem::not_writable:
      return what + ": directory " + in_quotes(dir) + " is not writable";
    case output::directory_problem::none:
      break;
  }
  return {};
}

// A file the user named: not a directory, in a directory that takes new files, and a name the
// writers take (output/place_check.h), asked before the run so that a name they would refuse
// never costs the run first.
std::string check_file(const std::string& path, const std::string& what) {
  if (!path.empty() && path.back() == '/') {
    return what + ": " + in_quotes(path) + " names a directory, not a file";
  }
  if (output::is_directory(path)) {
    return what + ": " + in_quotes(path) + " is a directory";
  }
  if (std::string error = check_directory(output::directory_of(path), what); !error.empty()) {
    return error;
  }
  if (std::string error = output::create_probe(path, output::link_rule::follow); !error.empty()) {
    return what + ": " + error;
  }
  return {};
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
      if (::access(input.c_str(), R_OK) != 0) {
        error = "--chart: cannot read " + in_quotes(input);
      } else if (output::is_directory(input)) {
        error = "--chart: " + in_quotes(input) + " is a directory, not a table";
      } else if (std::find(opts.chart_inputs.begin(),
                           opts.chart_inputs.begin() + static_cast<std::ptrdiff_t>(i),
                           input) != opts.chart_inputs.begin() + static_cast<std::ptrdiff_t>(i)) {
        error = "--chart: " + in_quotes(input) + " is given twice";
      }
    }
  }
  // Last of all, once nothing else stops the run: the numbered files of an earlier run, refused
  // or (with --overwrite) removed.
  if (error.empty()) {
    error = stale_series_files(opts);
  }
  if (error.empty()) {
    error = remove_stale_series_files(opts);
  }
  return error;
}

}  // namespace qf::flow
