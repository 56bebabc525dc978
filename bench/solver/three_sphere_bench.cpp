// Speed of the 3-sphere's flow (solver/three_sphere.h): one step at the default grid and at finer
// ones (a step costs O(N); a flow to its end O(N^3) while no neck limits the step, since the step
// shrinks like ds^2), and whole pinches of a thin dumbbell from start to end.
#include <benchmark/benchmark.h>

#include "solver/three_sphere.h"

namespace qf {

namespace {

three_sphere dumbbell(double c3, int points) {
  three_sphere_grid grid;
  grid.points = points;
  const double modes[] = {c3};
  return *three_sphere::family(modes, grid);
}

// One step of the dumbbell c3 = 0.4 early in its flow, where the step is 0.25 ds^2. The state is
// copied back every 1024 steps so that it stays near its start (the copy is counted, a share of
// a thousandth of the time).
void BM_ThreeSphereStep(benchmark::State& state) {
  const three_sphere start = dumbbell(0.4, static_cast<int>(state.range(0)));
  three_sphere s = start;
  long long n = 0;
  for (auto _ : state) {
    s.step();
    if (++n % 1024 == 0) {
      s = start;
    }
  }
  benchmark::DoNotOptimize(s.t());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ThreeSphereStep)->Arg(801)->Arg(1601)->Arg(3201)->Arg(6401);

// The whole flow of the dumbbell with c3 = state.range(1) / 100 to its pinch (neck below 1e-3 of
// its largest radius), as quellform-flow --dimension 3 runs it.
void BM_ThreeSpherePinch(benchmark::State& state) {
  const three_sphere start =
      dumbbell(static_cast<double>(state.range(1)) / 100, static_cast<int>(state.range(0)));
  const double r0 = start.measure().largest;
  long long steps = 0;
  for (auto _ : state) {
    three_sphere s = start;
    const three_sphere_end end = flow_to_end(s, {r0, 1e-3});
    steps = end.steps;
    benchmark::DoNotOptimize(end.last.t_end_estimate);
  }
  state.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(BM_ThreeSpherePinch)
    ->Args({801, 40})
    ->Args({801, 30})
    ->Args({1601, 40})
    ->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace qf
