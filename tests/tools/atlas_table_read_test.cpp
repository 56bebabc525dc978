// Atlas tables read back (read_atlas_tables) at the edges of the numbers: tables the tool writes
// for grids far from 0 for their width, or reaching near the ends of the doubles, chart as the
// grids they are, every member in its cell. Found by the atlas table's fuzz target
// (fuzz/flow_atlas_table_fuzzer.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "tools/flow/atlas_table.h"
#include "tools/flow/options.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

std::string table_file(const std::string& name, const std::string& content) {
  const fs::path path = fs::temp_directory_path() /
                        ("quellform-atlas-read-" + std::to_string(::getpid()) + "-" + name);
  std::ofstream(path) << content;
  return path.string();
}

// The table the tool writes for `grid` (every member embedding, none falling back).
std::string own_table(const flow::options& o) {
  std::string table = flow::atlas_header() + "\n";
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(o.c3_axis.count) * o.c5_axis.count;
       ++i) {
    flow::atlas_result r;
    r.index = i;
    r.embeds = 1;
    r.area0 = 12.5;
    r.t_extinct0 = 0.5;
    r.commands = 40;
    table += flow::atlas_row(flow::atlas_member(o, i), r) + "\n";
  }
  return table;
}

TEST(AtlasTableRead, OwnTablesOfGridsFarFromZeroForTheirWidthChart) {
  // Members rounded to 15 significant digits move by up to 5e-15 of their size, more than a
  // billionth of these axes' ranges.
  for (const char* grid : {"-2.6815615860650382e+154:-2.6815615859886331e+154:6,0:1:2",
                           "0:1:3,123456.789:123456.7891:5",
                           "0:0:1,1.2132797677346828e-279:1.2132797677859895e-279:7"}) {
    const char* argv[] = {"quellform-flow", "--atlas", grid, nullptr};
    const flow::parse_result parsed = flow::parse_options(3, argv);
    ASSERT_TRUE(parsed.parsed) << grid << ": " << parsed.error;
    const flow::options& o = *parsed.parsed;
    const std::string path = table_file("own.csv", own_table(o));
    flow::atlas_grid read;
    EXPECT_EQ(flow::read_atlas_tables({path}, read), "") << grid;
    EXPECT_EQ(read.c3_axis.count, o.c3_axis.count) << grid;
    EXPECT_EQ(read.c5_axis.count, o.c5_axis.count) << grid;
    EXPECT_EQ(read.c3_axis.min, o.c3_axis.min) << grid;
    EXPECT_EQ(read.c5_axis.max, o.c5_axis.max) << grid;
    fs::remove(path);
  }
}

TEST(AtlasTableRead, MembersNearTheEndsOfTheDoublesLandInTheirCells) {
  // (6e307 - -6e307) * 2 overflows; the member's place on the axis must not.
  const char* argv[] = {"quellform-flow", "--atlas", "-6e307:6e307:3,0:1:2", nullptr};
  const flow::parse_result parsed = flow::parse_options(3, argv);
  ASSERT_TRUE(parsed.parsed) << parsed.error;
  const std::string path = table_file("ends.csv", own_table(*parsed.parsed));
  flow::atlas_grid read;
  ASSERT_EQ(flow::read_atlas_tables({path}, read), "");
  ASSERT_EQ(read.kind.size(), 6U);
  for (std::size_t i = 0; i < read.kind.size(); ++i) {
    EXPECT_EQ(read.kind[i], flow::cell_kind::no_fallback) << "cell " << i;
  }
  fs::remove(path);
}

}  // namespace
}  // namespace qf
