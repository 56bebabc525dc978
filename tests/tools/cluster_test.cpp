// quellform-flow on a cluster: how many workers the atlas starts by default, --chart refusing
// tables that do not belong to one atlas (shards of different grids or command limits, a member
// given twice) with a message that names the two files, and output directories made as needed.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/tools/tool_runner.h"
#include "tools/flow/atlas.h"
#include "tools/flow/chart.h"
#include "tools/flow/flow_chart.h"
#include "tools/flow/heat_map.h"

namespace qf {
namespace {

using test::run_tool;
using test::split_lines;

// ---- Worker count
// ---------------------------------------------------------------------------------

TEST(FlowWorkers, SmallerOfTheAffinityMaskAndSlurmCpusPerTask) {
  struct example {
    int affinity;
    const char* slurm;  // SLURM_CPUS_PER_TASK, nullptr when not set
    int expected;
  };
  const example cases[] = {
      {8, nullptr, 8},  // no Slurm: the mask alone
      {8, "4", 4},      // a node with no CPU binding: the allocation, not the node
      {2, "16", 2},     // bound to fewer CPUs than asked for: the mask
      {16, "16", 16},  {1, "1", 1},     {8, "0", 8},  // values that are not Slurm's are ignored
      {8, "-2", 8},    {8, "", 8},      {8, "four", 8},
      {8, "4x", 8},    {0, nullptr, 1},  // no mask known: one worker
      {0, "3", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(flow::cores_allowed(c.affinity, c.slurm), c.expected)
        << "mask of " << c.affinity
        << " CPUs, SLURM_CPUS_PER_TASK=" << (c.slurm ? c.slurm : "unset");
  }
}

// Restores the thread's affinity mask and SLURM_CPUS_PER_TASK as they were.
class saved_placement {
 public:
  saved_placement() {
    CPU_ZERO(&mask_);
    ok_ = ::sched_getaffinity(0, sizeof mask_, &mask_) == 0;
    if (const char* value = std::getenv("SLURM_CPUS_PER_TASK")) {
      slurm_ = value;
    }
  }
  ~saved_placement() {
    if (ok_) {
      ::sched_setaffinity(0, sizeof mask_, &mask_);
    }
    if (slurm_) {
      ::setenv("SLURM_CPUS_PER_TASK", slurm_->c_str(), 1);
    } else {
      ::unsetenv("SLURM_CPUS_PER_TASK");
    }
  }
  saved_placement(const saved_placement&) = delete;
  saved_placement& operator=(const saved_placement&) = delete;
  bool ok() const { return ok_; }
  const cpu_set_t& mask() const { return mask_; }

 private:
  cpu_set_t mask_;
  bool ok_ = false;
  std::optional<std::string> slurm_;
};

TEST(FlowWorkers, DefaultFollowsTheRealAffinityMaskAndTheEnvironment) {
  saved_placement saved;
  ASSERT_TRUE(saved.ok());
  // Two CPUs of those this process may use, as `taskset -c A,B` would give.
  cpu_set_t two;
  CPU_ZERO(&two);
  int picked = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && picked < 2; ++cpu) {
    if (CPU_ISSET(cpu, &saved.mask())) {
      CPU_SET(cpu, &two);
      ++picked;
    }
  }
  if (picked < 2) {
    GTEST_SKIP() << "this process may run on one CPU only";
  }
  ASSERT_EQ(::sched_setaffinity(0, sizeof two, &two), 0);
  ::unsetenv("SLURM_CPUS_PER_TASK");
  EXPECT_EQ(flow::available_cores(), 2);
  ::setenv("SLURM_CPUS_PER_TASK", "1", 1);
  EXPECT_EQ(flow::available_cores(), 1);
  ::setenv("SLURM_CPUS_PER_TASK", "64", 1);
  EXPECT_EQ(flow::available_cores(), 2);
  ::setenv("SLURM_CPUS_PER_TASK", "junk", 1);
  EXPECT_EQ(flow::available_cores(), 2);
}

// ---- --chart and the tables of one atlas
// ----------------------------------------------------------

// The shards of the atlas of `grid` with `steps` commands (of the normalized flow with
// `normalized`), as files PREFIXI.csv in `dir` (in the order 0 .. K-1); fails the test if a run
// fails.
std::vector<std::string> write_shards(const test::scratch_dir& dir, const std::string& prefix,
                                      const std::string& grid, const std::string& steps, int k,
                                      bool normalized = false) {
  std::vector<std::string> files;
  for (int i = 0; i < k; ++i) {
    const std::string file = dir.file(prefix + std::to_string(i) + ".csv");
    std::vector<std::string> args = {
        "--atlas", grid, "--steps", steps, "--shard", std::to_string(i) + "/" + std::to_string(k)};
    if (normalized) {
      args.emplace_back("--normalized");
    }
    const auto run = run_tool(args, file.c_str());
    EXPECT_EQ(run.status, 0) << run.err;
    files.push_back(file);
  }
  return files;
}

void write_text(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr) << path;
  std::fputs(text.c_str(), file);
  std::fclose(file);
}

TEST(FlowChartTables, TablesOfDifferentAtlasesAreRefusedNamingTwoFiles) {
  test::scratch_dir dir;
  const std::string grid = "-0.2:0.4:4,-0.1:0.1:3";
  const auto a = write_shards(dir, "a", grid, "200", 3);
  // Another grid (the same c3 range in finer steps): its members fill the gaps of the first.
  const auto finer = write_shards(dir, "finer", "-0.2:0.4:7,-0.1:0.1:3", "200", 2);
  // A grid whose c3 values lie off the first grid's lattice (step 0.2000001 against 0.2: the
  // two have no common step that a picture could show).
  const auto off = write_shards(dir, "off", "-0.19:0.4100003:4,-0.1:0.1:3", "200", 2);
  // The same grid with another command limit (its round sphere never falls back in either).
  const auto longer = write_shards(dir, "longer", grid, "250", 3);
  const std::string whole = dir.file("whole.csv");
  ASSERT_EQ(run_tool({"--atlas", grid, "--steps", "200"}, whole.c_str()).status, 0);
  const std::string png = dir.file("chart.png");

  // The shards of one atlas, in any order, are drawn.
  const auto good = run_tool({"--chart", png, a[2], a[0], a[1]});
  EXPECT_EQ(good.status, 0) << good.err;
  ASSERT_TRUE(test::file_exists(png));
  std::remove(png.c_str());

  struct refusal {
    std::vector<std::string> tables;
    std::string first, second;  // the two files the message names
    std::string says;           // and what it says of them
  };
  // Tables that say what made them are told apart by that line; tables of a version before it
  // (the same tables without their first line) by what their rows show.
  auto old = [&](const std::string& path) {
    std::string copy = dir.file("old-" + path.substr(path.find_last_of('/') + 1));
    const std::string text = test::read_file(path);
    write_text(copy, text.substr(text.find('\n') + 1));
    return copy;
  };
  const std::string different_runs = "come from different runs";
  std::vector<refusal> cases = {
      {{a[0], a[1], a[2], a[1]}, a[1], a[1], "given twice"},
      {{a[0], a[1], a[2], whole}, a[0], whole, "both hold the member"},
      {{whole, a[1]}, whole, a[1], "both hold the member"},
      {{a[0], a[1], off[0]}, a[0], off[0], different_runs},
      {{a[0], off[1], a[1], a[2]}, a[0], off[1], different_runs},
      {{a[0], a[1], a[2], finer[1]}, a[0], finer[1], different_runs},
      {{a[0], a[1], longer[2]}, a[0], longer[2], "--steps 200' and '"},
      {{old(a[0]), a[1]}, old(a[0]), a[1], "(no first line and '# quellform-flow"},
      {{old(a[0]), old(a[1]), old(a[2]), old(a[1])}, old(a[1]), old(a[1]), "given twice"},
      {{old(a[0]), old(a[1]), old(a[2]), old(whole)},
       old(a[0]),
       old(whole),
       "both hold the member"},
      {{old(a[0]), old(a[1]), old(off[0])}, old(a[0]), old(off[0]), "different grids"},
      {{old(a[0]), old(off[1]), old(a[1]), old(a[2])}, old(a[0]), old(off[1]), "different grids"},
      {{old(a[0]), old(a[1]), old(a[2]), old(finer[1])},
       old(a[1]),
       old(finer[1]),
       "both hold the member"},
      {{old(a[0]), old(a[1]), old(longer[2])}, old(a[1]), old(longer[2]), "200 and 250 commands"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--chart", png};
    args.insert(args.end(), c.tables.begin(), c.tables.end());
    std::string shown;
    for (const auto& t : c.tables) {
      shown += t.substr(dir.path().size() + 1) + " ";
    }
    const auto result = run_tool(args);
    EXPECT_EQ(result.status, 2) << shown;
    ASSERT_EQ(split_lines(result.err).size(), 1u) << shown << result.err;
    EXPECT_NE(result.err.find("'" + c.first + "'"), std::string::npos) << shown << result.err;
    EXPECT_NE(result.err.find("'" + c.second + "'"), std::string::npos) << shown << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << shown << result.err;
    EXPECT_FALSE(test::file_exists(png)) << shown;
  }
}

// Two rows a hair apart (an edited table: c3 = 0.2 and 0.200000000001, written as the tool writes
// numbers) are one member of the grid the rows lie on: refused, naming both, rather than drawn
// with one cell of two rows. A table whose first line names its grid refuses the row off it.
TEST(FlowChartTables, TwoRowsOnOnePointOfTheGridAreRefused) {
  test::scratch_dir dir;
  const std::string table = dir.file("atlas.csv");
  ASSERT_EQ(run_tool({"--atlas", "0:0.3:4,0:0.1:2", "--steps", "10"}, table.c_str()).status, 0);
  const std::vector<std::string> lines = split_lines(test::read_file(table));
  ASSERT_EQ(lines.size(), 2u + 8u);  // the line of the run, the header, 8 members
  for (const bool first_line : {false, true}) {
    SCOPED_TRACE(first_line ? "with the line of the run" : "a table of before that line");
    std::string edited;
    for (std::size_t i = first_line ? 0 : 1; i < lines.size(); ++i) {
      edited += lines[i] + "\n";
    }
    // A copy of the row of c3 = 0.2, c5 = 0 with c3 moved by 1e-12.
    for (const std::string& line : lines) {
      if (line.rfind("0.20000000000000001,0,", 0) == 0) {
        edited += "0.20000000000099999" + line.substr(line.find(',')) + "\n";
      }
    }
    const std::string hair = dir.file("hair.csv");
    write_text(hair, edited);
    const auto result = run_tool({"--chart", dir.file("c.png"), hair});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              first_line ? "quellform-flow: --chart: line 11 of '" + hair +
                               "' holds c3=0.20000000000099999, c5=0, no member of the grid its "
                               "first line names\n"
                         : "quellform-flow: --chart: '" + hair +
                               "' holds the rows of c3=0.20000000000000001, c5=0 and of "
                               "c3=0.20000000000099999, c5=0, one member of the grid\n");
    EXPECT_FALSE(test::file_exists(dir.file("c.png")));
  }
}

TEST(FlowChartTables, ACompleteGridFromTwoOtherGridsIsRefused) {
  // The atlases of c3 = 0, 0.1 and of c3 = 0.2, 0.3 fill the grid 0:0.3:4 without a repeat, but
  // each file then holds two neighbouring members that do not reach the end of the grid: not
  // what one --atlas run over the grid writes, whole or as a shard.
  test::scratch_dir dir;
  const std::string low = dir.file("low.csv");
  const std::string high = dir.file("high.csv");
  ASSERT_EQ(run_tool({"--atlas", "0:0.1:2,0:0:1", "--steps", "10"}, low.c_str()).status, 0);
  ASSERT_EQ(run_tool({"--atlas", "0.2:0.3:2,0:0:1", "--steps", "10"}, high.c_str()).status, 0);
  const auto result = run_tool({"--chart", dir.file("c.png"), high, low});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "quellform-flow: --chart: '" + high + "' and '" + low +
                            "' come from different runs ('" +
                            test::split_lines(test::read_file(high))[0] + "' and '" +
                            test::split_lines(test::read_file(low))[0] + "')\n");
  EXPECT_FALSE(test::file_exists(dir.file("c.png")));
  // Without the line that says what made them (tables of a version before it), by their rows.
  for (const std::string& path : {low, high}) {
    const std::string text = test::read_file(path);
    write_text(path, text.substr(text.find('\n') + 1));
  }
  const auto by_rows = run_tool({"--chart", dir.file("c.png"), high, low});
  EXPECT_EQ(by_rows.status, 2);
  EXPECT_EQ(by_rows.err, "quellform-flow: --chart: '" + low + "' and '" + high +
                             "' hold members of different grids\n");
  EXPECT_FALSE(test::file_exists(dir.file("c.png")));
  // The shards 1/2 and 0/2 of 0:0.3:4 hold the same four members, and are drawn.
  const auto shards = write_shards(dir, "s", "0:0.3:4,0:0:1", "10", 2);
  const auto drawn = run_tool({"--chart", dir.file("c.png"), shards[1], shards[0]});
  EXPECT_EQ(drawn.status, 0) << drawn.err;
}

TEST(FlowChartTables, AShardAloneOrSomeShardsAreDrawn) {
  // Shard 0/5 of a 4 x 3 grid holds (c3, c5) index pairs (0,0), (1,2), (3,1): c3 values one and
  // two steps apart. They lie on the grid and are drawn, the other members as not in this shard.
  test::scratch_dir dir;
  const auto shards = write_shards(dir, "s", "0:0.3:4,-0.1:0.1:3", "100", 5);
  for (const auto& tables : std::vector<std::vector<std::string>>{
           {shards[0]}, {shards[3], shards[0]}, {shards[4], shards[1], shards[2]}}) {
    std::vector<std::string> args = {"--chart", dir.file("part.png")};
    args.insert(args.end(), tables.begin(), tables.end());
    const auto result = run_tool(args);
    EXPECT_EQ(result.status, 0) << tables.front() << ": " << result.err;
  }
}

// A directory given as a table is called a directory, not an empty table; a single-run table
// given twice is refused as an atlas table given twice is.
TEST(FlowChartTables, ADirectoryOrATableGivenTwiceIsRefused) {
  test::scratch_dir dir;
  const std::string run = dir.file("run.csv");
  ASSERT_EQ(run_tool({"--steps", "5"}, run.c_str()).status, 0);
  const std::string png = dir.file("c.png");
  const auto directory = run_tool({"--chart", png, dir.path()});
  EXPECT_EQ(directory.status, 2);
  EXPECT_EQ(directory.err,
            "quellform-flow: --chart: '" + dir.path() + "' is a directory, not a table\n");
  const auto twice = run_tool({"--chart", png, run, run});
  EXPECT_EQ(twice.status, 2);
  EXPECT_EQ(twice.err, "quellform-flow: --chart: '" + run + "' is given twice\n");
  EXPECT_FALSE(test::file_exists(png));
}

// Single runs of the plain and the normalized flow are not drawn on one set of axes (the
// normalized flow keeps the area and is drawn against tau, the plain one against t), whichever
// comes first; runs of one kind are.
TEST(FlowChartTables, SingleRunsOfThePlainAndTheNormalizedFlowAreNotMixed) {
  test::scratch_dir dir;
  const std::string plain = dir.file("plain.csv");
  const std::string normalized = dir.file("normalized.csv");
  const std::string normalized_too = dir.file("normalized-too.csv");
  ASSERT_EQ(run_tool({"--c3", "0.3", "--steps", "40"}, plain.c_str()).status, 0);
  ASSERT_EQ(run_tool({"--c3", "0.3", "--steps", "40", "--normalized"}, normalized.c_str()).status,
            0);
  ASSERT_EQ(
      run_tool({"--c5", "0.2", "--steps", "40", "--normalized"}, normalized_too.c_str()).status, 0);
  const std::string png = dir.file("c.png");
  for (const auto& [first, second, kinds] :
       {std::tuple{plain, normalized, "plain and the normalized"},
        std::tuple{normalized, plain, "normalized and the plain"}}) {
    const auto mixed = run_tool({"--chart", png, first, second});
    EXPECT_EQ(mixed.status, 2);
    EXPECT_EQ(mixed.err, "quellform-flow: --chart: '" + first + "' and '" + second +
                             "' are tables of the " + kinds + " flow\n");
    EXPECT_FALSE(test::file_exists(png));
  }
  const auto alike = run_tool({"--chart", png, normalized, normalized_too});
  EXPECT_EQ(alike.status, 0) << alike.err;
}

TEST(FlowChartTables, AnEmptyTableIsCalledEmpty) {
  // The job array of a missing tool leaves empty shards; the join of them an empty table.
  test::scratch_dir dir;
  write_text(dir.file("empty.csv"), "");
  const auto shards = write_shards(dir, "s", "0:0.2:2,0:0:1", "10", 2);
  for (const auto& tables : std::vector<std::vector<std::string>>{
           {dir.file("empty.csv")}, {shards[0], dir.file("empty.csv")}}) {
    std::vector<std::string> args = {"--chart", dir.file("c.png")};
    args.insert(args.end(), tables.begin(), tables.end());
    const auto result = run_tool(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "quellform-flow: --chart: '" + dir.file("empty.csv") + "' is empty\n");
    EXPECT_FALSE(test::file_exists(dir.file("c.png")));
  }
}

// Tables written with --normalized carry three more columns and are drawn by tau_round: the
// shards of a normalized atlas read back onto the grid with every member's tau_round bit for bit,
// and their picture's cells are those of the picture drawn by the run itself. Plain and
// normalized tables together are refused like tables of different grids.
TEST(FlowChartTables, NormalizedTablesAreDrawnByTauToRoundAndNotMixedWithPlainOnes) {
  test::scratch_dir dir;
  const std::string grid = "0:0.9:4,0:0.2:2";
  const auto normalized = write_shards(dir, "n", grid, "3300", 2, true);
  const auto plain = write_shards(dir, "p", grid, "200", 2);
  const std::string whole = dir.file("whole.csv");
  const std::string whole_png = dir.file("whole.png");
  ASSERT_EQ(run_tool({"--atlas", grid, "--steps", "3300", "--normalized", "--plot", whole_png},
                     whole.c_str())
                .status,
            0);

  flow::atlas_grid read;
  ASSERT_EQ(flow::read_atlas_tables({normalized[1], normalized[0]}, read), "");
  EXPECT_TRUE(read.normalized);
  EXPECT_EQ(read.steps, 3300);
  EXPECT_EQ(read.round_below, 1e-4);
  EXPECT_FALSE(read.until_round);
  ASSERT_EQ(read.kind.size(), 8u);
  auto rows = split_lines(test::read_file(whole));
  ASSERT_EQ(rows.size(), 10u);
  rows.erase(rows.begin());  // the line that says what made the table
  int round = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const auto f = test::split_fields(rows[i + 1]);
    ASSERT_EQ(f.size(), 12u) << rows[i + 1];
    if (f[2] == "0") {
      EXPECT_EQ(read.kind[i], flow::cell_kind::no_embed) << "member " << i;
    } else if (f[10].empty()) {
      EXPECT_EQ(read.kind[i], flow::cell_kind::never_round) << "member " << i;
    } else {
      ++round;
      EXPECT_EQ(read.kind[i], flow::cell_kind::round) << "member " << i;
      EXPECT_EQ(read.tau_round[i], test::number(f[10])) << "member " << i;
    }
  }
  EXPECT_GE(round, 2);  // at least two colours to compare

  const std::string png = dir.file("chart.png");
  const auto drawn = run_tool({"--chart", png, normalized[1], normalized[0]});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  // The table says what made it, so the chart is the --plot picture, titles and all.
  EXPECT_EQ(test::read_file(png), test::read_file(whole_png));
  cairo_surface_t* a = cairo_image_surface_create_from_png(whole_png.c_str());
  cairo_surface_t* b = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(a), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_surface_status(b), CAIRO_STATUS_SUCCESS);
  for (int i3 = 0; i3 < 4; ++i3) {
    for (int i5 = 0; i5 < 2; ++i5) {
      const auto at = flow::atlas_cell_centre(read, i3, i5);
      const auto offset =
          static_cast<std::size_t>(at.row * cairo_image_surface_get_stride(a) + 4 * at.column);
      EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(a) + offset,
                            cairo_image_surface_get_data(b) + offset, 3),
                0)
          << "member i3=" << i3 << ", i5=" << i5;
    }
  }
  cairo_surface_destroy(a);
  cairo_surface_destroy(b);
  std::remove(png.c_str());

  for (const auto& tables : std::vector<std::vector<std::string>>{
           {plain[0], normalized[1]}, {normalized[0], plain[1]}, {whole, plain[0], plain[1]}}) {
    std::vector<std::string> args = {"--chart", png};
    args.insert(args.end(), tables.begin(), tables.end());
    const auto result = run_tool(args);
    EXPECT_EQ(result.status, 2) << tables[0];
    ASSERT_EQ(split_lines(result.err).size(), 1u) << result.err;
    EXPECT_NE(result.err.find("'" + tables[0] + "' and '" + tables[1] + "'"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("normalized"), std::string::npos) << result.err;
    EXPECT_FALSE(test::file_exists(png)) << tables[0];
  }

  // A normalized table's rows have its twelve fields.
  write_text(dir.file("short.csv"), flow::atlas_header(true) + "\n0,0,0,,,,,,\n");
  const auto short_row = run_tool({"--chart", png, dir.file("short.csv")});
  EXPECT_EQ(short_row.status, 2);
  EXPECT_EQ(short_row.err, "quellform-flow: --chart: line 2 of '" + dir.file("short.csv") +
                               "' does not have the 12 fields of a normalized atlas row\n");
  EXPECT_FALSE(test::file_exists(png));
}

// Shards of every kind of atlas, drawn with --chart, give the picture --plot draws in the whole
// run, titles included: the plain flow, the normalized flow with its threshold R, and the run
// that ends each member when it becomes round (whose members stop short of the commands allowed,
// so no row shows that number).
TEST(FlowChartTables, EveryKindOfAtlasIsChartedAsItsRunPlotsIt) {
  test::scratch_dir dir;
  const std::string grid = "0:0.6:3,0:0.2:2";
  const std::vector<std::vector<std::string>> kinds = {
      {"--steps", "300"},
      {"--steps", "3300", "--normalized", "--round-below", "1e-3"},
      {"--steps", "3300", "--normalized", "--round-below", "1e-3", "--until-round"},
  };
  for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
    const std::string name = "k" + std::to_string(kind);
    const std::string whole_png = dir.file(name + "-whole.png");
    std::vector<std::string> whole_args = {"--atlas", grid, "--plot", whole_png};
    whole_args.insert(whole_args.end(), kinds[kind].begin(), kinds[kind].end());
    ASSERT_EQ(run_tool(whole_args, dir.file(name + "-whole.csv").c_str()).status, 0);
    std::vector<std::string> chart = {"--chart", dir.file(name + "-chart.png")};
    for (int i = 0; i < 2; ++i) {
      const std::string shard = dir.file(name + "-shard-" + std::to_string(i) + ".csv");
      std::vector<std::string> args = {"--atlas", grid, "--shard", std::to_string(i) + "/2"};
      args.insert(args.end(), kinds[kind].begin(), kinds[kind].end());
      ASSERT_EQ(run_tool(args, shard.c_str()).status, 0);
      chart.push_back(shard);
    }
    const auto drawn = run_tool(chart);
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_EQ(test::read_file(chart[1]), test::read_file(whole_png))
        << "the chart of the shards of " << kinds[kind].back() << " differs from the run's plot";
  }
}

// ---- Output directories
// ---------------------------------------------------------------------------

// The names in a directory, sorted.
std::vector<std::string> entries_of(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A second run into the directory of an earlier one would leave the earlier run's later files
// beside its own, looking like one series. It is refused, naming one such file, before anything
// runs; --overwrite removes exactly the files of that series (nothing else in the directory),
// so what is there afterwards is this run's alone.
TEST(FlowOutputDirectories, AReusedDirectoryIsRefusedOrCleanedWithOverwrite) {
  // (Under AddressSanitizer the tools run with thread-local storage out of LeakSanitizer's scan:
  // tests/tools/CMakeLists.txt says why.)
  test::scratch_dir dir;
  struct series {
    std::vector<std::string> first, second;  // the earlier run, and the later one (fewer files)
    std::string option, stale, kept;         // the option; a file only the first run wrote
  };
  const std::string d = dir.file("out");
  const std::vector<series> cases = {
      {{"--steps", "6", "--quiet", "--mesh-every", "2", d},
       {"--steps", "2", "--quiet", "--mesh-every", "2", d},
       "--mesh-every",
       "flow-00000006.ply",
       "flow-00000002.ply"},
      {{"--steps", "6", "--quiet", "--frames-every", "2", d, "--size", "32x32"},
       {"--steps", "2", "--quiet", "--frames-every", "2", d, "--size", "32x32"},
       "--frames-every",
       "frame-000003.png",
       "frame-000001.png"},
      {{"--atlas", "0:0.1:3,0:0:1", "--steps", "5", "--quiet", "--thumbnails", d, "--size",
        "32x32"},
       {"--atlas", "0:0.1:2,0:0:1", "--steps", "5", "--quiet", "--thumbnails", d, "--size",
        "32x32"},
       "--thumbnails",
       "member-000000002-end.png",
       "member-000000001-end.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    std::filesystem::remove_all(d);
    ASSERT_EQ(run_tool(c.first).status, 0);
    ASSERT_TRUE(test::file_exists(d + "/" + c.stale));
    write_text(d + "/notes.txt", "mine\n");
    const std::vector<std::string> before = entries_of(d);

    const auto refused = run_tool(c.second);
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(
        refused.err.starts_with("quellform-flow: " + c.option + ": '" + d + "' already holds '"))
        << refused.err;
    EXPECT_NE(refused.err.find("--overwrite"), std::string::npos) << refused.err;
    EXPECT_EQ(entries_of(d), before) << "a refused run changed the directory";

    std::vector<std::string> overwrite = c.second;
    overwrite.emplace_back("--overwrite");
    const auto cleaned = run_tool(overwrite);
    ASSERT_EQ(cleaned.status, 0) << cleaned.err;
    EXPECT_FALSE(test::file_exists(d + "/" + c.stale)) << "the earlier run's file stayed";
    EXPECT_TRUE(test::file_exists(d + "/" + c.kept));
    EXPECT_EQ(test::read_file(d + "/notes.txt"), "mine\n") << "a file of no series was touched";
  }
}

// --overwrite removes only what this run would write: regular files and links named exactly as
// the series names its files (the padded width, or wider without a leading zero up to the run's
// last number). Look-alikes beside the series are left; an entry that cannot be removed as a
// file, or the run's own curve, refuses the run with nothing removed; and a run that does not
// start (a start that cannot be embedded) removes nothing either.
TEST(FlowOutputDirectories, OverwriteRemovesOnlyTheSeriesAndOnlyWhenTheRunStarts) {
  test::scratch_dir dir;
  const std::string d = dir.file("fr");
  const std::vector<std::string> run = {"--steps", "2",      "--quiet", "--frames-every", "1",
                                        d,         "--size", "32x32",   "--overwrite"};
  // The run writes frame-000000.png .. frame-000002.png.
  const std::vector<std::string> kept = {
      "frame-20250101123000.png",          // a time stamp: wider than any frame of this run
      "frame-0000000000000000000001.png",  // frame 1 with a leading zero too many
      "frame-0000001.png",                 // likewise, one digit wider
      "frame-00001.png",                   // narrower than the series
      "frame-000001.png.bak",
      "frame-000001.PNG",
      "frame-00000a.png",
      "xframe-000001.png",
      "notes.txt",
  };
  const std::vector<std::string> removed = {"frame-000001.png", "frame-000007.png",
                                            "frame-999999.png", "frame-000005.png"};
  struct refusal {
    const char* name;
    std::vector<std::string> extra;  // added to the run's arguments
    void (*make)(const std::string& d);
    int status;
    const char* says;
  };
  const std::string curve = d + "/frame-000004.png";
  const std::vector<refusal> refusals = {
      {"an empty directory named as a frame",
       {},
       [](const std::string& d) { std::filesystem::create_directory(d + "/frame-000003.png"); },
       2,
       "is a directory named as a file of the series"},
      {"a directory with files named as a frame",
       {},
       [](const std::string& d) {
         std::filesystem::create_directory(d + "/frame-000003.png");
         write_text(d + "/frame-000003.png/inside", "x");
       },
       2,
       "is a directory named as a file of the series"},
      {"the curve the run starts from",
       {"--profile", curve},
       [](const std::string& d) {
         std::string text = "r,z\n";
         for (int i = 0; i <= 40; ++i) {
           const double u = 3.141592653589793 * i / 40;
           text += std::to_string(i == 0 || i == 40 ? 0.0 : std::sin(u)) + "," +
                   std::to_string(-std::cos(u)) + "\n";
         }
         write_text(d + "/frame-000004.png", text);
       },
       2,
       "is the --profile curve the run starts from"},
      {"a start that cannot be embedded",
       {"--c3", "0.9"},
       [](const std::string&) {},
       1,
       "cannot be embedded"},
  };
  const auto fill = [&] {
    std::filesystem::remove_all(d);
    std::filesystem::create_directory(d);
    for (const auto& name : kept) {
      write_text(d + "/" + name, "mine\n");
    }
    for (const auto& name : removed) {
      write_text(d + "/" + name, "old\n");
    }
    std::filesystem::create_symlink("notes.txt", d + "/frame-000006.png");
  };
  for (const refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    fill();
    r.make(d);
    const std::vector<std::string> before = entries_of(d);
    std::vector<std::string> args = run;
    args.insert(args.end(), r.extra.begin(), r.extra.end());
    const auto result = run_tool(args);
    EXPECT_EQ(result.status, r.status) << result.err;
    EXPECT_NE(result.err.find(r.says), std::string::npos) << result.err;
    EXPECT_EQ(entries_of(d), before) << "a refused run removed files";
  }
  fill();
  const auto result = run_tool(run);
  ASSERT_EQ(result.status, 0) << result.err;
  for (const auto& name : kept) {
    EXPECT_EQ(test::read_file(d + "/" + name), "mine\n") << name << " is no file of the series";
  }
  for (const auto& name :
       {"frame-000005.png", "frame-000006.png", "frame-000007.png", "frame-999999.png"}) {
    EXPECT_FALSE(std::filesystem::is_symlink(d + "/" + name) || test::file_exists(d + "/" + name))
        << name << " of the earlier series stayed";
  }
  EXPECT_NE(test::read_file(d + "/frame-000001.png"), "old\n") << "the frame was not rewritten";
}

// Thumbnails are named by the member's index on the whole grid, so the shards of one atlas may
// share one directory: each checks and removes only the files of its own members, with or
// without --overwrite, and together they leave the thumbnails of the whole grid.
TEST(FlowOutputDirectories, ShardsShareOneThumbnailDirectory) {
  test::scratch_dir dir;
  const std::string d = dir.file("thumbs");
  const auto shard = [&](int i, bool overwrite) {
    std::vector<std::string> args = {
        "--atlas", "0:0.1:3,0:0:1",          "--steps",      "3", "--quiet",
        "--shard", std::to_string(i) + "/2", "--thumbnails", d,   "--size",
        "32x32"};
    if (overwrite) {
      args.emplace_back("--overwrite");
    }
    return run_tool(args);
  };
  const std::vector<std::string> whole = {"member-000000000-end.png", "member-000000000-start.png",
                                          "member-000000001-end.png", "member-000000001-start.png",
                                          "member-000000002-end.png", "member-000000002-start.png"};
  for (const bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite ? "with --overwrite" : "without --overwrite");
    std::filesystem::remove_all(d);
    const auto first = shard(0, overwrite);
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string member0 = test::read_file(d + "/member-000000000-end.png");
    const auto second = shard(1, overwrite);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(entries_of(d), whole);
    EXPECT_EQ(test::read_file(d + "/member-000000000-end.png"), member0)
        << "the second shard touched the first's thumbnails";
  }
  // A shard run again finds its own thumbnails, and only those, in the way.
  const auto again = shard(1, false);
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("'member-000000001-"), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("and 1 more such files"), std::string::npos) << again.err;
}

// Two outputs on one path would leave only one of them; a table that is also the chart's picture
// would be lost. Both are refused before anything runs, naming the path.
TEST(FlowOutputDirectories, TwoOutputsOnOnePathAreRefused) {
  test::scratch_dir dir;
  const std::string x = dir.file("x");
  std::filesystem::create_directory(dir.file("sub"));
  const std::string link = dir.file("link.png");
  std::filesystem::create_symlink(dir.file("real.png"), link);
  write_text(dir.file("real.png"), "");
  write_text(dir.file("t.png"), "");  // a table, whatever its name
  struct refusal {
    std::vector<std::string> args;
    std::string says;
  };
  const std::vector<refusal> cases = {
      {{"--steps", "1", "--state", x + ".ply", "--mesh", x + ".ply"},
       "--state and --mesh both write '" + x + ".ply'"},
      {{"--steps", "1", "--state", dir.file("sub/../x.png"), "--picture", x + ".png"},
       "--state and --picture both write '" + x + ".png'"},
      {{"--steps", "1", "--picture", link, "--state", dir.file("real.png")},
       "--state and --picture both write '" + link + "'"},
      {{"--steps", "1", "--movie", x + ".gif", "--state", x + ".gif"},
       "--state and --movie both write '" + x + ".gif'"},
      {{"--chart", dir.file("t.png"), dir.file("t.png")},
       "--chart: '" + dir.file("t.png") + "' is both a table to read and the picture to write"},
  };
  for (const auto& c : cases) {
    const auto result = run_tool(c.args);
    EXPECT_EQ(result.status, 2) << c.says;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(split_lines(result.err).size(), 1u) << result.err;
  }
  EXPECT_FALSE(test::file_exists(x + ".ply"));
  EXPECT_FALSE(test::file_exists(x + ".png"));
}

TEST(FlowOutputDirectories, MeshEveryCreatesItsDirectoryWithParents) {
  test::scratch_dir dir;
  // As docs/research.md writes it: a relative name with a slash at the end, and a nested one.
  const std::string directories[] = {dir.file("frames/"), dir.file("a/b/c")};
  for (const auto& frames : directories) {
    const auto result = run_tool({"--steps", "3", "--quiet", "--mesh-every", "2", frames});
    ASSERT_EQ(result.status, 0) << frames << ": " << result.err;
    EXPECT_EQ(result.err, "");
    for (const char* frame : {"flow-00000000.ply", "flow-00000002.ply", "flow-00000003.ply"}) {
      EXPECT_TRUE(test::file_exists(frames + "/" + frame)) << frames << " " << frame;
    }
  }
  // A directory that exists is used as it is (its files of an earlier run removed).
  const auto again =
      run_tool({"--steps", "1", "--quiet", "--mesh-every", "1", dir.file("a/b/c"), "--overwrite"});
  EXPECT_EQ(again.status, 0) << again.err;
  // Refused command lines create no directory: an output file in a missing directory, or a bad
  // value after --mesh-every.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--mesh-every", "2", dir.file("new"), "--mesh",
                                 dir.file("gone/end.ply")},
        std::vector<std::string>{"--mesh-every", "2", dir.file("new"), "--steps", "-1"},
        std::vector<std::string>{"--mesh-every", "2", dir.file("new"), "--state",
                                 dir.file("gone/s.json")}}) {
    const auto refused = run_tool(args);
    EXPECT_EQ(refused.status, 2) << args.back();
    EXPECT_FALSE(test::file_exists(dir.file("new"))) << args.back();
    EXPECT_FALSE(test::file_exists(dir.file("gone"))) << args.back();
  }
  // A directory that cannot be created: a message naming it, status 2.
  const auto blocked = run_tool({"--mesh-every", "2", "/dev/null/frames"});
  EXPECT_EQ(blocked.status, 2);
  EXPECT_NE(blocked.err.find("cannot create directory '/dev/null/frames'"), std::string::npos)
      << blocked.err;
}

}  // namespace
}  // namespace qf
