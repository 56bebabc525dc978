// One flow command: what a press of the up arrow (forward) or down arrow (backward) does to the
// solver state. Free of any windowing code, so the window program and the batch tool share it.
#pragma once

namespace qf {

enum class flow_direction { forward, backward };

// How a flow command ended.
enum class flow_outcome {
  accepted,  // the first attempt embedded
  retried,   // the first attempt failed, the second (from the smoothed snapshot) embedded
  fallback,  // both failed: the metric is back as it was before the command, still_ok = 0
};

// Runs one flow command on the program-wide solver state:
//  1. save_metric(); dt = +|dt| (forward) or -|dt| (backward);
//  2. step(), make_xy(): on success still_ok = 1, forward only tm += dt, and then
//     after_accepted_command() (solver/normalize.h: the clocks, and the rescaling to the target
//     area when the normalized flow is on);
//  3. otherwise restore_metric(), still_ok = its value when the command began, rescale(),
//     filter(), step(), make_xy(): on success as in 2;
//  4. otherwise restore_metric(), make_xy() (rebuilds x, y), still_ok = 0.
// After a fallback h, m, sm, para_i and para_l are bit for bit as before the call and tm is
// unchanged, as are the clocks t_real, tau and log_scale. Writes every solver array and dt, tm,
// still_ok; reads c3, c5 nowhere.
// A command that begins with still_ok = 0 falls back whatever it tries; when the metric's profile
// embeds whole it skips both attempts (step_routine and filter_routine are not called) and only
// saves the metric and rebuilds x, y, ending bit for bit as the two futile attempts would (all
// but the scratch arrays nh, nm, tmp, sh), at the cost of one make_xy().
flow_outcome flow_command(flow_direction direction);
// The same on the state `s`.
struct solver_state;
flow_outcome flow_command(solver_state& s, flow_direction direction);

// The same command with other routines in place of step() and filter(): the tests and the
// benchmarks run it with the direct-call forms to check the production routines against them.
flow_outcome flow_command_with(flow_direction direction, void (*step_routine)(),
                               void (*filter_routine)());

// Short lower-case names, as the batch tool prints them: "accepted", "retried", "fallback";
// "forward", "backward".
const char* to_string(flow_outcome outcome);
const char* to_string(flow_direction direction);

}  // namespace qf
