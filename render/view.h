// What a frame shows beyond the solver's state: the view, the colour of the lines, the turn of
// the model, the spotlight and the size of the picture. A plain value: whoever draws fills one
// (the window program from its program-wide state) and hands it to draw_frame (render/frame.h).
#pragma once

#include "render/curvature_colours.h"
#include "util/vector_matrix.h"

namespace qf {

struct view_description {
  // 1: the metric view (coefficients, outline, parallels); anything else: the surface view.
  int metric = 0;
  // Line colour state: choosing == 1 while a starting shape is being chosen (blue lines);
  // otherwise still_ok == 1 while the flow is healthy (dark green), else after a failed flow
  // step (black).
  int choosing = 1;
  int still_ok = 1;
  // Turn of the picture about the viewing axis: its cosine and sine.
  double spin_cos = 1;
  double spin_sin = 0;
  // Trackball rotation of the model, row by row (util/vector_matrix.h); the identity at start.
  Matrix_3_3 trackball{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  // 1: the spotlight (light 0) is on; anything else: off.
  int spotlight = 1;
  // Spotlight angles in half degrees, about the x axis and then about the y axis.
  int spinxlight = 0;
  int spinylight = 0;
  // Size of the picture in pixels; a size below 0 counts as 0.
  int width = 800;
  int height = 800;
  // Enlargement of the picture about its centre on screen (zoom to fit); 1 draws it as it is.
  double picture_scale = 1;
  // 1: the shaded surface is coloured by its Gaussian curvature on `curvature` (the lines keep
  // their colours); anything else: the plain grey material.
  int curvature_colours = 0;
  curvature_scale curvature{1, 1, 1};
};

}  // namespace qf
