// Atlas tables read back (read_atlas_tables) at the edges of the numbers: tables the tool writes
// for grids far from 0 for their width, or reaching near the ends of the doubles, chart as the
// grids they are, every member in its cell. Found by the atlas table's fuzz target
// (fuzz/flow_atlas_table_fuzzer.cpp).
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "solver/measures.h"
#include "tests/tools/tool_runner.h"
#include "tools/flow/atlas_table.h"
#include "tools/flow/numbers.h"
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
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(o.c3_axis.count) * o.c5_axis.count; ++i) {
    flow::atlas_result r;
    r.index = i;
    r.embeds = 1;
    r.area0 = 12.5;
    r.t_extinct0 = extinction_time(0, r.area0);  // as the tool has it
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

// The whole table of a run of `grid`, its first line included: members embedding or not, some
// falling back, with numbers of all 17 digits.
std::string run_table(const flow::options& o) {
  std::string table = flow::atlas_made_by(o) + "\n" + flow::atlas_header() + "\n";
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(o.c3_axis.count) * o.c5_axis.count; ++i) {
    flow::atlas_result r;
    r.index = i;
    r.embeds = i == 5 ? 0 : 1;
    r.area0 = 12.566354384203219 - 0.1 * static_cast<double>(i);
    r.t_extinct0 = extinction_time(0, r.area0);
    r.commands = i % 2 == 0 ? 40 : 17;
    r.failed = i % 2 == 0 ? 0 : 1;
    r.first_fallback = 17;
    r.t_fail = 0.89891225726609203 * r.t_extinct0;
    table += flow::atlas_row(flow::atlas_member(o, i), r) + "\n";
  }
  return table;
}

// Tables damaged as files are damaged on the way (cut, a number cut short, rows of junk, two runs
// in one file) are refused, naming the line and what is wrong with it, and a control character of
// the file is escaped in the message; rows in another order are the same table; a member missing
// (an edge of the grid) leaves its cell missing on the grid the first line names.
TEST(AtlasTableRead, DamagedTablesAreRefusedAndMissingMembersMarked) {
  const char* argv[] = {"quellform-flow", "--atlas", "0:0.3:4,0:0.1:2", "--steps", "40", nullptr};
  const flow::parse_result parsed = flow::parse_options(5, argv);
  ASSERT_TRUE(parsed.parsed) << parsed.error;
  const std::string whole = run_table(*parsed.parsed);
  std::vector<std::string> lines = test::split_lines(whole);
  ASSERT_EQ(lines.size(), 10U);
  const auto joined = [](const std::vector<std::string>& ls) {
    std::string text;
    for (const auto& l : ls) {
      text += l + "\n";
    }
    return text;
  };
  const auto with_row = [&](std::size_t at, const std::string& row) {
    std::vector<std::string> ls = lines;
    ls.insert(ls.begin() + static_cast<std::ptrdiff_t>(at), row);
    return joined(ls);
  };
  // Line `line` with field `field` replaced by what `edit` makes of it.
  const auto with_field = [&](std::size_t line, std::size_t field, auto edit) {
    std::vector<std::string> ls = lines;
    std::vector<std::string> fields = test::split_fields(ls[line]);
    fields[field] = edit(fields[field]);
    ls[line].clear();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      ls[line] += (i == 0 ? "" : ",") + fields[i];
    }
    return joined(ls);
  };
  // The t_extinct0 of member 2 cut to 9 significant digits.
  const std::string cut_short = test::split_fields(lines[4])[4].substr(0, 11);
  ASSERT_EQ(test::split_fields(lines[4])[4].size(), 19U) << lines[4];
  const auto nine_digits = [](const std::string& f) { return f.substr(0, 11); };
  // Cut numbers that read back as themselves: the tool's form alone cannot tell them.
  const auto round_trip = [](const std::string& f) {
    for (std::size_t n = f.size() - 1; n > 2; --n) {
      const std::string cut = f.substr(0, n);
      if (flow::format_double(std::stod(cut)) == cut && cut != f) {
        return cut;
      }
    }
    return f;
  };
  std::vector<std::string> shuffled(lines.begin() + 2, lines.end());
  std::reverse(shuffled.begin(), shuffled.end());
  shuffled.insert(shuffled.begin(), lines.begin(), lines.begin() + 2);
  std::vector<std::string> no_edge = lines;
  no_edge.pop_back();  // c3 = 0.3, c5 = 0.1: the last member

  struct damage {
    const char* name;
    std::string content;
    std::string says;  // "" when the table is read
  };
  const std::vector<damage> cases = {
      {"cut 4 bytes short", whole.substr(0, whole.size() - 4), "line 10 of '@' has no line end"},
      {"without its last line end", whole.substr(0, whole.size() - 1), "has no line end"},
      {"a number cut short", with_field(4, 4, nine_digits),
       "line 5 of '@' is not an atlas row: its t_extinct0 '" + cut_short +
           "' is not a number as quellform-flow writes it"},
      {"an area cut short, reading back as itself", with_field(4, 3, round_trip),
       "its t_extinct0 is not area0 / (8 pi)"},
      {"a time of fallback cut short, reading back as itself", with_field(3, 7, round_trip),
       "its ratio is not t_fail / t_extinct0"},
      {"commands cut short", with_field(4, 5, [](const std::string& f) { return f.substr(0, 1); }),
       "its commands 4 are not the 40 a member that never fell back runs"},
      {"a row of junk", with_row(5, "hello,world"),
       "line 6 of '@' does not have the 9 fields of an atlas row"},
      {"a formula", with_row(5, "=HYPERLINK(\"http://x\"),0,1,1,1,1,,,"),
       "its c3 '=HYPERLINK(\"http://x\")' is not a number"},
      {"a control character", with_row(3, "0\x1b[2J,0,1,,,,,,"), "its c3 '0\\x1b[2J'"},
      {"a field after a member that does not embed",
       with_row(3, "0.20000000000000001,0.10000000000000001,0,1,,,,,"),
       "a member that does not embed has a area0"},
      {"two runs in one file", whole + whole, "line 11 of '@' does not have the 9 fields"},
      {"rows in another order", joined(shuffled), ""},
      {"a member of the edge missing", joined(no_edge), ""},
  };
  for (const damage& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = table_file("damaged.csv", c.content);
    flow::atlas_grid grid;
    const std::string error = flow::read_atlas_tables({path}, grid);
    if (c.says.empty()) {
      EXPECT_EQ(error, "");
    } else {
      std::string says = c.says;
      if (const auto at = says.find('@'); at != std::string::npos) {
        says.replace(at, 1, path);
      }
      EXPECT_NE(error.find(says), std::string::npos) << error;
      EXPECT_TRUE(
          std::none_of(error.begin(), error.end(), [](char ch) { return ch >= 0 && ch < 0x20; }))
          << "a control character in: " << error;
    }
    fs::remove(path);
  }

  // The missing member of the edge: the grid is the whole grid of the first line, with one cell
  // missing, which the chart draws as such and counts.
  const std::string path = table_file("no-edge.csv", joined(no_edge));
  flow::atlas_grid grid;
  ASSERT_EQ(flow::read_atlas_tables({path}, grid), "");
  ASSERT_EQ(grid.c3_axis.count, 4);
  ASSERT_EQ(grid.c5_axis.count, 2);
  for (std::size_t i = 0; i < grid.kind.size(); ++i) {
    EXPECT_EQ(grid.kind[i] == flow::cell_kind::missing, i == 7) << "cell " << i;
  }
  const std::string png = path + ".png";
  const test::tool_result chart = test::run_tool({"--chart", png, path});
  EXPECT_EQ(chart.status, 0) << chart.err;
  EXPECT_EQ(chart.err,
            "quellform-flow: --chart: 1 of 8 members of the grid are in none of the tables (the "
            "first: c3=0.3, c5=0.1); they are drawn as missing\n");
  fs::remove(png);
  fs::remove(path);
}

}  // namespace
}  // namespace qf
