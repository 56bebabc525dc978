#include "tools/flow/picture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "headless/offscreen.h"
#include "output/png.h"
#include "render/frame.h"
#include "render/overlay.h"
#include "render/overlay_facts.h"
#include "render/overlay_text.h"
#include "solver/measures.h"
#include "solver/metric_state.h"

namespace qf::flow {

Matrix_3_3 trackball_turn(double turn_x, double turn_y) {
  // NOTE: a drag turns the model about the screen axis at right angles to it, so that the point
  // nearest the viewer follows the pointer; the second drag turns what the first left
  // (rmat = R2 refmat). Down (x axis): R_x(a) carries +y towards +z. Right (y axis): R_y(b)
  // carries +z towards +x.
  const double ca = std::cos(turn_x);
  const double sa = std::sin(turn_x);
  const double cb = std::cos(turn_y);
  const double sb = std::sin(turn_y);
  const Matrix_3_3 about_x = new_Matrix_3_3(1, 0, 0, 0, ca, -sa, 0, sa, ca);
  const Matrix_3_3 about_y = new_Matrix_3_3(cb, 0, sb, 0, 1, 0, -sb, 0, cb);
  Matrix_3_3 turned{};
  Matrix_3_3_multiply(about_y, about_x, turned);
  return turned;
}

int spotlight_half_degrees(double degrees) {
  // The window adds one half degree per pixel of drag and keeps the sum modulo a full turn with
  // the sign of the sum (C++'s %), so any angle has exactly one value in -719 ... 719.
  const double reduced = std::fmod(2 * degrees, 720.0);
  return static_cast<int>(std::lround(reduced) % 720);
}

view_description picture_view_description(const picture_options& picture, bool choosing) {
  view_description view;
  view.metric = picture.view == picture_view::metric ? 1 : 0;
  view.choosing = choosing ? 1 : 0;
  view.still_ok = still_ok;
  view.spin_cos = std::cos(picture.spin);
  view.spin_sin = std::sin(picture.spin);
  view.trackball = trackball_turn(picture.turn_x, picture.turn_y);
  view.spotlight = 1;
  view.spinxlight = spotlight_half_degrees(picture.spotlight_x);
  view.spinylight = spotlight_half_degrees(picture.spotlight_y);
  view.width = picture.width;
  view.height = picture.height;
  // As the window: the colours colour the surface only, never the metric view.
  view.curvature_colours = picture.curvature && view.metric == 0 ? 1 : 0;
  if (view.curvature_colours == 1) {
    view.curvature = measured_curvature_scale();
  }
  return view;
}

std::vector<std::string> picture_overlay_lines(const picture_record& record,
                                               const view_description& view) {
  overlay_facts f;
  f.mode = view.choosing == 1 ? overlay_mode::choosing
           : still_ok == 1    ? overlay_mode::flowing
                              : overlay_mode::stopped;
  f.c3 = record.c3;
  f.c5 = record.c5;
  f.commands = record.commands;
  f.t = record.t;
  f.lifetime = extinction_time(0, record.start_area);
  measure_overlay_facts(f);
  // NOTE: once a command has fallen back every later one falls back too (still_ok stays 0 until
  // a new shape), and a fallback adds no time, so the t of the record is where the flow broke
  // down.
  f.broken_down = still_ok == 0;
  f.breakdown_t = record.t;
  f.playing = false;
  f.play_forward = !record.backward;
  f.metric_view = view.metric == 1;
  f.curvature_colours = view.curvature_colours == 1;
  return overlay_lines(f);
}

std::string prepare_canvas(int width, int height) {
  if (headless::offscreen_is_open() && headless::offscreen_width() == width &&
      headless::offscreen_height() == height) {
    return {};
  }
  if (std::string error = headless::open_offscreen(width, height); !error.empty()) {
    return error;
  }
  // The state the window program sets once after its window exists; everything else each frame
  // sets for itself.
  enable_lighting_and_depth();
  return {};
}

std::string draw_picture(const view_description& view, std::vector<std::uint8_t>& rgb,
                         const std::vector<std::string>* info_lines) {
  if (std::string error = prepare_canvas(view.width, view.height); !error.empty()) {
    return error;
  }
  // The frame is drawn in the row order of a window, so that it is the window's to the pixel.
  if (std::string error = headless::begin_window_order_frame(); !error.empty()) {
    return error;
  }
  draw_frame(view);
  if (std::string error = headless::end_window_order_frame(); !error.empty()) {
    return error;
  }
  // What the window's display() draws over the frame when the help is off: the info block or
  // nothing, with the colour bar under it while the colours are on. Drawn in window
  // coordinates, into the upright frame that end_window_order_frame left current.
  const bool bar = view.curvature_colours == 1;
  if (info_lines != nullptr || bar) {
    const text_block_image block =
        overlay_image(info_lines != nullptr ? *info_lines : std::vector<std::string>(),
                      bar ? &view.curvature : nullptr);
    draw_text_block(block);
    if (view.metric == 1 && info_lines != nullptr) {
      draw_metric_scale(block.height + 2 * text_block_margin_px);
    }
  }
  rgb.resize(static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.height) * 3);
  return headless::read_pixels_rgb(rgb);
}

std::string write_picture(const std::string& path, const view_description& view,
                          const std::vector<std::string>* info_lines) {
  std::vector<std::uint8_t> rgb;
  if (std::string error = draw_picture(view, rgb, info_lines); !error.empty()) {
    return error;
  }
  return output::write_png(path, rgb, view.width, view.height, 3);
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
    std::size_t done = 0;
    while (done < error.size()) {
      const ssize_t n = ::write(pipe_fds[1], error.data() + done, error.size() - done);
      if (n <= 0) {
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    // _exit: the child must not run the parent's exit handlers or flush its stdio buffers.
    ::_exit(error.empty() ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  std::string said;
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    said.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    return {};
  }
  return said.empty() ? "cannot draw offscreen: the process that tried stopped unexpectedly" : said;
}

}  // namespace qf::flow
