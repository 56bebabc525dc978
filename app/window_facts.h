// The facts the overlays and the drawing need, gathered from the program state: the numbers of
// the info overlay (the measures of the metric from render/overlay_facts.h, the rest from the
// window's flow record, play and view state) and the zoom factor.
// Reads the state, changes nothing.
#pragma once

#include "render/overlay_text.h"

namespace qf {

// The info overlay's facts now: mode from choose_surface and still_ok, c3, c5, the flow record
// (app/flow_record.h), lifetime = extinction_time(0, start_area), the measures and the
// area-keeping flow's clocks of measure_overlay_facts(), play state, zoom (on only in the
// surface view, with current_zoom()), view, curvature colours and window_note.
overlay_facts current_overlay_facts();

// The enlargement of zoom to fit in the surface view: zoom_factor(chosen_radius,
// profile_radius(x, y)) (render/zoom.h) while zoom_to_fit is 1 and metric is 0; 1 otherwise.
double current_zoom();

}  // namespace qf
