// The record of a flow since its starting shape was chosen: how many flow commands ran, the flow
// time they reached, the area the shape started with and where the flow broke down. The window
// keeps one for the shape on screen (app/flow_record.h); each batch run, atlas member and picture
// run holds its own. The solver's own clock tm (dt per accepted forward command, consulted by the
// filter) is a different clock and is left alone here.
#pragma once

#include "solver/flow_command.h"

namespace qf {

struct solver_state;

struct flow_record {
  // Flow commands run since the shape was chosen, those that fell back included. 0 at start.
  long long commands = 0;
  // Of them, those that fell back (the metric back as before them). 0 at start.
  long long failed = 0;
  // Flow time since the shape was chosen: 4 dt for every command that did not fall back (one
  // step is four substeps of dt), with the sign of dt, so backward commands count down. It is the
  // batch table's column t and the overlay's t. 0 at start.
  double t = 0;
  // metric_area() of the shape when it was chosen, in the metric's area units. 0 at start.
  double start_area = 0;
  // t when the last command fell back; 0 at start. Meaningful only while still_ok is 0: a new
  // shape leaves it as it is, since nothing reads it until the next fallback overwrites it.
  double breakdown_t = 0;
  // True when the last command fell back, in fallen_direction. A further command in that direction
  // finds still_ok = 0 and the metric it would restore already in place, with x, y and the
  // snapshot as a fallback leaves them, so it ends bit for bit where it starts; see
  // run_recorded_command(). false at start and after start().
  bool fallen = false;
  flow_direction fallen_direction = flow_direction::forward;

  // A new shape is in the solver's arrays (after init() and an accepting make_xy()):
  // commands = 0, failed = 0, t = 0, start_area = metric_area(). Reads h, sm.
  void start();
  void start(const solver_state& s);  // the same on `s`

  // One flow command has just ended with `outcome`, dt holding the step it took:
  // commands + 1; t + 4 dt unless it fell back; failed + 1 and breakdown_t = t if it did. Reads
  // dt only.
  void record(flow_outcome outcome);
  void record(const solver_state& s, flow_outcome outcome);  // the same on `s`
};

// One flow command (flow_command) run and recorded in `rec`. Returns its outcome.
// Between two calls on one record nothing else may write the solver state (a batch run's loop),
// or start() comes first. Then a command after a fallback, in the same direction and with
// still_ok still 0, is not run at all: flow_command() from the state a fallback left is a fixed
// point (the metric restored, x, y rebuilt from it, the snapshot equal to it, dt of that sign), so
// it is recorded as the fallback it is and costs nothing.
flow_outcome run_recorded_command(flow_record& rec, flow_direction direction);
// The same on the state `s`.
flow_outcome run_recorded_command(solver_state& s, flow_record& rec, flow_direction direction);

}  // namespace qf
