// The numerical state of the solver: a grid over the meridian of the rotationally symmetric
// 2-sphere, the metric g = h dphi^2 + m dtheta^2 sampled on it, the 16 drawn parallels, the scalar
// parameters of the flow and a one-deep snapshot for undoing a failed operation.
//
// Grid: a state of N points (N odd, grid_points_min <= N <= grid_points_max, 801 by default) has
// arrays of N entries, index k = 0 ... N - 1, entry k at
//   phi_k = (k - 1) * pi / (N - 3).
// k = 1 is the pole phi = 0 ("north", drawn at the bottom), k = N - 2 the pole phi = pi,
// k = (N - 1) / 2 the equator; k = 0 and k = N - 1 are ghost points one step outside [0, pi] whose
// values every solver routine sets by fixed rules (reflection a[0] = a[2], a[N-1] = a[N-3], or pole
// copy a[0] = a[1]). At the default N = 801: poles 1 and 799, equator 400, ghosts 0 and 800.
//
// solver_state holds all of it as a value: storage is sized when a state is made and never
// allocated by a solver routine. Every routine takes the state it works on; two states never share
// anything (except the choice of vector path, a property of the processor). The program-wide
// names below (h, m, ..., c3, dt, tm, still_ok, step(), filter(), ...) are the window's own state,
// window_state(), and the routines' forms without an argument work on it. None of the routines is
// reentrant on one state; different states may be used from different threads.
//
// Everything lives in namespace qf: the flow time is called tm, which at global scope would collide
// with the C library's struct tm.
#pragma once

#include <array>
#include <cstddef>
#include <new>
#include <vector>

namespace qf {

// pi.
inline constexpr double pi = 3.14159265358979323846;

// ---- Resolution and the rules that follow it ---------------------------------------------------
//
// Every index constant of the solver follows the number of points N by one rule, written here
// once; at N = 801 each gives the value the solver was built with, exactly.

// The default number of grid points (ghosts included) and the range a state accepts (odd only).
inline constexpr int default_grid_points = 801;
inline constexpr int grid_points_min = 201;
inline constexpr int grid_points_max = 12801;
// The default time step of one flow substep.
inline constexpr double default_dt = 0.0001;
// The default resolution's filter mode count.
inline constexpr int default_n_fft = 50;

// Whether n is a grid a state can have: odd (the equator is a point) and within the range.
constexpr bool valid_grid_points(int n) {
  return n >= grid_points_min && n <= grid_points_max && n % 2 == 1;
}
// Intervals between the poles: N - 3 (798). dphi = pi / intervals.
constexpr int grid_intervals(int n) {
  return n - 3;
}
// The equator (N - 1) / 2 (400) and the pole phi = pi, N - 2 (799).
constexpr int grid_equator(int n) {
  return (n - 1) / 2;
}
constexpr int grid_south_pole(int n) {
  return n - 2;
}
// Modes the filter keeps: one per 16 grid points, floor(50 (N - 1) / 800) (50). Finer grids
// resolve finer shapes only if the series grows with them.
constexpr int grid_n_fft(int n) {
  return default_n_fft * (n - 1) / (default_grid_points - 1);
}
// The starting shape's pinch band, in which a radius below 0.05 cuts the shape off: the points
// at least 20 default spacings from either pole, first = 1 + round(20 (N - 3) / 798) (21),
// last = N - 1 - first (779).
constexpr int grid_band_first(int n) {
  return 1 + (20 * grid_intervals(n) + 399) / 798;
}
constexpr int grid_band_last(int n) {
  return n - 1 - grid_band_first(n);
}
// The width of the filter's pole blend: e_i = i (i / w) / n_fft with w = 500 (N - 3) / 798 (500),
// so that e as a function of phi (and n_fft / N) is the same at every grid.
constexpr double grid_blend_width(int n) {
  return 500.0 * grid_intervals(n) / 798;
}
// The filter's health test looks at the modes j > n_fft - band, band = 2 grid_n_fft(N) / 5 (20),
// a band of the grid's modes whatever n_fft a caller sets.
constexpr int filter_health_band(int n) {
  return 2 * grid_n_fft(n) / 5;
}
// The general filter keeps at most this many modes: the grid's mode count (50).
constexpr int grid_general_modes(int n) {
  return grid_n_fft(n);
}
// The drawn parallel j = 0 .. 15 starts at the whole index (N j + equator) / 16 (25 + 50 j).
constexpr int grid_parallel_start(int n, int j) {
  return (n * j + grid_equator(n)) / 16;  // NOLINT(bugprone-integer-division)
}
// The point of an N-point grid at the phi of the default grid's index k (1 ... 799), to the
// nearest point with halves rounded up: 1 + round((k - 1) (N - 3) / 798); k itself at N = 801,
// the poles always onto the poles. What is drawn on the default grid's indices (the surface's
// rings 10, 20, ..., 790 and its meridians' points 1, 11, ..., 791) lies at these at any grid, so
// the picture samples the same parallels of latitude whatever the resolution. Increasing in k:
// default indices 10 apart stay at least 2 apart down to the smallest grid.
constexpr int grid_scaled_index(int n, int k) {
  return 1 + (2 * (k - 1) * grid_intervals(n) + 798) / (2 * 798);
}

// Number of drawn parallels.
inline constexpr int n_parallels = 16;
// The odd modes of the family above sin 5phi: higher_modes[i] is the coefficient of
// sin (7 + 2 i) phi, i = 0 .. 7 (sin 7phi .. sin 21phi).
inline constexpr int n_higher_modes = 8;
// The odd modes of the family above sin 5phi: higher_modes[i] is the coefficient of
// sin (7 + 2 i) phi, i = 0 .. 7 (sin 7phi .. sin 21phi).

// The default grid's constants, for code that works at the default resolution only (the direct
// forms of solver/reference, the tests of the default numbers). Code that reads a state uses the
// state's own: solver_state::points, ::equator, ::south_pole, ::dphi, ::inv_dphi.
inline constexpr int grid_size = default_grid_points;
inline constexpr int north_pole = 1;
inline constexpr int equator = grid_equator(grid_size);
inline constexpr int south_pole = grid_south_pole(grid_size);
// The grid spacing dphi = pi / 798 and its reciprocal 798 / pi = 254.01128917466497, by which
// every difference quotient is multiplied.
inline constexpr double dphi = pi / 798;
inline constexpr double inv_dphi = 798 / pi;

// Storage aligned to 64 bytes (a cache line, a whole number of vectors): the vector loops of the
// solver read and write whole vectors, which then never straddle a line where the row lengths are
// multiples of four doubles. Otherwise a std::allocator.
template <typename T>
struct aligned_allocator {
  using value_type = T;
  static constexpr std::size_t alignment = 64;
  aligned_allocator() = default;
  template <typename U>
  explicit aligned_allocator(const aligned_allocator<U>& /*other*/) {}
  T* allocate(std::size_t n) {
    return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{alignment}));
  }
  void deallocate(T* p, std::size_t /*n*/) { ::operator delete (p, std::align_val_t{alignment}); }
  template <typename U>
  bool operator==(const aligned_allocator<U>& /*other*/) const {
    return true;
  }
  template <typename U>
  bool operator!=(const aligned_allocator<U>& /*other*/) const {
    return false;
  }
};
// A vector of doubles in aligned storage.
using aligned_doubles = std::vector<double, aligned_allocator<double>>;

// An array over the grid: N doubles, sized when made. A distinct name from a fixed-size array on
// purpose: code that held 801 values in a std::array must say which size it means.
class grid_vector {
 public:
  // An array of the default grid (801 zeros); grid_vector(N) one of N zeros.
  grid_vector() : grid_vector(default_grid_points) {}
  explicit grid_vector(int points) : v_(static_cast<std::size_t>(points), 0.0) {}
  double& operator[](int k) { return v_[static_cast<std::size_t>(k)]; }
  const double& operator[](int k) const { return v_[static_cast<std::size_t>(k)]; }
  [[nodiscard]] std::size_t size() const { return v_.size(); }
  double* data() { return v_.data(); }
  [[nodiscard]] const double* data() const { return v_.data(); }
  double* begin() { return v_.data(); }
  double* end() { return v_.data() + v_.size(); }
  [[nodiscard]] const double* begin() const { return v_.data(); }
  [[nodiscard]] const double* end() const { return v_.data() + v_.size(); }
  void fill(double value) { v_.assign(v_.size(), value); }
  // Makes the array `points` long, every entry 0.
  void reset(int points) { v_.assign(static_cast<std::size_t>(points), 0.0); }
  bool operator==(const grid_vector& o) const { return v_ == o.v_; }
  bool operator!=(const grid_vector& o) const { return v_ != o.v_; }

 private:
  aligned_doubles v_;
};

using parallel_array = std::array<double, n_parallels>;

// The filter's tables of one grid (solver/filter.cpp, solver/filter_general.cpp), filled on a
// state's first filter call and kept with it; opaque here.
struct filter_tables;
struct general_tables;
struct filter_table_storage {
  filter_table_storage();
  ~filter_table_storage();
  filter_table_storage(const filter_table_storage& other);
  filter_table_storage& operator=(const filter_table_storage& other);
  filter_table_storage(filter_table_storage&& other) noexcept;
  filter_table_storage& operator=(filter_table_storage&& other) noexcept;
  filter_tables* symmetric = nullptr;
  general_tables* general = nullptr;
};

// Why the last embedding of a meridian that may turn back failed, and where, in the profile's own
// terms: r the distance from the axis, z the height measured from the pole k = 1
// (solver/turning_meridian.h).
enum class embedding_failure { none, not_a_number, negative_m, folds, crosses_itself };
struct embedding_report {
  embedding_failure failure = embedding_failure::none;
  double r = 0;
  double z = 0;
};

// The whole state of one solver. Made for a grid of `points` points (valid_grid_points) and a step
// magnitude; every array is that long and zero, the scalars as set_solver_parameters() leaves them.
struct solver_state {
  explicit solver_state(int points = default_grid_points, double step = default_dt);

  // The resolution, fixed when the state is made (resize() remakes it).
  int points;       // N
  int equator;      // (N - 1) / 2
  int south_pole;   // N - 2
  int intervals;    // N - 3
  double dphi;      // pi / (N - 3)
  double inv_dphi;  // (N - 3) / pi
  double step;      // the magnitude set_solver_parameters() gives dt

  // Grid arrays, N entries each; the meaning of each under its program-wide name below.
  grid_vector h, m, sm, nh, nm, tmp, sh, oh, om, osm, curve_h, curve_m, curve_sm, x, y;
  // Scratch of step() (estimates of h' and m'), rescale() (arc length at each cell start and
  // the uniform targets) and make_xy() (the running axis position).
  grid_vector dh, dm, cell_start_length, targets, running_x;
  // Scratch of the filters: the series' sums and coefficients (N entries, more than any mode
  // count of the grid needs).
  grid_vector filter_sums, filter_coeffs;
  aligned_doubles general_sums, general_coeffs;
  parallel_array curve_para_i{}, curve_para_l{}, para_i{}, para_l{}, para_io{}, para_lo{};

  double c3 = 0;
  double c5 = 0;
  std::array<double, n_higher_modes> higher_modes{};
  int lopsided = 0;
  double dt = default_dt;
  double tm = 0;
  int still_ok = 1;
  int do_deriv_adj = 1;
  int n_fft = default_n_fft;

  // The normalized flow and its clocks (solver/normalize.h).
  int normalized_flow = 0;
  double area_target = 0;
  double log_scale = 0;
  double t_real = 0;
  double tau = 0;
  double clock_area = 0;

  // The filters' tables for this grid.
  filter_table_storage tables;
  // The pole blend of the symmetric filter and the weights of the general one, for the n_fft
  // they were last filled for (0: not yet).
  int blend_n_fft = 0;
  grid_vector blend_e, blend_e_plus_one;
  int weights_n = 0;
  grid_vector general_weight;

  // The direction of the meridian's height cell by cell (solver/turning_meridian.h): +1 where it
  // rises from point i - 1 to i, -1 where it falls; N entries, all +1 at construction. The signs
  // of the last accepted embedding from a curve, and those of the curve the start came from.
  std::vector<signed char> meridian_sign, curve_meridian_sign;
  // Why the last embedding from a curve failed, and where (none at construction).
  embedding_report last_turning_embedding;

  // Remakes the state for another resolution: every array resized and zero, the scalars as at
  // construction. The arrays stay the same objects, so references to them stay valid.
  void resize(int new_points, double new_step);
};

// The window's state: the one the program-wide names and the routines without an argument use.
// Default resolution at program start.
solver_state& window_state();

// ---- The window's state under its program-wide names (default grid: 801 doubles each) ----------
//
// Each name is a reference into window_state(); resizing that state keeps them valid.

// Metric coefficient of the meridian direction; 1 everywhere on the round unit sphere.
extern grid_vector& h;
// Metric coefficient of the rotation direction: the squared radius of the parallel circle
// (sin^2 phi on the unit sphere). The value -1 marks a point where a starting shape was cut off.
extern grid_vector& m;
// Square root of m: the radius of the parallel circle.
extern grid_vector& sm;
// New values of h and m during one flow substep (scratch of step()).
extern grid_vector& nh;
extern grid_vector& nm;
// Scratch: the filter's series sums; the new sm built by the reparametrisation.
extern grid_vector& tmp;
// Scratch of rescale(): sqrt(h), the arc length per unit of phi.
extern grid_vector& sh;
// Snapshot of h, m, sm written by save_metric().
extern grid_vector& oh;
extern grid_vector& om;
extern grid_vector& osm;
// The starting metric of a start from a meridian curve (start_profile(), solver/start_profile.h),
// which init() brings back while lopsided = 1: h, m, sm at 0..800 and the parallels, as the start
// left them after its smoothing. Zero at program start.
extern grid_vector& curve_h;
extern grid_vector& curve_m;
extern grid_vector& curve_sm;
extern parallel_array& curve_para_i;
extern parallel_array& curve_para_l;
// Profile curve written only by make_xy(), in the length units of sqrt(h) * phi:
// x the position along the axis (centred, -L/2 at k = 1, +L/2 at k = 799), y the distance from
// the axis (sm, or 0 where m is slightly negative; 0 at the poles).
extern grid_vector& x;
extern grid_vector& y;

// ---- Parallels (16 doubles each) --------------------------------------------------------------

// Fractional grid index of each drawn parallel, between 1 and 799 (it lies at
// phi = (para_i - 1) * pi / 798). init() places them at 25, 75, ..., 775.
extern parallel_array& para_i;
// Arc length from the pole k = 1 to each parallel; working storage of rescale(), -1 = not found.
extern parallel_array& para_l;
// Snapshot of para_i and para_l.
extern parallel_array& para_io;
extern parallel_array& para_lo;

// ---- Scalars ------------------------------------------------------------------------------------

// Coefficient of sin 3phi in the starting shape; 0 at start.
extern double& c3;
// Coefficient of sin 5phi in the starting shape; 0 at start.
extern double& c5;
// The odd modes of the family above sin 5phi: higher_modes[i] is the coefficient of
// sin (7 + 2 i) phi, i = 0 .. 7 (sin 7phi .. sin 21phi); all 0 at start.
extern std::array<double, n_higher_modes>& higher_modes;
// 1 = the metric need not be symmetric about the equator (a start from a meridian curve): step(),
// filter() and rescale() take their general forms over the whole meridian; 0 = the symmetric forms,
// which work on the northern half and mirror it (every shape of the family). 0 at start.
extern int& lopsided;
// Time step of one flow substep, in units of flow time; +0.0001 at start. Its sign is the
// direction of the flow, its magnitude never changes.
extern double& dt;
// Elapsed flow time: each accepted forward flow command adds dt (not 4 dt); 0 at start. The
// filter's health test consults it.
extern double& tm;
// Health of the flow: 1 healthy, 0 not; 1 at start. Cleared by the filter's health test and by a
// failed flow command; while it is 0, make_xy() reports failure.
extern int& still_ok;
// 1 = the filter scales the smoothed radius so that its slope at the pole matches sqrt(h); 1.
extern int& do_deriv_adj;
// Number of spectral modes the filter keeps; 50.
extern int& n_fft;

// Sets the solver's parameters as the program does at start: n_fft = grid_n_fft(points) (50),
// do_deriv_adj = 1, still_ok = 1, dt = the state's step (0.0001), tm = 0, c3 = 0, c5 = 0,
// higher_modes = 0, lopsided = 0, and the normalized flow off with its clocks at 0
// (set_normalization_parameters(), solver/normalize.h). Touches no array.
void set_solver_parameters(solver_state& s);
void set_solver_parameters();  // on window_state()

// ---- Snapshot
// -------------------------------------------------------------------------------------

// Copies h, m, sm (indices 0..800) into oh, om, osm and para_i, para_l (0..15) into para_io,
// para_lo. Touches nothing else (not x, y or any scalar).
void save_metric(solver_state& s);
void save_metric();  // on window_state()
// The reverse copy. Leaves x, y and the scalars alone: a caller that restores calls make_xy() next.
void restore_metric(solver_state& s);
void restore_metric();  // on window_state()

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
void init(solver_state& s);
void init();  // on window_state()

// One step of the Ricci flow dg/dt = -2 K g: four explicit substeps of length dt, each followed by
// filter(), then rescale(). Reads h, m, sm (sm must be sqrt(m)), dt, and through filter() n_fft,
// do_deriv_adj, tm; writes nh, nm, h, m, sm, tmp, sh, para_i, para_l and possibly still_ok = 0.
// Checks nothing: non-finite values propagate and make_xy() rejects them.
// With lopsided = 1 every substep covers the whole grid and the filter and the reparametrisation
// take their general forms.
void step(solver_state& s);
void step();  // on window_state()

// Spectral filter: h becomes a truncated cosine series, sm a truncated sine series (upper modes
// damped), h >= 1e-6, optional pole-slope adjustment, m = sm^2; the result is symmetric about
// the equator. Reads h and sm at 1..400, n_fft, do_deriv_adj, tm; writes h, sm, m, tmp at 0..800.
// May set still_ok = 0 (health test on the upper modes of h), never sets it to 1.
// With lopsided = 1 it is filter_general() (solver/general_path.h) instead.
void filter(solver_state& s);
void filter();  // on window_state()

// Reparametrisation by arc length: afterwards h is one constant (Lambda/pi)^2 at all 801 points,
// sm (and m = sm^2) is resampled at uniform arc length and the parallels keep their arc length.
// Reads h at 0..400 and sm at 1..799; writes h, m, sm, sh, tmp at 0..800 and para_i, para_l.
// Targets that cannot be placed (only with non-finite values) get NaN. Returns (Lambda/pi)^2.
// With lopsided = 1 the length Lambda is summed over the whole meridian (h read at 0..800) instead
// of twice the northern half.
double rescale(solver_state& s);
double rescale();  // on window_state()

// Embeds the profile: writes x, y (see above) from m, h, sm; reads still_ok.
// Returns 1 when the whole profile was built and still_ok is nonzero, 0 otherwise (a NaN anywhere
// in m, h, sm; m < -0.1 at some point; a point that cannot be embedded; or still_ok == 0).
int make_xy(solver_state& s);
int make_xy();  // on window_state()

}  // namespace qf
