// The window's record of the flow since the shape on screen was chosen (solver/flow_record.h):
// how many flow commands ran, the flow time they reached, the area the shape started with and
// where the flow broke down; and the size of the shape when it was chosen, which zoom to fit
// keeps. The solver's own clock tm (dt per accepted forward command, consulted by the filter) is
// left as it is.
#pragma once

#include "solver/flow_command.h"
#include "solver/flow_record.h"

namespace qf {

// The flow since the shape on screen was chosen: commands, t, start_area and breakdown_t of
// solver/flow_record.h. All 0 at start; note_shape_chosen() starts it for the round unit sphere
// when the program starts.
extern flow_record shape_record;
// Radius of the sphere about the origin that holds the surface when its shape was chosen
// (profile_radius, render/zoom.h), profile units: the size that zoom to fit keeps on screen.
// That of the round unit sphere at start.
extern double chosen_radius;

// One flow command (qf::flow_command) recorded in shape_record (solver/flow_record.h). Returns
// its outcome.
flow_outcome record_flow_command(flow_direction direction);

// A new shape is on screen (a drag accepted a shape, "n" rebuilt it, the program started):
// shape_record.start() and chosen_radius = profile_radius(x, y) of the metric and profile now in
// the solver's arrays.
void note_shape_chosen();

}  // namespace qf
