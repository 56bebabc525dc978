#include "app/command_line.h"

#include <array>
#include <cstring>
#include <string_view>

#include "app/help_table.h"
#include "util/quoted_word.h"

#ifndef QUELLFORM_VERSION
#define QUELLFORM_VERSION "unknown"
#endif

namespace qf {

namespace {

// GLUT's own options: those that take the next argument as their value and those that do not.
constexpr std::array<std::string_view, 2> glut_with_value{"-display", "-geometry"};
constexpr std::array<std::string_view, 5> glut_flags{"-iconic", "-direct", "-indirect", "-gldebug",
                                                     "-sync"};

template <std::size_t n>
bool one_of(std::string_view word, const std::array<std::string_view, n>& words) {
  for (const std::string_view w : words) {
    if (word == w) {
      return true;
    }
  }
  return false;
}

command_line refused(const std::string& message) {
  command_line line;
  line.action = start_action::error;
  line.message = "quellform: " + message + " (quellform --help lists the options)";
  return line;
}

}  // namespace

command_line read_command_line(int argc, char** argv) {
  command_line line;
  if (argc > 0) {
    line.glut_arguments.push_back(argv[0]);
  }
  for (int k = 1; k < argc; ++k) {
    const std::string_view word = argv[k];
    if (word == "--help" || word == "-h") {
      line.action = start_action::help;
      break;
    }
    if (word == "--version") {
      line.action = start_action::version;
      break;
    }
    if (word == "--info") {
      line.info = true;
    } else if (one_of(word, glut_with_value)) {
      if (k + 1 >= argc) {
        return refused(std::string(word) + " needs a value");
      }
      line.glut_arguments.push_back(argv[k]);
      line.glut_arguments.push_back(argv[k + 1]);
      ++k;
    } else if (one_of(word, glut_flags)) {
      line.glut_arguments.push_back(argv[k]);
    } else if (word.starts_with("-")) {
      return refused("unknown option " + quoted_word(word, '"'));
    } else {
      return refused("unexpected argument " + quoted_word(word, '"'));
    }
  }
  if (line.action != start_action::run) {
    line.glut_arguments.clear();
  }
  line.glut_arguments.push_back(nullptr);
  return line;
}

std::string help_text() {
  std::string text =
      "Usage: quellform [--info] [GLUT options]\n"
      "       quellform --help | --version\n"
      "\n"
      "Shows the Ricci flow on a rotationally symmetric 2-sphere in a window: choose a starting\n"
      "shape by dragging, then flow it with the up arrow or play it with the space bar.\n"
      "\n"
      "Options:\n"
      "  --info          start with the info overlay on (key i)\n"
      "  --help, -h      print this help and exit\n"
      "  --version       print the version and exit\n"
      "  -display NAME   the X display to open (otherwise $DISPLAY)\n"
      "  -geometry WxH+X+Y, -iconic, -direct, -indirect, -gldebug, -sync\n"
      "                  passed to GLUT\n"
      "\n";
  for (const std::string& line : help_lines(help_for::terminal)) {
    text += line + "\n";
  }
  return text;
}

std::string version_text() {
  return std::string("quellform ") + QUELLFORM_VERSION + "\n";
}

}  // namespace qf
