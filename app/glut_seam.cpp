// The window program's side of app/window_seam.h.
#include <GL/glut.h>

#include <cstdlib>

#include "app/play.h"
#include "app/window_seam.h"

namespace qf {

void request_redisplay() {
  glutPostRedisplay();
}

void swap_buffers() {
  glutSwapBuffers();
}

void end_program() {
  std::exit(0);
}

void set_play_ticks(bool on) {
  glutIdleFunc(on ? play_tick : nullptr);
}

}  // namespace qf
