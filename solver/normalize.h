// The area-normalized flow and the clocks that go with it.
//
// The Ricci flow is scale-invariant: if g(t) solves dg/dt = -2 K g, so does lambda g(t / lambda).
// The normalized flow uses that to keep the surface at one area: after every accepted flow
// command the metric is multiplied by c = area_target / A (A its area then), so the flow follows
// the same shapes at the same scale for as long as one likes instead of shrinking to a point. The
// state then stands for the unnormalized flow's metric multiplied by the accumulated factor
// C = exp(log_scale), at the unnormalized flow time t_real.
//
// Switched off (the start), a flow command leaves h, m, sm, x, y bit for bit as without this
// file; the clocks t_real and tau still run.
//
// All state is program-wide and single-threaded like the rest of the solver.
#pragma once

#include "solver/metric_state.h"

namespace qf {

// ---- Program-wide state ------------------------------------------------------------------------

// 1 = after every accepted flow command the metric is rescaled to area_target; 0 at start.
extern int& normalized_flow;
// The area the normalized flow keeps, in the area units of the metric; captured from the shape
// by start_normalization() and set_normalized_flow(true); 0 at start.
extern double& area_target;
// Natural logarithm of the accumulated factor C: the product of every factor c the normalized
// flow has applied since the shape started (C itself overflows a double after some 1e5
// commands); 0 at start.
extern double& log_scale;
// Flow time of the unnormalized flow this state stands for, in units of flow time: each accepted
// command adds 4 dt / C, C the accumulated factor before the command; backward commands count
// down; 0 at start.
extern double& t_real;
// Normalized time, dimensionless: each accepted command adds 4 dt * 4 pi / A, A the area of the
// metric before the command. It is the unnormalized flow's d t_real * 4 pi / A_real, the clock in
// which the round sphere's perturbations decay at fixed rates; 0 at start.
extern double& tau;
// Area of the current metric as the clocks last measured it (after a normalization: area_target,
// which it equals to rounding); 0 at start.
extern double& clock_area;

// ---- Routines
// ------------------------------------------------------------------------------------

// Area of the surface, 2 pi times the trapezoid integral of sqrt(h) sm over phi in [0, pi]:
//   2 pi dphi (sqrt(h[1]) sm[1] / 2 + sum_{k=2..798} sqrt(h[k]) sm[k] + sqrt(h[799]) sm[799] / 2).
// Reads h, sm at 1..799. 4 pi (to the trapezoid error) on the round unit sphere; NaN when a
// starting shape was cut off (sm = NaN there).
double metric_area(const solver_state& s);
double metric_area();  // on window_state()

// Switches the normalized flow off and zeroes area_target, log_scale, t_real, tau, clock_area:
// the values at program start. Called by set_solver_parameters().
void set_normalization_parameters(solver_state& s);
void set_normalization_parameters();  // on window_state()

// A new shape starts: area_target = clock_area = metric_area(), and t_real, tau and log_scale
// go back to 0. Leaves normalized_flow alone. Call it once the new shape's metric is in h, sm
// (after init() and an accepting make_xy()).
void start_normalization(solver_state& s);
void start_normalization();  // on window_state()

// Switches the normalized flow on or off. On: area_target = clock_area = metric_area(), so the
// surface keeps the size it has now. The clocks and log_scale run on either way: t_real and tau
// stay the times of the flow so far.
void set_normalized_flow(solver_state& s, bool on);
void set_normalized_flow(bool on);  // on window_state()

// What an accepted flow command (first or second attempt) does after its step has embedded: the
// clocks advance by the command's 4 dt (read from dt), and, if normalized_flow, h is multiplied
// by c = area_target / metric_area(), sm, the profile x, y and the found para_l by sqrt(c),
// m = sm^2 is rebuilt and log_scale grows by ln c. Reads dt, h, sm, clock_area, log_scale; writes
// t_real, tau, clock_area and, when on, h, m, sm, x, y (0..800), para_l (0..15), log_scale. Called
// by flow_command_with() only.
void after_accepted_command(solver_state& s);
void after_accepted_command();  // on window_state()

}  // namespace qf
