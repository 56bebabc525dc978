#include "app/window_facts.h"

#include "app/flow_record.h"
#include "app/play.h"
#include "app/program_state.h"
#include "app/window_state.h"
#include "render/overlay_facts.h"
#include "render/zoom.h"
#include "solver/measures.h"
#include "solver/metric_state.h"

namespace qf {

overlay_facts current_overlay_facts() {
  overlay_facts f;
  f.mode = choose_surface == 1 ? overlay_mode::choosing
           : still_ok == 1     ? overlay_mode::flowing
                               : overlay_mode::stopped;
  f.c3 = c3;
  f.c5 = c5;
  f.commands = commands_since_shape;
  f.t = flow_t;
  f.lifetime = extinction_time(0, start_area);
  measure_overlay_facts(f);
  f.broken_down = still_ok == 0;
  f.breakdown_t = breakdown_t;
  f.playing = playing == 1;
  f.play_forward = play_direction == flow_direction::forward;
  f.commands_per_second = play_commands_per_second();
  f.zoom = zoom_to_fit == 1 && metric == 0;
  f.zoom_factor = current_zoom();
  f.metric_view = metric == 1;
  f.curvature_colours = curvature_colours == 1;
  f.note = window_note;
  return f;
}

double current_zoom() {
  if (zoom_to_fit != 1 || metric != 0) {
    return 1;
  }
  return zoom_factor(chosen_radius, profile_radius(x, y));
}

}  // namespace qf
