// The calls of the drawing that a GL backend sees under the program's own names: render/gl.h
// renames them, so that the drawing, compiled once, calls qf_gl_enable where it writes glEnable,
// and the backend linked into the program defines them:
//  - the desktop's GL (render/gl_desktop.cpp, quellform_gl_desktop) hands each on to the GL call
//    of the same name, unchanged;
//  - the fixed-function layer over OpenGL ES 3 / WebGL2 (gl_layer/, quellform_gl_layer) keeps
//    what it needs of them (the fixed-function capabilities, its own program, the window's row
//    order) before it calls ES, or answers them itself.
// These are the ES calls the layer must see; every other call of the drawing goes by its GL name
// to the backend's GL and GLU, or to the layer's fixed-function calls (gl_layer/fixed_function.h).
// Include after a GL header (<GL/gl.h> or <GLES3/gl3.h>), which gives the types.
#pragma once

void qf_gl_enable(GLenum capability);
void qf_gl_disable(GLenum capability);
void qf_gl_draw_arrays(GLenum mode, GLint first, GLsizei count);
// In the layer GL_CURRENT_PROGRAM reads 0 (the layer's own program is not the caller's), and
// GL_SAMPLES reads 0 for the window's framebuffer, whose samples the browser resolves itself when
// it is read.
void qf_gl_get_integerv(GLenum name, GLint* values);
void qf_gl_pixel_storei(GLenum name, GLint value);
// Only 0 (fixed function) is meaningful to the layer, which accepts the call and ignores it.
void qf_gl_use_program(GLuint program);
void qf_gl_blend_func(GLenum source, GLenum destination);
void qf_gl_viewport(GLint x, GLint y, GLsizei width, GLsizei height);
// In the layer's window order the rows are turned over so that they come bottom first as from a
// window (GL_PACK_ROW_LENGTH and the skips 0, as the drawing reads them).
void qf_gl_read_pixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                       void* pixels);

#define glEnable qf_gl_enable
#define glDisable qf_gl_disable
#define glDrawArrays qf_gl_draw_arrays
#define glGetIntegerv qf_gl_get_integerv
#define glPixelStorei qf_gl_pixel_storei
#define glUseProgram qf_gl_use_program
#define glBlendFunc qf_gl_blend_func
#define glViewport qf_gl_viewport
#define glReadPixels qf_gl_read_pixels
