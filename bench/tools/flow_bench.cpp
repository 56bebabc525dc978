// A single run of the batch tool, in-process, its table written to /dev/null: the peanut
// c3 = 0.3, c5 = 0.1 over state.range(0) forward commands. It breaks down at command 534, so of
// 2,000 commands 1,467 and of 200,000 commands 199,467 come after the breakdown; the two runs
// side by side show what a command after the breakdown costs, row included.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "tools/flow/options.h"
#include "tools/flow/single_run.h"

namespace qf::flow {
namespace {

void BM_PeanutTablePastBreakdown(benchmark::State& state) {
  const std::string steps = std::to_string(state.range(0));
  const char* argv[] = {"quellform-flow", "--c3", "0.3", "--c5", "0.1", "--steps", steps.c_str()};
  const parse_result parsed = parse_options(7, argv);
  std::FILE* sink = std::fopen("/dev/null", "w");
  if (!parsed.parsed || sink == nullptr) {
    state.SkipWithError("cannot set up the run");
    return;
  }
  for (auto _ : state) {
    if (run_single(*parsed.parsed, sink, sink) != 0) {
      state.SkipWithError("the run failed");
      break;
    }
  }
  std::fclose(sink);
}

// Registered inside the namespace: BENCHMARK builds its names from unqualified ones.
BENCHMARK(BM_PeanutTablePastBreakdown)->Arg(2000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qf::flow

BENCHMARK_MAIN();
