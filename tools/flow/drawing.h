// The Cairo drawing shared by the heat map and the flow chart: pages, colours, axes and text, and
// the page written as a PNG file.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/flow/drawing_caches.h"

namespace qf::flow {

using surface_ptr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using context_ptr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

struct rgb {
  double r, g, b;
};

// A plot frame: the data rectangle [x0, x1] x [y0, y1] mapped onto a box on the page.
struct frame {
  double left, top, width, height;  // page box
  double x0, x1, y0, y1;            // data ranges
  double px(double x) const { return left + (x - x0) / (x1 - x0) * width; }
  double py(double y) const { return top + height - (y - y0) / (y1 - y0) * height; }
};

// A perceptually ordered blue-green-yellow colour map (samples of the well-known "viridis"),
// linearly interpolated; u in [0, 1].
rgb colour_map(double u);

// Ticks at 1, 2 or 5 times a power of ten, about `wanted` of them over [lo, hi].
std::vector<double> nice_ticks(double lo, double hi, int wanted);

// A tick value as the axis shows it: the shortest form %g gives (0.05, 1e-04).
std::string tick_label(double value);

// Text with its anchor: ax, ay in [0, 1] choose which point of the text's box lands at (x, y).
void text_at(cairo_t* cr, const std::string& text, double x, double y, double ax, double ay,
             bool vertical = false);

// The frame's box in black with ticks (nice_ticks) on both axes, their labels (the x ones only
// with `x_tick_labels`) and the axis labels; an empty x_label draws none. With `y_log10` the
// frame's y values are decimal logarithms: the y ticks stand at whole powers of ten only and are
// labelled with the power itself (0.001, 1e-05).
void draw_axes(cairo_t* cr, const frame& f, const std::string& x_label, const std::string& y_label,
               bool x_tick_labels = true, bool y_log10 = false);

// A page of width x height pixels (an RGB24 image surface) painted white, with a context on it
// whose font face is the plain sans-serif one.
struct page {
  surface_ptr surface;
  context_ptr context;
};
page blank_page(int width, int height);

// The drawn page written as a PNG at `path`: "" on success, else one line ("cannot draw the
// `what`: …" when the context failed while drawing, or the PNG writer's error).
std::string finish_page(const std::string& path, const page& drawn, const std::string& what);

// A key entry: an 18 x 14 box of grey level `grey` (0 black, 1 white) at (x, y), outlined,
// with `label` to its right.
void swatch(cairo_t* cr, double x, double y, double grey, const std::string& label);

}  // namespace qf::flow
