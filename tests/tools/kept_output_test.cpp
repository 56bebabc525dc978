// What a run of quellform-flow may replace: the final outputs only after a run that succeeded,
// an existing file's mode kept and its other hard links never silently detached, links under a
// given name followed whether or not their file exists, links standing in a series' directory
// never followed, an input never overwritten by an output, a file-size limit met as a plain
// write error, and names as long as the file system takes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "output/temporary_file.h"
#include "tests/tools/output_checks.h"
#include "tests/tools/tool_runner.h"

namespace qf {
namespace {

using test::files_under;
using test::joined;
using test::message_lines;
using test::read_file;
using test::run_command;
using test::run_tool;
using test::scratch_dir;
using test::tool_result;

bool is_link(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

mode_t mode_of(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

void expect_no_temporary(const std::string& dir) {
  for (const std::string& name : files_under(dir)) {
    EXPECT_EQ(name.find(output::temporary_marker), std::string::npos)
        << "a temporary was left: " << name;
  }
}

// The final outputs of one run into `dir`: state, mesh and picture.
std::vector<std::string> final_outputs(const scratch_dir& dir) {
  return {"--state",   dir.file("s.json"), "--mesh", dir.file("m.ply"),
          "--picture", dir.file("p.png"),  "--size", "64x64"};
}

// Runs the tool with `args` in a private mount namespace in which `full` is an 8 KiB tmpfs, so
// that a series written there fails part-way while the rest of the scratch directory takes its
// files. Status 99 means the mount could not be made.
tool_result run_with_a_full_directory(const std::string& full,
                                      const std::vector<std::string>& args) {
  std::vector<std::string> argv = test::private_mount_command();
  const char* script =
      "d=$1; shift\n"
      "mount -t tmpfs -o size=8k quellform-test \"$d\" 2>/dev/null || exit 99\n"
      "exec \"$@\"\n";
  argv.insert(argv.end(), {"sh", "-c", script, "sh", full, test::tool_path()});
  argv.insert(argv.end(), args.begin(), args.end());
  return run_command(argv);
}

// The tests that need a private mount namespace skip, with the reason, wherever the probe fails:
// unshare refused (no user namespaces), a chroot whose root mounts cannot be made private, no
// unshare at all, a mount refused with no word said.
TEST(KeptOutput, RunsInAPrivateMountNamespaceSkipWithTheReasonWhereNoneCanBeMade) {
  struct probe_case {
    test::tool_result probe;
    std::string reason_has;  // "" for no reason: the runs can be made
  };
  const std::vector<probe_case> cases = {
      {{0, "", ""}, ""},
      {{1, "", "unshare: cannot change root filesystem propagation: Invalid argument\n"},
       "unshare: cannot change root filesystem propagation: Invalid argument"},
      {{1, "", "unshare: unshare failed: Operation not permitted\nmore\n"},
       "unshare: unshare failed: Operation not permitted"},
      {{127, "", ""}, "unshare not found"},
      {{32, "", ""}, "exit status 32"},
      {{-1, "", ""}, "did not exit"},
  };
  for (const probe_case& c : cases) {
    const std::string verdict = test::private_mount_verdict(c.probe);
    if (c.reason_has.empty()) {
      EXPECT_EQ(verdict, "") << "status " << c.probe.status;
      continue;
    }
    EXPECT_TRUE(verdict.starts_with("no private mount namespace")) << verdict;
    EXPECT_NE(verdict.find(c.reason_has), std::string::npos) << verdict;
    EXPECT_EQ(verdict.find('\n'), std::string::npos) << "one line: " << verdict;
  }
}

TEST(KeptOutput, ARunThatFailsLeavesTheFinalOutputsOfAnEarlierRunAsTheyWere) {
  if (const std::string& why = test::private_mounts_unavailable(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  struct failure_case {
    const char* name;
    std::vector<std::string> (*series)(const std::string& full);
  };
  const std::vector<failure_case> cases = {
      {"a mesh series",
       [](const std::string& full) {
         return std::vector<std::string>{"--mesh-every", "1", full};
       }},
      {"a frame series",
       [](const std::string& full) {
         return std::vector<std::string>{"--frames-every", "1", full};
       }},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    std::vector<std::string> good = {"--steps", "4", "--quiet"};
    const auto finals = final_outputs(dir);
    good.insert(good.end(), finals.begin(), finals.end());
    ASSERT_EQ(run_tool(good).status, 0);
    std::map<std::string, std::string> before;
    for (const char* name : {"s.json", "m.ply", "p.png"}) {
      before[name] = read_file(dir.file(name));
      ASSERT_FALSE(before[name].empty()) << name;
    }
    const std::string full = dir.file("full");
    std::filesystem::create_directory(full);
    std::vector<std::string> failing = {"--steps", "6", "--quiet"};
    failing.insert(failing.end(), finals.begin(), finals.end());
    const auto series = c.series(full);
    failing.insert(failing.end(), series.begin(), series.end());
    const tool_result result = run_with_a_full_directory(full, failing);
    ASSERT_NE(result.status, 99) << "the tmpfs could not be mounted";
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(message_lines(result).size(), 1u) << result.err;
    EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
    for (const auto& [name, content] : before) {
      EXPECT_EQ(read_file(dir.file(name)), content) << name << " was replaced by a failed run";
    }
    expect_no_temporary(dir.path());
  }
}

// The final outputs are all or nothing: when one of them cannot be written (here it is larger
// than the file size limit allows, which the small picture is not), every final output of the
// earlier run stays as it was, the picture written before the failing one included, and no
// temporary is left.
TEST(KeptOutput, AFinalOutputThatCannotBeWrittenLeavesEveryEarlierOneAsItWas) {
  struct failing_case {
    const char* name;
    std::vector<std::string> outputs;  // "@" stands for the scratch directory
    std::vector<const char*> kept;     // the files of the earlier run
  };
  const std::vector<failing_case> cases = {
      {"the mesh, after the picture",
       {"--picture", "@/p.png", "--mesh", "@/m.ply", "--state", "@/s.json"},
       {"p.png", "m.ply", "s.json"}},
      {"the state, after the picture",
       {"--picture", "@/p.png", "--state", "@/s.json"},
       {"p.png", "s.json"}},
  };
  for (const failing_case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    std::vector<std::string> outputs;
    for (const std::string& arg : c.outputs) {
      outputs.push_back(arg.starts_with("@") ? dir.path() + arg.substr(1) : arg);
    }
    std::vector<std::string> good = {"--steps", "4", "--quiet", "--size", "64x64"};
    good.insert(good.end(), outputs.begin(), outputs.end());
    ASSERT_EQ(run_tool(good).status, 0);
    std::map<std::string, std::string> before;
    for (const char* name : c.kept) {
      before[name] = read_file(dir.file(name));
      ASSERT_FALSE(before[name].empty()) << name;
    }
    ASSERT_LT(before["p.png"].size(), 20'000U) << "the picture must fit under the limit";
    // 40 blocks of 512 bytes in sh (dash): 20 KiB, more than the picture and less than the mesh
    // or the state.
    std::vector<std::string> argv = {"sh",
                                     "-c",
                                     "ulimit -f 40 && exec \"$@\"",
                                     "sh",
                                     test::tool_path(),
                                     "--steps",
                                     "6",
                                     "--quiet",
                                     "--size",
                                     "64x64"};
    argv.insert(argv.end(), outputs.begin(), outputs.end());
    const tool_result result = run_command(argv);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
    for (const auto& [name, content] : before) {
      EXPECT_EQ(read_file(dir.file(name)), content) << name << " was replaced by a failed run";
    }
    expect_no_temporary(dir.path());
  }
}

TEST(KeptOutput, AReplacedStateKeepsItsModeAndAHardLinkedOneIsRefusedBeforeTheRun) {
  scratch_dir dir;
  const std::string state = dir.file("s.json");
  ASSERT_EQ(run_tool({"--steps", "1", "--quiet", "--state", state}).status, 0);
  ASSERT_EQ(::chmod(state.c_str(), 0600), 0);
  ASSERT_EQ(run_tool({"--steps", "2", "--quiet", "--state", state}).status, 0);
  EXPECT_EQ(mode_of(state), 0600u);

  const std::string old = read_file(state);
  ASSERT_EQ(::link(state.c_str(), dir.file("other-name.json").c_str()), 0);
  const tool_result refused = run_tool({"--steps", "3", "--state", state});
  EXPECT_EQ(refused.status, 2) << refused.err;
  EXPECT_EQ(refused.out, "") << "refused before the run: no table";
  ASSERT_EQ(message_lines(refused).size(), 1u) << refused.err;
  EXPECT_NE(refused.err.find("2 hard links"), std::string::npos) << refused.err;
  EXPECT_EQ(read_file(state), old);
  EXPECT_EQ(read_file(dir.file("other-name.json")), old);
}

TEST(KeptOutput, LinksUnderGivenNamesAreFollowedAndLinksInASeriesAreNever) {
  scratch_dir dir;
  std::filesystem::create_directory(dir.file("theirs"));
  const std::string victim = dir.file("theirs/private");
  {
    FILE* file = std::fopen(victim.c_str(), "w");
    std::fputs("not yours\n", file);
    std::fclose(file);
  }
  ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
  // A given name: followed alike whether the file behind exists or not.
  ASSERT_EQ(::symlink("theirs/made.json", dir.file("dangling.json").c_str()), 0);
  ASSERT_EQ(run_tool({"--steps", "1", "--quiet", "--state", dir.file("dangling.json")}).status, 0);
  EXPECT_TRUE(is_link(dir.file("dangling.json")));
  EXPECT_NE(read_file(dir.file("theirs/made.json")).find('{'), std::string::npos);
  ASSERT_EQ(run_tool({"--steps", "2", "--quiet", "--state", dir.file("dangling.json")}).status, 0);
  EXPECT_TRUE(is_link(dir.file("dangling.json")));

  // Series: a link standing where a numbered file goes is replaced, its target left alone. One
  // there before the run is refused as a file of an earlier run; so the links are planted while
  // the run goes on, once its first file has appeared, far ahead of where it has got.
  struct series_case {
    const char* name;
    const char* first;    // the run's first file, relative to the scratch directory
    const char* planted;  // where the link goes, relative to the scratch directory
    std::vector<std::string> args;
  };
  const std::vector<series_case> cases = {
      {"frames",
       "frames/frame-000000.png",
       "frames/frame-000300.png",
       {"--steps", "300", "--quiet", "--size", "320x240", "--frames-every", "1",
        dir.file("frames")}},
      {"meshes",
       "meshes/flow-00000000.ply",
       "meshes/flow-00000300.ply",
       {"--steps", "300", "--quiet", "--mesh-every", "1", dir.file("meshes")}},
  };
  for (const series_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = dir.file(c.first);
    const std::string planted = dir.file(c.planted);
    std::vector<std::string> argv = {"sh",
                                     "-c",
                                     "first=$1; planted=$2; victim=$3; shift 3\n"
                                     "\"$@\" & tool=$!\n"
                                     "i=0; while [ ! -e \"$first\" ] && [ $i -lt 3000 ]; do\n"
                                     "  sleep 0.01; i=$((i+1)); done\n"
                                     "ln -s \"$victim\" \"$planted\"\n"
                                     "wait $tool",
                                     "sh",
                                     first,
                                     planted,
                                     victim,
                                     test::tool_path()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const tool_result result = run_command(argv);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(is_link(planted)) << "the planted link still stands";
    EXPECT_GT(std::filesystem::file_size(planted), 0u);
    EXPECT_EQ(read_file(victim), "not yours\n");
    EXPECT_EQ(mode_of(victim), 0600u);
  }
}

TEST(KeptOutput, AnOutputIsNeverOneOfTheRunsInputs) {
  scratch_dir dir;
  const std::string table = dir.file("run.png");  // a table given the chart's name
  ASSERT_EQ(run_tool({"--steps", "5"}, table.c_str()).status, 0);
  const std::string content = read_file(table);
  ASSERT_EQ(::symlink("run.png", dir.file("link.png").c_str()), 0);
  for (const std::string& chart : {table, dir.file("link.png")}) {
    SCOPED_TRACE(chart);
    const tool_result result = run_tool({"--chart", chart, table});
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find("is both a table to read and the picture to write"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(read_file(table), content);
  }
  // The curve a run starts from, named again as its state or mesh.
  const std::string curve = dir.file("curve.csv");
  {
    FILE* file = std::fopen(curve.c_str(), "w");
    std::fputs("r,z\n", file);
    for (int i = 0; i <= 16; ++i) {
      const double a = -M_PI / 2 + M_PI * i / 16;
      std::fprintf(file, "%.17g,%.17g\n", i == 0 || i == 16 ? 0.0 : std::cos(a), std::sin(a));
    }
    std::fclose(file);
  }
  const std::string points = read_file(curve);
  ASSERT_EQ(run_tool({"--profile", curve, "--steps", "1", "--quiet"}).status, 0);
  // A curve file may have any name, a mesh's too (a curve kept as curve.ply).
  const std::string mesh_named = dir.file("curve.ply");
  std::filesystem::copy_file(curve, mesh_named);
  for (const auto& [option, path] :
       {std::pair{"--state", curve}, std::pair{"--mesh", mesh_named}}) {
    SCOPED_TRACE(option);
    const tool_result result = run_tool({"--profile", path, "--steps", "1", option, path});
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_EQ(result.out, "") << "refused before the run";
    EXPECT_NE(result.err.find("is the --profile curve the run starts from"), std::string::npos)
        << result.err;
    EXPECT_EQ(read_file(path), points);
  }
}

TEST(KeptOutput, AFileSizeLimitIsAWriteErrorAndLeavesNoTemporary) {
  struct limit_case {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the scratch directory
    const char* expected;           // part of the one message
  };
  const std::vector<limit_case> cases = {
      {"state", {"--steps", "3", "--quiet", "--state", "@/s.json"}, "File too large"},
      {"mesh", {"--steps", "3", "--quiet", "--mesh", "@/m.ply"}, "File too large"},
      {"picture", {"--steps", "3", "--quiet", "--picture", "@/p.png"}, "File too large"},
      {"frames",
       {"--steps", "3", "--quiet", "--size", "400x400", "--frames-every", "1", "@/frames"},
       "File too large"},
      {"thumbnails",
       {"--atlas", "0:0.2:2,0:0:1", "--steps", "3", "--quiet", "--size", "300x300", "--thumbnails",
        "@/thumbs"},
       "File too large"},
      {"movie", {"--steps", "60", "--quiet", "--size", "320x240", "--movie", "@/m.mp4"}, "movie"},
  };
  for (const limit_case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    // ulimit -f counts blocks of 512 bytes in sh (dash): 4 KiB, below every output here.
    std::vector<std::string> argv = {"sh", "-c", "ulimit -f 8 && exec \"$@\"", "sh",
                                     test::tool_path()};
    for (const std::string& arg : c.args) {
      argv.push_back(arg.starts_with("@") ? dir.path() + arg.substr(1) : arg);
    }
    const tool_result result = run_command(argv);
    EXPECT_EQ(result.status, 1) << result.err;
    const auto lines = message_lines(result);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_NE(lines[0].find(c.expected), std::string::npos) << lines[0];
    expect_no_temporary(dir.path());
  }
}

TEST(KeptOutput, TheLongestNameTheFileSystemTakesIsWrittenAndALongerOneRefusedFirst) {
  scratch_dir dir;
  const long name_max = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
  ASSERT_GT(name_max, 16);
  const std::string longest(static_cast<std::size_t>(name_max) - 5, 's');
  const tool_result written =
      run_tool({"--steps", "2", "--quiet", "--state", dir.file(longest + ".json")});
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(dir.entries(), std::vector<std::string>{longest + ".json"});

  const std::string too_long = dir.file(longest + "x.json");
  const tool_result refused = run_tool({"--steps", "2", "--state", too_long});
  EXPECT_EQ(refused.status, 2) << refused.err;
  EXPECT_EQ(refused.out, "") << "refused before the run";
  EXPECT_NE(refused.err.find("File name too long"), std::string::npos) << refused.err;
}

TEST(KeptOutput, DrawingShortOfMemoryIsOneLineAndStatusOneNeverACrash) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no ulimit -v applies";
#else
  // Address-space limits at which Mesa once crashed or aborted inside eglCreateContext (or
  // later, in the run's own context after a probe had passed), a worker died of an uncaught
  // std::bad_alloc, and a movie hung: each must now end in one line, or succeed.
  struct memory_case {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the scratch directory
  };
  const std::vector<memory_case> cases = {
      {"picture", {"--steps", "3", "--quiet", "--picture", "@/p.png"}},
      {"movie", {"--steps", "30", "--quiet", "--size", "320x240", "--movie", "@/m.mp4"}},
      {"thumbnails",
       {"--atlas", "0:0.2:3,0:0:1", "--steps", "30", "--quiet", "--jobs", "2", "--thumbnails",
        "@/thumbs"}},
  };
  for (const char* kib : {"300000", "450000", "600000", "2000000", "2500000"}) {
    for (const memory_case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " under ulimit -v " + kib);
      scratch_dir dir;
      std::vector<std::string> argv = {"timeout",
                                       "120",
                                       "sh",
                                       "-c",
                                       std::string("ulimit -v ") + kib + " && exec \"$@\"",
                                       "sh",
                                       test::tool_path()};
      for (const std::string& arg : c.args) {
        argv.push_back(arg.starts_with("@") ? dir.path() + arg.substr(1) : arg);
      }
      const tool_result result = run_command(argv);
      ASSERT_TRUE(result.status == 0 || result.status == 1)
          << "status " << result.status << " (124: hung; -1: a signal)\n"
          << result.err;
      if (result.status == 1) {
        EXPECT_EQ(message_lines(result).size(), 1u) << result.err;
      }
      expect_no_temporary(dir.path());
    }
  }
#endif
}

}  // namespace
}  // namespace qf
