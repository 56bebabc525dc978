#include "tools/flow/flow_chart.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "tools/flow/drawing.h"
#include "tools/flow/numbers.h"

namespace qf::flow {

namespace {

struct page_point {
  double x, y;
};

// Strokes one unbroken stretch of a curve, given in page coordinates, as one path.
// NOTE: Cairo's stroker finds every crossing of the path with itself, so a curve of n points
// that crosses itself everywhere (a table of noise) costs of the order of n^2: 20,000 such rows
// took seconds, 200,000 minutes. Where more than four consecutive points fall into one pixel
// column, the line between them covers no more than the span from the lowest to the highest, so
// only the first, the lowest, the highest and the last are kept, in their order: at most four
// points a column, the same pixels to within the antialiasing of the stroke, and a cost linear in
// the rows. Where four or fewer points share a column nothing is left out, and the curve is
// drawn exactly as before.
// A curve that still has more than points_in_one_stroke points after that goes back and forth
// across the columns (no table of the tool's does: its t only grows, or only falls): its segments
// are stroked one by one, so that no crossings are sought at all, and they meet with butt ends
// where a line join would be. (Stretches of 2, 4, 8 and 64 segments a stroke were all slower on
// 200,000 rows of noise: the crossings within a stretch cost more than the strokes saved.)
constexpr std::size_t points_in_one_stroke = 8192;
constexpr std::size_t segments_per_stroke = 1;

void stroke_piece(cairo_t* cr, const std::vector<page_point>& piece,
                  std::vector<page_point>& kept) {
  kept.clear();
  std::size_t begin = 0;
  while (begin < piece.size()) {
    const double column = std::floor(piece[begin].x);
    std::size_t end = begin + 1;
    while (end < piece.size() && std::floor(piece[end].x) == column) {
      ++end;
    }
    if (end - begin <= 4) {
      kept.insert(kept.end(), piece.begin() + static_cast<std::ptrdiff_t>(begin),
                  piece.begin() + static_cast<std::ptrdiff_t>(end));
    } else {
      std::size_t low = begin;
      std::size_t high = begin;
      for (std::size_t i = begin; i < end; ++i) {
        low = piece[i].y < piece[low].y ? i : low;
        high = piece[i].y > piece[high].y ? i : high;
      }
      std::array<std::size_t, 4> chosen = {begin, std::min(low, high), std::max(low, high),
                                           end - 1};
      std::size_t last = piece.size();
      for (const std::size_t i : chosen) {
        if (i != last) {
          kept.push_back(piece[i]);
        }
        last = i;
      }
    }
    begin = end;
  }
  const bool in_stretches = kept.size() > points_in_one_stroke;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i == 0) {
      cairo_move_to(cr, kept[i].x, kept[i].y);
    } else {
      cairo_line_to(cr, kept[i].x, kept[i].y);
      if (in_stretches && i % segments_per_stroke == 0) {
        cairo_stroke(cr);
        cairo_move_to(cr, kept[i].x, kept[i].y);
      }
    }
  }
}

}  // namespace

std::string write_flow_chart(const std::string& path, const std::vector<flow_series>& series) {
  constexpr int page_width = 1000;
  constexpr int page_height = 980;
  const page drawn = blank_page(page_width, page_height);
  cairo_t* cr = drawn.context.get();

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
    std::vector<page_point> piece;
    std::vector<page_point> kept;
    for (std::size_t k = 0; k < series.size(); ++k) {
      const rgb c = palette[k % palette.size()];
      cairo_set_source_rgb(cr, c.r, c.g, c.b);
      const auto& values = series[k].*(panels[p].values);
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (!std::isfinite(values[i]) || !std::isfinite(series[k].t[i])) {
          stroke_piece(cr, piece, kept);  // a gap in the curve, not a line to nowhere
          piece.clear();
          continue;
        }
        piece.push_back({f.px(series[k].t[i]), f.py(values[i])});
      }
      stroke_piece(cr, piece, kept);
      piece.clear();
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

  return finish_page(path, drawn, "chart");
}

}  // namespace qf::flow
