// quellform-flow on a cluster: how many workers the atlas starts by default, --chart refusing
// tables that do not belong to one atlas (shards of different grids or command limits, a member
// given twice) with a message that names the two files, and output directories made as needed.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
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
  const std::vector<refusal> cases = {
      {{a[0], a[1], a[2], a[1]}, a[1], a[1], "given twice"},
      {{a[0], a[1], a[2], whole}, a[0], whole, "both hold the member"},
      {{whole, a[1]}, whole, a[1], "both hold the member"},
      {{a[0], a[1], off[0]}, a[0], off[0], "different grids"},
      {{a[0], off[1], a[1], a[2]}, a[0], off[1], "different grids"},
      {{a[0], a[1], a[2], finer[1]}, a[1], finer[1], "both hold the member"},
      {{a[0], a[1], longer[2]}, a[1], longer[2], "200 and 250 commands"},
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
  EXPECT_EQ(result.err, "quellform-flow: --chart: '" + low + "' and '" + high +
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
  ASSERT_EQ(read.kind.size(), 8u);
  const auto rows = split_lines(test::read_file(whole));
  ASSERT_EQ(rows.size(), 9u);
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
  // The labels differ (a table does not record the threshold R), the cells do not.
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

// ---- Output directories
// ---------------------------------------------------------------------------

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
  // A directory that exists is used as it is.
  const auto again = run_tool({"--steps", "1", "--quiet", "--mesh-every", "1", dir.file("a/b/c")});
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
