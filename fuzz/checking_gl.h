// A stand-in for the OpenGL and GLU calls of the drawing code, for the in-process fuzzer.
//
// checking_gl.cpp defines, with C linkage, exactly the GL and GLU functions that render/ calls.
// Linked into the fuzzer executable, these definitions take the place of Mesa's (the static
// linker binds the drawing code's references to the executable's own symbols first), so the
// real drawing code runs after every redraw request without a window or a GL context. Nothing is
// drawn; instead every call is checked against what GL itself would refuse or leave undefined:
//  - glBegin inside a primitive, glEnd outside one, a vertex outside a primitive, and any call
//    other than glVertex, glNormal, glColor and glMaterial between glBegin and glEnd;
//  - a matrix stack pushed beyond the depth GL guarantees (32 model-view, 2 projection) or
//    popped below its bottom; a frame that leaves the model-view stack deeper or shallower than
//    it found it, or leaves the matrix mode at anything but GL_MODELVIEW;
//  - a viewport with a negative width or height, a point size of 0 or less (GL_INVALID_VALUE);
//  - a vertex, normal, colour, matrix, angle, translation or projection parameter that is not a
//    finite number (the picture would be garbage, whatever GL did with it); for glDrawArrays and
//    glMultiDrawArrays every element of the enabled vertex, normal and colour arrays drawn;
//  - the overlay's calls: attribute stacks pushed beyond 16 or popped below their bottom, a
//    frame that leaves them at another depth; pixel transfers with a negative size or another
//    format than the text block's words (glDrawPixels) and the picture's bytes (glReadPixels).
//    glDrawPixels reads, and glReadPixels writes, every byte its size claims, so that
//    AddressSanitizer catches a pixel block shorter than that. glGetIntegerv answers the last
//    viewport set and 4 samples; glGetError never reports an error.
// The first offence is kept; the fuzzer reports it and stops.
#pragma once

#include <string>

namespace qf::fuzz {

// The first offence since the last reset_checking_gl(), or the empty string.
const std::string& gl_offence();

// Counts since the last reset_checking_gl(): vertices sent, primitives closed.
long gl_vertices();
long gl_primitives();
// Pixels drawn by glDrawPixels and read by glReadPixels since the last reset_checking_gl().
long gl_pixels_drawn();
long gl_pixels_read();

// Forgets every offence and count and brings the GL state model back to a fresh context
// (model-view mode, both matrix stacks at depth 1, both attribute stacks empty, no open
// primitive, an empty viewport).
void reset_checking_gl();

// Called by the fuzzer around display(): the frame must leave the model-view stack as deep as
// it found it and the matrix mode at GL_MODELVIEW.
void frame_begins();
void frame_ends();

}  // namespace qf::fuzz
