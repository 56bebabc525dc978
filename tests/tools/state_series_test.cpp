// The state over time (--state-every K DIR) and the record in every state and picture of how it
// was made: the command line, the curve file and its SHA-256, the flow, the version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "output/png.h"
#include "tests/solver/shape_curves.h"
#include "tests/tools/tool_runner.h"
#include "util/sha256.h"

namespace qf {
namespace {

using test::run_tool;
using test::scratch_dir;

// The egg rho = 1 + 0.3 cos u as a curve file, 200 pieces.
std::string egg_file(const scratch_dir& dir) {
  const std::string path = dir.file("egg.csv");
  EXPECT_TRUE(testing_support::write_curve_file(path, testing_support::egg_curve(200))) << path;
  return path;
}

// States at the start, every K commands and after the last, named by the command count; each the
// state --state writes at that command (the last one byte for byte, the others by their flow
// time t = 4 dt per command).
TEST(StateSeries, WritesTheStateAtTheStartEveryKCommandsAndAfterTheLast) {
  scratch_dir dir;
  const std::string series = dir.file("states");
  const auto run = run_tool({"--c3", "0.3", "--c5", "0.1", "--steps", "7", "--quiet",
                             "--state-every", "3", series, "--state", dir.file("end.json")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(test::read_file(series + "/state-00000007.json"),
            test::read_file(dir.file("end.json")));
  for (const int command : {0, 3, 6, 7}) {
    char name[32];
    std::snprintf(name, sizeof name, "/state-%08d.json", command);
    SCOPED_TRACE(name);
    const auto state = nlohmann::json::parse(test::read_file(series + name));
    EXPECT_DOUBLE_EQ(state["t"].get<double>(), 4 * 0.0001 * command);
    EXPECT_EQ(state["h"].size(), 801U);
    EXPECT_EQ(state["flow"], "plain");
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(series)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"state-00000000.json", "state-00000003.json",
                                             "state-00000006.json", "state-00000007.json"}));
}

// A directory that holds the series of an earlier run stops the run, as the other series do;
// --overwrite removes those files, and only those.
TEST(StateSeries, AReusedDirectoryStopsTheRunUnlessOverwriteIsGiven) {
  scratch_dir dir;
  std::ofstream(dir.file("state-00000009.json")) << "{}\n";
  std::ofstream(dir.file("notes.json")) << "{}\n";
  const auto refused = run_tool({"--steps", "2", "--quiet", "--state-every", "1", dir.path()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "quellform-flow: --state-every: '" + dir.path() +
                             "' already holds 'state-00000009.json' of an earlier run "
                             "(--overwrite removes them)\n");
  const auto run =
      run_tool({"--steps", "2", "--quiet", "--state-every", "1", dir.path(), "--overwrite"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dir.entries(),
            (std::vector<std::string>{"notes.json", "state-00000000.json", "state-00000001.json",
                                      "state-00000002.json"}));
}

// Every state says how it was made; with a curve its file and fingerprint. The picture's text
// chunks carry the same, beside its own.
TEST(Provenance, EveryStateAndPictureRecordsHowItWasMade) {
  scratch_dir dir;
  const std::string egg = egg_file(dir);
  const std::vector<std::string> args = {
      "--profile", egg, "--normalized", "--steps", "2", "--quiet", "--state", dir.file("egg.json")};
  const auto run = run_tool(args);
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> command_line = {test::tool_path()};
  command_line.insert(command_line.end(), args.begin(), args.end());
  const auto state = nlohmann::json::parse(test::read_file(dir.file("egg.json")));
  EXPECT_EQ(state["command_line"].get<std::vector<std::string>>(), command_line);
  EXPECT_EQ(state["curve_file"], egg);
  EXPECT_EQ(state["curve_sha256"], sha256_hex(test::read_file(egg)));
  EXPECT_EQ(state["flow"], "area-keeping");
  EXPECT_EQ(state["version"], QF_PROJECT_VERSION);
  EXPECT_EQ(state["lopsided"], 1);  // the keys that were there are there still

  const auto plain = run_tool({"--steps", "1", "--state", "-"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const auto family = nlohmann::json::parse(plain.out);
  EXPECT_TRUE(family["curve_file"].is_null());
  EXPECT_TRUE(family["curve_sha256"].is_null());
  EXPECT_EQ(family["flow"], "plain");

  const auto drawn = run_tool({"--profile", egg, "--steps", "1", "--quiet", "--picture",
                               dir.file("egg.png"), "--size", "64x64"});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  std::ifstream in(dir.file("egg.png"), std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  std::map<std::string, std::string> found;
  for (const output::png_text& t : output::text_chunks(bytes)) {
    found[t.keyword] = t.text;
  }
  EXPECT_EQ(found["curve_file"], egg);
  EXPECT_EQ(found["curve_sha256"], sha256_hex(test::read_file(egg)));
  EXPECT_EQ(found["version"], QF_PROJECT_VERSION);
  EXPECT_EQ(found["flow"], "plain");
  EXPECT_EQ(nlohmann::json::parse(found["command_line"])[0], test::tool_path());
}

}  // namespace
}  // namespace qf
