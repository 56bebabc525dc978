// Fuzzing of the --chart reader of atlas tables (read_atlas_tables, tools/flow/atlas_table.h).
// The first byte chooses what the rest is:
//  - even: the content of a file, given to the reader once as one table and once as the first
//    of two, the second an empty file. Whatever it holds, the reader answers "" or one line of
//    text, and a grid read has a cell for each of its N3 x N5 members, finite axes, and a ratio
//    exactly where a cell shows one (tau_round likewise);
//  - odd: a table as the tool writes it: a grid of 1 ... 8 members a side (its ends from the
//    input's bytes; grids that --atlas refuses, whose members are not finite and distinct, or
//    whose step is below 1e-12 of their magnitude, subnormal or infinite, skipped), plain or
//    normalized, each
//    member's result from the input (whether it embeds, fell back, became round; its times and
//    counts finite and positive, as a member's are), written by atlas_header and atlas_row in
//    the tool's order, with the members of a shard left out when the input asks (a shard with no
//    member of its own writes no row, and there is nothing to chart). Such a table always charts: the reader accepts it and gives back the same grid, and each cell as
//    atlas_grid::set gives it for the member's result (the ratio and tau_round bit for bit).
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/flow_fuzz_support.h"
#include "tools/flow/atlas_table.h"
#include "tools/flow/options.h"

namespace {

using qf::fuzz::broken;
using qf::fuzz::byte_reader;
using namespace qf::flow;

bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

void check_grid(const atlas_grid& grid) {
  const std::size_t cells = static_cast<std::size_t>(grid.c3_axis.count) *
                            static_cast<std::size_t>(grid.c5_axis.count);
  if (grid.c3_axis.count < 1 || grid.c5_axis.count < 1 || grid.kind.size() != cells ||
      grid.ratio.size() != cells || grid.tau_round.size() != cells) {
    broken("a grid read whose cells are not N3 x N5");
  }
  if (!std::isfinite(grid.c3_axis.min) || !std::isfinite(grid.c3_axis.max) ||
      !std::isfinite(grid.c5_axis.min) || !std::isfinite(grid.c5_axis.max)) {
    broken("a grid read whose axes are not finite");
  }
  for (std::size_t i = 0; i < cells; ++i) {
    if ((grid.kind[i] == cell_kind::ratio) == std::isnan(grid.ratio[i]) ||
        (grid.kind[i] == cell_kind::round) == std::isnan(grid.tau_round[i])) {
      broken("cell " + std::to_string(i) + " holds a number it does not show, or shows none");
    }
  }
}

// A finite positive number from the input: the magnitude of its bits, or 0.5 when that is not
// finite or 0.
double positive(byte_reader& in) {
  const double v = std::fabs(in.any_double());
  return std::isfinite(v) && v > 0 ? v : 0.5;
}

void raw_table(const std::uint8_t* data, std::size_t size) {
  const std::string path = qf::fuzz::input_file("atlas.csv", data, size);
  const std::string empty = qf::fuzz::input_file("empty.csv", nullptr, 0);
  for (const std::vector<std::string>& paths :
       {std::vector<std::string>{path}, std::vector<std::string>{path, empty}}) {
    atlas_grid grid;
    const std::string error = read_atlas_tables(paths, grid);
    if (!error.empty()) {
      if (!qf::fuzz::one_line_of_text(error)) {
        broken("a table refused without one line of text: " + error);
      }
    } else {
      check_grid(grid);
    }
  }
}

void own_table(byte_reader& in) {
  const int n3 = 1 + in.byte() % 8;
  const int n5 = 1 + in.byte() % 8;
  const bool normalized = in.byte() % 2 == 1;
  const int shard_count = 1 + in.byte() % 3;
  const int shard_index = in.byte() % shard_count;
  double ends[4];
  for (double& end : ends) {
    end = in.any_double();
  }
  // The grid as --atlas reads it, so that only grids the tool runs are written.
  char text[200];
  std::snprintf(text, sizeof text, "%.17g:%.17g:%d,%.17g:%.17g:%d", ends[0],
                n3 == 1 ? ends[0] : ends[1], n3, ends[2], n5 == 1 ? ends[2] : ends[3], n5);
  const char* argv[] = {"quellform-flow", "--atlas", text, nullptr};
  const parse_result parsed = parse_options(3, argv);
  if (!parsed.parsed) {
    return;
  }
  const options& o = *parsed.parsed;
  // Only grids whose members are finite and distinct, and whose step is at least 1e-12 of the
  // axis's magnitude and a normal number (and finite: MAX - MIN does not overflow): axis_value rounds each member to 15 significant digits,
  // and on a finer axis that rounding is a good part of the step; among the subnormal numbers
  // the doubles themselves lie too far apart (4.9e-324) to space a few members evenly. So such a
  // grid's members are no longer evenly spaced (it is for --atlas to refuse;
  // fuzz/flow_grid_fuzzer.cpp checks the rest of the grid's rules).
  for (const grid_axis* axis : {&o.c3_axis, &o.c5_axis}) {
    const double scale = std::fmax(std::fabs(axis->min), std::fabs(axis->max));
    const double step = axis->count > 1 ? (axis->max - axis->min) / (axis->count - 1) : 1;
    if (!(step >= 1e-12 * scale) || !(step >= std::numeric_limits<double>::min()) ||
        !std::isfinite(step)) {
      return;
    }
    for (int i = 0; i < axis->count; ++i) {
      const double v = axis_value(*axis, i);
      if (!std::isfinite(v) || (i + 1 < axis->count && !(axis_value(*axis, i + 1) > v))) {
        return;
      }
    }
  }

  atlas_grid expected(o.c3_axis, o.c5_axis, 0, normalized);
  std::string table = atlas_header(normalized) + "\n";
  int rows = 0;
  for (std::int64_t index = 0; index < static_cast<std::int64_t>(n3) * n5; ++index) {
    atlas_result r;
    r.index = index;
    const int b = in.byte();
    r.embeds = b % 4 == 0 ? 0 : 1;
    if (r.embeds != 0) {
      r.area0 = positive(in);
      r.t_extinct0 = r.area0 / (8 * M_PI);
      r.commands = 1 + in.byte();
      r.failed = b % 4 == 2 ? 1 : 0;
      if (r.failed != 0) {
        r.first_fallback = r.commands;
        r.t_fail = positive(in);
      }
      if (normalized && b % 8 >= 4) {
        r.commands_to_round = in.byte() % (r.commands + 1);
        r.tau_round = positive(in);
        r.t_real_round = positive(in);
      }
    }
    if (index % shard_count != shard_index) {
      continue;  // another shard's member
    }
    expected.set(r);
    table += atlas_row(atlas_member(o, index), r, normalized) + "\n";
    ++rows;
  }
  if (rows == 0) {
    return;
  }
  const std::string path = qf::fuzz::input_file(
      "own.csv", reinterpret_cast<const std::uint8_t*>(table.data()), table.size());
  atlas_grid grid;
  const std::string error = read_atlas_tables({path}, grid);
  if (!error.empty()) {
    broken("the tool's own table (grid " + std::string(text) + ") does not chart: " + error);
  }
  check_grid(grid);
  // With a shard that leaves out an axis's end, the reader cannot know the end: compare only a
  // table that holds every member.
  if (shard_count > 1) {
    return;
  }
  if (grid.c3_axis.count != o.c3_axis.count || grid.c5_axis.count != o.c5_axis.count ||
      grid.c3_axis.min != o.c3_axis.min || grid.c3_axis.max != o.c3_axis.max ||
      grid.c5_axis.min != o.c5_axis.min || grid.c5_axis.max != o.c5_axis.max ||
      grid.normalized != normalized) {
    broken("the tool's own table (grid " + std::string(text) + ") reads back as another grid");
  }
  for (std::size_t i = 0; i < grid.kind.size(); ++i) {
    if (grid.kind[i] != expected.kind[i] || !same_bits(grid.ratio[i], expected.ratio[i]) ||
        !same_bits(grid.tau_round[i], expected.tau_round[i])) {
      broken("the tool's own table (grid " + std::string(text) + ") reads back cell " +
             std::to_string(i) + " otherwise than it was written");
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
