// What the long sessions in the real window measure: the program's resident memory, how much
// two screenshots differ, and the size of the sphere on screen.
#pragma once

#include <sys/types.h>

#include <cmath>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>

#include "solver/metric_state.h"
#include "tests/gui/picture.h"
#include "tests/gui/x_session.h"

namespace qf::gui {

// Radius of the round sphere's silhouette at start, pixels (see tests/gui/window_test.cpp).
inline const double sphere_silhouette =
    400 * std::tan(std::asin(7.0035 / 30)) / std::tan(20 * pi / 180);

// Allowed change of resident memory over a session, after its warm-up, kB.
inline constexpr long rss_tolerance_kb = 1024;

// VmRSS of a process in kB from /proc/PID/status, or -1.
inline long resident_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      std::istringstream fields(line.substr(6));
      long kb = -1;
      fields >> kb;
      return kb;
    }
  }
  return -1;
}

// Pixels that differ between two screenshots within the rectangle [x0, x1) x [y0, y1) (all of
// them when the sizes differ).
inline int differing_pixels(const screenshot& a, const screenshot& b, int x0 = 0, int y0 = 0,
                            int x1 = 1 << 30, int y1 = 1 << 30) {
  if (a.width != b.width || a.height != b.height) {
    return a.width * a.height;
  }
  int n = 0;
  for (int y = y0; y < y1 && y < a.height; ++y) {
    for (int x = x0; x < x1 && x < a.width; ++x) {
      const std::size_t k = 3 * (static_cast<std::size_t>(y) * a.width + x);
      n += (a.rgb[k] != b.rgb[k] || a.rgb[k + 1] != b.rgb[k + 1] || a.rgb[k + 2] != b.rgb[k + 2])
               ? 1
               : 0;
    }
  }
  return n;
}

// Radius of the silhouette about the window's centre, along the middle row, pixels.
inline double silhouette_radius(const screenshot& s) {
  return 0.5 * (extent(s, 400, 400, 1, 0) + extent(s, 399, 399, -1, 0));
}

}  // namespace qf::gui
