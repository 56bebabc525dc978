// Runs the real quellform-flow binary from a test and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace qf::test {

struct tool_result {
  int status = -1;  // exit status, or -1 if the program did not exit normally
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
};

// Path of the binary under test (passed in by CMake).
const char* tool_path();

// Runs the tool with `args` (without the program name), standard input from /dev/null, and
// waits for it. With `stdout_file`, standard output goes to that file instead of `out`.
tool_result run_tool(const std::vector<std::string>& args, const char* stdout_file = nullptr);

// As run_tool, for any program: `argv` holds the program first (a path, or a name looked up on
// PATH), then its arguments.
tool_result run_command(const std::vector<std::string>& argv, const char* stdout_file = nullptr);

// Runs the tool with its standard output on a pipe of which only the first `lines` lines are read
// before the read end is closed, as `quellform-flow ARGS | head -n LINES` does; then collects
// its standard error and waits for it. `out` holds the lines read.
tool_result run_tool_closing_after(const std::vector<std::string>& args, int lines);

// ---- Runs in a private mount namespace
// Tests that mount a tmpfs of their own (a full or read-only directory) run the tool under
// unshare(1) in a private mount namespace, which needs root or user namespaces, and a root whose
// mounts can be made private (not so in a chroot). They ask private_mounts_unavailable() first
// and skip with its reason.

// The words that start a command in a private mount namespace (a user namespace too when not
// root, which lets anyone mount a tmpfs): "unshare" ... "--"; the command follows.
std::vector<std::string> private_mount_command();

// The reason to skip for a probe that ran `private_mount_command()` with a script mounting a
// tmpfs and ended with `probe`: "" when it exited with status 0; else one line saying that no
// private mount namespace with a tmpfs can be had here, with the first line unshare or mount
// printed (such as "unshare: cannot change root filesystem propagation") or the status.
std::string private_mount_verdict(const tool_result& probe);

// private_mount_verdict() of a probe run once per process: "" when such runs work here.
const std::string& private_mounts_unavailable();

// A fresh empty directory for one test, removed with its contents when the object goes away.
class scratch_dir {
 public:
  scratch_dir();
  ~scratch_dir();
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Names of the entries in the directory, sorted.
  std::vector<std::string> entries() const;

 private:
  std::string path_;
};

// Whole content of a file ("" if it cannot be read).
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// Lines of a text, without their line ends.
std::vector<std::string> split_lines(const std::string& text);
// Fields of one CSV line (no quoting is used by the tool).
std::vector<std::string> split_fields(const std::string& line);
// A field read back with strtod; the whole field must be a number.
double number(const std::string& field);

}  // namespace qf::test
