#include "render/overlay.h"

#include "render/gl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "render/frame.h"
#include "render/metric_view.h"
#include "util/number_text.h"

namespace qf {

namespace {

std::string label(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.4g", value);
  return buffer;
}

}  // namespace

text_block_image overlay_image(const std::vector<std::string>& lines, const curvature_scale* bar,
                               double font_px) {
  if (bar == nullptr) {
    return render_text_block(lines, font_px);
  }
  // The bar runs linearly in u = K area / (4 pi) from colour_u_low to colour_u_high; the labels
  // under it name the fixed values where the colours turn, each under its place, with what it
  // means: "0 flat", "1 round", the ends. The marks across it show where this surface's K lies.
  // The bar keeps its size in proportion to the text: colour_bar_width x colour_bar_height at
  // the usual font size.
  const double scale = font_px / text_block_font_px;
  const int bar_full_width = static_cast<int>(std::lround(colour_bar_width * scale));
  const int bar_height = std::max(2, static_cast<int>(std::lround(colour_bar_height * scale)));
  const double char_width = text_block_metrics(font_px).advance;
  // Characters across the bar: the scale line, spaces included, is at least as wide as the bar.
  const int across = static_cast<int>(std::ceil(bar_full_width / char_width));
  const auto column = [&](double u) {
    return static_cast<int>(
        std::lround((u - colour_u_low) / (colour_u_high - colour_u_low) * (across - 1)));
  };
  std::string scale_line(static_cast<std::size_t>(across), ' ');
  const auto put = [&](double u, const std::string& text, bool right_aligned) {
    int at = column(u) - (right_aligned ? static_cast<int>(text.size()) - 1 : 0);
    at = std::max(at, 0);
    scale_line.replace(static_cast<std::size_t>(at), text.size(), text);
  };
  put(colour_u_low, label(colour_u_low), false);
  put(colour_u_flat, "0 flat", false);
  put(colour_u_round, "1 round", false);
  put(colour_u_high, label(colour_u_high), true);

  std::vector<std::string> with_room = lines;
  // The caption: the colours' quantity and the range this surface spans in it.
  with_room.push_back(std::string("colours: ") + bar->units_name + " from " +
                      screen_number(curvature_units(bar->k_min, bar->mean)) + " to " +
                      screen_number(curvature_units(bar->k_max, bar->mean)));
  with_room.emplace_back("");  // the bar is painted over this line
  with_room.push_back(scale_line);
  text_block_image image = render_text_block(with_room, font_px);
  const int line_height =
      (image.height - 2 * text_block_padding_px) / static_cast<int>(with_room.size());
  const int bar_line = static_cast<int>(with_room.size()) - 2;
  const int bar_top =
      text_block_padding_px + line_height * bar_line + (line_height - bar_height) / 2;
  const int bar_width = std::min(bar_full_width, image.width - 2 * text_block_padding_px);
  const auto put_pixel = [&](int row, int col, std::uint32_t word) {
    if (row >= 0 && row < image.height && col >= 0 && col < image.width) {
      image.pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(image.width) +
                   static_cast<std::size_t>(col)] = word;
    }
  };
  // NOTE: the image's words are Cairo's ARGB32, 0xAARRGGBB premultiplied; the bar is opaque.
  for (int col = 0; col < bar_width; ++col) {
    const double u = colour_u_low +
                     (colour_u_high - colour_u_low) * (col + 0.5) / static_cast<double>(bar_width);
    const std::array<float, 3> c = curvature_colour_of_units(u);
    const std::uint32_t word = 0xFF000000u |
                               (static_cast<std::uint32_t>(std::lround(255 * c[0])) << 16) |
                               (static_cast<std::uint32_t>(std::lround(255 * c[1])) << 8) |
                               static_cast<std::uint32_t>(std::lround(255 * c[2]));
    for (int row = bar_top; row < bar_top + bar_height; ++row) {
      put_pixel(row, text_block_padding_px + col, word);
    }
  }
  // The surface's range: a dark mark, 2 px wide, across the bar at the least and at the greatest
  // u (clamped to its ends where the range reaches past them).
  for (const double k : {bar->k_min, bar->k_max}) {
    const double u = curvature_units(k, bar->mean);
    if (!std::isfinite(u)) {
      continue;
    }
    const double f = std::clamp((u - colour_u_low) / (colour_u_high - colour_u_low), 0.0, 1.0);
    const int col = text_block_padding_px + static_cast<int>(std::lround(f * (bar_width - 2)));
    for (int row = bar_top; row < bar_top + bar_height; ++row) {
      put_pixel(row, col, 0xFF202020u);
      put_pixel(row, col + 1, 0xFF202020u);
    }
  }
  return image;
}

void draw_image_at(const text_block_image& image, int x, int y) {
  // NOTE: draw_text_block() puts the image text_block_margin_px in from the top left corner of
  // the viewport and reads nothing else of it; a viewport of height 1 whose top lies
  // text_block_margin_px above (x, y) therefore puts the image at (x, y). glDrawPixels is not
  // clipped to the viewport, only to the window.
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int top_from_bottom = viewport[1] + viewport[3] - y;
  glViewport(viewport[0] + x - text_block_margin_px, top_from_bottom + text_block_margin_px - 1, 1,
             1);
  draw_text_block(image);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void draw_metric_scale(int top_free, double font_px) {
  // The metric view's model-view matrix: the model moved camera_distance away along -z.
  GLdouble model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -camera_distance, 1};
  GLdouble projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  GLint viewport[4] = {0, 0, 0, 0};
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  grid_vector constant{};
  for (const double v : {0.0, 0.5, 1.0, 1.5}) {
    constant[0] = v;
    const std::array<float, 3> p = metric_graph_point(constant, 0);
    GLdouble wx = 0, wy = 0, wz = 0;
    if (gluProject(p[0], p[1], p[2], model, projection, viewport, &wx, &wy, &wz) != GL_TRUE) {
      continue;
    }
    const text_block_image image = render_text_block({label(v)}, font_px);
    // Centred on the value's height, from the top of the viewport. NOTE: taken in double, where
    // it is exact: in a window near INT_MAX pixels tall a value just below the bottom edge lies
    // beyond the range of int, and so may the sum of the viewport's origin and height.
    const int half_height = image.height / 2;  // whole pixels, as the label is placed
    const double y = std::round(static_cast<double>(viewport[1]) + viewport[3] - wy) - half_height;
    if (!(y >= top_free && y + image.height <= viewport[3])) {
      continue;
    }
    draw_image_at(image, 2, static_cast<int>(y));
  }
}

std::vector<std::uint8_t> read_shown_frame(int width, int height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(std::max(width, 0)) *
                                   static_cast<std::size_t>(std::max(height, 0)) * 4);
  if (pixels.empty()) {
    return pixels;
  }
  // Errors left by earlier calls (of the caller's drawing, of a window system) are not this
  // read's: clear them first.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint read_binding = 0;
  GLint draw_binding = 0;
  GLint samples = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_binding);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_binding);
  glGetIntegerv(GL_SAMPLES, &samples);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPushAttrib(GL_PIXEL_MODE_BIT);  // the read buffer
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
  glPixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);

  GLuint resolved = 0;
  GLuint colour = 0;
  if (samples > 0) {
    // NOTE: a blit from a multisampled framebuffer into a single-sampled one averages each
    // pixel's samples, the resolve that showing the frame does.
    glGenFramebuffers(1, &resolved);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(draw_binding));
    glReadBuffer(draw_binding == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
  } else {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(draw_binding));
    glReadBuffer(draw_binding == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0);
  }
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  const bool failed = glGetError() != GL_NO_ERROR;

  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_binding));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_binding));
  if (resolved != 0) {
    glDeleteFramebuffers(1, &resolved);
    glDeleteRenderbuffers(1, &colour);
  }
  glPopAttrib();
  glPopClientAttrib();
  if (failed) {
    pixels.clear();
  }
  return pixels;
}

}  // namespace qf
