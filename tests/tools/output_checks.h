// Checks of what a run of quellform-flow left behind: its messages, the files in a directory, and
// whether a PNG file is whole.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

// A PNG file's pixels, as the tool wrote them (its alpha dropped).
struct image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
  int r(int x, int y) const { return static_cast<int>(at(x, y) >> 16 & 0xff); }
  int g(int x, int y) const { return static_cast<int>(at(x, y) >> 8 & 0xff); }
  int b(int x, int y) const { return static_cast<int>(at(x, y) & 0xff); }
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
  // Whether the pixel shows something drawn: the frame is cleared to black.
  bool drawn(int x, int y) const { return r(x, y) + g(x, y) + b(x, y) > 30; }
  // The width of what is drawn on row y, from its first drawn pixel to its last; 0 for none.
  int drawn_width(int y) const {
    int first = -1;
    int last = -1;
    for (int x = 0; x < width; ++x) {
      if (drawn(x, y)) {
        first = first < 0 ? x : first;
        last = x;
      }
    }
    return first < 0 ? 0 : last - first + 1;
  }
};

// The pixels of the PNG file at `path`; an empty image (and a failure) when it cannot be read.
inline image read_png(const std::string& path) {
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
      cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy);
  image result;
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    ADD_FAILURE() << "cannot read " << path;
    return result;
  }
  result.width = cairo_image_surface_get_width(surface.get());
  result.height = cairo_image_surface_get_height(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  for (int y = 0; y < result.height; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < result.width; ++x) {
      result.pixels.push_back(row[x] & 0xffffffu);
    }
  }
  return result;
}

}  // namespace qf::test
