#include "tools/flow/flow_chart.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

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

// A box on the page: [x0, x1] x [y0, y1].
struct page_box {
  double x0, y0, x1, y1;
};

// Whether the segment from a to b meets the box (the segment clipped to the box's slabs, one
// axis after the other, leaves a part).
bool segment_meets_box(page_point a, page_point b, const page_box& box) {
  double enter = 0;
  double leave = 1;
  const std::array<std::array<double, 3>, 2> slabs = {{{a.x, b.x - a.x, 0}, {a.y, b.y - a.y, 1}}};
  for (const auto& slab : slabs) {
    const double from = slab[0];
    const double along = slab[1];
    const double lo = slab[2] == 0 ? box.x0 : box.y0;
    const double hi = slab[2] == 0 ? box.x1 : box.y1;
    if (along == 0) {
      if (from < lo || from > hi) {
        return false;
      }
      continue;
    }
    double t0 = (lo - from) / along;
    double t1 = (hi - from) / along;
    if (t0 > t1) {
      std::swap(t0, t1);
    }
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
    if (enter > leave) {
      return false;
    }
  }
  return true;
}

// How many segments of the curves (each an unbroken stretch of page points) meet the box.
std::size_t segments_in_box(const std::vector<std::vector<page_point>>& curves,
                            const page_box& box) {
  std::size_t n = 0;
  for (const auto& curve : curves) {
    for (std::size_t i = 0; i < curve.size(); ++i) {
      const page_point a = curve[i];
      const page_point b = i + 1 < curve.size() ? curve[i + 1] : curve[i];
      n += segment_meets_box(a, b, box) ? 1 : 0;
    }
  }
  return n;
}

// Whether any table of the chart has a value of the entropy (K > 0 everywhere in some row).
bool any_entropy_in(const std::vector<flow_series>& series) {
  return std::any_of(series.begin(), series.end(), [](const flow_series& s) {
    return std::any_of(s.entropy.begin(), s.entropy.end(),
                       [](double v) { return std::isfinite(v); });
  });
}

}  // namespace

std::string flow_chart_title(const std::vector<flow_series>& series) {
  const bool normalized = !series.empty() && series.front().normalized;
  const std::string measures = !normalized ? "area, roundness and predicted extinction time"
                               : any_entropy_in(series)
                                   ? "roundness, entropy and predicted extinction time"
                                   : "roundness and predicted extinction time";
  bool family = false;
  std::vector<std::string> curves;
  for (const auto& s : series) {
    if (s.curve.empty()) {
      family = true;
      continue;
    }
    const std::string name = s.curve.substr(s.curve.find_last_of('/') + 1);
    if (std::find(curves.begin(), curves.end(), name) == curves.end()) {
      curves.push_back(name);
    }
  }
  std::vector<std::string> starts;
  if (family) {
    starts.emplace_back("the starting family");
  }
  // More than three names would not fit the width of the page: the rest are counted.
  constexpr std::size_t named_curves = 3;
  for (std::size_t i = 0; i < curves.size() && i < named_curves; ++i) {
    starts.push_back(curves[i]);
  }
  if (curves.size() > named_curves) {
    const std::size_t more = curves.size() - named_curves;
    starts.push_back(std::to_string(more) + (more == 1 ? " more curve" : " more curves"));
  }
  std::string of;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    of += i == 0 ? "" : i + 1 == starts.size() ? " and " : ", ";
    of += starts[i];
  }
  return std::string(normalized ? "Area-normalized Ricci flow of " : "Ricci flow of ") + of + ": " +
         measures;
}

std::string write_flow_chart(const std::string& path, const std::vector<flow_series>& series) {
  // Tables of the normalized flow (never mixed with the plain flow's: run_chart refuses that)
  // are drawn against the normalized time tau, in which the round sphere's perturbations decay
  // at fixed rates; the kept area is no curve worth a panel, the roundness that falls like
  // e^(-4 tau) is drawn on a log scale, and the entropy, which never rises, has a panel of its
  // own when any table has values of it.
  const bool normalized = !series.empty() && series.front().normalized;
  struct panel {
    const char* label;
    std::vector<double> flow_series::*values;
    bool log10;  // drawn on a log scale: the decimal logarithm of the positive values
  };
  std::vector<panel> panels;
  if (!normalized) {
    panels = {{"area", &flow_series::area, false},
              {"roundness", &flow_series::roundness, false},
              {"t_extinct", &flow_series::t_extinct, false}};
  } else {
    panels.push_back({"roundness", &flow_series::roundness, true});
    if (any_entropy_in(series)) {
      panels.push_back({"entropy", &flow_series::entropy, false});
    }
    panels.push_back({"t_extinct", &flow_series::t_extinct, false});
  }
  std::vector<double> flow_series::*clock = normalized ? &flow_series::tau : &flow_series::t;
  const char* clock_label = normalized ? "normalized time \u03c4" : "flow time t";

  constexpr double panel_height = 250;
  constexpr double panel_gap = 40;
  constexpr double panel_left = 100;
  constexpr double panel_top = 60;
  constexpr double panel_width = 860;
  constexpr double panel_bottom_margin = 90;  // the clock's ticks and label below the last panel
  const double panel_count = static_cast<double>(panels.size());
  constexpr int page_width = 1000;
  const int page_height = static_cast<int>(panel_top + panel_count * panel_height +
                                           (panel_count - 1) * panel_gap + panel_bottom_margin);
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
    for (const double t : s.*clock) {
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

  // The top panel's curves as drawn, page coordinates: the key is placed where they leave room.
  std::vector<std::vector<page_point>> top_curves;
  for (std::size_t p = 0; p < panels.size(); ++p) {
    // The value a panel draws: on a log scale the decimal logarithm, NaN (a gap) where the
    // value is not positive.
    const auto drawn_value = [&](double v) {
      if (!panels[p].log10) {
        return v;
      }
      return v > 0 ? std::log10(v) : NAN;
    };
    double lo = INFINITY;
    double hi = -INFINITY;
    for (const auto& s : series) {
      for (const double value : s.*(panels[p].values)) {
        const double v = drawn_value(value);
        if (std::isfinite(v)) {
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
      }
    }
    double margin = 0;
    if (panels[p].log10) {
      // Whole decades, so that the ends of the axis are ticks.
      lo = std::isfinite(lo) ? std::floor(lo) : -1;
      hi = std::isfinite(hi) ? std::ceil(hi) : 0;
      hi = hi > lo ? hi : lo + 1;
    } else {
      if (!(hi > lo)) {
        lo = std::isfinite(lo) ? lo - 0.5 : 0;
        hi = lo + 1;
      }
      margin = 0.05 * (hi - lo);
    }
    const frame f{panel_left,  panel_top + static_cast<double>(p) * (panel_height + panel_gap),
                  panel_width, panel_height,
                  t_lo,        t_hi,
                  lo - margin, hi + margin};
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
      const auto& times = series[k].*clock;
      for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = drawn_value(values[i]);
        if (!std::isfinite(v) || !std::isfinite(times[i])) {
          stroke_piece(cr, piece, kept);  // a gap in the curve, not a line to nowhere
          if (p == 0) {
            top_curves.push_back(kept);
          }
          piece.clear();
          continue;
        }
        piece.push_back({f.px(times[i]), f.py(v)});
      }
      stroke_piece(cr, piece, kept);
      if (p == 0) {
        top_curves.push_back(kept);
      }
      piece.clear();
      cairo_stroke(cr);
    }
    cairo_restore(cr);
    draw_axes(cr, f, p + 1 == panels.size() ? clock_label : "", panels[p].label, true,
              panels[p].log10);
  }

  cairo_set_font_size(cr, 17);
  cairo_set_source_rgb(cr, 0, 0, 0);
  const std::string title = flow_chart_title(series);
  // A title wider than the page (many curves' names) is set smaller until it fits.
  cairo_text_extents_t title_extents;
  cairo_text_extents(cr, title.c_str(), &title_extents);
  if (title_extents.x_advance > page_width - 40) {
    cairo_set_font_size(cr, 17 * (page_width - 40) / title_extents.x_advance);
  }
  text_at(cr, title, page_width / 2.0, 28, 0.5, 0.5);
  // Key, in the corner of the top panel that the curves cross least: the upper right unless
  // another corner is freer (a curve ending high at the right, as a shape whose area the flow
  // barely takes, would run under it).
  cairo_set_font_size(cr, 13);
  double widest = 0;
  for (const auto& s : series) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, s.label.c_str(), &extents);
    widest = std::max(widest, extents.x_advance);
  }
  const double rows = static_cast<double>(series.size());
  const double key_height = 20 * (rows - 1);
  // Places tried in turn, the first of the least crossed taken: the four corners, then the
  // middle of either side.
  const double right_x = panel_left + panel_width - widest - 50;
  const double left_x = panel_left + 18;
  const double top_y = panel_top + 15;
  const double bottom_y = panel_top + panel_height - 15 - key_height;
  const double middle_y = panel_top + (panel_height - key_height) / 2;
  const std::array<std::array<double, 2>, 6> corners = {{{right_x, top_y},
                                                         {left_x, top_y},
                                                         {right_x, bottom_y},
                                                         {left_x, bottom_y},
                                                         {right_x, middle_y},
                                                         {left_x, middle_y}}};
  std::size_t freest = 0;
  std::size_t least_crossed = 0;
  page_box key_box{};
  for (std::size_t c = 0; c < corners.size(); ++c) {
    const page_box box{corners[c][0] - 6, corners[c][1] - 10, corners[c][0] + 32 + widest + 6,
                       corners[c][1] + key_height + 10};
    const std::size_t crossed = segments_in_box(top_curves, box);
    if (c == 0 || crossed < least_crossed) {
      freest = c;
      least_crossed = crossed;
      key_box = box;
    }
  }
  if (least_crossed > 0) {
    // No place is free: the key on a white ground, the curves faintly through it.
    cairo_rectangle(cr, key_box.x0, key_box.y0, key_box.x1 - key_box.x0, key_box.y1 - key_box.y0);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_fill(cr);
  }
  const double key_x = corners[freest][0];
  const double key_y = corners[freest][1];
  for (std::size_t k = 0; k < series.size(); ++k) {
    const rgb c = palette[k % palette.size()];
    const double y = key_y + 20 * static_cast<double>(k);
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
