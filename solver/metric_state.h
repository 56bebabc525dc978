// The numerical state of the solver: one fixed grid over the meridian of the rotationally
// symmetric 2-sphere, the metric g = h dphi^2 + m dtheta^2 sampled on it, the 16 drawn parallels,
// the scalar parameters of the flow and a one-deep snapshot for undoing a failed operation.
//
// Grid: every grid_array has 801 entries, index k = 0 ... 800, entry k at
//   phi_k = (k - 1) * pi / 798.
// k = 1 is the pole phi = 0 ("north", drawn at the bottom), k = 799 the pole phi = pi, k = 400 the
// equator; k = 0 and k = 800 are ghost points one step outside [0, pi] whose values every solver
// routine sets by fixed rules (reflection a[0] = a[2], a[800] = a[798], or pole copy a[0] = a[1]).
//
// All storage is program-wide, zero-filled at program start, statically sized and never allocated.
// The routines declared here take no arguments and work in place; none of them is reentrant and
// all of them run on one thread.
//
// Everything lives in namespace qf: the flow time is called tm, which at global scope would collide
// with the C library's struct tm.
#pragma once

#include <array>

namespace qf {

// Number of grid points, ghosts included.
inline constexpr int grid_size = 801;
// Index of the pole phi = 0, of the equator and of the pole phi = pi.
inline constexpr int north_pole = 1;
inline constexpr int equator = 400;
inline constexpr int south_pole = 799;
// Number of drawn parallels.
inline constexpr int n_parallels = 16;

// pi, the grid spacing dphi = pi / 798 and its reciprocal 798 / pi = 254.01128917466497, by which
// every difference quotient is multiplied.
inline constexpr double pi = 3.14159265358979323846;
inline constexpr double dphi = pi / 798;
inline constexpr double inv_dphi = 798 / pi;

using grid_array = std::array<double, grid_size>;
using parallel_array = std::array<double, n_parallels>;

// ---- Grid arrays (801 doubles each, zero at program start) -----------------------------------

// Metric coefficient of the meridian direction; 1 everywhere on the round unit sphere.
extern grid_array h;
// Metric coefficient of the rotation direction: the squared radius of the parallel circle
// (sin^2 phi on the unit sphere). The value -1 marks a point where a starting shape was cut off.
extern grid_array m;
// Square root of m: the radius of the parallel circle.
extern grid_array sm;
// New values of h and m during one flow substep (scratch of step()).
extern grid_array nh;
extern grid_array nm;
// Scratch: the filter's series sums; the new sm built by the reparametrisation.
extern grid_array tmp;
// Scratch of rescale(): sqrt(h), the arc length per unit of phi.
extern grid_array sh;
// Snapshot of h, m, sm written by save_metric().
extern grid_array oh;
extern grid_array om;
extern grid_array osm;
// The starting metric of a start from a meridian curve (start_profile(), solver/start_profile.h),
// which init() brings back while lopsided = 1: h, m, sm at 0..800 and the parallels, as the start
// left them after its smoothing. Zero at program start.
extern grid_array curve_h;
extern grid_array curve_m;
extern grid_array curve_sm;
extern parallel_array curve_para_i;
extern parallel_array curve_para_l;
// Profile curve written only by make_xy(), in the length units of sqrt(h) * phi:
// x the position along the axis (centred, -L/2 at k = 1, +L/2 at k = 799), y the distance from
// the axis (sm, or 0 where m is slightly negative; 0 at the poles).
extern grid_array x;
extern grid_array y;

// ---- Parallels (16 doubles each) --------------------------------------------------------------

// Fractional grid index of each drawn parallel, between 1 and 799 (it lies at
// phi = (para_i - 1) * pi / 798). init() places them at 25, 75, ..., 775.
extern parallel_array para_i;
// Arc length from the pole k = 1 to each parallel; working storage of rescale(), -1 = not found.
extern parallel_array para_l;
// Snapshot of para_i and para_l.
extern parallel_array para_io;
extern parallel_array para_lo;

// ---- Scalars ------------------------------------------------------------------------------------

// Coefficient of sin 3phi in the starting shape; 0 at start.
extern double c3;
// Coefficient of sin 5phi in the starting shape; 0 at start.
extern double c5;
// The odd modes of the family above sin 5phi: higher_modes[i] is the coefficient of
// sin (7 + 2 i) phi, i = 0 .. 7 (sin 7phi .. sin 21phi); all 0 at start.
inline constexpr int n_higher_modes = 8;
extern std::array<double, n_higher_modes> higher_modes;
// 1 = the metric need not be symmetric about the equator (a start from a meridian curve): step(),
// filter() and rescale() take their general forms over the whole meridian; 0 = the symmetric forms,
// which work on the northern half and mirror it (every shape of the family). 0 at start.
extern int lopsided;
// Time step of one flow substep, in units of flow time; +0.0001 at start. Its sign is the
// direction of the flow, its magnitude never changes.
extern double dt;
// Elapsed flow time: each accepted forward flow command adds dt (not 4 dt); 0 at start. The
// filter's health test consults it.
extern double tm;
// Health of the flow: 1 healthy, 0 not; 1 at start. Cleared by the filter's health test and by a
// failed flow command; while it is 0, make_xy() reports failure.
extern int still_ok;
// 1 = the filter scales the smoothed radius so that its slope at the pole matches sqrt(h); 1.
extern int do_deriv_adj;
// Number of spectral modes the filter keeps; 50.
extern int n_fft;

// Sets the solver's parameters as the program does at start: n_fft = 50, do_deriv_adj = 1,
// still_ok = 1, dt = 0.0001, tm = 0, c3 = 0, c5 = 0, higher_modes = 0, lopsided = 0, and the
// normalized flow off with its clocks
// at 0 (set_normalization_parameters(), solver/normalize.h). Touches no array.
void set_solver_parameters();

// ---- Snapshot
// -------------------------------------------------------------------------------------

// Copies h, m, sm (indices 0..800) into oh, om, osm and para_i, para_l (0..15) into para_io,
// para_lo. Touches nothing else (not x, y or any scalar).
void save_metric();
// The reverse copy. Leaves x, y and the scalars alone: a caller that restores calls make_xy() next.
void restore_metric();

// ---- Solver routines
// --------------------------------------------------------------------------------

// Starting shape of the family r = (sin phi + c5 sin 5phi + c3 sin 3phi) / (1 + 3 c3 + 5 c5),
// widened by the higher odd modes: the numerator gains c_k sin k phi and the denominator k c_k for
// every nonzero higher_modes entry (so with all of them 0 it is the two-mode family exactly).
// Reads c3, c5, higher_modes. Writes h (= 1), m, sm at 0..800 and para_i (= 25 + 50 j),
// para_l (= -1).
// With lopsided = 1 the start was a meridian curve, not a member of the family: init() then
// copies curve_h, curve_m, curve_sm, curve_para_i, curve_para_l into h, m, sm, para_i, para_l
// and reads no coefficient.
// Points where the shape pinches (|r| < 0.05 for 21 <= k <= 779) or turns negative get m = -1 and
// sm = NaN, which make_xy() rejects.
void init();

// One step of the Ricci flow dg/dt = -2 K g: four explicit substeps of length dt, each followed by
// filter(), then rescale(). Reads h, m, sm (sm must be sqrt(m)), dt, and through filter() n_fft,
// do_deriv_adj, tm; writes nh, nm, h, m, sm, tmp, sh, para_i, para_l and possibly still_ok = 0.
// Checks nothing: non-finite values propagate and make_xy() rejects them.
// With lopsided = 1 every substep covers the whole grid and the filter and the reparametrisation
// take their general forms.
void step();

// Spectral filter: h becomes a truncated cosine series, sm a truncated sine series (upper modes
// damped), h >= 1e-6, optional pole-slope adjustment, m = sm^2; the result is symmetric about
// the equator. Reads h and sm at 1..400, n_fft, do_deriv_adj, tm; writes h, sm, m, tmp at 0..800.
// May set still_ok = 0 (health test on the upper modes of h), never sets it to 1.
// With lopsided = 1 it is filter_general() (solver/general_path.h) instead.
void filter();

// Reparametrisation by arc length: afterwards h is one constant (Lambda/pi)^2 at all 801 points,
// sm (and m = sm^2) is resampled at uniform arc length and the parallels keep their arc length.
// Reads h at 0..400 and sm at 1..799; writes h, m, sm, sh, tmp at 0..800 and para_i, para_l.
// Targets that cannot be placed (only with non-finite values) get NaN. Returns (Lambda/pi)^2.
// With lopsided = 1 the length Lambda is summed over the whole meridian (h read at 0..800) instead
// of twice the northern half.
double rescale();

// Embeds the profile: writes x, y (see above) from m, h, sm; reads still_ok.
// Returns 1 when the whole profile was built and still_ok is nonzero, 0 otherwise (a NaN anywhere
// in m, h, sm; m < -0.1 at some point; a point that cannot be embedded; or still_ok == 0).
int make_xy();

}  // namespace qf
