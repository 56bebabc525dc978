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
