#include "tools/flow/output_names.h"

#include "tools/flow/atlas_table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

namespace qf::flow {

namespace {

std::string in_quotes(const std::string& text) {
  return "'" + text + "'";
}

struct series_pattern {
  const char* prefix;
  int digits;  // at least this many, zero-padded
  const char* suffixes[2];
};

series_pattern pattern_of(numbered_series series) {
  switch (series) {
    case numbered_series::frames:
      return {"frame-", 6, {".png", nullptr}};
    case numbered_series::meshes:
      return {"flow-", 8, {".ply", nullptr}};
    case numbered_series::states:
      return {"state-", 8, {".json", nullptr}};
    case numbered_series::thumbnails:
      return {"member-", 9, {"-start.png", "-end.png"}};
  }
  return {"", 0, {nullptr, nullptr}};
}

// Where each series goes, with the option that asks for it; empty when it is not asked for.
std::vector<std::pair<numbered_series, std::pair<std::string, const char*>>> series_asked(
    const options& opts) {
  std::vector<std::pair<numbered_series, std::pair<std::string, const char*>>> asked;
  if (opts.mode == tool_mode::run && opts.frames_every > 0) {
    asked.push_back({numbered_series::frames, {opts.frames_dir, "--frames-every"}});
  }
  if (opts.mode == tool_mode::run && opts.mesh_every > 0) {
    asked.push_back({numbered_series::meshes, {opts.mesh_dir, "--mesh-every"}});
  }
  if (opts.mode == tool_mode::run && opts.state_every > 0) {
    asked.push_back({numbered_series::states, {opts.state_dir, "--state-every"}});
  }
  if (opts.mode == tool_mode::atlas && opts.thumbnails_dir) {
    asked.push_back({numbered_series::thumbnails, {*opts.thumbnails_dir, "--thumbnails"}});
  }
  return asked;
}

// The path with "." and ".." and symbolic links of its existing part resolved.
std::string resolved(const std::string& path) {
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, ignored);
  // weakly_canonical returns an empty path on error; the absolute path then stands in, so the
  // comparison still has something to work on.
  return (canonical.empty() ? absolute : canonical).lexically_normal().string();
}

bool same_file(const std::string& a, const std::string& b) {
  // Comparing resolved paths also covers outputs that do not exist yet, for which stat below
  // fails.
  if (resolved(a) == resolved(b)) {
    return true;
  }
  struct stat first {};
  struct stat second {};
  // Hard links have different paths but share an inode. Inode numbers are unique only within one
  // file system, hence the device comparison too.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

std::string series_file_name(numbered_series series, long long n, bool at_start) {
  const series_pattern p = pattern_of(series);
  char digits[32];
  std::snprintf(digits, sizeof digits, "%0*lld", p.digits, n);
  const char* suffix =
      series == numbered_series::thumbnails && !at_start ? p.suffixes[1] : p.suffixes[0];
  return std::string(p.prefix) + digits + suffix;
}

std::string in_directory(const std::string& dir, const std::string& name) {
  return dir + (dir.ends_with('/') ? "" : "/") + name;
}

std::optional<long long> series_file_number(numbered_series series, std::string_view name) {
  const series_pattern p = pattern_of(series);
  if (!name.starts_with(p.prefix)) {
    return std::nullopt;
  }
  name.remove_prefix(std::strlen(p.prefix));
  for (const char* suffix : p.suffixes) {
    if (suffix == nullptr || !name.ends_with(suffix)) {
      continue;
    }
    const std::string_view digits = name.substr(0, name.size() - std::strlen(suffix));
    // NOTE: exactly the width series_file_name() gives: the padded width, or more digits only
    // without a leading zero (frame-0000001.png is no name of the series); at most 18 digits,
    // far beyond any number a run reaches, so the value always fits.
    if (static_cast<int>(digits.size()) < p.digits || digits.size() > 18 ||
        (static_cast<int>(digits.size()) > p.digits && digits.front() == '0') ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    long long n = 0;
    for (const char c : digits) {
      n = 10 * n + (c - '0');
    }
    return n;
  }
  return std::nullopt;
}

bool is_series_file_name(numbered_series series, std::string_view name) {
  return series_file_number(series, name).has_value();
}

std::string same_output_paths(const options& opts) {
  std::vector<std::pair<const char*, std::string>> outputs;
  if (opts.state_path && *opts.state_path != "-") {
    outputs.emplace_back("--state", *opts.state_path);
  }
  for (const auto& [name, path] :
       {std::pair{"--mesh", opts.mesh_path}, std::pair{"--picture", opts.picture_path},
        std::pair{"--movie", opts.movie_path}, std::pair{"--plot", opts.plot_path}}) {
    if (path) {
      outputs.emplace_back(name, *path);
    }
  }
  if (opts.mode == tool_mode::chart) {
    outputs.emplace_back("--chart", opts.chart_path);
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    // With j below i each pair is compared once, and the message names the options in the order
    // they were collected.
    for (std::size_t j = 0; j < i; ++j) {
      if (same_file(outputs[i].second, outputs[j].second)) {
        return std::string(outputs[j].first) + " and " + outputs[i].first + " both write " +
               in_quotes(outputs[i].second);
      }
    }
  }
  if (opts.mode == tool_mode::chart) {
    for (const auto& input : opts.chart_inputs) {
      if (same_file(input, opts.chart_path)) {
        return "--chart: " + in_quotes(input) + " is both a table to read and the picture to write";
      }
    }
  }
  // The curve a run starts from is read before the run; an output over it would replace it.
  if (opts.profile_path) {
    for (const auto& [name, path] : outputs) {
      if (same_file(*opts.profile_path, path)) {
        return std::string(name) + ": " + in_quotes(path) + " is the --profile curve the run " +
               "starts from; writing it would destroy the curve";
      }
    }
  }
  return {};
}

namespace {

// The largest number of `series` the run of `opts` writes: the last frame, the last command, the
// last member of the grid.
long long last_number(numbered_series series, const options& opts) {
  switch (series) {
    case numbered_series::frames:
      // A frame at the start, at every multiple of K, and after the last command.
      return opts.steps / opts.frames_every + (opts.steps % opts.frames_every != 0 ? 1 : 0);
    case numbered_series::meshes:
    case numbered_series::states:
      return opts.steps;
    case numbered_series::thumbnails:
      return atlas_member_count(opts) - 1;
  }
  return 0;
}

// Whether file number `n` of `series` is one of this run's: any number of the padded width (an
// earlier, longer run of the series in the same directory is this run's to replace, or its
// leftovers would be taken for part of it), wider ones only up to the run's last; of the
// thumbnails only the members of this shard, so that shards may share one directory.
bool owned_by_run(numbered_series series, long long n, const options& opts) {
  long long padded_max = 1;
  for (int i = 0; i < pattern_of(series).digits; ++i) {
    padded_max *= 10;
  }
  if (n > std::max(padded_max - 1, last_number(series, opts))) {
    return false;
  }
  return series != numbered_series::thumbnails || n % opts.shard_count == opts.shard_index;
}

// The identity of `path` itself (not of what a link points to), and of what it leads to.
bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool is_an_input(const std::string& path, const struct stat& entry, const options& opts) {
  if (!opts.profile_path) {
    return false;
  }
  struct stat input {};
  struct stat target {};
  const bool named = ::lstat(opts.profile_path->c_str(), &input) == 0;
  const bool followed = ::stat(opts.profile_path->c_str(), &target) == 0;
  return (named && same_inode(input, entry)) || (followed && same_inode(target, entry)) ||
         resolved(path) == resolved(*opts.profile_path);
}

}  // namespace

series_cleaning plan_series_cleaning(const options& opts) {
  series_cleaning plan;
  for (const auto& [series, where] : series_asked(opts)) {
    const auto& [dir, option] = where;
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      const std::optional<long long> n = series_file_number(series, name);
      if (n && owned_by_run(series, *n, opts)) {
        names.push_back(name);
      }
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string path = in_directory(dir, name);
      struct stat entry {};
      if (::lstat(path.c_str(), &entry) != 0) {
        continue;  // gone since the directory was read
      }
      const char* what = S_ISDIR(entry.st_mode)                             ? "a directory"
                         : S_ISREG(entry.st_mode) || S_ISLNK(entry.st_mode) ? nullptr
                                                                            : "no regular file";
      if (what != nullptr) {
        plan.error = std::string(option) + ": " + in_quotes(path) + " is " + what +
                     " named as a file of the series; nothing is removed, move it away";
        return plan;
      }
      if (is_an_input(path, entry, opts)) {
        plan.error = std::string(option) + ": " + in_quotes(path) +
                     " is the --profile curve the run starts from; the run would replace it";
        return plan;
      }
      plan.files.push_back({option, dir, path});
    }
    if (!names.empty() && opts.overwrite && ::access(dir.c_str(), W_OK | X_OK) != 0) {
      plan.error = std::string(option) + ": cannot remove the files of an earlier run from " +
                   in_quotes(dir) + ": " + std::strerror(errno);
      return plan;
    }
  }
  return plan;
}

std::string stale_series_files(const options& opts) {
  const series_cleaning plan = plan_series_cleaning(opts);
  if (!plan.error.empty() || opts.overwrite || plan.files.empty()) {
    return plan.error;
  }
  const series_cleaning::file& first = plan.files.front();
  const auto same_option = std::count_if(plan.files.begin(), plan.files.end(),
                                         [&](const auto& f) { return f.option == first.option; });
  const std::string more = same_option > 1
                               ? " and " + std::to_string(same_option - 1) + " more such files"
                               : std::string();
  return std::string(first.option) + ": " + in_quotes(first.dir) + " already holds " +
         in_quotes(std::filesystem::path(first.path).filename().string()) + more +
         " of an earlier run (--overwrite removes them)";
}

std::string remove_stale_series_files(const options& opts) {
  if (!opts.overwrite) {
    return {};
  }
  // Everything is decided again here, before anything is removed: the directory may have changed
  // since the command line was checked.
  const series_cleaning plan = plan_series_cleaning(opts);
  if (!plan.error.empty()) {
    return plan.error;
  }
  for (const series_cleaning::file& f : plan.files) {
    // unlink, never rmdir: a directory put there since is refused by the system, not removed.
    if (::unlink(f.path.c_str()) != 0 && errno != ENOENT) {
      return std::string(f.option) + ": cannot remove " + in_quotes(f.path) + ": " +
             std::strerror(errno);
    }
  }
  return {};
}

}  // namespace qf::flow
