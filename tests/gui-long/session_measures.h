// What the long sessions in the real window measure: the program's resident memory, how much
// two screenshots differ, and the size of the sphere on screen.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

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

// Waits until the window has handled every event: two screenshots alike in a row. Gives the
// last one, and in `settled` whether that happened within the wait.
inline screenshot screenshot_at_rest(program_window& window, bool& settled) {
  settled = false;
  screenshot before = window.shot();
  window.wait_for(
      [&](const screenshot& s) {
        const bool same = differing_pixels(s, before) == 0;
        before = s;
        return same;
      },
      settled);
  return before;
}

// Resident memory of the window's process once it is idle, kB, or -1 if it never came to rest:
// every event handled, nothing drawn since, then half a second more. NOTE: read while the
// window is drawing, the resident size swings by a megabyte or more from one reading to the
// next (Mesa's rasteriser threads and the allocator's arenas come and go with the frames), so
// only readings at rest can be held to a bound of 1 MiB.
inline long resident_kb_at_rest(program_window& window) {
  bool settled = false;
  screenshot_at_rest(window, settled);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return settled ? resident_kb(window.pid()) : -1;
}

}  // namespace qf::gui
