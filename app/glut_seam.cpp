// The window program's side of app/window_seam.h.
#include <GL/glut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdlib>

#include "app/play.h"
#include "app/window_seam.h"

namespace qf {

namespace {

// Which run of the play timer is current: set_play_ticks() starts a new one each time, so a
// timer still pending from an earlier play (GLUT cannot cancel one) finds itself stale and ends.
// 0 at start.
int play_timer_run = 0;

void play_timer_fired(int run) {
  if (run != play_timer_run) {
    return;
  }
  // NOTE: the next tick is asked for before this one's commands run, so the frames keep their
  // rate however long the commands take; a tick that ends play makes this timer stale.
  glutTimerFunc(play_tick_milliseconds, play_timer_fired, run);
  play_clock_tick();
}

}  // namespace

void request_redisplay() {
  glutPostRedisplay();
}

void request_redisplay_after(int milliseconds) {
  glutTimerFunc(
      static_cast<unsigned>(milliseconds < 0 ? 0 : milliseconds), [](int) { glutPostRedisplay(); },
      0);
}

void swap_buffers() {
  glutSwapBuffers();
}

void end_program() {
  std::exit(0);
}

void close_menus() {
  // NOTE: GLUT has no call that closes an open menu; freeglut closes it when a button is pressed
  // outside it. That press is sent to the main window, whose GL context is current in the key
  // callback that asks for this, far outside any menu.
  Display* display = glXGetCurrentDisplay();
  const GLXDrawable window = glXGetCurrentDrawable();
  if (display == nullptr || window == 0) {
    return;
  }
  for (const int type : {ButtonPress, ButtonRelease}) {
    XEvent event{};
    event.xbutton.type = type;
    event.xbutton.display = display;
    event.xbutton.window = window;
    event.xbutton.root = DefaultRootWindow(display);
    event.xbutton.x = event.xbutton.y = -30000;
    event.xbutton.x_root = event.xbutton.y_root = -30000;
    event.xbutton.button = Button1;
    event.xbutton.same_screen = True;
    XSendEvent(display, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
               &event);
  }
  XFlush(display);
}

void set_play_ticks(bool on) {
  ++play_timer_run;
  if (on) {
    glutTimerFunc(play_tick_milliseconds, play_timer_fired, play_timer_run);
  }
}

}  // namespace qf
