// quellform-flow as its users see it: the command line, the exit statuses, the CSV table and the
// JSON state, checked by running the real binary and reading back what it wrote. The expected
// numbers come from driving the solver directly in this process, the way the tool promises to.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "solver/flow_command.h"
#include "solver/measures.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "solver/start_shape.h"
#include "tests/support/array_checks.h"
#include "tests/tools/tool_runner.h"
#include "tools/flow/atlas_table.h"
#include "tools/flow/numbers.h"
#include "tools/flow/options.h"
#include "tools/flow/progress.h"
#include "tools/flow/provenance.h"
#include "tools/flow/report.h"
#include "tools/flow/text.h"

namespace qf {
namespace {

using test::number;
using test::run_tool;
using test::split_fields;
using test::split_lines;

const char* const header =
    "command,direction,outcome,tm,t,still_ok,h,area,meridian,k_min,k_max,roundness,t_extinct,"
    "t_real,tau,log_scale,total_curvature,entropy";

// The start the tool makes, done here in-process (with --normalized when `normalized`).
void start_like_the_tool(double c3_value, double c5_value, bool normalized = false) {
  start_shape(c3_value, c5_value);
  normalized_flow = normalized ? 1 : 0;
}

// ---- Numbers -----------------------------------------------------------------------------------

TEST(FlowToolNumbers, SeventeenDigitsReadBackBitForBit) {
  const double values[] = {0.1,     1.0 / 3,  -0.0,       1e-300, 5e-324,
                           DBL_MAX, -DBL_MIN, 0.0001 * 3, 4 * pi, 12.566354384203219};
  for (const double value : values) {
    const std::string text = flow::format_double(value);
    EXPECT_TRUE(same_bits(std::strtod(text.c_str(), nullptr), value)) << text;
    EXPECT_EQ(text.find(','), std::string::npos) << text;  // never breaks a CSV field
  }
  EXPECT_EQ(flow::format_double(NAN), "nan");
  EXPECT_EQ(flow::format_double(-NAN), "nan");
  EXPECT_EQ(flow::format_double(INFINITY), "inf");
  EXPECT_EQ(flow::format_double(-INFINITY), "-inf");
  EXPECT_EQ(flow::format_short(0.9), "0.9");
}

TEST(FlowToolNumbers, ParseDoubleAcceptsOnlyWholeFiniteNumbers) {
  const struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"0.3", true, 0.3}, {"-0.5", true, -0.5}, {"+1", true, 1},     {"1e-3", true, 1e-3},
      {".5", true, 0.5},  {"0", true, 0},       {"", false, 0},      {"abc", false, 0},
      {"inf", false, 0},  {"-inf", false, 0},   {"nan", false, 0},   {"1.5x", false, 0},
      {" 1", false, 0},   {"1 ", false, 0},     {"0x1p3", false, 0}, {"1e999", false, 0},
      {"--1", false, 0},  {"+-1", false, 0},    {"+", false, 0},     {"1,5", false, 0},
  };
  for (const auto& c : cases) {
    const auto parsed = flow::parse_double(c.text);
    EXPECT_EQ(parsed.has_value(), c.ok) << "'" << c.text << "'";
    if (parsed && c.ok) {
      EXPECT_TRUE(same_bits(*parsed, c.value)) << c.text;
    }
  }
}

// ---- Options, in-process
// --------------------------------------------------------------------------

flow::parse_result parse(std::vector<const char*> args) {
  args.insert(args.begin(), "quellform-flow");
  return flow::parse_options(static_cast<int>(args.size()), args.data());
}

TEST(FlowToolOptions, ValidCommandLines) {
  auto defaults = parse({});
  ASSERT_TRUE(defaults.parsed) << defaults.error;
  EXPECT_EQ(defaults.parsed->mode, flow::tool_mode::run);
  EXPECT_EQ(defaults.parsed->c3, 0);
  EXPECT_EQ(defaults.parsed->c5, 0);
  EXPECT_EQ(defaults.parsed->steps, 0);
  EXPECT_FALSE(defaults.parsed->backward);
  EXPECT_FALSE(defaults.parsed->state_path);

  auto full = parse({"--c3", "-0.5", "--c5=0.125", "--steps", "10000000", "--backward", "--state",
                     "-", "--quiet"});
  ASSERT_TRUE(full.parsed) << full.error;
  EXPECT_EQ(full.parsed->c3, -0.5);  // a negative value is a value, not an option
  EXPECT_EQ(full.parsed->c5, 0.125);
  EXPECT_EQ(full.parsed->steps, 10'000'000);
  EXPECT_TRUE(full.parsed->backward);
  EXPECT_EQ(full.parsed->state_path.value_or(""), "-");
  EXPECT_TRUE(full.parsed->quiet);

  EXPECT_FALSE(defaults.parsed->normalized);
  auto normalized = parse({"--atlas", "0:1:2,0:0:1", "--normalized", "--round-below", "2.5e-6"});
  ASSERT_TRUE(normalized.parsed) << normalized.error;
  EXPECT_TRUE(normalized.parsed->normalized);
  EXPECT_EQ(normalized.parsed->round_below, 2.5e-6);
  EXPECT_EQ(parse({"--atlas", "0:1:2,0:0:1", "--normalized"}).parsed->round_below, 1e-4);
  for (const char* bad : {"0", "-1e-4", "nan", "inf", "x"}) {
    const auto result = parse({"--atlas", "0:1:2,0:0:1", "--normalized", "--round-below", bad});
    EXPECT_FALSE(result.parsed) << bad;
    EXPECT_TRUE(result.error.starts_with("--round-below: ")) << result.error;
  }
  EXPECT_EQ(parse({"--atlas", "0:1:2,0:0:1", "--round-below", "1e-3"}).error,
            "--round-below needs --normalized");
  EXPECT_FALSE(parse({"--chart", "a.png", "t.csv", "--normalized"}).parsed);

  EXPECT_EQ(parse({"--c3", "abc", "--help"}).parsed.has_value(), false);  // abc fails first
  EXPECT_EQ(parse({"--steps", "5", "--help"}).parsed->mode, flow::tool_mode::help);
  EXPECT_EQ(parse({"--version"}).parsed->mode, flow::tool_mode::version);
}

TEST(FlowToolOptions, RepeatedOptionsOrderAndTwoValueOptions) {
  // A repeated option is refused, whichever form it takes: which value was meant is not for the
  // tool to guess. Values are still read in order, so a bad first value is named first.
  EXPECT_EQ(parse({"--c3", "0.25", "--c3", "-0.125"}).error, "--c3 is given more than once");
  EXPECT_EQ(parse({"--steps=7", "--quiet", "--steps", "9"}).error,
            "--steps is given more than once");
  EXPECT_EQ(parse({"--quiet", "--quiet"}).error, "--quiet is given more than once");
  EXPECT_EQ(parse({"--mesh-every", "2", "a", "--mesh-every", "3", "b"}).error,
            "--mesh-every is given more than once");
  EXPECT_EQ(parse({"--c3", "abc", "--c3", "0.1"}).error, "--c3: 'abc' is not a finite number");
  // A value that looks like an option is still the value of the option before it.
  EXPECT_EQ(parse({"--c3", "--quiet"}).error, "--c3: '--quiet' is not a finite number");
  EXPECT_EQ(parse({"--c5", "-inf"}).error, "--c5: '-inf' is not a finite number");
  // --mesh-every takes both values, whichever option follows.
  auto mesh = parse({"--mesh-every", "4", "frames", "--quiet"});
  ASSERT_TRUE(mesh.parsed) << mesh.error;
  EXPECT_EQ(mesh.parsed->mesh_every, 4);
  EXPECT_EQ(mesh.parsed->mesh_dir, "frames");
  EXPECT_TRUE(mesh.parsed->quiet);
  EXPECT_EQ(parse({"--mesh-every", "4"}).error, "--mesh-every: needs two values, K and DIR");
  // Messages name the option as typed, in one line.
  EXPECT_EQ(parse({"--steps"}).error, "--steps: missing value");
  EXPECT_EQ(parse({"--quiet=no"}).error, "--quiet takes no value");
  EXPECT_EQ(parse({"--frobnicate"}).error, "unknown option '--frobnicate' (see --help)");
  // A word's control characters are escaped, so that the message stays one line of text.
  EXPECT_EQ(parse({"--c3", "1\n2"}).error, "--c3: '1\\n2' is not a finite number");
  EXPECT_EQ(parse({"--fr\x1b[2J'"}).error, "unknown option '--fr\\x1b[2J\\'' (see --help)");
  EXPECT_EQ(parse({"--shape", "c\x1b[2J=1"}).error,
            "--shape: unknown mode \"c\\x1b[2J\" (the modes are c3, c5, ..., c21)");
  EXPECT_EQ(parse({"--atlas", "0:1:3,0:1:3", "--backward"}).error,
            "--backward cannot be used with --atlas");
  EXPECT_EQ(parse({"--shard", "0/2", "--jobs", "3"}).error, "--jobs needs --atlas");
  // --help shows the help wherever it stands, unless a value before it is already wrong.
  EXPECT_EQ(parse({"--help", "--frobnicate"}).parsed->mode, flow::tool_mode::help);
  EXPECT_EQ(parse({"-h"}).parsed->mode, flow::tool_mode::help);
  // --chart keeps its CSV files in order; "-" is a file name there, not an option.
  auto chart = parse({"a.csv", "--chart", "out.PNG", "-", "b.csv"});
  ASSERT_TRUE(chart.parsed) << chart.error;
  EXPECT_EQ(chart.parsed->mode, flow::tool_mode::chart);
  EXPECT_EQ(chart.parsed->chart_path, "out.PNG");
  EXPECT_EQ(chart.parsed->chart_inputs, (std::vector<std::string>{"a.csv", "-", "b.csv"}));
}

TEST(FlowToolOptions, RefusalsSayWhyANumberOrAGridMemberCannotBeTaken) {
  const struct {
    std::vector<const char*> args;
    const char* error;
  } cases[] = {
      {{"--c3", "1e-400"},
       "--c3: '1e-400' is too small for a number: it would be 0 (below 4.9e-324)"},
      {{"--c5", "-1e999"}, "--c5: '-1e999' is out of the range of numbers (beyond ±1.8e308)"},
      {{"--c3", "nan"}, "--c3: 'nan' is not a finite number"},
      {{"--atlas", "0:1e-400:3,0:0:1"},
       "--atlas: the c3 axis '0:1e-400:3' has a bound '1e-400' that is too small for a number: "
       "it would be 0 (below 4.9e-324)"},
      {{"--atlas", "0:0:1,1e999:2e999:2"},
       "--atlas: the c5 axis '1e999:2e999:2' has a bound '1e999' that is out of the range of "
       "numbers (beyond ±1.8e308)"},
      // Members that the grid's arithmetic cannot keep finite, or apart.
      {{"--atlas", "-1e308:1e308:4,0:0:1"},
       "--atlas: the c3 axis '-1e308:1e308:4' has member 1 out of the range of numbers (-inf); "
       "use bounds nearer 0"},
      {{"--atlas", "0:0:1,0:4.9e-324:3"},
       "--atlas: the c5 axis '0:4.9e-324:3' has members 0 and 1 both 0; use fewer members or "
       "bounds further apart"},
      {{"--atlas", "1:1.00000000000001:5,0:0:1"},
       "--atlas: the c3 axis '1:1.00000000000001:5' has members 0 and 1 both 1; use fewer "
       "members or bounds further apart"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse(c.args).error, c.error) << c.args[1];
  }
  // Grids at the edge of what the numbers hold, every member finite and apart, are taken.
  for (const char* grid : {"-1e307:1e307:4,0:0:1", "0:1e-300:3,0:0:1", "0:0:1,-5e-324:5e-324:3",
                           "1:1.00000000001:100,0:0:1"}) {
    EXPECT_TRUE(parse({"--atlas", grid}).parsed) << grid << ": " << parse({"--atlas", grid}).error;
  }
}

// Angles of at most a full turn either way; beyond it the same view has a smaller angle and the
// number is a slip (1e9 degrees).
TEST(FlowToolOptions, AnglesBeyondAFullTurnAreRefused) {
  struct angle_case {
    std::vector<const char*> args;
    std::string error;  // "" when accepted
  };
  const std::vector<angle_case> cases = {
      {{"--picture", "a.png", "--spotlight", "360,-360"}, ""},
      {{"--picture", "a.png", "--spotlight", "1e9,0"},
       "--spotlight: '1e9,0' is more than a full turn (360 degrees) either way"},
      {{"--picture", "a.png", "--spotlight", "0,-360.5"},
       "--spotlight: '0,-360.5' is more than a full turn (360 degrees) either way"},
      {{"--picture", "a.png", "--turn", "6.28,-6.28", "--spin", "-6.28"}, ""},
      {{"--picture", "a.png", "--turn", "0,7"},
       "--turn: '0,7' is more than a full turn (6.283185307179586 radians) either way"},
      {{"--picture", "a.png", "--spin", "-6.3"},
       "--spin: '-6.3' is more than a full turn (6.283185307179586 radians) either way"},
  };
  for (const auto& c : cases) {
    const auto result = parse(c.args);
    EXPECT_EQ(result.error, c.error) << c.args.back();
    EXPECT_EQ(result.parsed.has_value(), c.error.empty()) << c.args.back();
  }
}

TEST(FlowToolOptions, HelpNamesEveryOptionWithItsValuesAndTheExitStatuses) {
  const std::string help = flow::usage_text();
  for (const char* entry :
       {"--c3 X", "--c5 Y", "--steps N", "--backward", "--state FILE", "--quiet", "--mesh FILE",
        "--mesh-every K DIR", "--atlas C3MIN:C3MAX:N3,C5MIN:C5MAX:N5", "--jobs J", "--shard I/K",
        "--plot FILE.png", "--chart FILE.png", "--help", "--version", "Exit status: 0 success",
        "c3,c5,embeds,area0,t_extinct0,commands,first_fallback,t_fail,ratio"}) {
    EXPECT_NE(help.find(entry), std::string::npos) << entry;
  }
  for (const auto& line : split_lines(help)) {
    EXPECT_LE(line.size(), 100u) << line;  // fits a terminal
  }
}

TEST(FlowToolOptions, SuffixTestIgnoresTheCaseOfLettersOnly) {
  EXPECT_TRUE(flow::ends_with_ignoring_case("a.PNG", ".png"));
  EXPECT_TRUE(flow::ends_with_ignoring_case(".png", ".png"));
  EXPECT_TRUE(flow::ends_with_ignoring_case("dir/mesh.Obj", ".obj"));
  EXPECT_FALSE(flow::ends_with_ignoring_case("png", ".png"));
  EXPECT_FALSE(flow::ends_with_ignoring_case("a.png.txt", ".png"));
  EXPECT_FALSE(flow::ends_with_ignoring_case("a_png", ".png"));
}

// ---- The binary: bad input ----------------------------------------------------------------------

TEST(FlowToolBinary, BadInputIsRejectedBeforeAnythingRuns) {
  const std::vector<std::vector<std::string>> cases = {
      {"--c3", "abc"},
      {"--c5", "inf"},
      {"--c3", "nan"},
      {"--c3", "-inf"},
      {"--c3", "1.5x"},
      {"--c3", ""},
      {"--c5", "0.1 "},
      {"--steps", "-1"},
      {"--steps", "10000001"},
      {"--steps", "2.5"},
      {"--steps", "1e3"},
      {"--steps"},
      {"--c3"},
      {"--frobnicate"},
      {"stray"},
      {"--backward=yes"},
      {"--state"},
      {"--jobs", "2"},
      {"--state", "/nonexistent-dir-of-quellform/s.json"},
      {"--state", "/"},
      {"--normalized=yes"},
      {"--round-below", "1e-3"},
      {"--normalized", "--round-below", "1e-3"},
      // The resolution: an even grid, one beyond the range, a step that is not positive or that
      // the grid's largest stable step (1e-3 at 801 points, 9.7e-5 at 3201) is below.
      {"--grid", "800"},
      {"--grid", "199"},
      {"--grid", "12803"},
      {"--grid", "8e2"},
      {"--dt", "0"},
      {"--dt", "-1e-4"},
      {"--dt", "0.0011"},
      {"--grid", "3201"},
  };
  for (const auto& args : cases) {
    test::scratch_dir dir;
    std::vector<std::string> full = args;
    // A state file that must not appear, after the bad argument so as not to serve as its value.
    full.insert(full.begin(), {"--state", dir.file("state.json"), "--steps", "3"});
    const auto result = run_tool(full);
    std::string shown;
    for (const auto& a : args) {
      shown += "'" + a + "' ";
    }
    EXPECT_EQ(result.status, 2) << shown;
    EXPECT_EQ(result.out, "") << shown;
    EXPECT_TRUE(result.err.starts_with("quellform-flow: ")) << shown << result.err;
    EXPECT_EQ(split_lines(result.err).size(), 1u) << shown << result.err;
    EXPECT_TRUE(result.err.ends_with("\n")) << shown;
    EXPECT_TRUE(dir.entries().empty()) << shown << "left " << dir.entries().front();
  }
}

// ---- The binary: exit statuses ------------------------------------------------------------------

TEST(FlowToolBinary, HelpAndVersion) {
  const auto help = run_tool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--c3 X"), std::string::npos);
  EXPECT_NE(help.out.find("--state FILE"), std::string::npos);
  EXPECT_EQ(help.err, "");
  const auto version = run_tool({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("quellform-flow ") + QF_PROJECT_VERSION + "\n");
}

TEST(FlowToolBinary, StartThatCannotBeEmbeddedFailsWithStatusOneAndStillWritesTheState) {
  test::scratch_dir dir;
  const auto result = run_tool(
      {"--c3", "0.9", "--steps", "5", "--state", dir.file("s.json"), "--mesh", dir.file("s.ply")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "quellform-flow: the starting shape c3=0.9, c5=0 cannot be embedded\n");
  // The state is written; a mesh of a profile that was never built is not.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"s.json"});
  // The table shows the start and no command: nothing is flowed from a shape that does not embed.
  const auto lines = split_lines(result.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], header);
  EXPECT_TRUE(lines[1].starts_with("0,none,start,")) << lines[1];

  const auto state = nlohmann::json::parse(test::read_file(dir.file("s.json")));
  EXPECT_EQ(state["c3"].get<double>(), 0.9);
  // Points 361..439 are cut off (m = -1, sm = NaN): NaN has to become null to be JSON at all.
  EXPECT_TRUE(state["sm"][400].is_null());
  EXPECT_EQ(state["m"][400].get<double>(), -1);
  EXPECT_TRUE(state["sm"][300].is_number());

  const auto negative = run_tool({"--c3", "-0.5", "--c5", "-0"});
  EXPECT_EQ(negative.status, 1);
  EXPECT_EQ(negative.err, "quellform-flow: the starting shape c3=-0.5, c5=-0 cannot be embedded\n");
}

// ---- The binary: the CSV table
// --------------------------------------------------------------------

struct csv_table {
  std::vector<std::string> header_line;
  std::vector<std::vector<std::string>> rows;
};

csv_table read_csv(const std::string& text) {
  csv_table table;
  const auto lines = split_lines(text);
  if (!lines.empty()) {
    table.header_line = split_fields(lines[0]);
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    table.rows.push_back(split_fields(lines[i]));
  }
  return table;
}

// Runs the tool and the same flow in-process side by side; every number of every row must be the
// in-process value bit for bit (the 17 digits read back exactly).
void expect_table_matches_in_process_flow(double c3_value, double c5_value, int steps,
                                          bool backward, bool normalized = false) {
  std::vector<std::string> args = {"--c3",    flow::format_double(c3_value),
                                   "--c5",    flow::format_double(c5_value),
                                   "--steps", std::to_string(steps)};
  if (backward) {
    args.push_back("--backward");
  }
  if (normalized) {
    args.push_back("--normalized");
  }
  const auto result = run_tool(args);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");  // not a terminal: no progress
  ASSERT_TRUE(result.out.ends_with("\n"));
  const csv_table table = read_csv(result.out);
  ASSERT_EQ(table.rows.size(), static_cast<std::size_t>(steps) + 1);
  EXPECT_EQ(split_fields(header), table.header_line);

  start_like_the_tool(c3_value, c5_value, normalized);
  const double area0 = metric_area();
  double t = 0;
  const auto direction = backward ? flow_direction::backward : flow_direction::forward;
  for (int command = 0; command <= steps; ++command) {
    const char* outcome = "start";
    if (command > 0) {
      const flow_outcome o = flow_command(direction);
      outcome = to_string(o);
      if (o != flow_outcome::fallback) {
        t += 4 * dt;
      }
    }
    const auto& row = table.rows[command];
    SCOPED_TRACE("row " + std::to_string(command));
    ASSERT_EQ(row.size(), 18u);
    EXPECT_EQ(row[0], std::to_string(command));
    EXPECT_EQ(row[1], command == 0 ? "none" : to_string(direction));
    EXPECT_EQ(row[2], outcome);
    EXPECT_TRUE(same_bits(number(row[3]), tm)) << row[3];
    EXPECT_TRUE(same_bits(number(row[4]), t)) << row[4];
    EXPECT_EQ(row[5], std::to_string(still_ok));
    EXPECT_TRUE(same_bits(number(row[6]), h[equator])) << row[6];
    EXPECT_TRUE(same_bits(number(row[7]), metric_area())) << row[7];
    EXPECT_TRUE(same_bits(number(row[13]), t_real)) << row[13];
    EXPECT_TRUE(same_bits(number(row[14]), tau)) << row[14];
    EXPECT_TRUE(same_bits(number(row[15]), log_scale)) << row[15];
    EXPECT_TRUE(same_bits(number(row[16]), total_curvature())) << row[16];
    if (const double s = entropy(metric_area()); std::isnan(s)) {
      EXPECT_EQ(row[17], "");
    } else {
      EXPECT_TRUE(same_bits(number(row[17]), s)) << row[17];
    }
    if (!normalized) {
      // The unnormalized clock is the run's own and nothing was rescaled.
      EXPECT_TRUE(same_bits(number(row[13]), t)) << row[13];
      EXPECT_EQ(row[15], "0");
    } else {
      // The area stays the start's; the surface it stands for has shrunk by e^{-log_scale}.
      EXPECT_NEAR(number(row[7]), area0, 1e-12 * area0) << row[7];
      if (command > 0) {
        EXPECT_GT(std::fabs(number(row[15])), 0) << row[15];
      }
    }
  }
}

TEST(FlowToolBinary, TableRowsAreTheSolverStateBitForBit) {
  expect_table_matches_in_process_flow(0, 0, 12, false);
  expect_table_matches_in_process_flow(0.3, 0.1, 12, false);
  expect_table_matches_in_process_flow(0.2, -0.05, 8, true);
  expect_table_matches_in_process_flow(0.3, 0.1, 12, false, true);
  expect_table_matches_in_process_flow(0.2, -0.05, 8, true, true);
}

// Past the breakdown (the peanut falls back first at command 534, backwards much sooner) the tool
// runs no command and repeats the row of the first fallback with the next number: every row, and
// the state written at the end, is what running every command in-process gives, bit for bit.
TEST(FlowToolBinary, RowsAndStateAfterABreakdownAreThoseOfRunningEveryCommand) {
  expect_table_matches_in_process_flow(0.3, 0.1, 700, false);
  expect_table_matches_in_process_flow(0.3, 0.1, 300, true);

  test::scratch_dir dir;
  const std::vector<std::string> args = {
      "--c3", "0.3", "--c5", "0.1", "--steps", "900", "--quiet", "--state", dir.file("state.json")};
  const auto run = run_tool(args);
  ASSERT_EQ(run.status, 0) << run.err;
  start_like_the_tool(0.3, 0.1);
  double t = 0;
  int fallbacks = 0;
  for (int command = 1; command <= 900; ++command) {
    if (flow_command(flow_direction::forward) == flow_outcome::fallback) {
      ++fallbacks;
    } else {
      t += 4 * dt;
    }
  }
  EXPECT_EQ(fallbacks, 900 - 533);
  // The state, after the lines that say how it was made: the command line as given, no curve,
  // the plain flow, this version.
  flow::run_provenance how;
  how.command_line = {test::tool_path()};
  how.command_line.insert(how.command_line.end(), args.begin(), args.end());
  EXPECT_EQ(test::read_file(dir.file("state.json")),
            flow::state_json(t, flow::provenance_json(how)));
}

// A long normalized run: the rescaling after every command, 2,000 times (the sanitizer build runs
// this too, so every array the normalization touches is checked for the whole run).
TEST(FlowToolBinary, LongNormalizedRunIsTheSolverStateBitForBit) {
  expect_table_matches_in_process_flow(0.3, 0.1, 2000, false, true);
}

TEST(FlowToolBinary, RoundSphereAreaMeridianAndFlowTime) {
  const auto result = run_tool({"--steps", "50"});
  ASSERT_EQ(result.status, 0);
  const csv_table table = read_csv(result.out);
  ASSERT_EQ(table.rows.size(), 51u);
  // The unit sphere: area 4 pi and meridian pi, to the trapezoid rule's error (the meridian of
  // constant h = 1 is exact up to rounding).
  EXPECT_NEAR(number(table.rows[0][7]), 4 * pi, 1e-4);
  EXPECT_NEAR(number(table.rows[0][8]), pi, 1e-12);
  for (std::size_t i = 1; i < table.rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    const auto& row = table.rows[i];
    EXPECT_EQ(row[2], "accepted");
    // t grows by 4 dt per command, tm by dt: tm is the solver's clock, t the flow's.
    EXPECT_NEAR(number(row[4]), 4e-4 * static_cast<double>(i), 1e-15);
    EXPECT_NEAR(number(row[3]), 1e-4 * static_cast<double>(i), 1e-15);
    // h = 1 - 2t on the shrinking round sphere; its area is 4 pi h.
    EXPECT_NEAR(number(row[6]), 1 - 2 * number(row[4]), 1e-5);
    EXPECT_NEAR(number(row[7]), 4 * pi * number(row[6]), 1e-3);
  }
}

TEST(FlowToolBinary, BackwardCommandsCountTimeDownAndLeaveTmAlone) {
  const auto result = run_tool({"--c3", "0.1", "--steps", "6", "--backward"});
  ASSERT_EQ(result.status, 0) << result.err;
  const csv_table table = read_csv(result.out);
  ASSERT_EQ(table.rows.size(), 7u);
  for (std::size_t i = 1; i < table.rows.size(); ++i) {
    EXPECT_EQ(table.rows[i][1], "backward");
    EXPECT_EQ(table.rows[i][3], "0");
    EXPECT_NEAR(number(table.rows[i][4]), -4e-4 * static_cast<double>(i), 1e-15);
  }
}

TEST(FlowToolBinary, FallbacksAreOutcomesAndAddNoTime) {
  // This peanut reaches its first fallback well before 1000 commands; after it still_ok is 0 and
  // every later command falls back too.
  const auto result = run_tool({"--c3", "0.3", "--c5", "0.1", "--steps", "1000"});
  ASSERT_EQ(result.status, 0) << result.err;
  const csv_table table = read_csv(result.out);
  ASSERT_EQ(table.rows.size(), 1001u);
  std::size_t first = 0;
  for (std::size_t i = 1; i < table.rows.size() && first == 0; ++i) {
    if (table.rows[i][2] == "fallback") {
      first = i;
    }
  }
  ASSERT_GT(first, 1u) << "no fallback within 1000 commands";
  for (std::size_t i = first; i < table.rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(table.rows[i][2], "fallback");
    EXPECT_EQ(table.rows[i][5], "0");
    // The metric is restored bit for bit: t, tm, h and area repeat the row before the fallback.
    for (const int column : {3, 4, 6, 7, 8}) {
      EXPECT_EQ(table.rows[i][column], table.rows[first - 1][column]) << column;
    }
  }
}

// ---- The binary: the JSON state ---------------------------------------------------------------

template <std::size_t N>
testing::AssertionResult json_array_is(const nlohmann::json& value, const std::string& name,
                                       const std::array<double, N>& expected) {
  if (!value.is_array() || value.size() != N) {
    return testing::AssertionFailure() << name << " is not an array of " << N;
  }
  std::array<double, N> actual{};
  for (std::size_t i = 0; i < N; ++i) {
    actual[i] = value[i].is_null() ? NAN : value[i].get<double>();
    if (!std::isfinite(expected[i]) && value[i].is_null()) {
      actual[i] = expected[i];  // null stands for any non-finite value
    }
  }
  return arrays_identical(name, actual, expected);
}
testing::AssertionResult json_array_is(const nlohmann::json& value, const std::string& name,
                                       const grid_vector& expected) {
  const auto n = static_cast<int>(expected.size());
  if (!value.is_array() || value.size() != expected.size()) {
    return testing::AssertionFailure() << name << " is not an array of " << n;
  }
  grid_vector actual(n);
  for (int i = 0; i < n; ++i) {
    const auto at = static_cast<std::size_t>(i);
    actual[i] = value[at].is_null() ? NAN : value[at].get<double>();
    if (!std::isfinite(expected[i]) && value[at].is_null()) {
      actual[i] = expected[i];  // null stands for any non-finite value
    }
  }
  return arrays_identical(name, actual, expected);
}

// A run at another resolution is a solver state made for it, flowed alone: the state file's
// grid, dt and arrays bit for bit (the shapes, the normalized flow and the atlas line alike).
TEST(FlowToolBinary, AStateAtAnotherGridAndStepIsThatOfAStateMadeForThem) {
  const struct {
    int points;
    double dt;
    family_modes shape;
    bool normalized;
  } cases[] = {
      {401, 1e-4, {0.3, 0.1}, false},
      {1601, 5e-5, {0.2, 0, 0.02}, false},
      {1203, 2.5e-5, {0.3, 0.1}, true},
  };
  for (const auto& c : cases) {
    const std::string name = std::to_string(c.points) + " points";
    std::vector<std::string> args = {"--shape",
                                     "c3=" + flow::format_double(c.shape[0]) +
                                         ",c5=" + flow::format_double(c.shape[1]) +
                                         ",c7=" + flow::format_double(c.shape[2]),
                                     "--grid",
                                     std::to_string(c.points),
                                     "--dt",
                                     flow::format_double(c.dt),
                                     "--steps",
                                     "20",
                                     "--state",
                                     "-"};
    if (c.normalized) {
      args.emplace_back("--normalized");
    }
    const auto result = run_tool(args);
    ASSERT_EQ(result.status, 0) << name << ": " << result.err;
    const auto state = nlohmann::json::parse(result.out);
    solver_state alone(c.points, c.dt);
    ASSERT_TRUE(start_family(alone, c.shape)) << name;
    alone.normalized_flow = c.normalized ? 1 : 0;
    for (int k = 0; k < 20; ++k) {
      ASSERT_EQ(flow_command(alone, flow_direction::forward), flow_outcome::accepted) << name;
    }
    EXPECT_EQ(state["grid"].get<int>(), c.points) << name;
    EXPECT_TRUE(same_bits(state["dt"].get<double>(), c.dt)) << name;
    EXPECT_TRUE(json_array_is(state["h"], "h", alone.h)) << name;
    EXPECT_TRUE(json_array_is(state["sm"], "sm", alone.sm)) << name;
    EXPECT_TRUE(json_array_is(state["x"], "x", alone.x)) << name;
    EXPECT_TRUE(same_bits(state["tau"].get<double>(), alone.tau)) << name;
  }
  // The atlas line names the resolution given, and reads back.
  const auto atlas = run_tool({"--atlas", "0:0.1:2,0:0:1", "--steps", "3", "--grid", "401", "--dt",
                               "5e-05", "--jobs", "1"});
  ASSERT_EQ(atlas.status, 0) << atlas.err;
  const std::string first = split_lines(atlas.out).front();
  EXPECT_TRUE(first.ends_with(" --steps 3 --grid 401 --dt 5e-05")) << first;
  const auto origin = flow::read_atlas_made_by(first);
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->grid, 401);
  EXPECT_EQ(origin->dt, 5e-5);
}

TEST(FlowToolBinary, StateFileIsTheFinalSolverStateBitForBit) {
  test::scratch_dir dir;
  const auto result = run_tool({"--c3", "0.3", "--c5", "0.1", "--steps", "25", "--state",
                                dir.file("state.json"), "--quiet"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");                                         // --quiet
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"state.json"});  // no temporary left
  const auto state = nlohmann::json::parse(test::read_file(dir.file("state.json")));

  start_like_the_tool(0.3, 0.1);
  double t = 0;
  for (int i = 0; i < 25; ++i) {
    if (flow_command(flow_direction::forward) != flow_outcome::fallback) {
      t += 4 * dt;
    }
  }
  std::set<std::string> keys;
  for (const auto& item : state.items()) {
    keys.insert(item.key());
  }
  EXPECT_EQ(keys, (std::set<std::string>{"c3",
                                         "c5",
                                         "higher_modes",
                                         "lopsided",
                                         "grid",
                                         "dt",
                                         "tm",
                                         "t",
                                         "still_ok",
                                         "t_real",
                                         "tau",
                                         "log_scale",
                                         "total_curvature",
                                         "entropy",
                                         "h",
                                         "m",
                                         "sm",
                                         "x",
                                         "y",
                                         "para_i",
                                         "para_l",
                                         "command_line",
                                         "curve_file",
                                         "curve_sha256",
                                         "flow",
                                         "version"}));
  EXPECT_TRUE(json_array_is(state["higher_modes"], "higher_modes", higher_modes));
  EXPECT_EQ(state["lopsided"].get<int>(), 0);
  EXPECT_EQ(state["grid"].get<int>(), default_grid_points);
  EXPECT_TRUE(same_bits(state["total_curvature"].get<double>(), total_curvature()));
  // The peanut's waist still has K < 0 here: the entropy has no value.
  ASSERT_TRUE(std::isnan(entropy(metric_area())));
  EXPECT_TRUE(state["entropy"].is_null());
  EXPECT_TRUE(same_bits(state["c3"].get<double>(), 0.3));
  EXPECT_TRUE(same_bits(state["c5"].get<double>(), 0.1));
  EXPECT_TRUE(same_bits(state["dt"].get<double>(), dt));
  EXPECT_TRUE(same_bits(state["tm"].get<double>(), tm));
  EXPECT_TRUE(same_bits(state["t"].get<double>(), t));
  EXPECT_EQ(state["still_ok"].get<int>(), still_ok);
  EXPECT_TRUE(same_bits(state["t_real"].get<double>(), t_real));
  EXPECT_TRUE(same_bits(state["tau"].get<double>(), tau));
  EXPECT_TRUE(same_bits(state["log_scale"].get<double>(), log_scale));
  EXPECT_TRUE(json_array_is(state["h"], "h", h));
  EXPECT_TRUE(json_array_is(state["m"], "m", m));
  EXPECT_TRUE(json_array_is(state["sm"], "sm", sm));
  EXPECT_TRUE(json_array_is(state["x"], "x", x));
  EXPECT_TRUE(json_array_is(state["y"], "y", y));
  EXPECT_TRUE(json_array_is(state["para_i"], "para_i", para_i));
  EXPECT_TRUE(json_array_is(state["para_l"], "para_l", para_l));
}

TEST(FlowToolBinary, StateOnStandardOutputImpliesQuiet) {
  const auto result = run_tool({"--steps", "3", "--backward", "--state", "-"});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto state = nlohmann::json::parse(result.out);  // throws if a CSV line came along
  EXPECT_EQ(state["dt"].get<double>(), -0.0001);
  EXPECT_EQ(state["t"].get<double>(), -12 * 0.0001);
  EXPECT_EQ(state["h"].size(), 801u);
  EXPECT_EQ(state["para_l"].size(), 16u);
}

TEST(FlowToolBinary, StandardOutputThatCannotBeWrittenIsAnError) {
  // /dev/full takes the open and fails every write: the run must not end as a success.
  if (!test::file_exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full";
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--steps", "2"},
        std::vector<std::string>{"--atlas", "0:0.5:3,0:0.1:2", "--steps", "50"}}) {
    const auto result = run_tool(args, "/dev/full");
    EXPECT_EQ(result.status, 1) << args[0];
    EXPECT_EQ(result.err, "quellform-flow: cannot write standard output: No space left on device\n")
        << args[0];
  }
}

// ---- Progress ----------------------------------------------------------------------------------

TEST(FlowToolProgress, ShownOnATerminalOnly) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::FILE* terminal = ::fdopen(slave, "w");
  std::FILE* not_terminal = std::tmpfile();
  ASSERT_NE(terminal, nullptr);
  ASSERT_NE(not_terminal, nullptr);
  {
    flow::progress_line on_terminal(terminal, "commands", 10);
    flow::progress_line on_file(not_terminal, "commands", 10);
    on_terminal.update(1);  // too soon after the start: a short run shows nothing
    on_file.update(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    on_terminal.update(5);
    on_file.update(5);
  }  // both finish here: the terminal line is cleared again
  std::fclose(terminal);
  std::string shown;
  char buffer[512];
  pollfd fd{master, POLLIN, 0};
  while (::poll(&fd, 1, 100) > 0) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) {
      break;
    }
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(master);
  EXPECT_EQ(shown.find("1/10"), std::string::npos) << shown;
  EXPECT_NE(shown.find("5/10 commands (50%)"), std::string::npos) << shown;
  EXPECT_TRUE(shown.ends_with("\r\033[K")) << shown;  // cleared at the end
  EXPECT_EQ(std::ftell(not_terminal), 0L);
  std::fclose(not_terminal);
}

}  // namespace
}  // namespace qf
