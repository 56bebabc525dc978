// The largest time step a start can flow with at its grid.
//
// The flow's substeps are explicit, and its leading part is a diffusion along the meridian whose
// coefficient is 1/h: a substep is stable while dt stays below a fixed multiple of the square of
// the smallest spacing in arc length, sqrt(h) dphi. On coarse grids a second bound takes over:
// one command (4 dt) must stay a small part of the shape's lifetime, which scales with the
// metric, so with min h. Both factors were measured on the family (c3 = 0.1; c3 = 0.3, c5 = 0.1)
// and on a spheroid of aspect 2 from a curve, over grids of 201 to 12801 points, as the largest
// step whose run over a flow time of 0.04 never fell back; the factors below sit under every
// measured one (docs/performance.md lists the figures and the command).
#pragma once

namespace qf {

struct solver_state;

// dt_max = min(stable_step_factor (min sqrt(h) dphi)^2, stable_step_cap min h): the measured
// spacing factor (80 to 140 measured at 801 points and above, 100 taken; the default grid's
// spacing gives 1.55e-3) and the cap (the smallest measured at 201 to 801 points is 1.2e-3,
// 1e-3 taken). At the default grid a family start (h = 1) allows 1e-3, ten times the default
// step.
inline constexpr double stable_step_factor = 100;
inline constexpr double stable_step_cap = 1e-3;

// The largest stable step of the metric in `s` (its h at 1 .. south_pole and its dphi), by the
// rule above; 0 when h holds a value that is not positive and finite there. Reads h only.
double largest_stable_dt(const solver_state& s);

}  // namespace qf
