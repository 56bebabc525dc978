// Speed of the 3-sphere's flow (solver/three_sphere.h): one step at the default grid and at finer
// ones (a step costs O(N); a flow to its end O(N^3) while no neck limits the step, since the step
// shrinks like ds^2), whole pinches of a thin dumbbell from start to end, and the flows that round:
// a wide dumbbell to its extinction and a surgery's two pieces, each carried to its end by the
// round law once round (the default) or flowed explicitly all the way.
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

// The end rule of a run from a start of largest radius r0: the default, or with the round law's
// shortcut off when `explicit_to_the_end`.
three_sphere_end_rule end_rule(double r0, bool explicit_to_the_end) {
  three_sphere_end_rule rule{r0, 1e-3};
  if (explicit_to_the_end) {
    rule.carry_round_below = 0;
  }
  return rule;
}

// The dumbbell c3 = 0.2 (its neck opens and it rounds) from start to extinction, at
// state.range(0) points; state.range(1) = 1 flows it explicitly to |Rm| > 1 / (1e-3 r0)^2.
void BM_ThreeSphereRounding(benchmark::State& state) {
  const three_sphere start = dumbbell(0.2, static_cast<int>(state.range(0)));
  const three_sphere_end_rule rule = end_rule(start.measure().largest, state.range(1) != 0);
  long long steps = 0;
  for (auto _ : state) {
    three_sphere s = start;
    const three_sphere_end end = flow_to_end(s, rule);
    steps = end.steps;
    benchmark::DoNotOptimize(end.last.t_end_estimate);
  }
  state.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(BM_ThreeSphereRounding)
    ->Args({801, 0})
    ->Args({801, 1})
    ->Args({401, 0})
    ->Args({401, 1})
    ->Unit(benchmark::kMillisecond);

// Surgery on the dumbbell c3 = 0.4 at state.range(0) points, as quellform-flow --surgery 0.05
// runs it: the flow to the neck of radius 0.05 and the cut (both outside the timing, the same for
// either rule), then both pieces flowed to their ends; state.range(1) = 1 flows them explicitly all
// the way.
void BM_ThreeSphereSurgery(benchmark::State& state) {
  three_sphere whole = dumbbell(0.4, static_cast<int>(state.range(0)));
  const double r0 = whole.measure().largest;
  flow_to_end(whole, {r0, 1e-3}, 100'000'000,
              [](const three_sphere& s) { return !(s.neck_radius() <= 0.05); });
  const auto pieces = three_sphere::cut_at_neck(whole);
  if (!pieces) {
    state.SkipWithError("no cut");
    return;
  }
  const three_sphere_end_rule rule = end_rule(r0, state.range(1) != 0);
  long long steps = 0;
  for (auto _ : state) {
    steps = 0;
    for (const three_sphere* piece : {&pieces->first, &pieces->second}) {
      three_sphere s = *piece;
      const three_sphere_end end = flow_to_end(s, rule);
      steps += end.steps;
      benchmark::DoNotOptimize(end.last.t_end_estimate);
    }
  }
  state.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(BM_ThreeSphereSurgery)
    ->Args({801, 0})
    ->Args({801, 1})
    ->Args({401, 0})
    ->Args({401, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace qf
