#include "tools/flow/drawing.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "output/png.h"

namespace qf::flow {

// A perceptually ordered blue-green-yellow colour map (samples of the well-known "viridis"),
// linearly interpolated; u in [0, 1].
rgb colour_map(double u) {
  static constexpr std::array<rgb, 9> stops = {{{0.267, 0.005, 0.329},
                                                {0.283, 0.141, 0.458},
                                                {0.254, 0.265, 0.530},
                                                {0.207, 0.372, 0.553},
                                                {0.164, 0.471, 0.558},
                                                {0.128, 0.567, 0.551},
                                                {0.135, 0.659, 0.518},
                                                {0.478, 0.821, 0.318},
                                                {0.993, 0.906, 0.144}}};
  // NaN would pass through clamp and make the cast to an index undefined; every non-finite value,
  // +infinity included, takes the first colour.
  u = std::clamp(std::isfinite(u) ? u : 0.0, 0.0, 1.0);
  const double position = u * (stops.size() - 1);
  // At u = 1 the position is 8; holding i at 7 keeps stops[i + 1] inside the array, and f = 1 then
  // gives the last colour. For u = 0.3 the position is 2.4, so i = 2 and f = 0.4.
  const auto i = std::min(static_cast<std::size_t>(position), stops.size() - 2);
  const double f = position - static_cast<double>(i);
  return {stops[i].r + f * (stops[i + 1].r - stops[i].r),
          stops[i].g + f * (stops[i + 1].g - stops[i].g),
          stops[i].b + f * (stops[i + 1].b - stops[i].b)};
}

// Ticks at 1, 2 or 5 times a power of ten, about `wanted` of them over [lo, hi].
std::vector<double> nice_ticks(double lo, double hi, int wanted) {
  std::vector<double> ticks;
  // Written as a negation so that NaN limits land here too; an empty or reversed range gives the
  // single tick lo.
  if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi)) {
    ticks.push_back(lo);
    return ticks;
  }
  // For [0, 1] with 8 wanted, raw is 0.125 and power 0.1; 0.1 is too small, so the step is 0.2 and
  // six ticks result. The factor 10 serves a raw such as 0.7, which 5 times 0.1 does not reach.
  const double raw = (hi - lo) / wanted;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power;
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * power;
    if (step >= raw) {
      break;
    }
  }
  // The slack of 1e-9 steps keeps a tick at either end that rounding puts just outside.
  // Multiplying k by the step avoids the error a running sum would gather.
  for (double k = std::ceil(lo / step - 1e-9); k * step <= hi + step * 1e-9; k += 1) {
    const double value = k * step;
    // Gives a plain 0 where rounding leaves a tiny remainder or a negative zero, which %g would
    // show as "-0".
    ticks.push_back(std::fabs(value) < step * 1e-9 ? 0.0 : value);
  }
  return ticks;
}

std::string tick_label(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// Text with its anchor: ax, ay in [0, 1] choose which point of the text's box lands at (x, y).
void text_at(cairo_t* cr, const std::string& text, double x, double y, double ax, double ay,
             bool vertical) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  cairo_save(cr);
  cairo_translate(cr, x, y);
  if (vertical) {
    cairo_rotate(cr, -M_PI / 2);
  }
  // The offset is taken after the move and the turn, so ax and ay run along the text's own axes
  // even when it is vertical. Subtracting the bearings makes the anchor refer to the inked box,
  // not the pen's starting point.
  cairo_move_to(cr, -extents.x_bearing - ax * extents.width,
                -extents.y_bearing - ay * extents.height);
  cairo_show_text(cr, text.c_str());
  cairo_restore(cr);
}

void draw_axes(cairo_t* cr, const frame& f, const std::string& x_label, const std::string& y_label,
               bool x_tick_labels, bool y_log10) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, f.left, f.top, f.width, f.height);
  cairo_stroke(cr);
  cairo_set_font_size(cr, 13);
  for (const double x : nice_ticks(f.x0, f.x1, 8)) {
    const double p = f.px(x);
    cairo_move_to(cr, p, f.top + f.height);
    cairo_line_to(cr, p, f.top + f.height + 5);
    cairo_stroke(cr);
    if (x_tick_labels) {
      text_at(cr, tick_label(x), p, f.top + f.height + 9, 0.5, 0);
    }
  }
  double widest_y_tick = 0;
  for (double y : nice_ticks(f.y0, f.y1, 6)) {
    if (y_log10) {
      // A tick's value is a multiple of the step only to rounding: -3.0000000000000004 is 1e-03.
      if (std::abs(y - std::round(y)) > 1e-9) {
        continue;
      }
      y = std::round(y);
    }
    const double p = f.py(y);
    cairo_move_to(cr, f.left - 5, p);
    cairo_line_to(cr, f.left, p);
    cairo_stroke(cr);
    const std::string label = tick_label(y_log10 ? std::pow(10.0, y) : y);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, label.c_str(), &extents);
    widest_y_tick = std::max(widest_y_tick, extents.width);
    text_at(cr, label, f.left - 9, p, 1, 0.5);
  }
  cairo_set_font_size(cr, 15);
  if (!x_label.empty()) {
    text_at(cr, x_label, f.left + f.width / 2, f.top + f.height + 32, 0.5, 0);
  }
  // NOTE: the y label stands 58 px left of the box, clear of tick labels of up to about five
  // characters; longer ones (0.23332 on a slowly changing quantity) push it further left, so
  // that the two never overlap, though never off the page.
  cairo_text_extents_t label_extents;
  cairo_text_extents(cr, y_label.c_str(), &label_extents);
  const double half_label = label_extents.height / 2;
  const double clear_of_ticks = f.left - 9 - widest_y_tick - 6 - half_label;
  const double y_label_x = std::max(std::min(f.left - 58, clear_of_ticks), half_label + 2);
  text_at(cr, y_label, y_label_x, f.top + f.height / 2, 0.5, 0.5, true);
}

page blank_page(int width, int height) {
  page fresh{surface_ptr(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height),
                         cairo_surface_destroy),
             context_ptr(nullptr, cairo_destroy)};
  // If the surface could not be made, cairo_create still returns a context, one in an error state
  // that finish_page reports.
  fresh.context.reset(cairo_create(fresh.surface.get()));
  cairo_t* cr = fresh.context.get();
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  return fresh;
}

std::string finish_page(const std::string& path, const page& drawn, const std::string& what) {
  cairo_surface_t* surface = drawn.surface.get();
  // Cairo requires a flush before the pixels are read directly.
  cairo_surface_flush(surface);
  // Must come before the pixel loop, since a surface in error has no data to read.
  if (cairo_status(drawn.context.get()) != CAIRO_STATUS_SUCCESS) {
    return "cannot draw the " + what + ": " +
           cairo_status_to_string(cairo_status(drawn.context.get()));
  }
  // NOTE: an RGB24 surface holds one native-endian 32-bit word 0x00RRGGBB a pixel, the top byte
  // unused; the PNG writer takes the bytes R, G, B.
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (int y = 0; y < height; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      rgb.push_back(static_cast<std::uint8_t>((row[x] >> 16) & 255));
      rgb.push_back(static_cast<std::uint8_t>((row[x] >> 8) & 255));
      rgb.push_back(static_cast<std::uint8_t>(row[x] & 255));
    }
  }
  return output::write_png(path, rgb, width, height, 3);
}

void swatch(cairo_t* cr, double x, double y, double grey, const std::string& label) {
  cairo_rectangle(cr, x, y, 18, 14);
  cairo_set_source_rgb(cr, grey, grey, grey);
  // Keeps the rectangle as the current path, so the stroke below outlines the same box.
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  text_at(cr, label, x + 26, y + 7, 0, 0.5);
}

void release_drawing_caches() {
  // Cairo's font caches hold fontconfig objects, so they have to be dropped before fontconfig
  // itself is shut down.
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace qf::flow
