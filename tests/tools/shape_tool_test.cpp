// The batch tool's starts beyond the two-mode family: --shape with any odd modes up to c21 and
// --profile with a meridian curve from a file; their refusals; the total_curvature and entropy
// columns and keys.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/solver/shape_curves.h"
#include "tests/tools/tool_runner.h"

namespace qf {
namespace {

using test::run_tool;
using test::scratch_dir;
using test::split_fields;
using test::split_lines;
using test::tool_result;

constexpr double pi = 3.14159265358979323846;

// The curve rho(u) (sin u, -cos u), u = 0 .. pi in n steps, as an r,z file.
template <typename F>
std::string polar_curve_file(const scratch_dir& dir, const std::string& name, F rho, int n) {
  std::string path = dir.file(name);
  EXPECT_TRUE(testing_support::write_curve_file(path, testing_support::polar_curve(rho, n)))
      << path;
  return path;
}

std::string egg_file(const scratch_dir& dir) {
  return polar_curve_file(
      dir, "egg.csv", [](double u) { return 1 + 0.3 * std::cos(u); }, 1000);
}

// The index of the column `name` in a table's header, or -1.
int column(const std::string& header, const std::string& name) {
  const std::vector<std::string> names = split_fields(header);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// --shape with only c3 and c5 is --c3, --c5: the same table bytes, standard error and status,
// shapes that cannot be embedded included.
TEST(ShapeOption, TheTwoModeFamilyGivesTheSameBytes) {
  const std::vector<std::vector<std::string>> pairs = {
      {"0.3", "0.1"}, {"0", "0"}, {"-0.1", "0.2"}, {"2", "0"}, {"0.9", "0"}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(p[0] + ", " + p[1]);
    const tool_result two = run_tool({"--c3", p[0], "--c5", p[1], "--steps", "30"});
    const tool_result listed = run_tool({"--shape", "c5=" + p[1] + ",c3=" + p[0], "--steps", "30"});
    EXPECT_EQ(listed.status, two.status);
    EXPECT_EQ(listed.out, two.out);
    EXPECT_EQ(listed.err, two.err);
  }
  // c3 alone: c5 is 0, as --c3 alone leaves it.
  const tool_result c3_only = run_tool({"--shape", "c3=2", "--steps", "5"});
  const tool_result c3_flag = run_tool({"--c3", "2", "--steps", "5"});
  EXPECT_EQ(c3_only.status, 1);
  EXPECT_EQ(c3_only.out, c3_flag.out);
  EXPECT_EQ(c3_only.err, c3_flag.err);
}

// A curve in large units is noted with the commands its lifetime takes at the run's own step,
// wherever --dt stands on the line.
TEST(ProfileOption, TheSizeNoteCountsCommandsOfTheRunsStep) {
  scratch_dir dir;
  const std::string big = polar_curve_file(
      dir, "big.csv", [](double) { return 100.0; }, 1000);
  const std::string note = "quellform-flow: --profile '" + big +
                           "': note: lifetime area/8pi = 5e+03 (the unit sphere's 0.5): about ";
  const struct {
    std::vector<std::string> args;
    std::string commands;
  } cases[] = {
      {{"--profile", big}, "1.25e+07"},
      {{"--profile", big, "--dt", "0.001"}, "1.25e+06"},
      {{"--dt", "0.001", "--profile", big}, "1.25e+06"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commands);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--steps", "2", "--quiet"});
    const tool_result r = run_tool(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind(note + c.commands + " flow commands;", 0), 0u) << r.err;
  }
}

// A shape with higher modes that cannot be embedded is told so in the words of every shape that
// cannot be (status 1), not that no grid resolves it: no grid would make it embed.
TEST(ShapeOption, AHigherModeShapeThatCannotBeEmbeddedIsToldSo) {
  const tool_result r = run_tool({"--shape", "c3=0.9,c7=0.01", "--steps", "3"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quellform-flow: the starting shape c3=0.9, c5=0, c7=0.01 cannot be embedded\n");
  // One the default grid does not resolve is still sent to the grid that does.
  const tool_result fine = run_tool({"--shape", "c3=0.1,c21=0.02", "--steps", "3"});
  EXPECT_EQ(fine.status, 2);
  EXPECT_NE(fine.err.find("use --grid 1601"), std::string::npos) << fine.err;
}

// Every refused command line: status 2, one line on standard error, nothing on standard output.
TEST(ShapeOption, BadModeListsAndFilesAreRefusedBeforeAnythingRuns) {
  scratch_dir dir;
  const auto write = [&](const std::string& name, const std::string& content) {
    std::ofstream(dir.file(name)) << content;
    return dir.file(name);
  };
  const std::string egg = egg_file(dir);
  std::string square = "r,z\n0,0\n";
  for (int i = 1; i <= 8; ++i) {
    square += "1," + std::to_string(i * 0.1) + "\n";
  }
  struct refusal {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string cross =
      write("cross.csv", "r,z\n0,0\n1,0.2\n1,1\n0.5,1.5\n0.2,1\n0.5,0.2\n1,1.5\n0.3,2\n0,2\n");
  const std::vector<refusal> refusals = {
      {{"--shape", "c4=0.1"}, "--shape: unknown mode \"c4\" (the modes are c3, c5, ..., c21)"},
      {{"--shape", "c23=0.1"}, "--shape: unknown mode \"c23\" (the modes are c3, c5, ..., c21)"},
      {{"--shape", "c3=0.1,c3=0.2"}, "--shape: c3 given twice"},
      {{"--shape", "c7=x"}, "--shape: c7=x is not a finite number"},
      {{"--shape", "c7=nan"}, "--shape: c7=nan is not a finite number"},
      {{"--shape", ""}, "--shape: missing value"},
      {{"--shape", "c3=0.1", "--c5", "0.1"}, "--shape cannot be used with --c5"},
      {{"--shape", "c3=0.1", "--atlas", "0:1:2,0:1:2"},
       "--shape with --atlas: c3 is given by the grid of --atlas; the base names only the modes "
       "c7 to c21"},
      {{"--profile", dir.file("missing.csv")},
       "--profile '" + dir.file("missing.csv") + "': cannot be opened: No such file or directory"},
      {{"--profile", dir.path()}, "--profile '" + dir.path() + "': is a directory, not a file"},
      {{"--profile", write("empty.csv", "")},
       "--profile '" + dir.file("empty.csv") + "': is empty"},
      {{"--profile", write("header.csv", "x,y\n0,0\n")},
       "--profile '" + dir.file("header.csv") + "': line 1: the header must be \"r,z\""},
      {{"--profile", write("nan.csv", "r,z\n0,0\nnan,1\n")},
       "--profile '" + dir.file("nan.csv") + "': line 3: 'nan' is not a finite number"},
      {{"--profile", write("few.csv", "r,z\n0,0\n1,0\n1,1\n0,1\n")},
       "--profile '" + dir.file("few.csv") + "': fewer than 8 points"},
      {{"--profile", write("negative.csv", "r,z\n0,0\n1,0\n1,1\n-1,2\n1,3\n1,4\n1,5\n0,6\n")},
       "--profile '" + dir.file("negative.csv") + "': a negative distance from the axis (r < 0)"},
      {{"--profile", write("open.csv", square)},
       "--profile '" + dir.file("open.csv") +
           "': an end off the axis (r must be 0 at the first and the last point)"},
      {{"--profile", write("touch.csv", "r,z\n0,0\n1,0\n1,1\n0,2\n1,3\n1,4\n1,5\n0,6\n")},
       "--profile '" + dir.file("touch.csv") +
           "': the curve touches the axis between its ends (r must be > 0 there)"},
      // The pieces (1, 1) -> (0.5, 1.5) and (0.5, 0.2) -> (1, 1.5) meet at (31/36, 41/36).
      {{"--profile", cross},
       "--profile '" + cross + "': the curve crosses itself near r = 0.8611, z = 1.139"},
      {{"--profile", egg, "--shape", "c3=0.1"}, "--profile cannot be used with --shape"},
      {{"--profile", egg, "--c3", "0.1"}, "--profile cannot be used with --c3"},
  };
  for (const refusal& r : refusals) {
    SCOPED_TRACE(r.message);
    std::vector<std::string> args = r.args;
    args.insert(args.end(), {"--steps", "3"});
    const tool_result result = run_tool(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "quellform-flow: " + r.message + "\n");
  }
}

// A curve start: the run takes the file's lopsided egg; every row keeps Gauss-Bonnet (total
// curvature within 1e-4 of 4 pi) and the 8 pi area loss (each command's area within 1e-3
// relative of A(1) - 8 pi t); the entropy falls; the state names the start as a curve.
TEST(ProfileOption, TheEggFlowsWithItsMeasures) {
  scratch_dir dir;
  const std::string egg = egg_file(dir);
  const std::string state = dir.file("state.json");
  const tool_result result = run_tool({"--profile", egg, "--steps", "300", "--state", state});
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<std::string> lines = split_lines(result.out);
  // The table names the curve on a line before the header, which the chart reads back.
  ASSERT_EQ(lines.size(), 303U);
  EXPECT_TRUE(lines[0].starts_with("# quellform-flow ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" --steps 300 --profile " + egg)) << lines[0];
  lines.erase(lines.begin());
  const int area = column(lines[0], "area");
  const int t = column(lines[0], "t");
  const int total = column(lines[0], "total_curvature");
  const int entropy = column(lines[0], "entropy");
  ASSERT_EQ(total, 16);
  ASSERT_EQ(entropy, 17);
  double previous_entropy = INFINITY;
  const double area1 = test::number(split_fields(lines[2])[area]);
  const double t1 = test::number(split_fields(lines[2])[t]);
  for (std::size_t row = 1; row < lines.size(); ++row) {
    const std::vector<std::string> f = split_fields(lines[row]);
    ASSERT_NEAR(test::number(f[total]), 4 * pi, 1e-4) << "row " << row;
    const double s = test::number(f[entropy]);
    ASSERT_LT(s, previous_entropy) << "row " << row;
    previous_entropy = s;
    if (row >= 2) {
      const double expected = area1 - 8 * pi * (test::number(f[t]) - t1);
      ASSERT_NEAR(test::number(f[area]), expected, 1e-3 * area1) << "row " << row;
    }
  }
  const nlohmann::json j = nlohmann::json::parse(test::read_file(state));
  EXPECT_EQ(j["lopsided"], 1);
  EXPECT_NEAR(j["total_curvature"].get<double>(), 4 * pi, 1e-4);
  EXPECT_EQ(j["entropy"].get<double>(), previous_entropy);
  // The surface is centred on the middle of its extent along the axis.
  EXPECT_EQ(j["x"][1].get<double>(), -j["x"][799].get<double>());
}

// Where K < 0 somewhere (the dumbbell's waist) the entropy field is empty and the state's key
// null; many modes keep Gauss-Bonnet too.
TEST(ShapeOption, EntropyIsEmptyWhereTheCurvatureIsNotPositive) {
  scratch_dir dir;
  const std::string state = dir.file("state.json");
  const tool_result dumbbell = run_tool({"--shape", "c3=0.5", "--state", state});
  ASSERT_EQ(dumbbell.status, 0) << dumbbell.err;
  const std::vector<std::string> lines = split_lines(dumbbell.out);
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_TRUE(lines[1].ends_with(",")) << lines[1];
  EXPECT_TRUE(nlohmann::json::parse(test::read_file(state))["entropy"].is_null());

  const tool_result lobes = run_tool({"--shape", "c3=0.1,c5=0.4,c9=0.05", "--steps", "100"});
  ASSERT_EQ(lobes.status, 0) << lobes.err;
  const std::vector<std::string> rows = split_lines(lobes.out);
  const int total = column(rows[0], "total_curvature");
  for (std::size_t row = 1; row < rows.size(); ++row) {
    ASSERT_NEAR(test::number(split_fields(rows[row])[total]), 4 * pi, 4e-3 * pi) << row;
  }
}

// Memory that runs out while a curve of a million points is read and its start tried is one
// line and status 1, in the tool and in the window's program, never std::terminate's abort; with
// room enough the curve flows. The limits run from one the programs cannot read the curve under
// to one they can.
TEST(ProfileOption, MemoryRunningOutWhileReadingACurveIsOneLineAndStatusOne) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no ulimit -v applies";
#else
  scratch_dir dir;
  const std::string big = polar_curve_file(
      dir, "big.csv", [](double) { return 1.0; }, 999'999);
  std::vector<std::pair<std::string, std::string>> programs = {
      {test::tool_path(), "quellform-flow"}};
#ifdef QF_APP_PATH
  programs.emplace_back(QF_APP_PATH, "quellform");
#endif
  for (const auto& [program, name] : programs) {
    int short_of_memory = 0;
    for (const char* kib : {"30000", "45000", "60000", "90000", "400000"}) {
      SCOPED_TRACE(name + " under ulimit -v " + kib);
      // The window's program stops at its first refusal after the curve: an unknown option.
      const std::vector<std::string> argv = {
          "sh",        "-c", std::string("ulimit -v ") + kib + " && exec \"$@\"", "sh", program,
          "--profile", big,  name == "quellform" ? "--no-such-option" : "--quiet"};
      const tool_result result = test::run_command(argv);
      const std::vector<std::string> lines = split_lines(result.err);
      if (result.status == 1) {
        ++short_of_memory;
        ASSERT_EQ(lines.size(), 1U) << result.err;
        EXPECT_EQ(lines[0], name + ": out of memory");
      } else {
        // Read and started: the tool runs, the window's program refuses the option after it.
        EXPECT_EQ(result.status, name == "quellform" ? 2 : 0) << result.err;
        EXPECT_EQ(result.err.find("memory"), std::string::npos) << result.err;
      }
    }
    EXPECT_GT(short_of_memory, 0) << name << ": no limit was low enough to matter";
    EXPECT_LT(short_of_memory, 5) << name << ": no limit left room enough for the curve";
  }
#endif
}

// A --profile that is a named pipe: with a writer that comes late the tool says after a second
// that it waits for one, then reads the curve and runs as from a file.
TEST(ProfileOption, ANamedPipeWithALateWriterIsWaitedForAndRead) {
  scratch_dir dir;
  const std::string egg = egg_file(dir);
  const std::string fifo = dir.file("curve.pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::string curve = test::read_file(egg);
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, curve.data(), curve.size()), static_cast<ssize_t>(curve.size()));
    ::close(fd);
  });
  const tool_result piped = run_tool({"--profile", fifo, "--steps", "2"});
  writer.join();
  const tool_result filed = run_tool({"--profile", egg, "--steps", "2"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  // The table's first line names the curve as given; the rows are the same.
  ASSERT_NE(piped.out.find('\n'), std::string::npos) << piped.out;
  EXPECT_EQ(piped.out.substr(piped.out.find('\n')), filed.out.substr(filed.out.find('\n')));
  EXPECT_NE(piped.out.find(fifo), std::string::npos) << piped.out;
  EXPECT_EQ(piped.err,
            "quellform-flow: --profile '" + fifo +
                "': a named pipe no program writes to yet; waiting up to 10 s for one\n");
}

// t_extinct is the extinction time of the unnormalized surface the state stands for: under the
// normalized flow, where the area is kept and t runs on, it stays where it started (to the
// scheme's own drift, stated per shape: the egg and the round sphere hold it to a few 1e-6, the
// peanut to 1.3e-4, the three lobes, the sharpest start, to 7.6e-4 of 0.149); the plain flow's
// column is t + area / (8 pi) of its own row, bit for bit, as it always was.
TEST(ShapeOption, ExtinctionTimeStaysPutUnderTheNormalizedFlow) {
  scratch_dir dir;
  const std::string egg = egg_file(dir);
  struct start_case {
    const char* name;
    std::vector<std::string> shape;
    double drift;  // largest |t_extinct - its start| allowed over the run
  };
  const std::vector<start_case> cases = {
      {"egg from a curve", {"--profile", egg}, 1e-5},
      {"peanut", {"--c3", "0.3", "--c5", "0.1"}, 3e-4},
      {"three lobes", {"--shape", "c3=0.1,c5=0.4,c9=0.05"}, 1.5e-3},
      {"round sphere", {"--c3", "0", "--c5", "0"}, 1e-5},
  };
  for (const start_case& c : cases) {
    for (const bool normalized : {true, false}) {
      std::vector<std::string> args = c.shape;
      args.insert(args.end(), {"--steps", "3000"});
      if (normalized) {
        args.emplace_back("--normalized");
      }
      const tool_result run = run_tool(args);
      ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
      std::vector<std::string> rows = split_lines(run.out);
      if (!rows.empty() && rows[0].starts_with("#")) {
        rows.erase(rows.begin());  // the line that names the curve
      }
      ASSERT_GT(rows.size(), 2U) << c.name;
      const int t = column(rows[0], "t");
      const int area = column(rows[0], "area");
      const int extinct = column(rows[0], "t_extinct");
      const int scale = column(rows[0], "log_scale");
      ASSERT_GE(std::min({t, area, extinct, scale}), 0) << rows[0];
      const double start = test::number(split_fields(rows[1])[extinct]);
      double moved = 0;  // how far log_scale got: the run was rescaled at all
      for (std::size_t row = 1; row < rows.size(); ++row) {
        const std::vector<std::string> f = split_fields(rows[row]);
        if (f[2] == "fallback") {
          continue;  // the plain flow ends in fallbacks near extinction
        }
        const double value = test::number(f[extinct]);
        moved = std::max(moved, std::abs(test::number(f[scale])));
        if (normalized) {
          ASSERT_NEAR(value, start, c.drift) << c.name << ", row " << row;
        } else {
          const double plain = test::number(f[t]) + test::number(f[area]) / (8 * pi);
          ASSERT_EQ(value, plain) << c.name << ", row " << row;
        }
      }
      // The normalized runs really were rescaled (the round sphere's too: it shrinks at 8 pi).
      EXPECT_EQ(moved > 0.1, normalized) << c.name << ": log_scale reached " << moved;
    }
  }
}

}  // namespace
}  // namespace qf
