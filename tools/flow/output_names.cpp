#include "tools/flow/output_names.h"

#include <sys/stat.h>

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
  return (canonical.empty() ? absolute : canonical).lexically_normal().string();
}

bool same_file(const std::string& a, const std::string& b) {
  if (resolved(a) == resolved(b)) {
    return true;
  }
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

std::string series_file_name(numbered_series series, long long n, bool at_start) {
  const series_pattern p = pattern_of(series);
  char digits[32];
  std::snprintf(digits, sizeof digits, "%0*lld", p.digits, n);
  const char* suffix = series == numbered_series::thumbnails && !at_start ? p.suffixes[1]
                                                                          : p.suffixes[0];
  return std::string(p.prefix) + digits + suffix;
}

std::string in_directory(const std::string& dir, const std::string& name) {
  return dir + (dir.ends_with('/') ? "" : "/") + name;
}

bool is_series_file_name(numbered_series series, std::string_view name) {
  const series_pattern p = pattern_of(series);
  if (!name.starts_with(p.prefix)) {
    return false;
  }
  name.remove_prefix(std::strlen(p.prefix));
  for (const char* suffix : p.suffixes) {
    if (suffix == nullptr || !name.ends_with(suffix)) {
      continue;
    }
    const std::string_view digits = name.substr(0, name.size() - std::strlen(suffix));
    if (static_cast<int>(digits.size()) >= p.digits &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> series_files(const std::string& dir, numbered_series series) {
  std::vector<std::string> found;
  std::error_code error;
  for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (is_series_file_name(series, name)) {
      found.push_back(name);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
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

std::string stale_series_files(const options& opts) {
  if (opts.overwrite) {
    return {};
  }
  for (const auto& [series, where] : series_asked(opts)) {
    const auto& [dir, option] = where;
    const std::vector<std::string> stale = series_files(dir, series);
    if (!stale.empty()) {
      const std::string more =
          stale.size() > 1 ? " and " + std::to_string(stale.size() - 1) + " more such files"
                           : std::string();
      return std::string(option) + ": " + in_quotes(dir) + " already holds " +
             in_quotes(stale.front()) + more + " of an earlier run (--overwrite removes them)";
    }
  }
  return {};
}

std::string remove_stale_series_files(const options& opts) {
  if (!opts.overwrite) {
    return {};
  }
  for (const auto& [series, where] : series_asked(opts)) {
    const auto& [dir, option] = where;
    for (const std::string& name : series_files(dir, series)) {
      const std::string path = in_directory(dir, name);
      if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
        return std::string(option) + ": cannot remove " + in_quotes(path) + ": " +
               std::strerror(errno);
      }
    }
  }
  return {};
}

}  // namespace qf::flow
