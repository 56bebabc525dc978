/*
 * Owns the storage behind a solver state: it sizes and clears the arrays, sets the scalar
 * parameters, manages the filter tables and keeps the one-deep snapshot. Construction goes through
 * resize(), which fixes the grid's numbers first, then clears the arrays and drops the tables, and
 * sets the parameters last because they depend on the resolution and the step. One static state
 * serves as the window's; the program-wide names are references to its members, and the routines
 * without an argument pass it to the forms that take a state.
 */
#include "solver/metric_state.h"

#include <cstddef>
#include <utility>

#include "solver/normalize.h"

namespace qf {

// The tables' owners (solver/filter.cpp, solver/filter_general.cpp).
filter_tables* clone_tables(const filter_tables* t);
void destroy_tables(filter_tables* t);
general_tables* clone_tables(const general_tables* t);
void destroy_tables(general_tables* t);

filter_table_storage::filter_table_storage() = default;
// Either pointer may be null here, in a holder just made or moved from, and is handed on untested,
// so both destroy_tables() overloads have to accept null.
filter_table_storage::~filter_table_storage() {
  destroy_tables(symmetric);
  destroy_tables(general);
}
filter_table_storage::filter_table_storage(const filter_table_storage& other)
    : symmetric(clone_tables(other.symmetric)), general(clone_tables(other.general)) {}
// The clone is finished before this object changes, so a throw while cloning leaves the old tables
// in place. The move then swaps, and the old tables are destroyed with the local copy.
filter_table_storage& filter_table_storage::operator=(const filter_table_storage& other) {
  if (this != &other) {
    filter_table_storage copy(other);
    *this = std::move(copy);
  }
  return *this;
}
filter_table_storage::filter_table_storage(filter_table_storage&& other) noexcept
    : symmetric(other.symmetric), general(other.general) {
  // Both pointers must be cleared, or two destructors would destroy the same tables.
  other.symmetric = nullptr;
  other.general = nullptr;
}
// Swapping leaves this object's former tables with the source, whose destructor frees them; moving
// an object onto itself changes nothing.
filter_table_storage& filter_table_storage::operator=(filter_table_storage&& other) noexcept {
  std::swap(symmetric, other.symmetric);
  std::swap(general, other.general);
  return *this;
}

solver_state::solver_state(int points_, double step_) {
  resize(points_, step_);
}

// The point count is not checked here; valid_grid_points() states what it must satisfy. For N =
// 201 the equator becomes 100, the south pole 199, the intervals 198 and the filter's modes 50 *
// 200 / 800 = 12, rounded down.
void solver_state::resize(int new_points, double new_step) {
  points = new_points;
  equator = grid_equator(new_points);
  south_pole = grid_south_pole(new_points);
  intervals = grid_intervals(new_points);
  // NOTE: the same divisions as the default constants pi / 798 and 798 / pi, so the default grid
  // gets their bits.
  dphi = pi / intervals;
  inv_dphi = intervals / pi;
  step = new_step;
  for (grid_vector* a : {&h,
                         &m,
                         &sm,
                         &nh,
                         &nm,
                         &tmp,
                         &sh,
                         &oh,
                         &om,
                         &osm,
                         &curve_h,
                         &curve_m,
                         &curve_sm,
                         &x,
                         &y,
                         &dh,
                         &dm,
                         &cell_start_length,
                         &targets,
                         &running_x,
                         &blend_e,
                         &blend_e_plus_one,
                         &general_weight,
                         &filter_sums,
                         &filter_coeffs}) {
    // The grid_vector objects stay, but their storage may move, so a pointer taken earlier from
    // data() must be fetched again.
    a->reset(new_points);
  }
  general_sums.assign(static_cast<std::size_t>(new_points), 0.0);
  general_coeffs.assign(static_cast<std::size_t>(new_points), 0.0);
  for (parallel_array* a : {&curve_para_i, &curve_para_l, &para_i, &para_l, &para_io, &para_lo}) {
    a->fill(0);
  }
  higher_modes.fill(0);
  // The old tables belong to the former grid. The move assignment swaps them into the temporary,
  // which destroys them at the end of this statement.
  tables = filter_table_storage();
  // The blend and weight arrays were just zeroed; a count left from before could pass those zeros
  // off as filled values.
  blend_n_fft = 0;
  weights_n = 0;
  // Has to follow the assignments of points and step, from which it takes n_fft and dt.
  set_solver_parameters(*this);
}

namespace {
// NOTE: the references below are bound to its members at compile time (constant initialisation),
// so they are valid in every translation unit whatever the order of dynamic initialisation.
solver_state the_window;
}  // namespace

// The references are bound early, but the state itself is built by a constructor at run time. An
// initialiser in another translation unit must not count on its arrays existing yet.
solver_state& window_state() {
  return the_window;
}

grid_vector& h = the_window.h;
grid_vector& m = the_window.m;
grid_vector& sm = the_window.sm;
grid_vector& nh = the_window.nh;
grid_vector& nm = the_window.nm;
grid_vector& tmp = the_window.tmp;
grid_vector& sh = the_window.sh;
grid_vector& oh = the_window.oh;
grid_vector& om = the_window.om;
grid_vector& osm = the_window.osm;
grid_vector& curve_h = the_window.curve_h;
grid_vector& curve_m = the_window.curve_m;
grid_vector& curve_sm = the_window.curve_sm;
parallel_array& curve_para_i = the_window.curve_para_i;
parallel_array& curve_para_l = the_window.curve_para_l;
grid_vector& x = the_window.x;
grid_vector& y = the_window.y;

parallel_array& para_i = the_window.para_i;
parallel_array& para_l = the_window.para_l;
parallel_array& para_io = the_window.para_io;
parallel_array& para_lo = the_window.para_lo;

double& c3 = the_window.c3;
double& c5 = the_window.c5;
std::array<double, n_higher_modes>& higher_modes = the_window.higher_modes;
int& lopsided = the_window.lopsided;
double& dt = the_window.dt;
double& tm = the_window.tm;
int& still_ok = the_window.still_ok;
int& do_deriv_adj = the_window.do_deriv_adj;
int& n_fft = the_window.n_fft;

void set_solver_parameters(solver_state& s) {
  s.n_fft = grid_n_fft(s.points);
  s.do_deriv_adj = 1;
  s.still_ok = 1;
  // step is a magnitude, so a flow that was running backwards is set forward again.
  s.dt = s.step;
  s.tm = 0;
  s.c3 = 0;
  s.c5 = 0;
  s.higher_modes.fill(0);
  s.lopsided = 0;
  set_normalization_parameters(s);
}
void set_solver_parameters() {
  set_solver_parameters(window_state());
}

// Each call overwrites the previous snapshot. Scalars such as tm, dt and still_ok are not part of
// it, so a caller undoing an operation has to deal with them itself.
void save_metric(solver_state& s) {
  s.oh = s.h;
  s.om = s.m;
  s.osm = s.sm;
  s.para_io = s.para_i;
  s.para_lo = s.para_l;
}
void save_metric() {
  save_metric(window_state());
}

// The snapshot is copied, not consumed, and can be restored again. After resize() it holds zeros
// until the next save_metric().
void restore_metric(solver_state& s) {
  s.h = s.oh;
  s.m = s.om;
  s.sm = s.osm;
  s.para_i = s.para_io;
  s.para_l = s.para_lo;
}
void restore_metric() {
  restore_metric(window_state());
}

// From here on each function only picks the window's state; the overload with a state argument
// does the work.
void init() {
  init(window_state());
}
void step() {
  step(window_state());
}
void filter() {
  filter(window_state());
}
double rescale() {
  return rescale(window_state());
}
int make_xy() {
  return make_xy(window_state());
}

}  // namespace qf
