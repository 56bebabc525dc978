#include "tools/flow/picture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "headless/offscreen.h"
#include "output/png.h"
#include "output/posix.h"
#include "render/compose.h"
#include "render/frame.h"
#include "render/overlay_facts.h"
#include "render/text_block.h"

namespace qf::flow {

int spotlight_half_degrees(double degrees) {
  // A drag adds one half degree per pixel and keeps the sum modulo a full turn with the sign of
  // the sum (C++'s %), so any angle has exactly one value in -719 ... 719.
  const double reduced = std::fmod(2 * degrees, 720.0);
  return static_cast<int>(std::lround(reduced) % 720);
}

view_description picture_view_description(const picture_options& picture, bool choosing) {
  view_description chosen;
  chosen.metric = picture.view == picture_view::metric;
  chosen.choosing = choosing;
  chosen.spin_cos = std::cos(picture.spin);
  chosen.spin_sin = std::sin(picture.spin);
  chosen.trackball = trackball_turn(picture.turn_x, picture.turn_y);
  chosen.spotlight = true;
  chosen.spinxlight = spotlight_half_degrees(picture.spotlight_x);
  chosen.spinylight = spotlight_half_degrees(picture.spotlight_y);
  chosen.width = picture.width;
  chosen.height = picture.height;
  chosen.curvature_colours = picture.curvature;
  return described_view(chosen);
}

std::vector<std::string> picture_overlay_lines(const flow_record& record,
                                               const view_description& view, bool backward,
                                               bool zoom) {
  overlay_play still;
  still.forward = !backward;
  still.broken_backward = backward;  // a run goes one way: its breakdown is of that direction
  still.zoom = zoom;
  return overlay_lines_now(record, view, still);
}

std::string prepare_canvas(int width, int height) {
  if (headless::offscreen_is_open() && headless::offscreen_width() == width &&
      headless::offscreen_height() == height) {
    return {};
  }
  if (std::string error = headless::open_offscreen(width, height); !error.empty()) {
    return error;
  }
  // The state every frame relies on, set once per context; everything else each frame sets for
  // itself.
  enable_lighting_and_depth();
  return {};
}

std::string draw_picture(const view_description& view, std::vector<std::uint8_t>& rgb,
                         const std::vector<std::string>* info_lines) {
  if (std::string error = prepare_canvas(view.width, view.height); !error.empty()) {
    return error;
  }
  // The frame is drawn in the row order of a window, so that it is a window's to the pixel; the
  // text over it is drawn in window coordinates into the upright frame that
  // end_window_order_frame leaves current.
  if (std::string error = headless::begin_window_order_frame(); !error.empty()) {
    return error;
  }
  frame_overlay overlay;
  if (info_lines != nullptr) {
    overlay.lines = *info_lines;
  }
  overlay.colour_bar = true;
  overlay.metric_scale = info_lines != nullptr;
  overlay.font_px = overlay_font_px(view.width, view.height);
  overlay.within_corner = true;
  if (std::string error = compose_frame(view, overlay, headless::end_window_order_frame);
      !error.empty()) {
    return error;
  }
  rgb.resize(static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.height) * 3);
  return headless::read_pixels_rgb(rgb);
}

std::string write_picture(const std::string& path, const view_description& view,
                          const std::vector<std::string>* info_lines,
                          std::span<const output::png_text> texts, output::link_rule rule,
                          output::output_batch* batch) {
  std::vector<std::uint8_t> rgb;
  if (std::string error = draw_picture(view, rgb, info_lines); !error.empty()) {
    return error;
  }
  return output::write_png(path, rgb, view.width, view.height, 3, texts, rule, batch);
}

void close_canvas() {
  headless::close_offscreen();
}

namespace {

// "" when the address space this process has taken at its peak (VmPeak) leaves a quarter of the
// limit (ulimit -v) free, else why drawing is refused.
// NOTE: short of address space Mesa does not fail its calls but crashes inside them, and not at
// the same point each time: a context that opened in the probe at 90 % of the limit can crash
// the run's own opening. A quarter of room covered every limit tried (300 MB to 2.5 GB).
std::string address_space_headroom() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return {};
  }
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) {
    return {};
  }
  unsigned long long peak_kib = 0;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    constexpr std::string_view key = "VmPeak:";
    if (std::string_view(line).starts_with(key)) {
      peak_kib = std::strtoull(line + key.size(), nullptr, 10);  // "VmPeak:   123456 kB"
      break;
    }
  }
  std::fclose(status);
  const unsigned long long limit_kib = static_cast<unsigned long long>(limit.rlim_cur) / 1024;
  if (peak_kib == 0 || peak_kib * 4 <= limit_kib * 3) {
    return {};
  }
  return "cannot draw offscreen: drawing takes " + std::to_string(peak_kib / 1024) +
         " MiB of address space, too near the limit of " + std::to_string(limit_kib / 1024) +
         " MiB (ulimit -v) to draw without crashing";
}

}  // namespace

std::string probe_canvas_in_child(int width, int height) {
  int pipe_fds[2] = {-1, -1};
  if (::pipe(pipe_fds) != 0) {
    return std::string("cannot look for an offscreen context: ") + std::strerror(errno);
  }
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return std::string("cannot look for an offscreen context: ") + std::strerror(error);
  }
  if (child == 0) {
    ::close(pipe_fds[0]);
    // What Mesa or the C library print as they fail (glibc's "double free or corruption" as it
    // aborts) is not for the user: the parent gives the one line.
    if (const int quiet = ::open("/dev/null", O_WRONLY); quiet >= 0) {
      ::dup2(quiet, STDERR_FILENO);
      ::close(quiet);
    }
    std::string error;
    try {
      // A frame begun, ended and read back as every picture is: the buffers that Mesa allocates
      // only when the first frame is drawn are then taken too.
      error = headless::open_offscreen(width, height);
      if (error.empty()) {
        error = headless::begin_window_order_frame();
      }
      if (error.empty()) {
        error = headless::end_window_order_frame();
      }
      if (error.empty()) {
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) *
                                      static_cast<std::size_t>(height) * 3);
        error = headless::read_pixels_rgb(rgb);
      }
      if (error.empty()) {
        error = address_space_headroom();
      }
      headless::close_offscreen();
    } catch (const std::bad_alloc&) {
      error = "cannot draw offscreen: out of memory";
    }
    // A failed write leaves the parent with the generic message below, which is still true.
    (void)output::write_all(pipe_fds[1], error.data(), error.size());
    // _exit: the child must not run the parent's exit handlers or flush its stdio buffers.
    ::_exit(error.empty() ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  // NOTE: short of memory, Mesa's threads can wait for each other for ever; 30 s is far
  // beyond what opening a context takes (a tenth of a second here).
  constexpr int probe_milliseconds = 30'000;
  pollfd answer{pipe_fds[0], POLLIN, 0};
  int ready = 0;
  while ((ready = ::poll(&answer, 1, probe_milliseconds)) < 0 && errno == EINTR) {
  }
  bool hung = false;
  if (ready == 0) {
    ::kill(child, SIGKILL);
    hung = true;
  }
  std::string said;
  if (!hung) {
    (void)output::read_to_end(pipe_fds[0], said);
  }
  ::close(pipe_fds[0]);
  int status = 0;
  if (output::wait_for_child(child, status) != 0) {
    return "cannot draw offscreen: the process that tried could not be waited for";
  }
  if (hung) {
    return "cannot draw offscreen: opening the offscreen context did not finish within 30 s "
           "(short of memory?)";
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    return {};
  }
  if (WIFSIGNALED(status)) {
    return "cannot draw offscreen: opening the offscreen context crashed (signal " +
           std::to_string(WTERMSIG(status)) + ", most often memory running out)";
  }
  return said.empty() ? "cannot draw offscreen: the process that tried stopped unexpectedly" : said;
}

}  // namespace qf::flow
