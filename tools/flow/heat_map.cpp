#include "tools/flow/heat_map.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/flow/drawing.h"
#include "tools/flow/numbers.h"

namespace qf::flow {

namespace {

// Each grey is used both for the cells and for their swatch in the key, so the two cannot drift
// apart.
constexpr double grey_no_embed = 0.6;
constexpr double grey_missing = 0.9;

// The heat map's frame on the page: each member fills the cell around its grid point, and a
// one-member axis gets a unit-wide cell.
double half_cell(const grid_axis& axis) {
  // Half the spacing between members: an axis from -1 to 1 with 5 members gives 0.5 * 2 / 4 =
  // 0.25. The test on count also avoids dividing by zero for a single member.
  return axis.count > 1 ? 0.5 * (axis.max - axis.min) / (axis.count - 1) : 0.5;
}

// The axis ranges reach half a cell past the first and last member, so the outer cells are drawn
// whole: 5 members from -1 to 1 span -1.25 to 1.25.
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
  // Zero and negative values must not reach log10, so they take the %g branch. Small and large
  // ones are split by hand because %g would pad the exponent, giving 1e-06 instead of 1e-6.
  if (r > 0 && (r < 1e-2 || r >= 1e3)) {
    const int exponent = static_cast<int>(std::floor(std::log10(r)));
    const double mantissa = r / std::pow(10.0, exponent);
    // The division may miss 1 by a rounding error, hence the tolerance. For 2.5e-6 the exponent is
    // -6 and the mantissa 2.5, which takes the other branch.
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
  // Rounding down turns a position on the page into the index of the pixel that contains it.
  return {static_cast<int>(std::floor(f.px(axis_value(grid.c3_axis, i3)))),
          static_cast<int>(std::floor(f.py(axis_value(grid.c5_axis, i5))))};
}

std::string write_atlas_plot(const std::string& path, const atlas_grid& grid) {
  constexpr int page_width = 1000;
  constexpr int page_height = 720;
  const page drawn = blank_page(page_width, page_height);
  cairo_t* cr = drawn.context.get();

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
      grid.steps <= 0    ? std::string()
      : grid.until_round ? " until round, at most " + std::to_string(grid.steps) + " commands"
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
  // The modes every member shares, under the title: the picture is of that slice of the
  // family, and without the words it would pass for the slice of the two-mode family.
  if (!grid.base.empty()) {
    cairo_set_font_size(cr, 13);
    text_at(cr, "every member with " + grid.base + " fixed", f.left + f.width / 2, 50, 0.5, 0.5);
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

  return finish_page(path, drawn, "atlas");
}

}  // namespace qf::flow
