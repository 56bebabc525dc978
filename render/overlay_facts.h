// The facts of the info overlay (render/overlay_text.h) from the solver state, a flow record and
// the view: the measures of the metric now (solver/measures.h, metric_area() of
// solver/normalize.h, the same functions that fill the table's columns), the area-keeping
// flow's switch and clocks, the scale of the curvature colours, and the whole set of facts and
// lines of the overlay. Every overlay is built here, so that the same state, record and view show
// the same numbers and colours. Reads the solver state, changes nothing.
#pragma once

#include <string>
#include <vector>

#include "output/png.h"
#include "render/curvature_colours.h"
#include "render/overlay_text.h"
#include "render/view.h"
#include "solver/flow_record.h"

namespace qf {

// Writes into `facts` area = metric_area(), k_min and k_max of curvature_extremes(), roundness(),
// k_mean = mean_curvature(area), total_curvature and entropy (curvature_measures(), the same bits
// as the table's columns), normalized = (normalized_flow == 1), t_real and tau; leaves
// every other field as it was.
void measure_overlay_facts(overlay_facts& facts);

// What the info overlay tells beyond the flow record, the view and the solver state: play, zoom
// to fit and the note. A still picture is not playing, has no zoom and no note.
struct overlay_play {
  bool playing = false;
  // The direction of play, and of the commands a still picture shows.
  bool forward = true;
  // Its pace, flow commands per second of wall time; 0 for a picture, which shows no play.
  double commands_per_second = 0;
  // Zoom to fit on (its factor is view.picture_scale).
  bool zoom = false;
  std::string note;
  // The window's overlay, which names its keys (overlay_facts::window).
  bool window = false;
  // The flow broke down running backward in time (overlay_facts::broken_backward).
  bool broken_backward = false;
};

// The info overlay's facts for the solver state now after the flow of `record`, shown in
// `view`: mode from view.choosing and view.still_ok, c3, c5 and higher_modes of the solver,
// from_curve = (lopsided != 0), the record's
// commands and t, lifetime = extinction_time(0, record.start_area), the measures of
// measure_overlay_facts(), the breakdown (while !view.still_ok) at record.breakdown_t, `play`,
// zoom_factor = view.picture_scale, the view and its curvature colours.
overlay_facts overlay_facts_now(const flow_record& record, const view_description& view,
                                const overlay_play& play);

// overlay_lines(overlay_facts_now(record, view, play)).
std::vector<std::string> overlay_lines_now(const flow_record& record, const view_description& view,
                                           const overlay_play& play);

// The parameters of the run that the picture of the solver state now shows, after the flow of
// `record`, as PNG text chunks (output/png.h), in this order: "c3" and "c5" of the solver (the
// starting shape's coefficients), "commands" (record.commands, failed ones included), "failed"
// (record.failed), "t" (record.t) and "flow" ("plain" or, with normalized_flow 1,
// "area-keeping"); the numbers exact, as full_number writes them, so that the batch tool can make
// the picture again; then "grid" and "dt", the window state's points and step magnitude. Reads c3,
// c5, normalized_flow and window_state()'s resolution.
std::vector<output::png_text> picture_texts_now(const flow_record& record);

// The curvature colour scale of the metric now: its unit mean_curvature(metric_area()) and the
// range of curvature_extremes().
curvature_scale measured_curvature_scale();

}  // namespace qf
