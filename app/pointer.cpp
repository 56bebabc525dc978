#include <climits>
#include <optional>

#include "app/callbacks.h"
#include "app/flow_record.h"
#include "app/play.h"
#include "app/program_state.h"
#include "app/shape_refusal.h"
#include "app/three_sphere_window.h"
#include "app/window_seam.h"
#include "app/window_state.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "util/number_text.h"
#include "util/trackball.h"
#include "util/vector_matrix.h"

namespace qf {

namespace {

// Change of a shape coefficient per pixel of drag.
constexpr double coefficient_per_pixel = 0.001;
// The spotlight angles are kept within one full turn, in half degrees.
constexpr int full_turn_half_degrees = 720;

// NOTE: pointer positions may be any int; differences of two of them are taken in double (or
// long long), where they are exact, never in int, where they could wrap. The trackball keeps y
// negated, and the lowest int, which has no negation, counts as the position one pixel up.
int negated(int v) {
  return v == INT_MIN ? INT_MAX : -v;
}

// Returns false when the pointer is back exactly on the press point: then rmat is refmat again
// and the rest of the event is dropped.
bool trackball_step(int x, int y) {
  xpos = x;
  ypos = negated(y);
  if (xpos == oxpos && ypos == oypos) {
    Matrix_3_3_copy(refmat, rmat);
    request_redisplay();
    return false;
  }
  const double dx = static_cast<double>(xpos) - oxpos;
  const double dy = static_cast<double>(ypos) - oypos;  // > 0 when the pointer moved up
  // Always from the rotation at the press: the turn depends on the displacement from the press
  // point alone, not on the path.
  rmat = drag_turn(dx, dy, rot_cos, rot_sin, refmat);
  request_redisplay();
  return true;
}

void spotlight_step(int x, int y) {
  // C++'s % truncates towards zero: the result keeps the sign of the sum, within -719 ... 719.
  spinxlight =
      static_cast<int>((spinxlight + (static_cast<long long>(y) - origy)) % full_turn_half_degrees);
  spinylight =
      static_cast<int>((spinylight + (static_cast<long long>(x) - origx)) % full_turn_half_degrees);
  origx = x;
  origy = y;
  request_redisplay();
}

// The shape step in dimension 3: c3 and c5 of the 3-sphere's family moved as the 2-sphere's are,
// the member accepted when its profile can be drawn in space (three_sphere_embeds).
void sphere_shape_step(int x, int y) {
  if (!sphere_start_modes) {
    origx = x;  // a curve's 3-sphere: its drags turn it
    origy = y;
    return;
  }
  stop_playing();
  family_modes modes = *sphere_start_modes;
  modes[1] += coefficient_per_pixel * (static_cast<double>(y) - origy);
  modes[0] += coefficient_per_pixel * (static_cast<double>(x) - origx);
  const std::optional<three_sphere> chosen = three_sphere_from_family(modes);
  if (chosen && three_sphere_embeds(*chosen)) {
    if (note_alert == 1) {
      clear_news();
    }
    const double keep = sphere_rule.keep_volume;
    start_three_sphere(*chosen);
    sphere_start_modes = modes;
    if (keep > 0) {
      sphere_rule.keep_volume = chosen->measure().volume;
    }
  } else if (guidance == 1) {
    clear_news();
    window_note = "c3 = " + coefficient_number(modes[0]) +
                  ", c5 = " + coefficient_number(modes[1]) +
                  (chosen ? ": its radius changes faster than its arc length (|ψ_s| > 1), so "
                            "its 3-sphere cannot be drawn in space"
                          : ": its radius is not positive between the poles");
    note_alert = 1;
  }
  request_redisplay();
  origx = x;
  origy = y;
}

void shape_step(int x, int y) {
  if (window_dimension == 3) {
    sphere_shape_step(x, y);
    return;
  }
  if (lopsided != 0) {
    // A shape from a curve has no coefficients to move through: its drags turn the surface
    // (mouse() starts a trackball drag for them).
    origx = x;
    origy = y;
    return;
  }
  stop_playing();  // the user takes over
  const double old_c5 = c5;
  const double old_c3 = c3;
  // make_xy() fails whenever still_ok is 0; the verdict must be about the new shape alone.
  still_ok = 1;
  save_metric();
  c5 = c5 + coefficient_per_pixel * (static_cast<double>(y) - origy);
  c3 = c3 + coefficient_per_pixel * (static_cast<double>(x) - origx);
  init();
  if (make_xy() != 1) {
    // A shape that cannot be embedded is never shown: back to the last accepted one, and the
    // corner says why.
    if (guidance == 1) {
      clear_news();
      window_note = refused_shape_words(shape_refusal_now());
      note_alert = 1;
    }
    restore_metric();
    c5 = old_c5;
    c3 = old_c3;
    make_xy();
  } else {
    if (note_alert == 1) {
      clear_news();  // the shape is accepted again: the words of the refusal go
    }
    start_normalization();  // a new shape: its own target area and clocks
    note_shape_chosen();
    note_arrow(flow_direction::forward);  // and it plays forwards
  }
  request_redisplay();
  // A rejected movement is dropped: the next one is measured from here.
  origx = x;
  origy = y;
}

}  // namespace

void mouse(int button, int state, int x, int y) {
  if (button == left_button && state == button_down) {
    // A shape from a curve cannot be moved through a family: a left drag turns it, choosing or
    // not.
    if (choose_surface == 0 || (window_dimension == 2 && lopsided != 0) ||
        (window_dimension == 3 && !sphere_start_modes)) {
      oxpos = x;
      oypos = negated(y);
      Matrix_3_3_copy(rmat, refmat);
      origx = x;
      origy = y;
      rotate = 1;
    } else {
      origx = x;
      origy = y;
      rotate = 0;
    }
  } else if (button == left_button && state == button_up) {
    rotate = 0;
  } else if (button == middle_button && state == button_down) {
    origx = x;
    origy = y;
    movelight = 1;
  } else if (button == middle_button && state == button_up) {
    movelight = 0;
  }
}

void motion(int x, int y) {
  if (rotate != 0 || movelight != 0 || choose_surface != 0) {
    show_hint = 0;  // the user has found the mouse
  }
  if (rotate != 0 && metric != 1) {
    if (!trackball_step(x, y)) {
      return;
    }
  }
  if (movelight != 0) {
    spotlight_step(x, y);
  }
  if (choose_surface != 0) {
    shape_step(x, y);
  }
}

}  // namespace qf
