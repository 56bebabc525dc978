/*
 * Gathers the solver's state, a flow record and the view into the values behind the overlay text,
 * a picture's PNG chunks and the colour bar. Nothing is cached: each call reads the state as it
 * stands, so call after the step to be shown. Text goes from measures to the full facts to wrapped
 * lines; the other two results are built separately.
 */
#include "render/overlay_facts.h"

#include "solver/measures.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"

namespace qf {

void measure_overlay_facts(overlay_facts& f) {
  // Measured first, since the curvature measures, roundness and mean curvature below all take this
  // one area.
  f.area = metric_area();
  const curvature_summary curvature = curvature_measures(f.area);
  const curvature_range k = curvature.range;
  f.k_min = k.k_min;
  f.k_max = k.k_max;
  f.roundness = roundness(k, f.area);
  f.k_mean = mean_curvature(f.area);
  f.total_curvature = curvature.total;
  f.entropy = curvature.entropy;
  f.normalized = normalized_flow == 1;
  f.t_real = t_real;
  f.tau = tau;
}

overlay_facts overlay_facts_now(const flow_record& record, const view_description& view,
                                const overlay_play& play) {
  overlay_facts f;
  // Choosing wins over a breakdown here, but broken_down depends on still_ok alone, and
  // overlay_lines() then leads with the breakdown, not the mode.
  f.mode = view.choosing   ? overlay_mode::choosing
           : view.still_ok ? overlay_mode::flowing
                           : overlay_mode::stopped;
  f.c3 = c3;
  f.c5 = c5;
  f.higher_modes = higher_modes;
  f.from_curve = lopsided != 0;
  // Includes failed commands: 20 with 3 failed is shown as 17 steps accepted, 3 failed.
  f.commands = record.commands;
  f.failed = record.failed;
  f.t = record.t;
  // Uses the starting area, so the lifetime holds still while t advances.
  f.lifetime = extinction_time(0, record.start_area);
  measure_overlay_facts(f);
  f.broken_down = !view.still_ok;
  f.breakdown_t = record.breakdown_t;
  f.broken_backward = play.broken_backward;
  f.playing = play.playing;
  f.play_forward = play.forward;
  f.commands_per_second = play.commands_per_second;
  f.zoom = play.zoom;
  f.zoom_factor = view.picture_scale;
  f.metric_view = view.metric;
  f.curvature_colours = view.curvature_colours;
  f.note = play.note;
  f.window = play.window;
  return f;
}

std::vector<std::string> overlay_lines_now(const flow_record& record, const view_description& view,
                                           const overlay_play& play) {
  return overlay_lines(overlay_facts_now(record, view, play));
}

std::vector<output::png_text> picture_texts_now(const flow_record& record) {
  return {{"c3", full_number(c3)},
          {"c5", full_number(c5)},
          {"commands", std::to_string(record.commands)},
          {"failed", std::to_string(record.failed)},
          {"t", full_number(record.t)},
          {"flow", normalized_flow == 1 ? "area-keeping" : "plain"},
          {"grid", std::to_string(window_state().points)},
          {"dt", full_number(window_state().step)}};
}

curvature_scale measured_curvature_scale() {
  const curvature_range k = curvature_extremes();
  return {mean_curvature(metric_area()), k.k_min, k.k_max};
}

}  // namespace qf
