// The embedding of the profile. The numbers are those of the direct form
// (solver/reference/embedding_direct.cpp) bit for bit, and so is what x and y hold when the
// embedding gives up part way. The work comes in two passes:
//
//  - the increments of the axial coordinate at every point are independent of one another: they
//    are computed two points at a time in vector lanes, together with the test for a NaN and the
//    search for the first point that cannot be embedded;
//  - only the running sum of the increments is a chain from one point to the next; the second
//    pass adds them up, in the order of the direct form, as far as the profile can be embedded.
#include <cmath>

#include "solver/metric_state.h"
#include "solver/vector_lanes.h"

namespace qf {

namespace {

using lanes::broadcast;
using lanes::load;
using lanes::root;
using lanes::store;
using lanes::v2;
using lanes::v2_bits;

// The three weighted estimates 0.25 a1, 0.5 a2, 0.25 a3 of the growth of x from point i - 1 to
// point i, at i = 2 .. 799 (scratch of make_xy()).
grid_array quarter_a1{};
grid_array half_a2{};
grid_array quarter_a3{};

// One sample of sqrt(h - sm'^2) * dphi. A negative (or NaN) argument means the profile is locally
// steeper than the meridian is long; it contributes nothing rather than a NaN.
v2 arc_sample(v2 v) {
  const v2 zero = broadcast(0.0);
  return v >= zero ? root(v) / inv_dphi : zero;
}

bool is_nan(double v) {
  return v != v;
}

// Any lane set.
bool any(v2_bits mask) {
  return (mask[0] | mask[1]) != 0;
}

}  // namespace

int make_xy() {
  y[1] = 0;
  x[1] = 0;

  // NOTE: moving dphi along the meridian covers sqrt(h) dphi, of which (sm') dphi goes into the
  // radius; the rest, sqrt(h - sm'^2) dphi, is the growth of the axial coordinate. Three estimates
  // of it are blended 1/4, 1/2, 1/4.
  //
  // The profile fails at the first point i = 2 .. 799 where m < -0.1 (before y[i] is written) or
  // where all three estimates vanish (after y[i] is written), and as a whole if m, h or sm is NaN
  // anywhere (before anything but x[1], y[1] is written).
  constexpr int no_failure = grid_size;
  int first_failure = no_failure;
  v2_bits nan_seen = {0, 0};
  const v2 floor = broadcast(-0.1);
  const v2 zero = broadcast(0.0);
  for (int i = 2; i <= south_pole; i += 2) {  // the pairs (2, 3) .. (798, 799)
    const v2 h_0 = load(&h[i]);
    const v2 h_m1 = load(&h[i - 1]);
    const v2 m_0 = load(&m[i]);
    const v2 sm_0 = load(&sm[i]);
    const v2 sm_m1 = load(&sm[i - 1]);
    const v2 sm_p1 = load(&sm[i + 1]);
    nan_seen |= (h_0 != h_0) | (m_0 != m_0) | (sm_0 != sm_0);
    const v2 d1 = (sm_0 - sm_m1) * inv_dphi;
    const v2 d3 = 0.5 * (sm_p1 - sm_m1) * inv_dphi;
    const v2 a1 = arc_sample(h_m1 - d1 * d1);
    const v2 a2 = arc_sample(0.5 * (h_m1 + h_0) - d1 * d1);
    const v2 a3 = arc_sample(h_0 - d3 * d3);
    store(&quarter_a1[i], 0.25 * a1);
    store(&half_a2[i], 0.5 * a2);
    store(&quarter_a3[i], 0.25 * a3);
    const v2_bits fails = (m_0 < floor) | ((a1 == zero) & (a2 == zero) & (a3 == zero));
    if (any(fails) && first_failure == no_failure) {
      first_failure = fails[0] != 0 ? i : i + 1;
    }
  }
  if (any(nan_seen)) {
    return 0;
  }
  for (const int k : {0, 1, 800}) {
    if (is_nan(m[k]) || is_nan(h[k]) || is_nan(sm[k])) {
      return 0;
    }
  }

  const int last = first_failure <= south_pole ? first_failure - 1 : south_pole;
  for (int i = 2; i <= last; ++i) {
    y[i] = m[i] >= 0 ? sm[i] : 0;
    x[i] = x[i - 1] + quarter_a1[i] + half_a2[i] + quarter_a3[i];
  }
  if (first_failure <= south_pole) {
    if (!(m[first_failure] < -0.1)) {
      y[first_failure] = m[first_failure] >= 0 ? sm[first_failure] : 0;
    }
    return 0;
  }

  const double length = x[south_pole];
  for (int j = 1; j < south_pole; ++j) {
    x[j] -= length / 2;
  }
  x[south_pole] = length / 2;
  y[0] = y[1];
  y[800] = y[799];
  x[0] = x[1];
  x[800] = x[799];
  return still_ok != 0 ? 1 : 0;
}

}  // namespace qf
