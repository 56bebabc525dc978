// A small program for the tests that must see a process of its own: opens the offscreen context
// (the environment may lack an X display, or an EGL vendor), clears it to a colour given on the
// command line, reads it back and prints what it found. On failure the one-line message goes to
// standard error and the status is 1, as the batch tool will do.
//   offscreen_probe WIDTH HEIGHT RED GREEN BLUE
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "headless/offscreen.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: offscreen_probe WIDTH HEIGHT RED GREEN BLUE\n");
    return 2;
  }
  const int width = static_cast<int>(std::strtol(argv[1], nullptr, 10));
  const int height = static_cast<int>(std::strtol(argv[2], nullptr, 10));
  if (const std::string message = qf::headless::open_offscreen(width, height); !message.empty()) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
  }
  glClearColor(std::strtof(argv[3], nullptr), std::strtof(argv[4], nullptr),
               std::strtof(argv[5], nullptr), 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  if (const std::string message = qf::headless::read_pixels_rgb(rgb); !message.empty()) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
  }
  GLint samples = 0;
  glGetIntegerv(GL_SAMPLES, &samples);
  std::printf("%dx%d samples %d first %d %d %d renderer %s\n", width, height, samples, rgb[0],
              rgb[1], rgb[2], reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  qf::headless::close_offscreen();
  return 0;
}
