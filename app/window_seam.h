// The calls by which the program talks back to the window system: asking for a redraw, showing
// the finished frame, ending the program and running the play ticks between frames. They are
// declared here and defined at link time, so that the callbacks and the drawing stay free of GLUT:
//  - the window program links glut_seam.cpp (glutPostRedisplay, glutSwapBuffers, exit,
//    glutTimerFunc);
//  - the in-process tests and fuzzers link seam_counter.cpp, which only counts the calls
//    (app/seam_counter.h), so a callback can be driven and asked afterwards what it requested.
#pragma once

namespace qf {

// Asks for the window to be redrawn once the current callback has returned.
void request_redisplay();

// Asks for the window to be redrawn once, about `milliseconds` from now (a note that fades).
void request_redisplay_after(int milliseconds);

// Shows the frame just drawn (swaps the front and back colour buffers).
void swap_buffers();

// Ends the program at once with exit status 0 (the menu entry "Quit", the keys q and Escape).
void end_program();

// Closes the pop-up menu that is open, choosing nothing (Escape while a menu is open).
void close_menus();

// Starts (true) or stops (false) the play timer: while it runs, play_clock_tick() (app/play.h)
// every play_tick_milliseconds, each tick followed by one frame; the window answers every event
// in between.
void set_play_ticks(bool on);

}  // namespace qf
