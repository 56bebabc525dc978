// The facts the overlays and the drawing need, gathered from the program state: the numbers of
// the info overlay (overlay_facts_now, render/overlay_facts.h, from the window's flow record, the
// view and the play state) and the zoom factor. Reads the state, changes nothing.
#pragma once

#include "render/overlay_facts.h"
#include "render/overlay_text.h"

namespace qf {

// What play, zoom to fit and the note add to the info overlay now: playing, play_direction,
// commands_per_frame, zoom_to_fit (in the surface view) and window_note.
overlay_play current_play();

// The info overlay's facts now: overlay_facts_now(shape_record, current_view(),
// current_play()).
overlay_facts current_overlay_facts();

// The enlargement of zoom to fit in the surface view: zoom_factor(chosen_radius,
// profile_radius(x, y)) (render/zoom.h) while zoom_to_fit is 1 and metric is 0, in dimension 3
// that of the 3-sphere's drawing now against its start's (three_sphere_chosen_radius); 1
// otherwise.
double fit_zoom();

// The enlargement of the picture: in the surface view fit_zoom() times the page's pinch,
// picture_zoom (app/window_state.h; 1 in the window); 1 in the metric view.
double current_zoom();

}  // namespace qf
