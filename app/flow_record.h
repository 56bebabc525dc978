// The window's record of the flow since the shape on screen was chosen: how many flow commands
// ran, the flow time they reached and where the flow broke down. The solver's own clock tm
// (dt per accepted forward command, consulted by the filter) is left as it is; the record
// counts the way the batch tool's table does, so that the overlay shows the tool's numbers.
#pragma once

#include "solver/flow_command.h"

namespace qf {

// Flow commands run since the shape was chosen, those that fell back included. 0 at start.
extern long long commands_since_shape;
// Flow time since the shape was chosen: 4 dt for every command that did not fall back (one step
// is four substeps of dt), with the sign of dt, so backward commands count down; as the batch
// tool's column t. 0 at start.
extern double flow_t;
// Area of the shape when it was chosen (metric_area(), solver/normalize.h: the batch tool's column area
// at command 0); that of the round unit sphere at start.
extern double start_area;
// Radius of the sphere about the origin that holds the surface when its shape was chosen
// (profile_radius, render/zoom.h), profile units: the size that zoom to fit keeps on screen.
// That of the round unit sphere at start.
extern double chosen_radius;
// flow_t when the last command fell back; 0 at start (read only while still_ok is 0).
extern double breakdown_t;

// One flow command (qf::flow_command) with the record kept: commands_since_shape + 1, flow_t +
// 4 dt unless it fell back, breakdown_t = flow_t if it did. Returns its outcome.
flow_outcome record_flow_command(flow_direction direction);

// A new shape is on screen (a drag accepted a shape, "n" rebuilt it, the program started):
// commands_since_shape = 0, flow_t = 0, start_area = metric_area() and chosen_radius =
// profile_radius(x, y) of the metric and profile now in the solver's arrays.
void note_shape_chosen();

}  // namespace qf
