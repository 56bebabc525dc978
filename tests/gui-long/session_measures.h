// What the long sessions in the real window measure: the program's resident memory, how much
// two screenshots differ, and the size of the sphere on screen.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "solver/metric_state.h"
#include "tests/gui/picture.h"
#include "tests/gui/x_session.h"

namespace qf::gui {

// Radius of the round sphere's silhouette at start, pixels (see tests/gui/window_test.cpp).
inline const double sphere_silhouette =
    400 * std::tan(std::asin(7.0035 / 30)) / std::tan(20 * pi / 180);

// Allowed change of resident memory over a session, after its warm-up, kB.
inline constexpr long rss_tolerance_kb = 1024;

// Allowed growth of the program's own memory (private_kb) over a session after its warm-up,
// level against level (memory_level), kB.
inline constexpr long private_tolerance_kb = 1024;
// Readings at rest have settled once the last two come out no more than this above the highest
// before them, kB (readings_settled).
inline constexpr long settle_step_kb = 64;

// A field of /proc/PID/status in kB ("VmRSS", "RssAnon", "RssFile", "RssShmem"), or -1.
inline long status_kb(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const std::string head = field + ":";
  while (std::getline(status, line)) {
    if (line.rfind(head, 0) == 0) {
      std::istringstream fields(line.substr(head.size()));
      long kb = -1;
      fields >> kb;
      return kb;
    }
  }
  return -1;
}

// The memory the program itself holds, kB (RssAnon: its heap, its arenas, its static arrays,
// the blocks Mesa and GLUT allocate for it), or -1. NOTE: VmRSS adds RssFile, the pages of the
// shared libraries mapped in (57 MB of it Mesa's LLVM), which the kernel maps and drops with the
// page cache: code run for the first time maps its pages, and on a machine whose page cache is
// cold (a freshly made root) fewer neighbouring pages come along with each fault, so VmRSS grows
// by hundreds of kB over a session that allocates nothing; under memory pressure it shrinks.
// RssShmem is the X server's shared image of the window, fixed by its size.
inline long private_kb(pid_t pid) {
  return status_kb(pid, "RssAnon");
}

// A line with the four figures, for the log.
inline std::string memory_line(pid_t pid) {
  return "VmRSS " + std::to_string(status_kb(pid, "VmRSS")) + " RssAnon " +
         std::to_string(status_kb(pid, "RssAnon")) + " RssFile " +
         std::to_string(status_kb(pid, "RssFile")) + " RssShmem " +
         std::to_string(status_kb(pid, "RssShmem"));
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

// The program's own memory (private_kb) once the window is idle, kB, or -1 if it never came to
// rest: every event handled, nothing drawn since, then half a second more. NOTE: read while the
// window is drawing, the figures swing by a megabyte or more from one reading to the next (Mesa's
// rasteriser threads and the allocator's arenas come and go with the frames), so only readings
// at rest can be held to a bound of 1 MiB.
inline long private_kb_at_rest(program_window& window) {
  bool settled = false;
  screenshot_at_rest(window, settled);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return settled ? private_kb(window.pid()) : -1;
}

// The middle of the last three readings at rest after rounds of the same inputs, kB (0 when
// there are fewer). NOTE: even at rest the program's own memory is a block of 516 kB above or
// below the round before now and then, up and down in no order over tens of rounds (measured:
// up to two such blocks). Each is a mapping of 520 kB that Mesa's software rasteriser takes with
// posix_memalign while draw_full_surface draws its bands (strace -k of mmap), a buffer sized by
// the vertices of a draw: it is freed and taken again as the part of the surface drawn, which
// the trackball's turn decides, grows and shrinks; glibc's heap top moves by as much now and
// then. Memory held for good raises every reading; such a block moves one reading of three,
// never their middle.
inline long memory_level(const std::vector<long>& readings) {
  if (readings.size() < 3) {
    return 0;
  }
  std::array<long, 3> last = {readings[readings.size() - 3], readings[readings.size() - 2],
                              readings[readings.size() - 1]};
  std::sort(last.begin(), last.end());
  return last[1];
}

// Whether readings at rest after rounds of the same inputs have settled: the last two are no
// more than settle_step_kb above the highest of those before them (whatever fills once has
// filled; the blocks that come and go, see memory_level, bring no new high twice in a row).
inline bool readings_settled(const std::vector<long>& readings) {
  if (readings.size() < 3) {
    return false;
  }
  long highest = readings[0];
  for (std::size_t k = 1; k + 2 < readings.size(); ++k) {
    highest = std::max(highest, readings[k]);
  }
  return readings[readings.size() - 2] <= highest + settle_step_kb &&
         readings[readings.size() - 1] <= highest + settle_step_kb;
}

// "a, b, c kB".
inline std::string readings_text(const std::vector<long>& readings) {
  std::string text;
  for (const long kb : readings) {
    text += (text.empty() ? "" : ", ") + std::to_string(kb);
  }
  return text + " kB";
}

}  // namespace qf::gui
