// The direct-call forms of filter() and step(): every cosine and sine of the spectral filter is a
// library call at the point of use, exactly as the mathematics is written down. They operate on
// the same program-wide state as the production routines and must give the same numbers bit for
// bit; the tests and the benchmarks check the table-driven production code against them.
// Not part of the program itself.
#pragma once

namespace qf {

// Same contract as filter() in solver/metric_state.h.
void filter_direct();
// Same contract as step(), calling filter_direct() after each substep and rescale() at the end.
void step_direct();

}  // namespace qf
