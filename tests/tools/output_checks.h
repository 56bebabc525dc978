// Checks of what a run of quellform-flow left behind: its messages, the files in a directory, and
// whether a PNG file is whole.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/tools/tool_runner.h"

namespace qf::test {

// The tool's messages: lines on standard error (a progress line never appears, it is no terminal).
inline std::vector<std::string> message_lines(const tool_result& result) {
  return split_lines(result.err);
}

// Every file name in `dir` (recursively, relative), sorted.
inline std::vector<std::string> files_under(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    names.push_back(std::filesystem::relative(entry.path(), dir).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) {
    text += name + " ";
  }
  return text;
}

inline bool png_is_complete(const std::string& path) {
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
      cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy);
  return cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace qf::test
