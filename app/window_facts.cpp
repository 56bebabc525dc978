/*
 * Reads the program's globals afresh on each call and caches nothing, so overlay and zoom follow
 * the state of that moment.
 */
#include "app/window_facts.h"

#include "app/display.h"
#include "app/flow_record.h"
#include "app/play.h"
#include "app/program_state.h"
#include "app/three_sphere_window.h"
#include "app/window_state.h"
#include "render/zoom.h"
#include "solver/metric_state.h"

namespace qf {

overlay_play current_play() {
  overlay_play play;
  play.playing = playing == 1;
  play.forward = play_direction == flow_direction::forward;
  play.commands_per_second = play_commands_per_second();
  // Same condition under which fit_zoom() gets past its early return; keep the two in step.
  play.zoom = zoom_to_fit == 1 && metric == 0;
  play.note = window_note;
  play.window = true;
  play.broken_backward = breakdown_direction == flow_direction::backward;
  return play;
}

overlay_facts current_overlay_facts() {
  return overlay_facts_now(shape_record, current_view(), current_play());
}

double fit_zoom() {
  if (zoom_to_fit != 1 || metric != 0) {
    return 1;
  }
  if (window_dimension == 3) {
    // Colours are left out because only the drawing's extent is measured.
    return zoom_factor(three_sphere_chosen_radius(), revolved_radius(three_sphere_drawing(false)));
  }
  return zoom_factor(chosen_radius, profile_radius(x, y));
}

double current_zoom() {
  // With zoom to fit off, fit_zoom() is 1, so a picture_zoom of 2 still gives 2.
  return metric != 0 ? 1 : fit_zoom() * picture_zoom;
}

}  // namespace qf
