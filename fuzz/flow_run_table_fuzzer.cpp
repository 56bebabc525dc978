// Fuzzing of the --chart reader of single-run tables (read_flow_series, tools/flow/flow_table.h).
// The first byte chooses what the rest is:
//  - even: the content of a file. Whatever it holds, the reader answers "" or one line of text,
//    and a series read has its four columns (t, area, roundness, t_extinct) of one length;
//  - odd: a table as a single run writes it: the starting shape c3, c5 from the input's bytes
//    (one that start_shape refuses is skipped), then csv_header and up to 64 rows by csv_row of
//    that state, each with a command number, a direction, an outcome and a flow time t from the
//    input (|t| <= 1e6, as a run's clock is). Such a table always charts: the reader accepts it
//    and gives one point per row that is not a fallback, in order, its t bit for bit the t
//    written, its area and roundness those of the state, its t_extinct extinction_time(t, area).
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/flow_fuzz_support.h"
#include "solver/measures.h"
#include "solver/normalize.h"
#include "solver/start_shape.h"
#include "tools/flow/flow_table.h"
#include "tools/flow/report.h"

namespace {

using qf::fuzz::broken;
using qf::fuzz::byte_reader;
using namespace qf::flow;

bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

void raw_table(const std::uint8_t* data, std::size_t size) {
  const std::string path = qf::fuzz::input_file("run.csv", data, size);
  flow_series series;
  const std::string error = read_flow_series(path, series);
  if (!error.empty()) {
    if (!qf::fuzz::one_line_of_text(error)) {
      broken("a table refused without one line of text: " + error);
    }
    return;
  }
  const std::size_t n = series.t.size();
  if (series.area.size() != n || series.roundness.size() != n || series.t_extinct.size() != n) {
    broken("a series read whose columns differ in length");
  }
}

void own_table(byte_reader& in) {
  const double c3 = in.any_double();
  const double c5 = in.any_double();
  if (!std::isfinite(c3) || !std::isfinite(c5) || std::fabs(c3) > 2 || std::fabs(c5) > 2 ||
      !qf::start_shape(c3, c5)) {
    return;
  }
  static constexpr const char* directions[] = {"none", "forward", "backward"};
  static constexpr const char* outcomes[] = {"start", "accepted", "retried", "fallback"};
  std::string table = csv_header() + "\n";
  std::vector<double> written_t;
  const int rows = 1 + in.byte() % 64;
  for (int k = 0; k < rows; ++k) {
    const int b = in.byte();
    double t = in.any_double();
    if (!(std::fabs(t) <= 1e6)) {
      t = k;
    }
    const char* outcome = outcomes[b % 4];
    table += csv_row(k, directions[(b / 4) % 3], outcome, t) + "\n";
    if (b % 4 != 3) {
      written_t.push_back(t);
    }
  }
  const std::string path = qf::fuzz::input_file(
      "own-run.csv", reinterpret_cast<const std::uint8_t*>(table.data()), table.size());
  flow_series series;
  const std::string error = read_flow_series(path, series);
  if (!error.empty()) {
    broken("a single run's own table does not chart: " + error);
  }
  if (series.t.size() != written_t.size() || series.area.size() != written_t.size() ||
      series.roundness.size() != written_t.size() || series.t_extinct.size() != written_t.size()) {
    broken("a single run's own table reads back " + std::to_string(series.t.size()) +
           " points, not the " + std::to_string(written_t.size()) + " rows that are no fallback");
  }
  const double area = qf::metric_area();
  for (std::size_t k = 0; k < written_t.size(); ++k) {
    if (!same_bits(series.t[k], written_t[k])) {
      broken("point " + std::to_string(k) + " of a single run's own table has another t");
    }
    if (!same_bits(series.area[k], area) || !same_bits(series.roundness[k], series.roundness[0]) ||
        !same_bits(series.t_extinct[k], qf::extinction_time(written_t[k], area))) {
      broken("point " + std::to_string(k) + " of one state reads back as another state");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  if (data[0] % 2 == 0) {
    raw_table(data + 1, size - 1);
  } else {
    byte_reader in(data + 1, size - 1);
    own_table(in);
  }
  return 0;
}
