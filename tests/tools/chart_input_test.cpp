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

}  // namespace
}  // namespace qf
