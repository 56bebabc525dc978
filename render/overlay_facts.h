// The facts of the info overlay (render/overlay_text.h) that the solver state alone gives: the
// measures of the metric now, computed by the functions behind the batch tool's columns
// (solver/measures.h, metric_area() of solver/normalize.h), the area-keeping flow's switch and
// clocks, and the scale of the curvature colours. The window and the batch tool's pictures both
// take them from here, so that the same state shows the same numbers and colours. Reads the
// solver state, changes nothing.
#pragma once

#include "render/curvature_colours.h"
#include "render/overlay_text.h"

namespace qf {

// Writes into `facts` area = metric_area(), k_min and k_max of curvature_extremes(), roundness(),
// k_mean = mean_curvature(area), normalized = (normalized_flow == 1), t_real and tau; leaves
// every other field as it was.
void measure_overlay_facts(overlay_facts& facts);

// The curvature colour scale of the metric now: its unit mean_curvature(metric_area()) and the
// range of curvature_extremes().
curvature_scale measured_curvature_scale();

}  // namespace qf
