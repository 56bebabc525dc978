// The window program's command line: its own options (--help, --version, --info) and GLUT's,
// which pass through to glutInit unchanged. Read before any display is opened, so that --help
// and --version work without one.
#pragma once

#include <string>
#include <vector>

namespace qf {

// What main does after reading the command line.
enum class start_action {
  run,      // open the window
  help,     // print help_text() on standard output, exit 0
  version,  // print version_text() on standard output, exit 0
  error,    // print `message` (one line) on standard error, exit 2
};

struct command_line {
  start_action action = start_action::run;
  // --info: the info overlay is on from the start.
  bool info = false;
  // The line for standard error when action is error (without the line end).
  std::string message;
  // argv for glutInit: the program name and GLUT's options with their values, in their order,
  // without the program's own options; null-terminated, as argv is (pointers into the argv
  // given to read_command_line).
  std::vector<char*> glut_arguments;
};

// Reads argv[1 ...]: "--help" and "-h", "--version", "--info"; GLUT's "-display NAME",
// "-geometry WxH+X+Y" (value required) and "-iconic", "-direct", "-indirect", "-gldebug",
// "-sync". The first of --help and --version decides; anything else (an unknown option, a word
// that is no option, a GLUT option without its value) is an error naming it, in one line of
// text (control characters in the word shown as escapes: \n, \t, \r, \xNN; \\ and \").
command_line read_command_line(int argc, char** argv);

// The usage, the options and the key table (app/help_table.h), ending in a line end.
std::string help_text();

// "quellform VERSION" and a line end.
std::string version_text();

}  // namespace qf
