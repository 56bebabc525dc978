// What --chart reads: tables of the tool's, and nothing that could run away with the memory or
// the time of the run. Every refusal comes before the chart is drawn, in one line that says why,
// with status 2.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/output_checks.h"
#include "tests/tools/tool_runner.h"

namespace qf {
namespace {

using test::message_lines;
using test::run_tool;
using test::scratch_dir;
using test::tool_result;

void write_text(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

TEST(ChartInput, InputsThatAreNoTablesAreRefusedAtOnceWithTheReason) {
  scratch_dir dir;
  const std::string run_table = dir.file("run.csv");
  ASSERT_EQ(run_tool({"--steps", "3"}, run_table.c_str()).status, 0);
  const std::string header = test::split_lines(test::read_file(run_table)).front();
  write_text(dir.file("long-row.csv"), header + "\n" + std::string(5000, '1') + "\n");
  write_text(dir.file("long-header.csv"), std::string(100'000, 'c'));
  std::filesystem::create_directory(dir.file("tables"));
  ASSERT_EQ(run_tool({"--steps", "2"}, dir.file("tables/a.csv").c_str()).status, 0);
  const std::string atlas = dir.file("atlas.csv");
  ASSERT_EQ(run_tool({"--atlas", "0:0.1:2,0:0:1", "--steps", "2"}, atlas.c_str()).status, 0);
  // The atlas table's first lines up to its header (a line of provenance may come first).
  std::string atlas_head;
  for (const std::string& line : test::split_lines(test::read_file(atlas))) {
    atlas_head += line + "\n";
    if (line.starts_with("c3,")) {
      break;
    }
  }
  write_text(dir.file("long-atlas-row.csv"), atlas_head + std::string(10'000, ',') + "\n");
  struct input_case {
    std::string input;
    const char* reason;  // part of the one message
  };
  std::vector<input_case> cases = {
      {dir.file("long-row.csv"), "line 2 of"},  // the header, then a row of 5,000 bytes
      {dir.file("long-header.csv"), "first line is longer than 4096 bytes"},
      {dir.file("long-atlas-row.csv"), "bytes, which no atlas row is"},
      {dir.file("tables"), "is a directory, not a table"},
  };
  // A file with no line end at all, endless: read no further than one line's limit.
  if (test::file_exists("/dev/zero")) {
    cases.push_back({"/dev/zero", "first line is longer than 4096 bytes"});
  }
  for (const input_case& c : cases) {
    SCOPED_TRACE(c.input);
    const tool_result result = run_tool({"--chart", dir.file("c.png"), c.input});
    EXPECT_EQ(result.status, 2) << result.err;
    const auto lines = message_lines(result);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    EXPECT_FALSE(test::file_exists(dir.file("c.png")));
  }
  // The tables themselves chart.
  EXPECT_EQ(run_tool({"--chart", dir.file("c.png"), run_table, dir.file("tables/a.csv")}).status,
            0);
  EXPECT_EQ(run_tool({"--chart", dir.file("h.png"), atlas}).status, 0);
}

TEST(ChartInput, AnOutputNoDirectoryTakesIsRefusedBeforeTheRun) {
  if (!test::file_exists("/proc/version")) {
    GTEST_SKIP() << "no /proc here";
  }
  const tool_result result = run_tool({"--steps", "3", "--state", "/proc/version"});
  EXPECT_EQ(result.status, 2) << result.err;
  EXPECT_EQ(result.out, "") << "refused before the run";
  // As root the directory passes for writable and is found to take no file; otherwise it is not
  // writable at all.
  EXPECT_TRUE(result.err.find("the directory '/proc' takes no new files") != std::string::npos ||
              result.err.find("'/proc' is not writable") != std::string::npos)
      << result.err;
}

// The chart of single runs reads every row as the tool writes it: a table damaged on the way is
// refused, naming its line, where it would otherwise be drawn with a spike (a field too many),
// panels left empty (numbers that are none) or a run folded back on itself (rows shuffled, two
// runs in one file).
TEST(ChartInput, DamagedRunTablesAreRefusedNamingTheLine) {
  scratch_dir dir;
  const std::string table = dir.file("run.csv");
  ASSERT_EQ(run_tool({"--steps", "4"}, table.c_str()).status, 0);
  const std::string whole = test::read_file(table);
  const std::vector<std::string> lines = test::split_lines(whole);
  ASSERT_EQ(lines.size(), 6U);  // the header, the start and 4 commands
  const auto joined = [](const std::vector<std::string>& ls) {
    std::string text;
    for (const auto& l : ls) {
      text += l + "\n";
    }
    return text;
  };
  // Line `line` (from 0) with field `field` replaced by `text`.
  const auto with_field = [&](std::size_t line, std::size_t field, const std::string& text) {
    std::vector<std::string> ls = lines;
    std::vector<std::string> fields = test::split_fields(ls[line]);
    fields[field] = text;
    ls[line].clear();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      ls[line] += (i == 0 ? "" : ",") + fields[i];
    }
    return joined(ls);
  };
  std::vector<std::string> shuffled = lines;
  std::swap(shuffled[3], shuffled[4]);
  std::vector<std::string> dropped = lines;
  dropped.erase(dropped.begin() + 3);
  std::vector<std::string> appended = lines;
  appended.insert(appended.end(), lines.begin() + 1, lines.end());
  const std::string t_field = test::split_fields(lines[2])[4];  // t after command 1
  ASSERT_GT(t_field.size(), 12U) << t_field;
  struct damage {
    const char* name;
    std::string content;
    std::string says;
  };
  const std::vector<damage> cases = {
      {"rows shuffled", joined(shuffled), "line 4 of '@' is command '3' where command 2 comes"},
      {"a row lost", joined(dropped), "line 4 of '@' is command '3' where command 2 comes"},
      {"two runs, the second with its header", whole + whole,
       "line 7 of '@' is a second header: the file holds two runs"},
      {"two runs, the second without", joined(appended),
       "line 7 of '@' is command '0' where command 5 comes: the file holds two runs"},
      {"a field too many", joined(lines) + lines[5] + ",1\n",
       "line 7 of '@' has 19 fields, not the 18 of its header"},
      {"a field too few", joined(lines) + "5,forward\n", "has 2 fields, not the 18"},
      {"a number that is none", with_field(3, 7, "abc"),
       "line 4 of '@': its 'area' 'abc' is not a number as quellform-flow writes it"},
      {"a number cut short", with_field(2, 4, t_field.substr(0, 9)),
       "line 3 of '@': its 't' '" + t_field.substr(0, 9) + "' is not a number"},
      {"a control character", with_field(3, 1, "for\x1b[2Jward"),
       "its 'direction' 'for\\x1b[2Jward' is not a word of the tool's"},
      {"cut in its last line", whole.substr(0, whole.size() - 4),
       "line 6 of '@' has no line end: the table was cut short"},
  };
  for (const damage& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string damaged = dir.file("damaged.csv");
    write_text(damaged, c.content);
    std::string says = c.says;
    if (const auto at = says.find('@'); at != std::string::npos) {
      says.replace(at, 1, damaged);
    }
    const tool_result result = run_tool({"--chart", dir.file("c.png"), damaged});
    EXPECT_EQ(result.status, 2) << result.err;
    ASSERT_EQ(message_lines(result).size(), 1U) << result.err;
    EXPECT_NE(result.err.find(says), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << "an escape reached the terminal";
    EXPECT_FALSE(test::file_exists(dir.file("c.png")));
  }
  // The table as it was is drawn.
  const tool_result drawn = run_tool({"--chart", dir.file("c.png"), table});
  EXPECT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_TRUE(test::file_exists(dir.file("c.png")));
}

}  // namespace
}  // namespace qf
