#include "tools/flow/plot.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "tools/flow/files.h"
#include "tools/flow/numbers.h"
#include "tools/flow/run.h"

namespace qf::flow {

atlas_grid::atlas_grid(const grid_axis& c3, const grid_axis& c5, long long steps_allowed,
                       bool normalized_flow_run, double threshold)
    : c3_axis(c3),
      c5_axis(c5),
      steps(steps_allowed),
      normalized(normalized_flow_run),
      round_below(threshold),
      kind(static_cast<std::size_t>(c3.count) * static_cast<std::size_t>(c5.count),
           cell_kind::missing),
      ratio(kind.size(), NAN),
      tau_round(kind.size(), NAN) {}

void atlas_grid::set(const atlas_result& result) {
  const auto i = static_cast<std::size_t>(result.index);
  if (i >= kind.size()) {
    return;
  }
  if (result.embeds == 0) {
    kind[i] = cell_kind::no_embed;
  } else if (normalized) {
    // NOTE: the normalized flow keeps the surface at its starting size, so it hardly ever falls
    // back and ratio would leave the picture blank; what tells its members apart is how soon
    // each becomes round. A member that fell back before that never became round either.
    if (result.commands_to_round >= 0) {
      kind[i] = cell_kind::round;
      tau_round[i] = result.tau_round;
    } else {
      kind[i] = cell_kind::never_round;
    }
  } else if (result.failed == 0) {
    kind[i] = cell_kind::no_fallback;
  } else {
    kind[i] = cell_kind::ratio;
    ratio[i] = atlas_ratio(result);
  }
}

namespace {

using surface_ptr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using context_ptr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

struct rgb {
  double r, g, b;
};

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
  u = std::clamp(std::isfinite(u) ? u : 0.0, 0.0, 1.0);
  const double position = u * (stops.size() - 1);
  const auto i = std::min(static_cast<std::size_t>(position), stops.size() - 2);
  const double f = position - static_cast<double>(i);
  return {stops[i].r + f * (stops[i + 1].r - stops[i].r),
          stops[i].g + f * (stops[i + 1].g - stops[i].g),
          stops[i].b + f * (stops[i + 1].b - stops[i].b)};
}

// Ticks at 1, 2 or 5 times a power of ten, about `wanted` of them over [lo, hi].
std::vector<double> nice_ticks(double lo, double hi, int wanted) {
  std::vector<double> ticks;
  if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi)) {
    ticks.push_back(lo);
    return ticks;
  }
  const double raw = (hi - lo) / wanted;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power;
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * power;
    if (step >= raw) {
      break;
    }
  }
  for (double k = std::ceil(lo / step - 1e-9); k * step <= hi + step * 1e-9; k += 1) {
    const double value = k * step;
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
             bool vertical = false) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  cairo_save(cr);
  cairo_translate(cr, x, y);
  if (vertical) {
    cairo_rotate(cr, -M_PI / 2);
  }
  cairo_move_to(cr, -extents.x_bearing - ax * extents.width,
                -extents.y_bearing - ay * extents.height);
  cairo_show_text(cr, text.c_str());
  cairo_restore(cr);
}

// A plot frame: the data rectangle [x0, x1] x [y0, y1] mapped onto a box on the page.
struct frame {
  double left, top, width, height;  // page box
  double x0, x1, y0, y1;            // data ranges
  double px(double x) const { return left + (x - x0) / (x1 - x0) * width; }
  double py(double y) const { return top + height - (y - y0) / (y1 - y0) * height; }
};

void draw_axes(cairo_t* cr, const frame& f, const std::string& x_label, const std::string& y_label,
               bool x_tick_labels = true) {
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
  for (const double y : nice_ticks(f.y0, f.y1, 6)) {
    const double p = f.py(y);
    cairo_move_to(cr, f.left - 5, p);
    cairo_line_to(cr, f.left, p);
    cairo_stroke(cr);
    text_at(cr, tick_label(y), f.left - 9, p, 1, 0.5);
  }
  cairo_set_font_size(cr, 15);
  if (!x_label.empty()) {
    text_at(cr, x_label, f.left + f.width / 2, f.top + f.height + 32, 0.5, 0);
  }
  text_at(cr, y_label, f.left - 58, f.top + f.height / 2, 0.5, 0.5, true);
}

cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

std::string write_png(const std::string& path, cairo_surface_t* surface) {
  std::string png;
  if (cairo_surface_write_to_png_stream(surface, append_png, &png) != CAIRO_STATUS_SUCCESS) {
    return "cannot encode the picture for '" + path + "'";
  }
  return write_file_atomically(path, png);
}

void swatch(cairo_t* cr, double x, double y, double grey, const std::string& label) {
  cairo_rectangle(cr, x, y, 18, 14);
  cairo_set_source_rgb(cr, grey, grey, grey);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  text_at(cr, label, x + 26, y + 7, 0, 0.5);
}

constexpr double grey_no_embed = 0.6;
constexpr double grey_missing = 0.9;

// The heat map's frame on the page: each member fills the cell around its grid point, and a
// one-member axis gets a unit-wide cell.
double half_cell(const grid_axis& axis) {
  return axis.count > 1 ? 0.5 * (axis.max - axis.min) / (axis.count - 1) : 0.5;
}

frame atlas_frame(const atlas_grid& grid) {
  const double h3 = half_cell(grid.c3_axis);
  const double h5 = half_cell(grid.c5_axis);
  return {95,
          70,
          640,
          560,
          grid.c3_axis.min - h3,
          grid.c3_axis.max + h3,
          grid.c5_axis.min - h5,
          grid.c5_axis.max + h5};
}

// A roundness threshold as one would type it: 1e-4, 2.5e-6, 0.05.
std::string threshold_label(double r) {
  char buffer[32];
  if (r > 0 && (r < 1e-2 || r >= 1e3)) {
    const int exponent = static_cast<int>(std::floor(std::log10(r)));
    const double mantissa = r / std::pow(10.0, exponent);
    if (std::fabs(mantissa - 1) < 1e-9) {
      std::snprintf(buffer, sizeof buffer, "1e%d", exponent);
    } else {
      std::snprintf(buffer, sizeof buffer, "%.3ge%d", mantissa, exponent);
    }
  } else {
    std::snprintf(buffer, sizeof buffer, "%g", r);
  }
  return buffer;
}

}  // namespace

pixel_position atlas_cell_centre(const atlas_grid& grid, int i3, int i5) {
  const frame f = atlas_frame(grid);
  return {static_cast<int>(std::floor(f.px(axis_value(grid.c3_axis, i3)))),
          static_cast<int>(std::floor(f.py(axis_value(grid.c5_axis, i5))))};
}

std::string write_atlas_plot(const std::string& path, const atlas_grid& grid) {
  constexpr int page_width = 1000;
  constexpr int page_height = 720;
  surface_ptr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, page_width, page_height),
                      cairo_surface_destroy);
  context_ptr context(cairo_create(surface.get()), cairo_destroy);
  cairo_t* cr = context.get();
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

  const double h3 = half_cell(grid.c3_axis);
  const double h5 = half_cell(grid.c5_axis);
  const frame f = atlas_frame(grid);

  // The quantity the colours show: ratio, or for the normalized flow tau_round.
  const cell_kind coloured = grid.normalized ? cell_kind::round : cell_kind::ratio;
  const std::vector<double>& value = grid.normalized ? grid.tau_round : grid.ratio;
  double lo = INFINITY;
  double hi = -INFINITY;
  bool any_missing = false;
  bool any_never = false;
  for (std::size_t i = 0; i < grid.kind.size(); ++i) {
    if (grid.kind[i] == coloured && std::isfinite(value[i])) {
      lo = std::min(lo, value[i]);
      hi = std::max(hi, value[i]);
    }
    any_missing = any_missing || grid.kind[i] == cell_kind::missing;
    any_never = any_never || grid.kind[i] == cell_kind::no_fallback ||
                grid.kind[i] == cell_kind::never_round;
  }
  if (!(lo <= hi)) {
    lo = 0;
    hi = 1;
  }
  if (!(hi > lo)) {
    lo -= 0.5;
    hi += 0.5;
  }

  // The cells, without antialiasing and widened by a fraction of a pixel: opaque neighbours then
  // overlap instead of leaving hairline seams where their edges blend with the background.
  cairo_save(cr);
  cairo_rectangle(cr, f.left, f.top, f.width, f.height);
  cairo_clip(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  for (int i3 = 0; i3 < grid.c3_axis.count; ++i3) {
    const double c3v = axis_value(grid.c3_axis, i3);
    const double x0 = f.px(c3v - h3);
    const double x1 = f.px(c3v + h3);
    for (int i5 = 0; i5 < grid.c5_axis.count; ++i5) {
      const auto i = static_cast<std::size_t>(i3) * grid.c5_axis.count + i5;
      const double c5v = axis_value(grid.c5_axis, i5);
      const double y0 = f.py(c5v + h5);
      const double y1 = f.py(c5v - h5);
      switch (grid.kind[i]) {
        case cell_kind::missing:
          cairo_set_source_rgb(cr, grey_missing, grey_missing, grey_missing);
          break;
        case cell_kind::no_embed:
          cairo_set_source_rgb(cr, grey_no_embed, grey_no_embed, grey_no_embed);
          break;
        case cell_kind::no_fallback:
        case cell_kind::never_round:
          cairo_set_source_rgb(cr, 1, 1, 1);
          break;
        case cell_kind::ratio:
        case cell_kind::round: {
          const rgb c = colour_map((value[i] - lo) / (hi - lo));
          cairo_set_source_rgb(cr, c.r, c.g, c.b);
          break;
        }
      }
      cairo_rectangle(cr, x0 - 0.3, y0 - 0.3, x1 - x0 + 0.6, y1 - y0 + 0.6);
      cairo_fill(cr);
    }
  }
  cairo_restore(cr);
  draw_axes(cr, f, "c3", "c5");

  cairo_set_font_size(cr, 17);
  const std::string within =
      grid.steps <= 0 ? std::string()
      : grid.until_round
          ? " until round, at most " + std::to_string(grid.steps) + " commands"
          : " within " + std::to_string(grid.steps) + " commands";
  if (grid.normalized) {
    const std::string when =
        grid.round_below > 0
            ? "tau at which the roundness first falls below " + threshold_label(grid.round_below)
            : std::string("tau at which each member becomes round");
    text_at(cr,
            "Normalized flow: " + when +
                (within.empty() ? std::string() : " (" + within.substr(1) + ")"),
            f.left + f.width / 2, 28, 0.5, 0.5);
  } else {
    text_at(cr,
            grid.steps > 0
                ? "How far the flow gets: t_fail / t_extinct0 (first fallback" + within + ")"
                : std::string("How far the flow gets: t_fail / t_extinct0"),
            f.left + f.width / 2, 28, 0.5, 0.5);
  }

  // Colour bar.
  const frame bar{f.left + f.width + 40, f.top, 22, 380, 0, 1, lo, hi};
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, bar.top + bar.height, 0, bar.top);
  for (int s = 0; s <= 32; ++s) {
    const rgb c = colour_map(s / 32.0);
    cairo_pattern_add_color_stop_rgb(gradient, s / 32.0, c.r, c.g, c.b);
  }
  cairo_rectangle(cr, bar.left, bar.top, bar.width, bar.height);
  cairo_set_source(cr, gradient);
  cairo_fill(cr);
  cairo_pattern_destroy(gradient);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, bar.left, bar.top, bar.width, bar.height);
  cairo_stroke(cr);
  cairo_set_font_size(cr, 13);
  for (const double v : nice_ticks(lo, hi, 6)) {
    const double p = bar.py(v);
    cairo_move_to(cr, bar.left + bar.width, p);
    cairo_line_to(cr, bar.left + bar.width + 5, p);
    cairo_stroke(cr);
    text_at(cr, tick_label(v), bar.left + bar.width + 9, p, 0, 0.5);
  }
  cairo_set_font_size(cr, 15);
  if (grid.normalized) {
    // Longer than the bar is wide: it starts at the bar and runs to the right.
    text_at(cr,
            grid.round_below > 0 ? "tau to roundness < " + threshold_label(grid.round_below)
                                 : std::string("tau_round"),
            bar.left, bar.top - 12, 0, 1);
  } else {
    text_at(cr, "ratio", bar.left + bar.width / 2, bar.top - 12, 0.5, 1);
  }

  // Key for the cells without a ratio.
  cairo_set_font_size(cr, 13);
  double key_y = bar.top + bar.height + 40;
  swatch(cr, bar.left, key_y, grey_no_embed, "does not embed");
  if (any_never) {
    key_y += 24;
    swatch(cr, bar.left, key_y, 1.0, grid.normalized ? "never round" : "no fallback");
    if (grid.normalized && !within.empty()) {
      // A second line: the whole phrase is wider than the page leaves beside the frame.
      key_y += 18;
      text_at(cr, within.substr(1), bar.left + 26, key_y + 7, 0, 0.5);
    }
  }
  if (any_missing) {
    key_y += 24;
    swatch(cr, bar.left, key_y, grey_missing, "not in this shard");
  }

  cairo_surface_flush(surface.get());
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    return std::string("cannot draw the atlas: ") + cairo_status_to_string(cairo_status(cr));
  }
  return write_png(path, surface.get());
}

// ---- Chart of single runs
// -------------------------------------------------------------------------

namespace {

std::vector<std::string> split_csv(const std::string& text) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const auto comma = text.find(',', start);
    fields.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) {
      return fields;
    }
    start = comma + 1;
  }
}

// The first line of a file ("" if it cannot be read).
std::string first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

std::string read_flow_series(const std::string& path, flow_series& series) {
  std::ifstream in(path);
  std::string line;
  if (!in) {
    return "--chart: cannot read '" + path + "'";
  }
  if (!std::getline(in, line)) {
    return "--chart: '" + path + "' is empty";
  }
  const auto header = split_csv(line);
  auto column = [&](const char* name) {
    const auto found = std::find(header.begin(), header.end(), name);
    return found == header.end() ? -1 : static_cast<int>(found - header.begin());
  };
  const int outcome = column("outcome");
  const int t = column("t");
  const int a = column("area");
  const int r = column("roundness");
  const int e = column("t_extinct");
  if (outcome < 0 || t < 0 || a < 0 || r < 0 || e < 0) {
    return "--chart: '" + path + "' is not a table written by a single run of quellform-flow";
  }
  // The normalized flow's scale: 0 in every row of a plain run, moving after the first command
  // of a normalized one (a table without the column is of the plain flow).
  const int scale = column("log_scale");
  const auto needed = static_cast<std::size_t>(std::max({outcome, t, a, r, e, scale}));
  long long line_number = 1;
  while (std::getline(in, line)) {
    ++line_number;
    const auto fields = split_csv(line);
    if (fields.size() <= needed) {
      return "--chart: line " + std::to_string(line_number) + " of '" + path + "' is too short";
    }
    if (scale >= 0) {
      const auto value = parse_double(fields[static_cast<std::size_t>(scale)]);
      series.normalized = series.normalized || !value || *value != 0;
    }
    if (fields[outcome] == "fallback") {
      continue;
    }
    std::array<double, 4> values{};
    const std::array<int, 4> columns{t, a, r, e};
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const std::string& field = fields[static_cast<std::size_t>(columns[k])];
      const auto parsed = parse_double(field);
      values[k] = parsed ? *parsed : NAN;  // "nan" and "inf" are left out of the curves
    }
    series.t.push_back(values[0]);
    series.area.push_back(values[1]);
    series.roundness.push_back(values[2]);
    series.t_extinct.push_back(values[3]);
  }
  return {};
}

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
  return write_png(path, surface.get());
}

namespace {

// One row of an atlas table read back, with the file it came from (an index into the paths).
struct atlas_table_row {
  double c3 = 0;
  double c5 = 0;
  std::size_t file = 0;
  atlas_result result;
};

// Recovers one axis of the grid from values of that coordinate (any order, repeats allowed):
// the evenly spaced axis from the least to the greatest value on which every value lies.
// NOTE: the step is the greatest common divisor of the gaps between neighbouring values, found
// by Euclid's algorithm with a tolerance, not the smallest gap: a shard of a job array, or some
// of its shards, may hold members two and three steps apart and none one step apart. Values of
// one grid always pass; values of grids whose steps are not commensurate give a step so small
// that the axis has more members than allowed, and fail.
bool recover_axis(std::vector<double> values, grid_axis& axis) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  if (values.size() == 1) {
    axis = {values.front(), values.front(), 1};
    return true;
  }
  const double range = values.back() - values.front();
  const double tolerance = 1e-9 * range;
  double step = 0;
  for (std::size_t i = 1; i < values.size(); ++i) {
    double a = values[i] - values[i - 1];
    double b = step;
    while (b > tolerance) {
      const double r = std::fmod(a, b);
      a = b;
      b = r > b - tolerance ? 0 : r;  // a remainder within the tolerance of b is no remainder
    }
    step = a;
    if (step < range / max_axis_count) {
      return false;
    }
  }
  const double count = std::round(range / step) + 1;
  if (!(count <= max_axis_count)) {
    return false;
  }
  axis = {values.front(), values.back(), static_cast<int>(count)};
  for (const double v : values) {
    const double i = std::round((v - axis.min) / step);
    if (std::fabs(axis_value(axis, static_cast<int>(i)) - v) > tolerance) {
      return false;
    }
  }
  return true;
}

bool recover_grid(const std::vector<atlas_table_row>& rows, grid_axis& c3_axis,
                  grid_axis& c5_axis) {
  std::vector<double> c3s;
  std::vector<double> c5s;
  for (const auto& r : rows) {
    c3s.push_back(r.c3);
    c5s.push_back(r.c5);
  }
  return recover_axis(c3s, c3_axis) && recover_axis(c5s, c5_axis);
}

// Position of a value on a recovered axis.
int axis_index(const grid_axis& axis, double value) {
  return axis.count > 1 ? static_cast<int>(std::round((value - axis.min) * (axis.count - 1) /
                                                      (axis.max - axis.min)))
                        : 0;
}

std::string quoted_path(const std::string& path) {
  return "'" + path + "'";
}

std::string two_files(const std::vector<std::string>& paths, std::size_t a, std::size_t b) {
  return quoted_path(paths[a]) + " and " + quoted_path(paths[b]);
}

}  // namespace

std::string read_atlas_tables(const std::vector<std::string>& paths, atlas_grid& grid) {
  std::vector<atlas_table_row> rows;
  // Per file: the commands allowed, as shown by a member that never fell back (0: not shown).
  std::vector<long long> steps_of(paths.size(), 0);
  // Whether the tables were written with --normalized (three more columns), as the first says.
  bool normalized = false;
  // The first line of each file that says what made it ("" for a table without one).
  std::vector<std::string> made_by(paths.size());
  std::optional<atlas_origin> origin;
  for (std::size_t file = 0; file < paths.size(); ++file) {
    const std::string& path = paths[file];
    for (std::size_t other = 0; other < file; ++other) {
      if (paths[other] == path) {
        return "--chart: " + quoted_path(path) + " is given twice";
      }
    }
    std::ifstream in(path);
    std::string line;
    if (!in) {
      return "--chart: cannot read " + quoted_path(path);
    }
    if (!std::getline(in, line)) {
      return "--chart: " + quoted_path(path) + " is empty";
    }
    long long line_number = 1;
    if (line.starts_with('#')) {
      const auto this_origin = read_atlas_made_by(line);
      if (!this_origin) {
        return "--chart: " + quoted_path(path) + " is not an atlas table written by quellform-flow";
      }
      made_by[file] = line;
      if (file == 0) {
        origin = this_origin;
      }
      if (!std::getline(in, line)) {
        return "--chart: " + quoted_path(path) + " has no header";
      }
      ++line_number;
    }
    if (made_by[file] != made_by[0]) {
      const auto said = [&](std::size_t f) {
        return made_by[f].empty() ? std::string("no first line") : "'" + made_by[f] + "'";
      };
      return "--chart: " + two_files(paths, 0, file) + " come from different runs (" + said(0) +
             " and " + said(file) + ")";
    }
    if (line != atlas_header(false) && line != atlas_header(true)) {
      return "--chart: " + quoted_path(path) + " is not an atlas table written by quellform-flow";
    }
    // NOTE: the two kinds colour their cells by different quantities (ratio, tau_round), and a
    // picture of both would show neither; so they are refused together, as different grids are.
    const bool file_normalized = line == atlas_header(true);
    if (file == 0) {
      normalized = file_normalized;
    } else if (file_normalized != normalized) {
      return "--chart: " + two_files(paths, 0, file) + " are atlas tables of " +
             (normalized ? "the normalized and the plain flow"
                         : "the plain and the normalized flow");
    }
    const std::size_t fields = file_normalized ? 12 : 9;
    while (std::getline(in, line)) {
      ++line_number;
      const auto f = split_csv(line);
      const std::string where = "line " + std::to_string(line_number) + " of '" + path + "'";
      if (f.size() != fields) {
        return "--chart: " + where + " does not have the " + std::to_string(fields) +
               " fields of " + (file_normalized ? "a normalized" : "an") + " atlas row";
      }
      atlas_table_row r{};
      r.file = file;
      const auto c3_value = parse_double(f[0]);
      const auto c5_value = parse_double(f[1]);
      if (!c3_value || !c5_value || (f[2] != "0" && f[2] != "1")) {
        return "--chart: " + where + " is not an atlas row";
      }
      r.c3 = *c3_value;
      r.c5 = *c5_value;
      r.result.embeds = f[2] == "1" ? 1 : 0;
      if (r.result.embeds != 0) {
        const auto extinct = parse_double(f[4]);
        const auto commands = parse_integer(f[5]);
        if (!extinct || !commands) {
          return "--chart: " + where + " is not an atlas row";
        }
        r.result.t_extinct0 = *extinct;
        r.result.commands = *commands;
        if (!f[7].empty()) {
          const auto t_fail = parse_double(f[7]);
          if (!t_fail) {
            return "--chart: " + where + " is not an atlas row";
          }
          r.result.failed = 1;
          r.result.t_fail = *t_fail;
        } else {
          // A member that never fell back ran all the commands there were.
          steps_of[file] = std::max<long long>(steps_of[file], r.result.commands);
        }
        // commands_to_round, tau_round, t_real_round: all three, or empty when not round.
        if (file_normalized && !(f[9].empty() && f[10].empty() && f[11].empty())) {
          const auto to_round = parse_integer(f[9]);
          const auto tau_then = parse_double(f[10]);
          const auto t_real_then = parse_double(f[11]);
          if (!to_round || *to_round < 0 || !tau_then || !t_real_then) {
            return "--chart: " + where + " is not an atlas row";
          }
          r.result.commands_to_round = *to_round;
          r.result.tau_round = *tau_then;
          r.result.t_real_round = *t_real_then;
        }
      }
      rows.push_back(r);
    }
  }
  if (rows.empty()) {
    return "--chart: the atlas tables have no rows";
  }

  // NOTE: tables of different atlases drawn together would give a picture of no atlas at all,
  // so they are refused, naming two files that do not belong together. Three signs show it: one
  // member in two rows (a shard given twice, or the joined table with its own shards), members
  // of different grids, and different command limits.
  {
    std::map<std::pair<double, double>, std::size_t> seen;
    for (const auto& r : rows) {
      const auto [at, fresh] = seen.emplace(std::pair{r.c3, r.c5}, r.file);
      if (!fresh) {
        const std::string member =
            "the member c3=" + format_double(r.c3) + ", c5=" + format_double(r.c5);
        return "--chart: " + (at->second == r.file
                                  ? quoted_path(paths[r.file]) + " holds " + member + " twice"
                                  : two_files(paths, at->second, r.file) + " both hold " + member);
      }
    }
  }
  // Tables that say what made them have been compared by that; an until-round run ends members
  // short of the commands allowed, so their counts say nothing of it.
  for (std::size_t file = 0; !origin && file < paths.size(); ++file) {
    for (std::size_t other = 0; other < file; ++other) {
      if (steps_of[file] != 0 && steps_of[other] != 0 && steps_of[file] != steps_of[other]) {
        return "--chart: " + two_files(paths, other, file) + " come from atlases of " +
               std::to_string(steps_of[other]) + " and " + std::to_string(steps_of[file]) +
               " commands";
      }
    }
  }
  grid_axis c3_axis;
  grid_axis c5_axis;
  const std::string different_grids = " hold members of different grids";
  if (!recover_grid(rows, c3_axis, c5_axis)) {
    // The first file whose rows, added to those before it, leave no common grid, and an earlier
    // file that it does not share a grid with (the first one, if it fits each alone).
    std::vector<atlas_table_row> so_far;
    for (std::size_t file = 0; file < paths.size(); ++file) {
      std::vector<atlas_table_row> own;
      for (const auto& r : rows) {
        if (r.file == file) {
          own.push_back(r);
        }
      }
      so_far.insert(so_far.end(), own.begin(), own.end());
      if (recover_grid(so_far, c3_axis, c5_axis)) {
        continue;
      }
      if (file == 0) {
        return "--chart: the rows of " + quoted_path(paths[0]) +
               " do not lie on one evenly spaced grid";
      }
      for (std::size_t other = 0; other < file; ++other) {
        std::vector<atlas_table_row> pair = own;
        for (const auto& r : rows) {
          if (r.file == other) {
            pair.push_back(r);
          }
        }
        if (!recover_grid(pair, c3_axis, c5_axis)) {
          return "--chart: " + two_files(paths, other, file) + different_grids;
        }
      }
      return "--chart: " + two_files(paths, 0, file) + different_grids;
    }
    return "--chart: the atlas rows do not lie on one evenly spaced grid";
  }
  const long long members = static_cast<long long>(c3_axis.count) * c5_axis.count;
  if (members > max_plot_members) {
    return "--chart: the atlas has more members than one picture shows";
  }
  for (auto& r : rows) {
    r.result.index = static_cast<std::int64_t>(axis_index(c3_axis, r.c3)) * c5_axis.count +
                     axis_index(c5_axis, r.c5);
  }
  // When the tables cover the grid completely, it is the grid they were run on, and each file,
  // written by one run of --atlas (whole or --shard I/K), holds the members I, I + K, I + 2K, ...
  // to the end of the grid, in that order. A file of another grid whose members happen to fill
  // the gaps of this one breaks that pattern.
  if (static_cast<long long>(rows.size()) == members && paths.size() > 1) {
    for (std::size_t file = 0; file < paths.size(); ++file) {
      std::vector<std::int64_t> own;
      for (const auto& r : rows) {
        if (r.file == file) {
          own.push_back(r.result.index);
        }
      }
      bool shard = true;
      if (own.size() > 1) {
        const std::int64_t stride = own[1] - own[0];
        shard = stride > 0 && own[0] < stride && own.back() + stride >= members;
        for (std::size_t k = 1; shard && k < own.size(); ++k) {
          shard = own[k] - own[k - 1] == stride;
        }
      }
      if (!shard) {
        return "--chart: " + two_files(paths, file == 0 ? 1 : 0, file) + different_grids;
      }
    }
  }
  if (origin) {
    grid = atlas_grid(c3_axis, c5_axis, origin->steps, normalized, origin->round_below);
    grid.until_round = origin->until_round;
  } else {
    grid = atlas_grid(c3_axis, c5_axis, *std::max_element(steps_of.begin(), steps_of.end()),
                      normalized);
  }
  for (const auto& r : rows) {
    grid.set(r.result);
  }
  return {};
}

void release_drawing_caches() {
  cairo_debug_reset_static_data();
  FcFini();
}

int run_chart(const options& opts, std::FILE* err) {
  // Atlas tables (for example the shards of a job array, joined) give the heat map.
  if (const std::string header = first_line(opts.chart_inputs.front());
      header == atlas_header(false) || header == atlas_header(true) ||
      read_atlas_made_by(header)) {
    atlas_grid grid;
    if (const std::string error = read_atlas_tables(opts.chart_inputs, grid); !error.empty()) {
      std::fprintf(err, "quellform-flow: %s\n", error.c_str());
      return exit_bad_usage;
    }
    if (const std::string error = write_atlas_plot(opts.chart_path, grid); !error.empty()) {
      std::fprintf(err, "quellform-flow: %s\n", error.c_str());
      return exit_failed;
    }
    return exit_ok;
  }
  std::vector<flow_series> series;
  for (const auto& input : opts.chart_inputs) {
    flow_series s;
    std::string label = input.substr(input.find_last_of('/') + 1);
    if (label.size() > 4 && label.ends_with(".csv")) {
      label.resize(label.size() - 4);
    }
    s.label = label;
    if (const std::string error = read_flow_series(input, s); !error.empty()) {
      std::fprintf(err, "quellform-flow: %s\n", error.c_str());
      return exit_bad_usage;
    }
    // NOTE: the normalized flow keeps the area and its t_extinct is not a time of the same
    // flow; drawn beside a plain run on the same axes its curves would mean nothing there.
    if (!series.empty() && s.normalized != series.front().normalized) {
      std::fprintf(err, "quellform-flow: --chart: '%s' and '%s' are tables of the %s flow\n",
                   opts.chart_inputs.front().c_str(), input.c_str(),
                   series.front().normalized ? "normalized and the plain"
                                             : "plain and the normalized");
      return exit_bad_usage;
    }
    series.push_back(std::move(s));
  }
  if (const std::string error = write_flow_chart(opts.chart_path, series); !error.empty()) {
    std::fprintf(err, "quellform-flow: %s\n", error.c_str());
    return exit_failed;
  }
  return exit_ok;
}

}  // namespace qf::flow
