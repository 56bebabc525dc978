// Outputs of quellform-flow that cannot be written: a full disk, a read-only directory, a device
// that refuses every byte. Every one must end with a message and status 1, and leave nothing
// under the final name: no partial file and no temporary beside it.
//
// The full and read-only directories are small tmpfs mounts inside a private mount namespace
// (unshare), so they exist only for the one run and refuse writes even to root, which a chmod'ed
// directory does not.
#include <cairo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "output/temporary_file.h"
#include "tests/tools/output_checks.h"
#include "tests/tools/tool_runner.h"

namespace qf {
namespace {

using test::files_under;
using test::joined;
using test::message_lines;
using test::png_is_complete;
using test::run_command;
using test::run_tool;
using test::scratch_dir;
using test::tool_result;

// ---- Directories that are full or read-only ---------------------------------------------------

// Runs the tool in a private mount namespace with a tmpfs of `mount_options` ("size=8k",
// "ro") over `mounted`, with standard output into `stdout_name` inside it ("" for the test's
// pipe). What the mount holds afterwards is copied to `kept`, since it vanishes with the
// namespace. Status 99 means the mount could not be made.
tool_result run_on_mount(const std::string& mounted, const std::string& kept,
                         const std::string& mount_options, const std::vector<std::string>& args,
                         const std::string& stdout_name = "") {
  const char* script =
      "d=$1; keep=$2; opts=$3; out=$4; shift 4\n"
      "mount -t tmpfs -o \"$opts\" quellform-test \"$d\" 2>/dev/null || exit 99\n"
      "if [ -z \"$out\" ]; then \"$@\"; else \"$@\" >\"$d/$out\"; fi\n"
      "status=$?\n"
      "cp -a \"$d/.\" \"$keep/\"\n"
      "exit $status\n";
  std::vector<std::string> argv = test::private_mount_command();
  argv.insert(argv.end(), {"sh", "-c"});
  argv.insert(argv.end(),
              {script, "sh", mounted, kept, mount_options, stdout_name, test::tool_path()});
  argv.insert(argv.end(), args.begin(), args.end());
  return run_command(argv);
}

// One output pointed into the mounted directory `d` (its path is passed in).
struct output_case {
  const char* name;
  std::function<std::vector<std::string>(const std::string& d)> args;
  const char* stdout_name;  // "" for the test's pipe, else a file in the mount
};

const std::vector<output_case>& outputs_into_a_directory() {
  static const std::vector<output_case> cases = {
      {"state",
       [](const std::string& d) {
         return std::vector<std::string>{"--steps", "5", "--quiet", "--state", d + "/s.json"};
       },
       ""},
      {"mesh",
       [](const std::string& d) {
         return std::vector<std::string>{"--steps", "5", "--quiet", "--mesh", d + "/m.ply"};
       },
       ""},
      {"mesh series",
       [](const std::string& d) {
         return std::vector<std::string>{"--steps",      "5", "--quiet",
                                         "--mesh-every", "1", d + "/meshes"};
       },
       ""},
      {"picture",
       [](const std::string& d) {
         return std::vector<std::string>{"--steps", "5", "--quiet", "--picture", d + "/p.png"};
       },
       ""},
      {"frames",
       [](const std::string& d) {
         return std::vector<std::string>{"--steps",        "40", "--quiet",    "--size", "320x240",
                                         "--frames-every", "1",  d + "/frames"};
       },
       ""},
      {"movie",
       [](const std::string& d) {
         return std::vector<std::string>{"--steps", "300",     "--quiet",   "--size",
                                         "320x240", "--movie", d + "/m.mp4"};
       },
       ""},
      {"thumbnails",
       [](const std::string& d) {
         return std::vector<std::string>{"--atlas", "0:0.3:4,0:0.1:2", "--steps",
                                         "50",      "--jobs",          "4",
                                         "--quiet", "--thumbnails",    d + "/thumbs"};
       },
       ""},
  };
  return cases;
}

TEST(UnwritableOutput, FullDiskIsOneMessageStatusOneAndNoPartialFile) {
  if (const std::string& why = test::private_mounts_unavailable(); !why.empty()) {
    GTEST_SKIP() << why << "; no directory can be made full";
  }
  std::vector<output_case> cases = outputs_into_a_directory();
  cases.push_back({"table",
                   [](const std::string&) {
                     return std::vector<std::string>{"--steps", "200"};
                   },
                   "t.csv"});
  for (const output_case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    const std::string mounted = dir.file("full");
    const std::string kept = dir.file("kept");
    std::filesystem::create_directory(mounted);
    std::filesystem::create_directory(kept);
    // 8 KiB: two pages, less than any of these outputs needs in all.
    const tool_result result =
        run_on_mount(mounted, kept, "size=8k", c.args(mounted), c.stdout_name);
    ASSERT_NE(result.status, 99) << "the tmpfs could not be mounted";
    EXPECT_EQ(result.status, 1) << result.err;
    const auto lines = message_lines(result);
    ASSERT_EQ(lines.size(), 1u) << "one message, no storm:\n" << result.err;
    EXPECT_NE(lines[0].find("No space left on device"), std::string::npos) << lines[0];
    for (const std::string& name : files_under(kept)) {
      EXPECT_EQ(name.find(output::temporary_marker), std::string::npos)
          << "a temporary was left: " << name;
      EXPECT_NE(name, "s.json");
      EXPECT_NE(name, "m.ply");
      EXPECT_NE(name, "p.png");
      EXPECT_NE(name, "m.mp4");
      if (name.ends_with(".png")) {
        EXPECT_TRUE(png_is_complete(kept + "/" + name)) << "a partial picture: " << name;
      }
      if (name.ends_with(".ply")) {
        ADD_FAILURE() << "a mesh larger than the disk was found: " << name;
      }
    }
  }
}

TEST(UnwritableOutput, ReadOnlyDirectoryIsRefusedWithAMessageAndNothingWritten) {
  if (const std::string& why = test::private_mounts_unavailable(); !why.empty()) {
    GTEST_SKIP() << why << "; a chmod'ed directory does not refuse root";
  }
  for (const output_case& c : outputs_into_a_directory()) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    const std::string mounted = dir.file("ro");
    const std::string kept = dir.file("kept");
    std::filesystem::create_directory(mounted);
    std::filesystem::create_directory(kept);
    const tool_result result = run_on_mount(mounted, kept, "ro", c.args(mounted));
    ASSERT_NE(result.status, 99) << "the tmpfs could not be mounted";
    EXPECT_NE(result.status, 0);
    const auto lines = message_lines(result);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_NE(lines[0].find(mounted), std::string::npos) << "names the place: " << lines[0];
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(files_under(kept).empty()) << joined(files_under(kept));
  }
}

// ---- A device that takes the open and refuses every byte --------------------------------------

TEST(UnwritableOutput, DeviceThatRefusesEveryByteIsAnErrorAndStaysADevice) {
  if (!test::file_exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full";
  }
  // NOTE: through a link to /dev/full, never /dev/full itself: a writer that renamed a finished
  // temporary over its target would otherwise replace this machine's /dev/full with a file.
  struct device_case {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the link
    const char* expected;           // part of the message
  };
  const std::vector<device_case> cases = {
      {"state.json", {"--steps", "3", "--quiet", "--state", "@"}, "No space left on device"},
      {"mesh.ply", {"--steps", "3", "--quiet", "--mesh", "@"}, "No space left on device"},
      {"mesh.obj", {"--steps", "3", "--quiet", "--mesh", "@"}, "No space left on device"},
      {"picture.png", {"--steps", "3", "--quiet", "--picture", "@"}, "No space left on device"},
      {"movie.mp4", {"--steps", "20", "--quiet", "--size", "64x64", "--movie", "@"}, "movie"},
  };
  for (const device_case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    const std::string link = dir.file(c.name);
    ASSERT_EQ(::symlink("/dev/full", link.c_str()), 0);
    std::vector<std::string> args = c.args;
    for (auto& arg : args) {
      arg = arg == "@" ? link : arg;
    }
    const tool_result result = run_tool(args);
    EXPECT_EQ(result.status, 1) << result.err;
    const auto lines = message_lines(result);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_NE(lines[0].find(c.expected), std::string::npos) << lines[0];
    struct stat info {};
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(dir.entries(), std::vector<std::string>{c.name}) << "nothing beside it";
  }
}

}  // namespace
}  // namespace qf
