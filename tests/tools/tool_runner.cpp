/*
 * Starts programs as child processes with captured output, and helps tests read the text and files
 * they leave. Both capture paths fork through start_child, which hands the parent two read ends
 * and a pid; they drain the pipes until the child closes them and then reap it through
 * exit_status. The split functions and number turn the captured text into lines, fields and
 * values. The mount probe is built from the same parts: it runs a command in a scratch directory
 * and turns its result into a skip reason.
 */
#include "tests/tools/tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qf::test {

const char* tool_path() {
  return QF_FLOW_TOOL_PATH;
}

tool_result run_tool(const std::vector<std::string>& args, const char* stdout_file) {
  std::vector<std::string> argv_text{tool_path()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  return run_command(argv_text, stdout_file);
}

namespace {

// A child started with standard input from /dev/null, standard error on a pipe and standard
// output on a pipe (or into `stdout_file`); the parent holds the read ends.
struct child {
  pid_t pid = -1;
  int out = -1;  // read end of standard output's pipe (at its end at once with `stdout_file`)
  int err = -1;  // read end of standard error's pipe
};

// Starts `argv_given` (the program first: a path, or a name looked up on PATH).
child start_child(const std::vector<std::string>& argv_given, const char* stdout_file) {
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps the raw pipe ends out of the started program; the copies dup2 makes on 1
  // and 2 do not carry the flag and stay open.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // execvp takes non-const char pointers, so they point into this copy, which must stay unchanged
  // until the exec.
  std::vector<std::string> argv_text = argv_given;
  std::vector<char*> argv;
  argv.reserve(argv_text.size() + 1);
  for (auto& a : argv_text) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    const int null_in = ::open("/dev/null", O_RDONLY);
    ::dup2(null_in, 0);
    if (stdout_file != nullptr) {
      const int out_fd = ::open(stdout_file, O_WRONLY | O_CREAT | O_TRUNC, 0666);
      ::dup2(out_fd, 1);
    } else {
      ::dup2(out_pipe[1], 1);
    }
    ::dup2(err_pipe[1], 2);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // The parent's write ends are closed by now; while it held one, its reads would never reach end
  // of file.
  return {pid, out_pipe[0], err_pipe[0]};
}

// Waits for the child and gives its exit status, or -1 if it did not exit normally.
int exit_status(pid_t pid) {
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  // WEXITSTATUS lies in 0 to 255, so -1 cannot be mistaken for a real exit status.
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

}  // namespace

tool_result run_tool_closing_after(const std::vector<std::string>& args, int lines) {
  std::vector<std::string> argv_text{tool_path()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  const child c = start_child(argv_text, nullptr);
  tool_result result;
  // One byte at a time, so that nothing past the last wanted line is taken from the pipe.
  char byte = 0;
  int seen = 0;
  // The count is tested before the read, so `lines` = 0 takes nothing; output that ends early
  // stops the loop too.
  while (seen < lines && ::read(c.out, &byte, 1) == 1) {
    result.out.push_back(byte);
    seen += byte == '\n' ? 1 : 0;
  }
  ::close(c.out);
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(c.err, buffer, sizeof buffer)) != 0) {
    if (n > 0) {
      result.err.append(buffer, static_cast<std::size_t>(n));
    } else if (errno != EINTR) {
      break;
    }
  }
  ::close(c.err);
  result.status = exit_status(c.pid);
  return result;
}

tool_result run_command(const std::vector<std::string>& argv_given, const char* stdout_file) {
  const child c = start_child(argv_given, stdout_file);
  tool_result result;
  // Both pipes are watched together: reading one to its end first could leave the child blocked on
  // the other once that is full.
  pollfd fds[2] = {{c.out, POLLIN, 0}, {c.err, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      // A pipe whose writer is gone may report POLLHUP without POLLIN; the read must still happen,
      // since its 0 is what ends this stream.
      if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          sinks[i]->append(buffer, static_cast<std::size_t>(n));
        } else {
          ::close(fds[i].fd);
          // poll skips negative descriptors, so the finished stream is ignored while the other
          // goes on.
          fds[i].fd = -1;
          --open_count;
        }
      }
    }
  }
  result.status = exit_status(c.pid);
  return result;
}

scratch_dir::scratch_dir() {
  // mkdtemp replaces the X's in place, so the string holds the real path afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "qf-tool-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

scratch_dir::~scratch_dir() {
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> scratch_dir::entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool file_exists(const std::string& path) {
  return std::filesystem::exists(path);
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A final line end adds no empty line: "a\n\nb\n" gives "a", "", "b", and an empty text gives no
  // lines.
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> split_fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const auto comma = line.find(',', start);
    // Empty fields are kept: "3,,0.5" gives "3", "", "0.5", and an empty line gives one empty
    // field. At the last field `comma` is npos, and substr cuts the oversized count to the rest of
    // the line.
    fields.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) {
      break;
    }
    start = comma + 1;
  }
  return fields;
}

double number(const std::string& field) {
  char* end = nullptr;
  const double value = std::strtod(field.c_str(), &end);
  // "1.5x" stops strtod before the end. An empty field needs its own test, because there the start
  // is also the end.
  if (field.empty() || end != field.c_str() + field.size()) {
    throw std::runtime_error("not a number: '" + field + "'");
  }
  return value;
}

std::vector<std::string> private_mount_command() {
  std::vector<std::string> words{"unshare"};
  if (::geteuid() != 0) {
    words.emplace_back("--map-root-user");
  }
  words.insert(words.end(), {"--mount", "--propagation", "private", "--"});
  return words;
}

std::string private_mount_verdict(const tool_result& probe) {
  if (probe.status == 0) {
    return {};
  }
  std::string why;
  const std::vector<std::string> lines = split_lines(probe.err);
  if (!lines.empty()) {
    why = lines.front();
  } else if (probe.status == 127) {
    // start_child exits with 127 and prints nothing when execvp fails.
    why = "unshare not found";
  } else if (probe.status < 0) {
    why = "the probe did not exit";
  } else {
    why = "exit status " + std::to_string(probe.status);
  }
  return "no private mount namespace with a tmpfs here (it needs root or user namespaces, and "
         "mounts that can be made private, which a chroot lacks): " +
         why;
}

const std::string& private_mounts_unavailable() {
  static const std::string reason = [] {
    scratch_dir dir;
    std::vector<std::string> argv = private_mount_command();
    // The second "sh" becomes $0 of the script and the directory $1, so the path needs no quoting
    // of its own. The mount lives in the probe's namespace and is gone with it before `dir` is
    // removed.
    argv.insert(argv.end(), {"sh", "-c", "mount -t tmpfs -o size=64k quellform-probe \"$1\"", "sh",
                             dir.path()});
    return private_mount_verdict(run_command(argv));
  }();
  return reason;
}

}  // namespace qf::test
