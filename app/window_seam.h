// The three calls by which the program talks back to the window system: asking for a redraw,
// showing the finished frame and ending the program. They are declared here and defined at link
// time, so that the callbacks and the drawing stay free of GLUT:
//  - the window program links glut_seam.cpp (glutPostRedisplay, glutSwapBuffers, exit);
//  - the in-process tests and fuzzers link seam_counter.cpp, which only counts the calls
//    (app/seam_counter.h), so a callback can be driven and asked afterwards what it requested.
#pragma once

namespace qf {

// Asks for the window to be redrawn once the current callback has returned.
void request_redisplay();

// Shows the frame just drawn (swaps the front and back colour buffers).
void swap_buffers();

// Ends the program at once with exit status 0 (the menu entry "Quit").
void end_program();

}  // namespace qf
