// The direct-call forms of filter(), step(), rescale() and make_xy(): every cosine and sine of the
// spectral filter is a library call at the point of use, and every coefficient of the arc-length
// routines is computed where it is used, exactly as the mathematics is written down. They operate on
// the same program-wide state as the production routines and must give the same numbers bit for
// bit; the tests and the benchmarks check the table-driven production code against them.
// filter_direct() is also part of the program: filter() calls it for a mode count n_fft outside
// the range its tables were built for (1 ... 50). The others run only in the tests and the
// benchmarks.
#pragma once

namespace qf {

// Same contract as filter() in solver/metric_state.h.
void filter_direct();
// Same contract as step(), calling filter_direct() after each substep and rescale_direct() at the
// end.
void step_direct();
// Same contract as rescale() in solver/metric_state.h.
double rescale_direct();
// Same contract as make_xy() in solver/metric_state.h, including what it leaves in x and y when it
// gives up part way.
int make_xy_direct();

// The derivative choice of the flow step: of the candidates A - Q, W - Q, A and W (plain estimate
// A, wide estimate W, correction Q) the one of least magnitude, by strict comparisons: on a tie
// W - Q is preferred to A - Q, and the value already chosen stays against A and against W. A NaN in
// A - Q or W - Q makes W - Q current, and a NaN current stays.
double least_estimate(double a, double w, double q);

}  // namespace qf
