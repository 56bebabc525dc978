#include "tools/flow/picture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstring>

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

double picture_font_px(int width, int height) {
  constexpr double least_font_px = 7;
  const double scale = std::min(width, height) / static_cast<double>(default_picture_side);
  return std::max(text_block_font_px * scale, least_font_px);
}

std::vector<std::string> picture_overlay_lines(const flow_record& record,
                                               const view_description& view, bool backward,
                                               bool zoom) {
  overlay_play still;
  still.forward = !backward;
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
  overlay.font_px = picture_font_px(view.width, view.height);
  if (std::string error = compose_frame(view, overlay, headless::end_window_order_frame);
      !error.empty()) {
    return error;
  }
  rgb.resize(static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.height) * 3);
  return headless::read_pixels_rgb(rgb);
}

std::string write_picture(const std::string& path, const view_description& view,
                          const std::vector<std::string>* info_lines,
                          std::span<const output::png_text> texts) {
  std::vector<std::uint8_t> rgb;
  if (std::string error = draw_picture(view, rgb, info_lines); !error.empty()) {
    return error;
  }
  return output::write_png(path, rgb, view.width, view.height, 3, texts);
}

void close_canvas() {
  headless::close_offscreen();
}

std::string probe_canvas_in_child() {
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
    const std::string error = headless::open_offscreen(1, 1);
    headless::close_offscreen();
    // A failed write leaves the parent with the generic message below, which is still true.
    (void)output::write_all(pipe_fds[1], error.data(), error.size());
    // _exit: the child must not run the parent's exit handlers or flush its stdio buffers.
    ::_exit(error.empty() ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  std::string said;
  (void)output::read_to_end(pipe_fds[0], said);
  ::close(pipe_fds[0]);
  int status = 0;
  if (output::wait_for_child(child, status) != 0) {
    return "cannot draw offscreen: the process that tried could not be waited for";
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    return {};
  }
  return said.empty() ? "cannot draw offscreen: the process that tried stopped unexpectedly" : said;
}

}  // namespace qf::flow
