// What a frame shows beyond the solver's state: the view, the colour of the lines, the turn of
// the model, the spotlight and the size of the picture. A plain value: whoever draws chooses the
// view (the window program from its program-wide state, the batch tool from its options), has
// described_view (render/frame.h) complete it from the solver's state, and hands it to
// draw_frame or compose_frame (render/compose.h).
#pragma once

#include <array>
#include <vector>

#include "geometry/revolved_profile.h"
#include "render/curvature_colours.h"
#include "util/vector_matrix.h"

namespace qf {

struct view_description {
  // The metric view (coefficients, outline, parallels) instead of the surface view.
  bool metric = false;
  // Line colour state: blue while a starting shape is being chosen; otherwise dark green while
  // the flow is healthy (still_ok), else black after a failed flow step.
  bool choosing = true;
  bool still_ok = true;
  // Turn of the picture about the viewing axis: its cosine and sine.
  double spin_cos = 1;
  double spin_sin = 0;
  // Trackball rotation of the model, row by row (util/vector_matrix.h); the identity at start.
  Matrix_3_3 trackball{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  // The model matrix of the surface view, model_rotation(spin_cos, spin_sin, trackball)
  // (render/frame.h), 16 doubles column-major; set by described_view, the identity at start.
  std::array<double, 16> rotation{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The spotlight (light 0) is on.
  bool spotlight = true;
  // Spotlight angles in half degrees, about the x axis and then about the y axis.
  int spinxlight = 0;
  int spinylight = 0;
  // Size of the picture in pixels; a size below 0 counts as 0.
  int width = 800;
  int height = 800;
  // Enlargement of the picture about its centre on screen (zoom to fit); 1 draws it as it is.
  double picture_scale = 1;
  // The shaded surface is coloured by its Gaussian curvature on `curvature` (the lines keep their
  // colours); off: the plain grey material.
  bool curvature_colours = false;
  curvature_scale curvature{1, 1, 1};
  // Profiles to revolve in place of the solver's 2-sphere (a 3-sphere's slice, its pieces after a
  // cut), drawn by draw_profile_surfaces (render/profile_surface.h) in the surface view, each
  // coloured by its colour_units while curvature_colours is on; empty: the solver's surface, as
  // always.
  std::vector<revolved_profile> profiles;
};

}  // namespace qf
