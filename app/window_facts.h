// The facts the overlays and the drawing need, gathered from the program state: the numbers of
// the info overlay (computed by the functions behind the batch tool's columns, solver/measures.h),
// the zoom factor and the curvature colour scale. Reads the state, changes nothing.
#pragma once

#include "app/overlay_text.h"
#include "render/curvature_colours.h"

namespace qf {

// The info overlay's facts now: mode from choose_surface and still_ok, c3, c5, the flow record
// (app/flow_record.h), lifetime = extinction_time(0, start_area), metric_area() (solver/normalize.h), curvature_extremes(),
// roundness(), mean_curvature(), play state, zoom (on only in the surface view, with
// current_zoom()), view, curvature colours and window_note.
overlay_facts current_overlay_facts();

// The enlargement of zoom to fit in the surface view: zoom_factor(chosen_radius,
// profile_radius(x, y)) (render/zoom.h) while zoom_to_fit is 1 and metric is 0; 1 otherwise.
double current_zoom();

// The curvature colour scale: scale_for(k_min, k_max, mean_curvature(metric_area())) with the range of
// curvature_extremes().
curvature_scale current_curvature_scale();

}  // namespace qf
