#include "tools/flow/flow_chart.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "tools/flow/drawing.h"
#include "tools/flow/numbers.h"

namespace qf::flow {

std::string write_flow_chart(const std::string& path, const std::vector<flow_series>& series) {
  constexpr int page_width = 1000;
  constexpr int page_height = 980;
  surface_ptr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, page_width, page_height),
                      cairo_surface_destroy);
  context_ptr context(cairo_create(surface.get()), cairo_destroy);
  cairo_t* cr = context.get();
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

  // Colours that stay apart from each other (the "tab10" set).
  static constexpr std::array<rgb, 10> palette = {{{0.122, 0.467, 0.706},
                                                   {1.000, 0.498, 0.055},
                                                   {0.173, 0.627, 0.173},
                                                   {0.839, 0.153, 0.157},
                                                   {0.580, 0.404, 0.741},
                                                   {0.549, 0.337, 0.294},
                                                   {0.890, 0.467, 0.761},
                                                   {0.498, 0.498, 0.498},
                                                   {0.737, 0.741, 0.133},
                                                   {0.090, 0.745, 0.812}}};

  double t_lo = INFINITY;
  double t_hi = -INFINITY;
  for (const auto& s : series) {
    for (const double t : s.t) {
      if (std::isfinite(t)) {
        t_lo = std::min(t_lo, t);
        t_hi = std::max(t_hi, t);
      }
    }
  }
  if (!(t_hi > t_lo)) {
    t_lo = std::isfinite(t_lo) ? t_lo - 0.5 : 0;
    t_hi = t_lo + 1;
  }

  struct panel {
    const char* label;
    std::vector<double> flow_series::*values;
  };
  const std::array<panel, 3> panels = {{{"area", &flow_series::area},
                                        {"roundness", &flow_series::roundness},
                                        {"t_extinct", &flow_series::t_extinct}}};
  constexpr double panel_height = 250;
  constexpr double panel_gap = 40;
  for (std::size_t p = 0; p < panels.size(); ++p) {
    double lo = INFINITY;
    double hi = -INFINITY;
    for (const auto& s : series) {
      for (const double v : s.*(panels[p].values)) {
        if (std::isfinite(v)) {
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
      }
    }
    if (!(hi > lo)) {
      lo = std::isfinite(lo) ? lo - 0.5 : 0;
      hi = lo + 1;
    }
    const double margin = 0.05 * (hi - lo);
    const frame f{
        100,        60 + p * (panel_height + panel_gap), 860, panel_height, t_lo, t_hi, lo - margin,
        hi + margin};
    cairo_save(cr);
    cairo_rectangle(cr, f.left, f.top, f.width, f.height);
    cairo_clip(cr);
    cairo_set_line_width(cr, 2);
    for (std::size_t k = 0; k < series.size(); ++k) {
      const rgb c = palette[k % palette.size()];
      cairo_set_source_rgb(cr, c.r, c.g, c.b);
      const auto& values = series[k].*(panels[p].values);
      bool pen_down = false;
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (!std::isfinite(values[i]) || !std::isfinite(series[k].t[i])) {
          pen_down = false;  // a gap in the curve, not a line to nowhere
          continue;
        }
        if (pen_down) {
          cairo_line_to(cr, f.px(series[k].t[i]), f.py(values[i]));
        } else {
          cairo_move_to(cr, f.px(series[k].t[i]), f.py(values[i]));
          pen_down = true;
        }
      }
      cairo_stroke(cr);
    }
    cairo_restore(cr);
    draw_axes(cr, f, p + 1 == panels.size() ? "flow time t" : "", panels[p].label);
  }

  cairo_set_font_size(cr, 17);
  cairo_set_source_rgb(cr, 0, 0, 0);
  text_at(cr, "Ricci flow of the starting family: area, roundness and predicted extinction time",
          page_width / 2.0, 28, 0.5, 0.5);
  // Key, in the top panel's upper right corner.
  cairo_set_font_size(cr, 13);
  double widest = 0;
  for (const auto& s : series) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, s.label.c_str(), &extents);
    widest = std::max(widest, extents.x_advance);
  }
  const double key_x = 100 + 860 - widest - 50;
  for (std::size_t k = 0; k < series.size(); ++k) {
    const rgb c = palette[k % palette.size()];
    const double y = 75 + 20 * static_cast<double>(k);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, key_x, y);
    cairo_line_to(cr, key_x + 24, y);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    text_at(cr, series[k].label, key_x + 32, y, 0, 0.5);
  }

  cairo_surface_flush(surface.get());
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    return std::string("cannot draw the chart: ") + cairo_status_to_string(cairo_status(cr));
  }
  return write_page_png(path, surface.get());
}

}  // namespace qf::flow
