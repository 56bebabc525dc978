/*
 * Settles the display mode and the X display name for the window, taking the GLUT calls as
 * function pointers so that the choice itself needs no GLUT.
 */
#include "app/start_up.h"

#include <cstring>

namespace qf {

unsigned window_display_mode(bool multisample_possible) {
  const unsigned mode = mode_rgb | mode_double | mode_depth;
  // 0x0002 | 0x0010 gives 0x0012, or 0x0092 with multisampling.
  return multisample_possible ? (mode | mode_multisample) : mode;
}

unsigned choose_display_mode(void (*set_mode)(unsigned), int (*mode_possible)()) {
  unsigned mode = window_display_mode(true);
  set_mode(mode);
  if (mode_possible() == 0) {
    mode = window_display_mode(false);
    set_mode(mode);
  }
  return mode;
}

std::string display_to_open(int argc, const char* const* argv, const char* environment_display) {
  // The bound k + 1 < argc keeps argv[k + 1] a real argument: a trailing "-display" without a
  // value is passed over.
  for (int k = 1; k + 1 < argc; ++k) {
    if (std::strcmp(argv[k], "-display") == 0) {
      return argv[k + 1];
    }
  }
  return environment_display != nullptr ? environment_display : "";
}

std::string no_display_message(const std::string& name) {
  std::string message = "quellform: cannot open X display \"" + name + "\"";
  if (name.empty()) {
    message += " (DISPLAY is not set)";
  }
  return message;
}

}  // namespace qf
