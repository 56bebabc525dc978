// The atlas: its grid options, its rows against separate single runs of the same binary, the
// normalized columns, shards and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "solver/flow_command.h"
#include "solver/measures.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "solver/start_shape.h"
#include "tests/support/array_checks.h"
#include "tests/tools/tool_runner.h"
#include "tools/flow/atlas.h"
#include "tools/flow/chart.h"
#include "tools/flow/files.h"
#include "tools/flow/flow_chart.h"
#include "tools/flow/heat_map.h"
#include "tools/flow/mesh.h"
#include "tools/flow/numbers.h"
#include "tools/flow/options.h"
namespace qf {
namespace {

using test::number;
using test::run_tool;
using test::split_fields;
using test::split_lines;

// The small grid of these tests: 3 x 3 members around the round sphere, with 600 commands, so
// that some members do not embed, some fall back, and the round sphere (first fallback near
// command 1200) does not.
const std::string small_grid = "0:0.6:3,-0.1:0.1:3";
const std::string small_steps = "600";

TEST(FlowAtlas, GridOptionsAndDecimalGridValues) {
  std::vector<const char*> argv = {
      "quellform-flow", "--atlas", "-0.5:1.5:101,-0.5:0.5:51", "--shard", "3/8", "--jobs", "6",
      "--plot",         "a.PNG"};
  const auto parsed = flow::parse_options(static_cast<int>(argv.size()), argv.data());
  ASSERT_TRUE(parsed.parsed) << parsed.error;
  const flow::options& o = *parsed.parsed;
  EXPECT_EQ(o.mode, flow::tool_mode::atlas);
  EXPECT_EQ(o.steps, 3000);  // the atlas default
  EXPECT_EQ(o.c3_axis.count, 101);
  EXPECT_EQ(o.c5_axis.count, 51);
  EXPECT_EQ(o.shard_index, 3);
  EXPECT_EQ(o.shard_count, 8);
  EXPECT_EQ(o.jobs, 6);
  // Every grid value is the double nearest its decimal, -0.5 + 0.02 i, and the ends are exact;
  // index = i3 * N5 + i5.
  for (int i = 0; i < 101; ++i) {
    char decimal[32];
    std::snprintf(decimal, sizeof decimal, "%.2f", -0.5 + 0.02 * i);
    EXPECT_TRUE(same_bits(flow::axis_value(o.c3_axis, i), std::strtod(decimal, nullptr)))
        << "c3 index " << i;
  }
  const auto last = flow::atlas_member(o, 101 * 51 - 1);
  EXPECT_EQ(last.c3, 1.5);
  EXPECT_EQ(last.c5, 0.5);
  const auto second = flow::atlas_member(o, 1);
  EXPECT_EQ(second.c3, -0.5);
  EXPECT_EQ(second.c5, -0.48);
  EXPECT_EQ(flow::axis_value({0, 0.6, 4}, 1), 0.2);
  EXPECT_EQ(flow::axis_value({0, 0.6, 4}, 2), 0.4);
  // A point the decimals put at zero is zero, not the ends' rounding error (2.8e-17 here), while
  // a small value that is really there stays.
  EXPECT_EQ(flow::axis_value({-0.3, 0.9, 5}, 1), 0.0);
  EXPECT_EQ(flow::axis_value({-0.3, 0.9, 5}, 2), 0.3);
  EXPECT_EQ(flow::axis_value({-1e-20, 3e-20, 5}, 2), 1e-20);
}

TEST(FlowAtlas, RowsEqualSeparateSingleRunsForOneAndFourJobs) {
  const auto one = run_tool({"--atlas", small_grid, "--steps", small_steps, "--jobs", "1"});
  const auto four = run_tool({"--atlas", small_grid, "--steps", small_steps, "--jobs", "4"});
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(four.status, 0) << four.err;
  EXPECT_EQ(one.out, four.out);
  auto lines = split_lines(one.out);
  ASSERT_EQ(lines.size(), 11u);
  // First the line that says what made the table: the command line of the run, numbers as read.
  EXPECT_EQ(lines[0], std::string("# quellform-flow ") + QF_PROJECT_VERSION +
                          " --atlas 0:0.6:3,-0.1:0.1:3 --steps " + small_steps);
  lines.erase(lines.begin());
  EXPECT_EQ(lines[0], "c3,c5,embeds,area0,t_extinct0,commands,first_fallback,t_fail,ratio");

  // Grid order: c3 outer, c5 inner, end points included, decimal values.
  const double c3s[] = {0, 0.3, 0.6};
  const double c5s[] = {-0.1, 0, 0.1};
  int kinds[3] = {0, 0, 0};  // does not embed, falls back, runs through
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(lines[i + 1]);
    const auto row = split_fields(lines[i + 1]);
    ASSERT_EQ(row.size(), 9u);
    EXPECT_TRUE(same_bits(number(row[0]), c3s[i / 3]));
    EXPECT_TRUE(same_bits(number(row[1]), c5s[i % 3]));

    const auto single = run_tool({"--c3", row[0], "--c5", row[1], "--steps", small_steps});
    const auto table = split_lines(single.out);
    ASSERT_GE(table.size(), 2u);
    const auto start = split_fields(table[1]);
    if (single.status == 1) {
      ++kinds[0];
      EXPECT_EQ(lines[i + 1], row[0] + "," + row[1] + ",0,,,,,,");
      continue;
    }
    ASSERT_EQ(single.status, 0);
    EXPECT_EQ(row[2], "1");
    EXPECT_EQ(row[3], start[7]);   // area0
    EXPECT_EQ(row[4], start[12]);  // t_extinct0 = t_extinct at t = 0
    std::size_t fallback = 0;
    for (std::size_t k = 2; k < table.size() && fallback == 0; ++k) {
      if (split_fields(table[k])[2] == "fallback") {
        fallback = k - 1;  // command number
      }
    }
    if (fallback == 0) {
      ++kinds[2];
      EXPECT_EQ(row[5], small_steps);
      EXPECT_EQ(row[6] + row[7] + row[8], "");
    } else {
      ++kinds[1];
      const auto failed = split_fields(table[fallback + 1]);
      EXPECT_EQ(row[5], std::to_string(fallback));
      EXPECT_EQ(row[6], std::to_string(fallback));
      EXPECT_EQ(row[7], failed[4]);  // t, unchanged by the fallback
      EXPECT_TRUE(same_bits(number(row[8]), number(failed[4]) / number(start[12])));
    }
  }
  // The grid really covers all three cases.
  EXPECT_GT(kinds[0], 0);
  EXPECT_GT(kinds[1], 0);
  EXPECT_GT(kinds[2], 0);
}

// With --normalized no member falls back, and the three columns name the first command at
// which the roundness falls below R, with the clocks then, bit for bit as the same flow run
// in-process; empty when that is not within --steps (here c3 = 0, which needs 3,799 commands).
TEST(FlowAtlas, NormalizedAtlasFindsTheCommandThatMakesEachMemberRound) {
  const auto result =
      run_tool({"--atlas", "0:0.6:3,0.2:0.2:1", "--steps", "3300", "--normalized", "--jobs", "3"});
  ASSERT_EQ(result.status, 0) << result.err;
  auto lines = split_lines(result.out);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], std::string("# quellform-flow ") + QF_PROJECT_VERSION +
                          " --atlas 0:0.6:3,0.2:0.2:1 --steps 3300 --normalized --round-below 1e-04");
  lines.erase(lines.begin());
  EXPECT_EQ(lines[0],
            "c3,c5,embeds,area0,t_extinct0,commands,first_fallback,t_fail,ratio,"
            "commands_to_round,tau_round,t_real_round");
  int reached = 0;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(lines[i + 1]);
    const auto row = split_fields(lines[i + 1]);
    ASSERT_EQ(row.size(), 12u);
    EXPECT_EQ(row[5], "3300");
    EXPECT_EQ(row[6], "");  // no fallback
    start_shape(number(row[0]), number(row[1]));
    normalized_flow = 1;
    start_normalization();
    long long found = -1;
    double tau_then = 0;
    double t_real_then = 0;
    for (int command = 1; command <= 3300 && found < 0; ++command) {
      ASSERT_NE(flow_command(flow_direction::forward), flow_outcome::fallback);
      if (roundness(curvature_extremes(), metric_area()) < 1e-4) {
        found = command;
        tau_then = tau;
        t_real_then = t_real;
      }
    }
    if (found < 0) {
      EXPECT_EQ(row[9] + row[10] + row[11], "");
    } else {
      ++reached;
      EXPECT_EQ(row[9], std::to_string(found));
      EXPECT_TRUE(same_bits(number(row[10]), tau_then));
      EXPECT_TRUE(same_bits(number(row[11]), t_real_then));
    }
  }
  EXPECT_EQ(reached, 2);

  // A stricter threshold is not reached at all; a lax one at once by the round sphere.
  const auto strict = run_tool({"--atlas", "0.3:0.3:1,0.2:0.2:1", "--steps", "50", "--normalized",
                                "--round-below", "1e-12"});
  ASSERT_EQ(strict.status, 0) << strict.err;
  EXPECT_TRUE(split_lines(strict.out).at(2).ends_with(",50,,,,,,")) << strict.out;
  const auto lax =
      run_tool({"--atlas", "0:0:1,0:0:1", "--steps", "5", "--normalized", "--round-below", "1e-3"});
  ASSERT_EQ(lax.status, 0) << lax.err;
  EXPECT_TRUE(split_lines(lax.out).at(2).ends_with(",5,,,,0,0,0")) << lax.out;
}

TEST(FlowAtlas, ShardsConcatenatedAndSortedAreTheWholeAtlas) {
  const auto whole = run_tool({"--atlas", small_grid, "--steps", small_steps});
  ASSERT_EQ(whole.status, 0) << whole.err;
  auto whole_rows = split_lines(whole.out);
  ASSERT_GE(whole_rows.size(), 2u);
  const std::string made_by = whole_rows[0];
  const std::string header = whole_rows[1];
  whole_rows.erase(whole_rows.begin(), whole_rows.begin() + 2);

  std::vector<std::string> joined;
  for (int shard = 0; shard < 4; ++shard) {  // 4 shards of 9 members: 3, 2, 2, 2
    const auto part = run_tool({"--atlas", small_grid, "--steps", small_steps, "--shard",
                                std::to_string(shard) + "/4", "--jobs", "2"});
    ASSERT_EQ(part.status, 0) << part.err;
    auto rows = split_lines(part.out);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], made_by) << "every shard of the run says the same of what made it";
    EXPECT_EQ(rows[1], header);
    EXPECT_EQ(rows.size() - 2, shard == 0 ? 3u : 2u) << "shard " << shard;
    joined.insert(joined.end(), rows.begin() + 2, rows.end());
  }
  // Sorted by (c3, c5) as numbers, the way `sort -t, -k1,1g -k2,2g` sorts them.
  auto key = [](const std::string& row) {
    const auto fields = split_fields(row);
    return std::tuple{number(fields[0]), number(fields[1])};
  };
  std::sort(joined.begin(), joined.end(),
            [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
  EXPECT_EQ(joined, whole_rows);
}

TEST(FlowAtlas, BadGridsShardsAndPathsAreRefused) {
  test::scratch_dir dir;
  const std::string png = dir.file("atlas.png");
  const std::vector<std::vector<std::string>> cases = {
      {"--atlas", "0:1"},
      {"--atlas", "0:1:3"},
      {"--atlas", "0:1:3,0:1"},
      {"--atlas", "0:1:3,0:1:3,0:1:3"},
      {"--atlas", "0:1:0,0:1:3"},
      {"--atlas", "1:0:3,0:1:3"},
      {"--atlas", "0:0:3,0:1:3"},
      {"--atlas", "0:1:1,0:0:1"},
      {"--atlas", "a:1:3,0:1:3"},
      {"--atlas", "0:nan:3,0:1:3"},
      {"--atlas", "0:1:3.5,0:1:3"},
      {"--atlas", "0:1:3x,0:1:3"},
      {"--atlas", "0:1:100000,0:1:100000"},
      {"--atlas", "0:1:3,0:1:3", "--shard", "3/3"},
      {"--atlas", "0:1:3,0:1:3", "--shard", "-1/3"},
      {"--atlas", "0:1:3,0:1:3", "--shard", "1"},
      {"--atlas", "0:1:3,0:1:3", "--shard", "0/0"},
      {"--atlas", "0:1:3,0:1:3", "--shard", "a/b"},
      {"--atlas", "0:1:3,0:1:3", "--jobs", "0"},
      {"--atlas", "0:1:3,0:1:3", "--plot", dir.file("atlas.txt")},
      {"--atlas", "0:1:3,0:1:3", "--plot", "/nonexistent-dir-of-quellform/a.png"},
      {"--atlas", "0:1:3,0:1:3", "--c3", "0.1"},
      {"--atlas", "0:1:3,0:1:3", "--mesh", dir.file("a.ply")},
      {"--shard", "0/2"},
      {"--plot", png},
      {"--mesh", "/nonexistent-dir-of-quellform/a.ply"},
      {"--mesh", dir.path()},
      {"--mesh-every", "0", dir.path()},
      {"--mesh-every", "5"},
      {"--mesh-every", "5", "/dev/null/frames"},  // cannot be created
      {"--mesh-every", "5", dir.file("frames"), "--mesh", dir.file("missing/a.ply")},
      {"--mesh-every", "5", dir.file("frames"), "--state", dir.file("missing/s.json")},
      {"--chart", png},
      {"--chart", png, dir.file("missing.csv")},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) {
      shown += "'" + a + "' ";
    }
    const auto result = run_tool(args);
    EXPECT_EQ(result.status, 2) << shown;
    EXPECT_EQ(result.out, "") << shown;
    EXPECT_TRUE(result.err.starts_with("quellform-flow: ")) << shown << result.err;
    EXPECT_EQ(split_lines(result.err).size(), 1u) << shown << result.err;
    EXPECT_TRUE(dir.entries().empty()) << shown;
  }
}

}  // namespace
}  // namespace qf
