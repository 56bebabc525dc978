// quellform: the Ricci flow on a rotationally symmetric 2-sphere, shown in a GLUT window.
#include <GL/glut.h>
#include <X11/Xlib.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "app/callbacks.h"
#include "app/command_line.h"
#include "app/display.h"
#include "app/program_state.h"
#include "app/start_up.h"
#include "app/window_state.h"
#include "render/compose.h"
#include "render/frame.h"

// The codes the callbacks compare with are GLUT's.
static_assert(qf::key_left == GLUT_KEY_LEFT && qf::key_up == GLUT_KEY_UP &&
              qf::key_right == GLUT_KEY_RIGHT && qf::key_down == GLUT_KEY_DOWN);
static_assert(qf::left_button == GLUT_LEFT_BUTTON && qf::middle_button == GLUT_MIDDLE_BUTTON &&
              qf::right_button == GLUT_RIGHT_BUTTON && qf::button_down == GLUT_DOWN &&
              qf::button_up == GLUT_UP);
static_assert(qf::mode_rgb == GLUT_RGB && qf::mode_double == GLUT_DOUBLE &&
              qf::mode_depth == GLUT_DEPTH && qf::mode_multisample == GLUT_MULTISAMPLE);

namespace {

// GLUT itself ends the program when it cannot open the display, with a message that names the
// display only when one was given; look first, and say plainly which display it was.
bool display_can_be_opened(int argc, char** argv) {
  const std::string name = qf::display_to_open(argc, argv, std::getenv("DISPLAY"));
  Display* probe = XOpenDisplay(name.empty() ? nullptr : name.c_str());
  if (probe == nullptr) {
    std::fprintf(stderr, "%s\n", qf::no_display_message(name).c_str());
    return false;
  }
  XCloseDisplay(probe);
  return true;
}

// A frame, with the menus' labels brought up to date first (every change of state asks for one).
void show_frame() {
  qf::label_menus();
  qf::display();
}

}  // namespace

int main(int argc, char** argv) {
  // NOTE: a saved picture passes a few blocks of 2.5 MB through the heap (the pixels, Cairo's
  // image, the PNG). glibc would raise its mapping threshold to the largest block freed and then
  // keep such blocks in the heap, holding up to twice that in pages the program no longer uses;
  // a fixed threshold maps and unmaps every large block, so the resident size stays what the
  // program holds, however many pictures a long session saves.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);

  // The program's own options first: --help and --version need no display.
  // NOTE: reading a --profile curve may run out of memory: one line and status 1, not an abort.
  qf::command_line line;
  try {
    line = qf::read_command_line(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("quellform: out of memory\n", stderr);
    return EXIT_FAILURE;
  }
  switch (line.action) {
    case qf::start_action::help:
      std::fputs(qf::help_text().c_str(), stdout);
      return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    case qf::start_action::version:
      std::fputs(qf::version_text().c_str(), stdout);
      return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    case qf::start_action::error:
      std::fprintf(stderr, "%s\n", line.message.c_str());
      return 2;
    case qf::start_action::run:
      break;
  }
  int glut_argc = static_cast<int>(line.glut_arguments.size()) - 1;
  char** glut_argv = line.glut_arguments.data();

  // 1.-3. Solver parameters (n_fft 50, do_deriv_adj 1, still_ok 1, dt 0.0001, tm 0, c3 = c5 = 0),
  // the surface view, the round unit sphere with its profile, and the trackball at the identity,
  // all before any window exists.
  qf::reset_program_state();
  qf::start_command_line_shape(line);
  qf::show_info = line.info ? 1 : 0;
  qf::guidance = line.no_guidance ? 0 : 1;

  // 4. The window size first, so that a geometry given on the command line takes precedence.
  glutInitWindowSize(qf::default_frame_side, qf::default_frame_side);

  // 5. GLUT takes its own options from the command line.
  if (!display_can_be_opened(glut_argc, glut_argv)) {
    return EXIT_FAILURE;
  }
  glutInit(&glut_argc, glut_argv);

  // 6. RGB, double-buffered, depth, multisampled where the display offers it.
  qf::choose_display_mode(glutInitDisplayMode, [] { return glutGet(GLUT_DISPLAY_MODE_POSSIBLE); });

  // 7. The window.
  glutCreateWindow("Quellform");

  // 8. Lighting, both lights, depth testing; everything else is set while drawing.
  qf::enable_lighting_and_depth();

  // 9. Callbacks; only active motion (a button held), no passive motion; the play timer only
  // while playing (set_play_ticks).
  glutMouseFunc(qf::mouse);
  glutMotionFunc(qf::motion);
  glutSpecialFunc(qf::special);
  glutKeyboardFunc(qf::keyboard);
  glutReshapeFunc(qf::myReshape);
  glutDisplayFunc(show_frame);

  // 10. The pop-up menu on the right button.
  qf::make_menus();

  // 11. The event loop; the program ends through the menu entry "Quit", q or Escape.
  glutMainLoop();
  return 0;
}
