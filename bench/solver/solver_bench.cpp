// Speed of the solver routines. Each benchmark restores the metric it starts from at the top of
// every iteration by copying a saved copy back (cheaper and steadier than pausing the timer);
// BM_RestoreInput measures that copy alone, so it can be subtracted.
//
// The *_direct benchmarks run the direct-call forms (every cosine and sine a library call, every
// coefficient computed where it is used), the reference the production routines are checked
// against bit for bit in tests/bit_equality. The routines with vectorised loops run once per vector
// path
// (/baseline, /avx2); a path the processor lacks reports an error instead of a time.
//
// The general path (lopsided = 1: every substep over the whole grid, the filter with every mode
// over the whole meridian, the arc length summed pole to pole) runs the same command on the same
// round sphere as *_general, beside the symmetric path's numbers; BM_FlowCommand_egg runs it on a
// shape that needs it.
//
// The parts of a step: BM_Substep_half (each of the first three substeps), BM_Substep_whole (the
// fourth), BM_Filter (after each substep) and BM_Rescale (once at the end), so that
// BM_Step ~ 3 BM_Substep_half + BM_Substep_whole + 4 BM_Filter + BM_Rescale.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "solver/flow_command.h"
#include "solver/flow_record.h"
#include "solver/general_path.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "solver/reference/direct.h"
#include "solver/start_profile.h"
#include "solver/start_shape.h"
#include "solver/step_parts.h"
#include "solver/vector_path.h"
#include "tests/bit_equality/direct_flow_command.h"

namespace qf {

namespace {

// What the benchmarked routines read: the metric, the parallels and the scalars they consult or
// change. (The scratch arrays nh, nm, tmp, sh are written before they are read; x, y only
// written.)
struct input {
  grid_vector h, m, sm;
  parallel_array para_i, para_l;
  double dt, tm;
  int still_ok;
};

input save_input() {
  return {qf::h, qf::m, qf::sm, qf::para_i, qf::para_l, qf::dt, qf::tm, qf::still_ok};
}

void restore_input(const input& in) {
  qf::h = in.h;
  qf::m = in.m;
  qf::sm = in.sm;
  qf::para_i = in.para_i;
  qf::para_l = in.para_l;
  qf::dt = in.dt;
  qf::tm = in.tm;
  qf::still_ok = in.still_ok;
}

// The round unit sphere as the program starts with it. The filter's tables are filled here (by
// one filter on a throw-away state), so that no timed iteration pays for them.
input round_sphere() {
  set_solver_parameters();
  init();
  filter();
  init();
  make_xy();
  return save_input();
}

// Selects `path` for the production routines; false (and the benchmark reports an error) where
// the processor lacks it.
bool take_path(benchmark::State& state, vector_path path) {
  if (!vector_path_supported(path)) {
    state.SkipWithError("this processor lacks the vector path");
    return false;
  }
  solver_vector_path = path;
  return true;
}

// One accepted forward flow command from `start`, restored before each; checks that it was
// accepted.
template <typename Command>
void flow_from(benchmark::State& state, const input& start, Command command) {
  for (auto _ : state) {
    restore_input(start);
    const flow_outcome outcome = command(flow_direction::forward);
    if (outcome != flow_outcome::accepted) {
      state.SkipWithError("the flow command was not accepted");
      break;
    }
    benchmark::DoNotOptimize(outcome);
    benchmark::ClobberMemory();
  }
}

// One accepted forward flow command on the round sphere; with general, on the general path
// (lopsided = 1 for the run, 0 afterwards).
template <typename Command>
void flow(benchmark::State& state, Command command, bool general = false) {
  const input start = round_sphere();
  lopsided = general ? 1 : 0;
  if (general) {
    filter_general();  // fills its tables outside the timed loop (the start is restored below)
  }
  flow_from(state, start, command);
  lopsided = 0;
}

void BM_FlowCommand(benchmark::State& state, vector_path path) {
  if (take_path(state, path)) {
    flow(state, [](flow_direction d) { return flow_command(d); });
  }
}
// The round sphere on the general path; lopsided goes back to 0 afterwards.
void BM_FlowCommand_general(benchmark::State& state, vector_path path) {
  if (take_path(state, path)) {
    flow(
        state, [](flow_direction d) { return flow_command(d); }, true);
  }
}
// The egg, distance 1 + 0.3 cos u from its centre at the polar angle u, started from 1001 points
// of its meridian.
void BM_FlowCommand_egg(benchmark::State& state, vector_path path) {
  if (!take_path(state, path)) {
    return;
  }
  std::vector<double> r;
  std::vector<double> z;
  for (int i = 0; i <= 1000; ++i) {
    const double u = pi * i / 1000;
    r.push_back(i == 0 || i == 1000 ? 0.0 : (1 + 0.3 * std::cos(u)) * std::sin(u));
    z.push_back(-(1 + 0.3 * std::cos(u)) * std::cos(u));
  }
  if (start_profile(r, z) != profile_problem::none) {
    state.SkipWithError("the egg does not start");
    return;
  }
  flow_from(state, save_input(), [](flow_direction d) { return flow_command(d); });
  set_solver_parameters();
}
template <typename Routine>
void on_round_sphere(benchmark::State& state, Routine routine);
void BM_Filter_general(benchmark::State& state, vector_path path) {
  if (take_path(state, path)) {
    filter_general();  // fills its tables outside the timed loop
    on_round_sphere(state, [] { filter_general(); });
  }
}
void BM_FlowCommand_direct(benchmark::State& state) {
  flow(state, speed::flow_command_direct);
}
// The same command with the area-normalized flow on: the difference to BM_FlowCommand is what
// the normalization costs.
void BM_FlowCommand_normalized(benchmark::State& state, vector_path path) {
  if (!take_path(state, path)) {
    return;
  }
  const input start = round_sphere();
  normalized_flow = 1;
  start_normalization();
  for (auto _ : state) {
    restore_input(start);
    const flow_outcome outcome = flow_command(flow_direction::forward);
    if (outcome != flow_outcome::accepted) {
      state.SkipWithError("the flow command was not accepted");
      break;
    }
    benchmark::DoNotOptimize(outcome);
    benchmark::ClobberMemory();
  }
  set_normalization_parameters();
}
// What every accepted command adds after its step: the clocks alone (switched off), and the
// clocks with the rescaling to the target area (switched on). On the shrunk round sphere after
// one command, so that the factor is not 1.
void after_command(benchmark::State& state, vector_path path, bool normalized) {
  if (!take_path(state, path)) {
    return;
  }
  round_sphere();
  start_normalization();
  flow_command(flow_direction::forward);
  normalized_flow = normalized ? 1 : 0;
  const input start = save_input();
  for (auto _ : state) {
    restore_input(start);
    after_accepted_command();
    benchmark::ClobberMemory();
  }
  set_normalization_parameters();
}
void BM_ClocksAfterCommand(benchmark::State& state, vector_path path) {
  after_command(state, path, false);
}
void BM_NormalizationAfterCommand(benchmark::State& state, vector_path path) {
  after_command(state, path, true);
}

template <typename Routine>
void on_round_sphere(benchmark::State& state, Routine routine) {
  const input start = round_sphere();
  for (auto _ : state) {
    restore_input(start);
    routine();
    benchmark::ClobberMemory();
  }
}

void BM_Filter(benchmark::State& state, vector_path path) {
  if (take_path(state, path)) {
    on_round_sphere(state, [] { filter(); });
  }
}
void BM_Filter_direct(benchmark::State& state) {
  on_round_sphere(state, filter_direct);
}
void BM_Step(benchmark::State& state, vector_path path) {
  if (take_path(state, path)) {
    on_round_sphere(state, [] { step(); });
  }
}
void BM_Substep_half(benchmark::State& state, vector_path path) {
  if (take_path(state, path)) {
    on_round_sphere(state, [] { substep(equator); });
  }
}
void BM_Substep_whole(benchmark::State& state, vector_path path) {
  if (take_path(state, path)) {
    on_round_sphere(state, [] { substep(798); });
  }
}
void BM_Step_direct(benchmark::State& state) {
  on_round_sphere(state, step_direct);
}
void BM_Rescale(benchmark::State& state) {
  on_round_sphere(state, [] { benchmark::DoNotOptimize(rescale()); });
}
void BM_Rescale_direct(benchmark::State& state) {
  on_round_sphere(state, [] { benchmark::DoNotOptimize(rescale_direct()); });
}
void BM_MakeXy(benchmark::State& state, vector_path path) {
  if (take_path(state, path)) {
    on_round_sphere(state, [] { benchmark::DoNotOptimize(make_xy()); });
  }
}
void BM_MakeXy_direct(benchmark::State& state) {
  on_round_sphere(state, [] { benchmark::DoNotOptimize(make_xy_direct()); });
}
void BM_RestoreInput(benchmark::State& state) {
  on_round_sphere(state, [] {});
}

// The peanut c3 = 0.3, c5 = 0.1 from its start through state.range(0) forward commands, as a
// batch run makes them: it breaks down at command 534, so of 2,000 commands 1,467 and of 200,000
// commands 199,467 come after the breakdown. Their cost is the difference of the two runs.
// /recorded runs them through the flow record (nothing run after the first fallback), /solver
// calls flow_command() each time (a fallen command costs one make_xy()).
void BM_PeanutRunPastBreakdown(benchmark::State& state, bool recorded) {
  const long long commands = state.range(0);
  long long fallbacks = 0;
  for (auto _ : state) {
    start_shape(0.3, 0.1);
    flow_record rec;
    rec.start();
    fallbacks = 0;
    for (long long command = 0; command < commands; ++command) {
      const flow_outcome outcome = recorded ? run_recorded_command(rec, flow_direction::forward)
                                            : flow_command(flow_direction::forward);
      fallbacks += outcome == flow_outcome::fallback ? 1 : 0;
    }
    benchmark::ClobberMemory();
  }
  if (fallbacks != commands - 533) {
    state.SkipWithError("the peanut did not break down at command 534");
  }
}

// Registered inside the namespace: BENCHMARK_CAPTURE builds its names from unqualified ones.
BENCHMARK_CAPTURE(BM_FlowCommand, baseline, vector_path::baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FlowCommand, avx2, vector_path::avx2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlowCommand_direct)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FlowCommand_general, baseline, vector_path::baseline)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FlowCommand_general, avx2, vector_path::avx2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FlowCommand_egg, avx2, vector_path::avx2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Filter_general, baseline, vector_path::baseline)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Filter_general, avx2, vector_path::avx2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FlowCommand_normalized, baseline, vector_path::baseline)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FlowCommand_normalized, avx2, vector_path::avx2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ClocksAfterCommand, baseline, vector_path::baseline)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ClocksAfterCommand, avx2, vector_path::avx2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NormalizationAfterCommand, baseline, vector_path::baseline)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NormalizationAfterCommand, avx2, vector_path::avx2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Filter, baseline, vector_path::baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Filter, avx2, vector_path::avx2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Filter_direct)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Step, baseline, vector_path::baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Step, avx2, vector_path::avx2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Step_direct)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Substep_half, baseline, vector_path::baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Substep_half, avx2, vector_path::avx2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Substep_whole, baseline, vector_path::baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Substep_whole, avx2, vector_path::avx2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rescale)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rescale_direct)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MakeXy, baseline, vector_path::baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MakeXy, avx2, vector_path::avx2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MakeXy_direct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RestoreInput)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PeanutRunPastBreakdown, recorded, true)
    ->Arg(2000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeanutRunPastBreakdown, solver, false)
    ->Arg(2000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace qf

BENCHMARK_MAIN();
