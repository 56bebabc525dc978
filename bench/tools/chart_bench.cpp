// The cost of --chart against the rows of its table:
//   build/release/bench/tools/chart_bench
// The chart's cost must grow no faster than the rows: a curve that crosses itself everywhere
// once cost of the order of rows^2 in the stroker.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tools/flow/flow_chart.h"
#include "tools/flow/flow_table.h"

namespace {

// A scratch file name under TMPDIR (or /tmp), removed by the caller.
std::string scratch_name(const char* leaf) {
  const char* tmpdir = std::getenv("TMPDIR");
  return std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp") + "/" + leaf + "." +
         std::to_string(::getpid());
}

// `rows` rows of a flow: t rising, the area falling to 0, the roundness falling, t_extinct
// drifting; with `noise`, every value uniform in [0, 1) instead.
qf::flow::flow_series make_series(long long rows, bool noise) {
  qf::flow::flow_series s;
  s.label = noise ? "noise" : "flow";
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> uniform(0, 1);
  for (long long i = 0; i < rows; ++i) {
    const double u = static_cast<double>(i) / static_cast<double>(rows);
    s.t.push_back(noise ? uniform(random) : 0.5 * u);
    s.area.push_back(noise ? uniform(random) : 12.566 * (1 - u));
    s.roundness.push_back(noise ? uniform(random) : 0.2 * std::exp(-4 * u));
    s.t_extinct.push_back(noise ? uniform(random) : 0.5 + 0.01 * std::sin(20 * u));
  }
  return s;
}

void BM_FlowChart(benchmark::State& state) {
  const auto series = make_series(state.range(0), state.range(1) != 0);
  const std::string path = scratch_name("chart_bench.png");
  for (auto _ : state) {
    const std::string error = qf::flow::write_flow_chart(path, {series});
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetLabel(state.range(1) != 0 ? "noise" : "flow");
}
BENCHMARK(BM_FlowChart)
    ->ArgsProduct({{2'000, 20'000, 200'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Reading a single run's table back: the bounded line reader and the number parser.
void BM_ReadFlowTable(benchmark::State& state) {
  const std::string path = scratch_name("chart_bench.csv");
  {
    std::ofstream out(path);
    out << "command,direction,outcome,tm,t,still_ok,h,area,meridian,k_min,k_max,roundness,"
           "t_extinct,t_real,tau,log_scale\n";
    const auto s = make_series(state.range(0), false);
    char row[512];
    for (long long i = 0; i < state.range(0); ++i) {
      const auto k = static_cast<std::size_t>(i);
      std::snprintf(
          row, sizeof row,
          "%lld,forward,accepted,%.17g,%.17g,1,1,%.17g,3.1400000000000001,1,1,%.17g,%.17g,0,0,0\n",
          i, s.t[k], s.t[k], s.area[k], s.roundness[k], s.t_extinct[k]);
      out << row;
    }
  }
  for (auto _ : state) {
    qf::flow::flow_series read;
    const std::string error = qf::flow::read_flow_series(path, read);
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(read.t.data());
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadFlowTable)->Arg(200'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
