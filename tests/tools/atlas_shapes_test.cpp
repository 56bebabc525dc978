// The atlas beyond the two-mode family: over a base shape whose modes above c5 every member
// shares (--shape with --atlas), and over a list of curve files (--atlas-files). Each row against
// the single run of its member by the same binary, the shards, the charts and the refusals.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "solver/start_shape.h"
#include "tests/support/array_checks.h"
#include "tests/tools/tool_runner.h"
#include "tools/flow/atlas_bars.h"

namespace qf {
namespace {

using test::number;
using test::run_tool;
using test::split_fields;
using test::split_lines;

const std::string made_by = std::string("# quellform-flow ") + QF_PROJECT_VERSION;

// The index of the column `name` in a header line, or -1.
int column(const std::string& header, const std::string& name) {
  const auto names = split_fields(header);
  const auto at = std::find(names.begin(), names.end(), name);
  return at == names.end() ? -1 : static_cast<int>(at - names.begin());
}

// Counts of the three outcomes an atlas row can have.
struct outcomes {
  int no_embed = 0;
  int fell_back = 0;
  int ran_through = 0;
};

// Checks the atlas row fields from embeds on (`tail`: embeds, area0, t_extinct0, commands,
// first_fallback, t_fail, ratio) against the single run `single` of the same member with `steps`
// commands, whose table has `above` lines above its header; counts the outcome in `seen`.
void expect_row_is_single_run(const std::vector<std::string>& tail, const test::tool_result& single,
                              std::size_t above, const std::string& steps, outcomes& seen) {
  ASSERT_EQ(tail.size(), 7u);
  if (single.status == 1) {
    ++seen.no_embed;
    EXPECT_EQ(tail[0], "0");
    EXPECT_EQ(tail[1] + tail[2] + tail[3] + tail[4] + tail[5] + tail[6], "");
    return;
  }
  ASSERT_EQ(single.status, 0) << single.err;
  const auto table = split_lines(single.out);
  ASSERT_GT(table.size(), above + 1);
  const std::string& header = table[above];
  const int area = column(header, "area");
  const int extinct = column(header, "t_extinct");
  const int t = column(header, "t");
  const int outcome = column(header, "outcome");
  ASSERT_TRUE(area >= 0 && extinct >= 0 && t >= 0 && outcome >= 0) << header;
  const auto start = split_fields(table[above + 1]);
  EXPECT_EQ(tail[0], "1");
  EXPECT_EQ(tail[1], start[area]);
  EXPECT_EQ(tail[2], start[extinct]);
  std::size_t fallback = 0;
  for (std::size_t k = above + 2; k < table.size() && fallback == 0; ++k) {
    if (split_fields(table[k])[outcome] == "fallback") {
      fallback = k - above - 1;  // the command's number
    }
  }
  if (fallback == 0) {
    ++seen.ran_through;
    EXPECT_EQ(tail[3], steps);
    EXPECT_EQ(tail[4] + tail[5] + tail[6], "");
    return;
  }
  ++seen.fell_back;
  const auto failed = split_fields(table[above + 1 + fallback]);
  EXPECT_EQ(tail[3], std::to_string(fallback));
  EXPECT_EQ(tail[4], std::to_string(fallback));
  EXPECT_EQ(tail[5], failed[t]);
  EXPECT_TRUE(same_bits(number(tail[6]), number(failed[t]) / number(start[extinct])));
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The meridian of the ellipsoid of revolution r = a sin u, z = -b cos u in 33 points.
std::string ellipse_curve(double a, double b) {
  std::string text = "r,z\n";
  for (int i = 0; i <= 32; ++i) {
    const double u = M_PI * i / 32;
    char line[80];
    std::snprintf(line, sizeof line, "%.17g,%.17g\n", i == 0 || i == 32 ? 0.0 : a * std::sin(u),
                  -b * std::cos(u));
    text += line;
  }
  return text;
}

// The rows of the tables `parts` (each with two lines above its rows) put together.
std::vector<std::string> rows_of(const std::vector<test::tool_result>& parts) {
  std::vector<std::string> rows;
  for (const auto& part : parts) {
    const auto lines = split_lines(part.out);
    rows.insert(rows.end(), lines.begin() + std::min<std::size_t>(2, lines.size()), lines.end());
  }
  return rows;
}

const std::string grid = "0:0.6:3,-0.1:0.1:3";
const std::string steps = "600";

TEST(FlowAtlasShapes, BaseShapeRowsAreTheSingleRunsOfTheirMembersAndShardsJoinToThem) {
  const auto atlas = run_tool({"--atlas", grid, "--shape", "c7=0.01", "--steps", steps});
  ASSERT_EQ(atlas.status, 0) << atlas.err;
  const auto lines = split_lines(atlas.out);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], made_by + " --atlas " + grid + " --shape c7=0.01 --steps " + steps);
  EXPECT_EQ(lines[1], "c3,c5,embeds,area0,t_extinct0,commands,first_fallback,t_fail,ratio");
  outcomes seen;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const auto row = split_fields(lines[i]);
    ASSERT_EQ(row.size(), 9u);
    // NOTE: a single run refuses a start beyond the family that does not embed before it begins
    // (its first commands cannot be measured), so that start is tried here, in this process.
    if (row[2] == "0") {
      EXPECT_FALSE(start_family(family_modes{number(row[0]), number(row[1]), 0.01}));
      ++seen.no_embed;
      EXPECT_EQ(lines[i], row[0] + "," + row[1] + ",0,,,,,,");
      continue;
    }
    const auto single =
        run_tool({"--shape", "c3=" + row[0] + ",c5=" + row[1] + ",c7=0.01", "--steps", steps});
    expect_row_is_single_run({row.begin() + 2, row.end()}, single, 0, steps, seen);
  }
  // The grid holds every outcome, and the base moved them off the family's (whose c3 = c5 = 0
  // is the round sphere, of area 4 pi).
  EXPECT_GT(seen.no_embed, 0);
  EXPECT_GT(seen.fell_back, 0);
  EXPECT_GT(seen.ran_through, 0);
  const auto family = run_tool({"--atlas", grid, "--steps", steps});
  ASSERT_EQ(family.status, 0) << family.err;
  EXPECT_NE(split_lines(family.out).at(3), lines[3]);

  // Shards carry the whole run's first line, and their rows are its rows.
  std::vector<test::tool_result> parts;
  for (const char* shard : {"0/2", "1/2"}) {
    parts.push_back(run_tool({"--atlas", grid, "--shape", "c7=0.01", "--steps", steps, "--shard",
                              shard, "--jobs", "2"}));
    ASSERT_EQ(parts.back().status, 0) << parts.back().err;
    EXPECT_EQ(split_lines(parts.back().out).at(0), lines[0]);
  }
  auto joined = rows_of(parts);
  std::vector<std::string> whole(lines.begin() + 2, lines.end());
  std::sort(joined.begin(), joined.end());
  std::sort(whole.begin(), whole.end());
  EXPECT_EQ(joined, whole);

  // A base whose higher modes are all 0 is no base: the family's atlas, byte for byte.
  const auto zero = run_tool({"--atlas", grid, "--shape", "c7=0,c21=0", "--steps", steps});
  EXPECT_EQ(zero.status, 0) << zero.err;
  EXPECT_EQ(zero.out, family.out);
}

TEST(FlowAtlasShapes, AMemberWhoseStartTheGridDoesNotResolveEndsTheRunNamingAGridThatDoes) {
  // The corners (c3 = +-0.9) do not embed, so the check before the run passes them; the middle
  // member, the round sphere with c21 = 0.005, embeds but is too sharp for 801 points.
  const std::vector<std::string> args = {"--atlas",   "-0.9:0.9:3,0:0:1", "--shape",
                                         "c21=0.005", "--steps",          "10"};
  const auto refused = run_tool(args);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(split_lines(refused.err).size(), 1u) << refused.err;
  EXPECT_NE(refused.err.find("--shape: the member c3=0, c5=0 of the atlas: the grid does not "
                             "resolve this start"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("use --grid 1601"), std::string::npos) << refused.err;
  // No row of the refused member.
  for (const auto& line : split_lines(refused.out)) {
    EXPECT_FALSE(line.starts_with("0,")) << line;
  }
  // At the grid named, the same atlas runs, and the member's row is its single run's there.
  auto fine = args;
  fine.insert(fine.end(), {"--grid", "1601"});
  const auto resolved = run_tool(fine);
  ASSERT_EQ(resolved.status, 0) << resolved.err;
  const auto lines = split_lines(resolved.out);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], made_by +
                          " --atlas -0.9:0.9:3,0:0:1 --shape c21=0.005 --steps 10 --grid "
                          "1601 --dt 1e-04");
  const auto single =
      run_tool({"--shape", "c3=0,c5=0,c21=0.005", "--steps", "10", "--grid", "1601"});
  const auto row = split_fields(lines[3]);
  outcomes seen;
  expect_row_is_single_run({row.begin() + 2, row.end()}, single, 0, "10", seen);
  EXPECT_EQ(seen.ran_through, 1);
}

TEST(FlowAtlasShapes, FileListRowsAreTheProfileRunsOfTheirFilesInTheOrderOfTheList) {
  test::scratch_dir dir;
  std::filesystem::create_directory(dir.file("curves"));
  std::filesystem::create_directory(dir.file("lists"));
  // A sphere that runs through 600 commands, a small one and an oval that fall back before, an
  // egg.
  write_file(dir.file("curves/sphere.csv"), ellipse_curve(1, 1));
  write_file(dir.file("curves/small.csv"), ellipse_curve(0.5, 0.5));
  write_file(dir.file("curves/oval.csv"), ellipse_curve(0.6, 0.8));
  write_file(dir.file("curves/egg.csv"), ellipse_curve(0.9, 1.3));
  // Names from the list's own directory (the tool runs elsewhere), comments, empty lines, blanks
  // around a name and CRLF line ends.
  const std::string list = dir.file("lists/list.txt");
  write_file(list,
             "# three curves\r\n../curves/egg.csv\r\n\r\n  ../curves/small.csv \r\n"
             "../curves/sphere.csv\r\n../curves/oval.csv\r\n");
  const auto atlas = run_tool({"--atlas-files", list, "--steps", steps, "--jobs", "2"});
  ASSERT_EQ(atlas.status, 0) << atlas.err;
  const auto lines = split_lines(atlas.out);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], made_by + " --steps " + steps + " --atlas-files " + list);
  EXPECT_EQ(lines[1],
            "member,file,sha256,embeds,area0,t_extinct0,commands,first_fallback,t_fail,ratio");
  const std::vector<std::string> names = {"../curves/egg.csv", "../curves/small.csv",
                                          "../curves/sphere.csv", "../curves/oval.csv"};
  outcomes seen;
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(lines[i + 2]);
    const auto row = split_fields(lines[i + 2]);
    ASSERT_EQ(row.size(), 10u);
    EXPECT_EQ(row[0], std::to_string(i));
    EXPECT_EQ(row[1], names[i]);
    const std::string path = dir.file("lists/" + names[i]);
    const auto sum = test::run_command({"sha256sum", path});
    ASSERT_EQ(sum.status, 0) << sum.err;
    EXPECT_EQ(row[2], sum.out.substr(0, 64));
    const auto single = run_tool({"--profile", path, "--steps", steps});
    expect_row_is_single_run({row.begin() + 3, row.end()}, single, 1, steps, seen);
  }
  EXPECT_EQ(seen.fell_back, 2);
  EXPECT_EQ(seen.ran_through, 2);

  // Shards split the list: member I modulo K, each in the list's order, under the same first line.
  std::vector<test::tool_result> parts;
  for (const char* shard : {"0/2", "1/2"}) {
    parts.push_back(run_tool({"--atlas-files", list, "--steps", steps, "--shard", shard}));
    ASSERT_EQ(parts.back().status, 0) << parts.back().err;
    EXPECT_EQ(split_lines(parts.back().out).at(0), lines[0]);
  }
  EXPECT_EQ(rows_of({parts[0]}), (std::vector<std::string>{lines[2], lines[4]}));
  EXPECT_EQ(rows_of({parts[1]}), (std::vector<std::string>{lines[3], lines[5]}));

  // Such a table has no c3 x c5 plane for a heat map: --plot draws a bar per file, and --chart
  // the same picture from the table, or from its shards.
  const auto plotted =
      run_tool({"--atlas-files", list, "--steps", steps, "--plot", dir.file("plot.png")});
  ASSERT_EQ(plotted.status, 0) << plotted.err;
  EXPECT_EQ(plotted.out, atlas.out);
  const std::string table = dir.file("files.csv");
  write_file(table, atlas.out);
  write_file(dir.file("shard-0.csv"), parts[0].out);
  write_file(dir.file("shard-1.csv"), parts[1].out);
  const auto chart = run_tool({"--chart", dir.file("chart.png"), table});
  ASSERT_EQ(chart.status, 0) << chart.err;
  const auto shards = run_tool(
      {"--chart", dir.file("shards.png"), dir.file("shard-1.csv"), dir.file("shard-0.csv")});
  ASSERT_EQ(shards.status, 0) << shards.err;
  const std::string picture = test::read_file(dir.file("plot.png"));
  ASSERT_FALSE(picture.empty());
  EXPECT_EQ(test::read_file(dir.file("chart.png")), picture);
  EXPECT_EQ(test::read_file(dir.file("shards.png")), picture);
  // The bars of the members that fell back are as long as their ratios (the table's, to a pixel
  // of 560), each of one colour up to its end; the others have none.
  flow::atlas_bars bars;
  ASSERT_EQ(flow::read_atlas_file_tables({table}, bars), "");
  ASSERT_EQ(bars.names, names);
  cairo_surface_t* image = cairo_image_surface_create_from_png(dir.file("plot.png").c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  const auto pixel = [&](int column, int row) {
    const unsigned char* data = cairo_image_surface_get_data(image);
    return *reinterpret_cast<const std::uint32_t*>(
               data + row * cairo_image_surface_get_stride(image) + 4 * column) &
           0xffffffu;
  };
  const int start = flow::atlas_bar_end(bars, 2).column;  // the sphere's, which has no bar
  std::vector<double> length;
  std::vector<double> ratio;
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const flow::bar_end end = flow::atlas_bar_end(bars, i);
    const std::string table_ratio = split_fields(lines[i + 2])[9];
    if (table_ratio.empty()) {
      EXPECT_EQ(end.column, start);
      EXPECT_EQ(pixel(end.column + 400, end.row), 0xffffffu);  // past the words that say why
      continue;
    }
    EXPECT_NE(pixel(end.column - 3, end.row), 0xffffffu);
    EXPECT_EQ(pixel(end.column - 3, end.row), pixel(start + 3, end.row));
    EXPECT_EQ(pixel(end.column + 2, end.row), 0xffffffu);
    length.push_back(end.column - start);
    ratio.push_back(number(table_ratio));
  }
  ASSERT_EQ(length.size(), 2u);
  EXPECT_NE(ratio[0], ratio[1]);
  EXPECT_NEAR(length[0] / length[1], ratio[0] / ratio[1], 2.0 / length[1]);
  cairo_surface_destroy(image);

  // Tables of another run, or of the family's atlas, do not join such a table.
  const auto other = run_tool({"--atlas-files", list, "--steps", "50", "--shard", "1/2"});
  ASSERT_EQ(other.status, 0) << other.err;
  write_file(dir.file("other.csv"), other.out);
  const auto family = run_tool({"--atlas", grid, "--steps", "50"});
  write_file(dir.file("family.csv"), family.out);
  write_file(dir.file("shard-0-again.csv"), parts[0].out);
  for (const auto& [second, words] : std::vector<std::pair<std::string, std::string>>{
           {dir.file("other.csv"), "come from different runs"},
           {dir.file("family.csv"), "is not the table of an atlas over curve files"},
           {dir.file("shard-0-again.csv"), "member 0 is in more than one row"}}) {
    const auto refused =
        run_tool({"--chart", dir.file("refused.png"), dir.file("shard-0.csv"), second});
    EXPECT_EQ(refused.status, 2) << second;
    EXPECT_NE(refused.err.find(words), std::string::npos) << refused.err;
  }
  const auto mixed = run_tool({"--chart", dir.file("refused.png"), dir.file("family.csv"), table});
  EXPECT_EQ(mixed.status, 2);
  EXPECT_NE(mixed.err.find("cannot be drawn with other tables"), std::string::npos) << mixed.err;
  EXPECT_FALSE(test::file_exists(dir.file("refused.png")));
}

TEST(FlowAtlasShapes, ChartsOfBaseShapeTablesRefuseAnotherBase) {
  test::scratch_dir dir;
  const auto table = [&](const std::string& name, const std::vector<std::string>& base,
                         const char* shard) {
    std::vector<std::string> args = {"--atlas", grid, "--steps", "50", "--shard", shard};
    args.insert(args.end(), base.begin(), base.end());
    const auto result = run_tool(args);
    EXPECT_EQ(result.status, 0) << result.err;
    write_file(dir.file(name), result.out);
    return dir.file(name);
  };
  const std::string a0 = table("a0.csv", {"--shape", "c7=0.01"}, "0/2");
  const std::string a1 = table("a1.csv", {"--shape", "c7=0.01"}, "1/2");
  const std::string b1 = table("b1.csv", {"--shape", "c7=0.02"}, "1/2");
  const std::string f1 = table("f1.csv", {}, "1/2");
  const auto drawn = run_tool({"--chart", dir.file("a.png"), a0, a1});
  EXPECT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_TRUE(test::file_exists(dir.file("a.png")));
  for (const std::string& other : {b1, f1}) {
    const auto refused = run_tool({"--chart", dir.file("b.png"), a0, other});
    EXPECT_EQ(refused.status, 2) << other;
    EXPECT_NE(refused.err.find("come from different runs"), std::string::npos) << refused.err;
  }
  EXPECT_FALSE(test::file_exists(dir.file("b.png")));
}

TEST(FlowAtlasShapes, BadBasesAndListsAreRefusedInWordsBeforeAnythingRuns) {
  test::scratch_dir dir;
  write_file(dir.file("egg.csv"), ellipse_curve(0.9, 1.3));
  write_file(dir.file("sphere.csv"), ellipse_curve(1, 1));
  write_file(dir.file("empty.txt"), "# nothing yet\n\n");
  write_file(dir.file("missing.txt"), "egg.csv\nnone.csv\n");
  write_file(dir.file("twice.txt"), "egg.csv\nsphere.csv\negg.csv\n");
  write_file(dir.file("same.txt"), "egg.csv\n./egg.csv\n");
  write_file(dir.file("comma.txt"), "egg,1.csv\n");
  write_file(dir.file("bad.txt"), "sphere.csv\nempty.txt\n");
  write_file(dir.file("list.txt"), "egg.csv\n");
  const std::string list = dir.file("list.txt");
  struct refusal {
    std::vector<std::string> args;
    std::string words;
  };
  const std::vector<refusal> cases = {
      {{"--atlas", grid, "--shape", "c3=0.1,c7=0.01"},
       "--shape with --atlas: c3 is given by the grid of --atlas"},
      {{"--atlas", grid, "--shape", "c5=0.1"}, "c5 is given by the grid of --atlas"},
      {{"--atlas", grid, "--shape", "c21=0.005"},
       "--shape: the member c3=0, c5=0.1 of the atlas: the grid does not resolve this start"},
      {{"--atlas-files", dir.file("none.txt")}, "'" + dir.file("none.txt") + "': cannot be read"},
      {{"--atlas-files", dir.path()}, "is a directory, not a list of curve files"},
      {{"--atlas-files", dir.file("empty.txt")}, "names no curve file"},
      {{"--atlas-files", dir.file("missing.txt")},
       "line 2, 'none.csv': cannot be opened: No such file or directory (read as '" +
           dir.file("none.csv") + "')"},
      {{"--atlas-files", dir.file("twice.txt")},
       "line 3, 'egg.csv': named again (first on line 1)"},
      {{"--atlas-files", dir.file("same.txt")},
       "line 2, './egg.csv': the file of line 1, 'egg.csv', again"},
      {{"--atlas-files", dir.file("comma.txt")}, "cannot hold a comma"},
      {{"--atlas-files", dir.file("bad.txt")}, "line 2, 'empty.txt': "},
      {{"--atlas-files", list, "--atlas", grid}, "--atlas cannot be used with --atlas-files"},
      {{"--atlas", grid, "--atlas-files", list}, "--atlas-files cannot be used with --atlas"},
      {{"--atlas-files", list, "--shape", "c7=0.01"}, "--atlas-files cannot be used with --shape"},
      {{"--atlas-files", list, "--c3", "0.1"}, "--c3 cannot be used with --atlas-files"},
      {{"--atlas-files", list, "--grid", "201", "--dt", "0.01"},
       "line 1, 'egg.csv': --dt 0.01 is above"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) {
      shown += "'" + a + "' ";
    }
    const auto before = dir.entries();
    const auto result = run_tool(c.args);
    EXPECT_EQ(result.status, 2) << shown;
    EXPECT_EQ(result.out, "") << shown;
    EXPECT_EQ(split_lines(result.err).size(), 1u) << shown << result.err;
    EXPECT_TRUE(result.err.starts_with("quellform-flow: ")) << shown << result.err;
    EXPECT_NE(result.err.find(c.words), std::string::npos) << shown << result.err;
    EXPECT_EQ(dir.entries(), before) << shown;
  }
  // A list from a pipe lives in no directory its relative paths could start from.
  const auto piped =
      test::run_command({"bash", "-c",
                         std::string("cd '") + dir.path() + "' && '" + test::tool_path() +
                             "' --atlas-files <(printf 'egg.csv\\n') --steps 1"});
  EXPECT_EQ(piped.status, 2);
  EXPECT_NE(piped.err.find(": line 1, 'egg.csv': a list that is not a file in a directory (a "
                           "pipe) has no directory for a relative path to start from"),
            std::string::npos)
      << piped.err;
}

}  // namespace
}  // namespace qf
