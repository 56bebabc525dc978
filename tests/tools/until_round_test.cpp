// --until-round: a normalized atlas member ends at its first round command. The rows it writes
// are those of the same atlas without it, except the command count of each member that became
// round, which is then the number of that command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/tool_runner.h"

namespace qf::test {
namespace {

// Column numbers of the atlas table with --normalized.
constexpr std::size_t commands_column = 5;
constexpr std::size_t commands_to_round_column = 9;

// The header and the rows, split into fields; the line above them that says what made the table
// is left out.
std::vector<std::vector<std::string>> table_of(const tool_result& run) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : split_lines(run.out)) {
    if (!line.starts_with("# quellform-flow ")) {
      rows.push_back(split_fields(line));
    }
  }
  return rows;
}

// A grid whose members, in 3000 commands, include one round from the start (0, 0), some that
// become round (c5 = 0.5) and one that does not (0.5, 0), beside shapes that do not embed.
const std::vector<std::string> grid = {
    "--atlas", "-0.5:1.5:5,-0.5:0.5:3", "--normalized", "--steps", "3000", "--jobs", "3"};

TEST(UntilRound, RowsEqualTheFullRunButForTheCommandsCut) {
  const tool_result full = run_tool(grid);
  std::vector<std::string> cut_args = grid;
  cut_args.push_back("--until-round");
  const tool_result cut = run_tool(cut_args);
  ASSERT_EQ(full.status, 0) << full.err;
  ASSERT_EQ(cut.status, 0) << cut.err;
  const auto full_rows = table_of(full);
  const auto cut_rows = table_of(cut);
  ASSERT_EQ(full_rows.size(), 16u);
  // What made each table, the one flag apart.
  EXPECT_EQ(split_lines(cut.out)[0], split_lines(full.out)[0] + " --until-round");
  ASSERT_EQ(cut_rows.size(), full_rows.size());
  EXPECT_EQ(cut_rows[0], full_rows[0]);
  int round = 0;
  int not_round = 0;
  for (std::size_t r = 1; r < full_rows.size(); ++r) {
    const auto& a = full_rows[r];
    const auto& b = cut_rows[r];
    ASSERT_EQ(a.size(), 12u) << "row " << r;
    ASSERT_EQ(b.size(), a.size()) << "row " << r;
    for (std::size_t c = 0; c < a.size(); ++c) {
      if (c != commands_column) {
        EXPECT_EQ(b[c], a[c]) << "row " << r << " column " << c;
      }
    }
    if (!a[commands_to_round_column].empty()) {
      // Ended at the command that made it round.
      EXPECT_EQ(b[commands_column], a[commands_to_round_column]) << "row " << r;
      EXPECT_EQ(a[commands_column], "3000") << "row " << r;
      ++round;
    } else {
      EXPECT_EQ(b[commands_column], a[commands_column]) << "row " << r;
      not_round += a[2] == "1" ? 1 : 0;
    }
  }
  // The grid shows both kinds of member, the round sphere among the first (ended at command 0).
  EXPECT_GE(round, 3);
  EXPECT_GE(not_round, 1);
  EXPECT_EQ(cut_rows[5][commands_column], "0");
}

TEST(UntilRound, RefusedOutsideTheNormalizedAtlas) {
  const std::vector<std::vector<std::string>> refused = {
      {"--atlas", "0:1:2,0:0:1", "--until-round"},  // not normalized
      {"--normalized", "--until-round"},            // not an atlas
      {"--until-round", "--steps", "10"},
  };
  for (const auto& args : refused) {
    const tool_result run = run_tool(args);
    EXPECT_EQ(run.status, 2) << args.size();
    EXPECT_NE(run.err.find("--until-round"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

}  // namespace
}  // namespace qf::test
