// A stand-in for the OpenGL and GLU calls of the drawing code, for the in-process fuzzer.
//
// checking_gl.cpp defines, with C linkage, exactly the GL and GLU functions that render/ calls.
// The fuzzer links it as its GL backend (quellform_gl_checking, cmake/Backends.cmake) in place of
// Mesa's GL and GLU, which it does not link at all (a call of the drawing that the stand-in lacks
// fails the link), so the real drawing code runs after every redraw request without a window or
// a GL context. The calls of render/gl_backend.h reach it as they reach the desktop's GL. Nothing
// is drawn; instead every call is checked against what GL itself would refuse or leave undefined:
//  - glBegin inside a primitive, glEnd outside one, a vertex outside a primitive, and any call
//    other than glVertex, glNormal, glColor and glMaterial between glBegin and glEnd;
//  - a matrix stack pushed beyond the depth GL guarantees (32 model-view, 2 projection and
//    texture) or popped below its bottom; a frame that leaves the model-view stack deeper or
//    shallower than it found it, or leaves the matrix mode at anything but GL_MODELVIEW;
//    a rotation about an axis of no length, a look-at that makes no matrix;
//  - a viewport with a negative width or height, a point size of 0 or less (GL_INVALID_VALUE);
//  - a vertex, normal, colour, matrix, angle, translation or projection parameter that is not a
//    finite number (the picture would be garbage, whatever GL did with it); for glDrawArrays and
//    glMultiDrawArrays every element of the enabled vertex, normal and colour arrays drawn;
//  - the overlay's calls: attribute stacks pushed beyond 16 or popped below their bottom, a
//    frame that leaves them at another depth; pixel transfers with a negative size or another
//    format than the text block's words (glDrawPixels) and the picture's bytes (glReadPixels).
//    glDrawPixels reads, and glReadPixels writes, every byte its size claims, so that
//    AddressSanitizer catches a pixel block shorter than that;
//  - the framebuffers of the read-back: a name bound or attached that was never handed out or
//    is deleted, pixels read from a multisampled framebuffer (GL_INVALID_OPERATION) or beyond
//    the storage of the renderbuffer read, a resolving blit whose source and destination
//    rectangles differ, a read buffer that the bound framebuffer does not have; a frame that
//    leaves a framebuffer or renderbuffer name alive or bound.
// The model is GL's own: the three matrix stacks hold real matrices (load, multiply, translate,
// rotate, scale, perspective, look-at, push and pop), so that glGetDoublev hands the drawing
// the frame's true matrices and gluProject projects through them; glGetIntegerv answers the
// last viewport set, the bindings and the samples of the framebuffer drawn to; glGetError
// returns and clears the error flags raised, one per code, as GL keeps them: GL_INVALID_VALUE
// for a shininess beyond 128, whatever the offences above would raise, and the error the
// conditions plant.
// The first offence is kept; the fuzzer reports it and stops.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace qf::fuzz {

// What the machine under the program is like, as the input chooses it; reset_checking_gl keeps
// it.
struct gl_conditions {
  // Samples per pixel of the window's framebuffer (GL_SAMPLES while it is bound): 0 for a
  // single-sampled visual, else 2, 4, 8, ...; 4 at start, the multisampled visual the window
  // asks for.
  int samples = 4;
  // An error flag (a GL error code; GL_NO_ERROR: none) raised by the call numbered
  // error_at_call (counted from 1 since the last reset_checking_gl, every call outside
  // glBegin/glEnd).
  unsigned error = 0;
  long error_at_call = 0;
};
void set_gl_conditions(const gl_conditions& c);
const gl_conditions& current_gl_conditions();

// Calls counted so far for gl_conditions::error_at_call.
long gl_calls();

// The first glMultiDrawArrays of triangle strips in the frame (the surface's bands): whether
// there was one, the model-view and projection matrices and the viewport it was drawn through,
// the vertex array's address and stride, and each strip's first vertex and vertex count.
struct surface_draw {
  bool drawn = false;
  std::array<double, 16> modelview{};
  std::array<double, 16> projection{};
  std::array<int, 4> viewport{};
  const float* positions = nullptr;
  int stride = 0;  // bytes
  std::vector<std::array<int, 2>> strips;
};
// The surface's bands of the frame last drawn (since frame_begins()).
const surface_draw& frame_surface();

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
// it found it and the matrix mode at GL_MODELVIEW, and no framebuffer or renderbuffer of its own
// alive or bound.
void frame_begins();
void frame_ends();

}  // namespace qf::fuzz
