// The window program's side of set_play_ticks() (app/play.h): GLUT's idle callback. freeglut's
// loop handles the pending events, then redraws, then calls the idle callback, so each tick is
// followed by one frame and the window answers every event while playing.
#include <GL/glut.h>

#include "app/play.h"

namespace qf {

void set_play_ticks(bool on) {
  glutIdleFunc(on ? play_tick : nullptr);
}

}  // namespace qf
