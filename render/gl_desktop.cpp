// The calls of render/gl_backend.h for the desktop's GL: each is the GL call of the same name with
// the same arguments, nothing seen or kept on the way.
#include "render/gl.h"

// Here the GL names are GL's own.
#undef glEnable
#undef glDisable
#undef glDrawArrays
#undef glGetIntegerv
#undef glPixelStorei
#undef glUseProgram
#undef glBlendFunc
#undef glViewport
#undef glReadPixels

void qf_gl_enable(GLenum capability) {
  glEnable(capability);
}

void qf_gl_disable(GLenum capability) {
  glDisable(capability);
}

void qf_gl_draw_arrays(GLenum mode, GLint first, GLsizei count) {
  glDrawArrays(mode, first, count);
}

void qf_gl_get_integerv(GLenum name, GLint* values) {
  glGetIntegerv(name, values);
}

void qf_gl_pixel_storei(GLenum name, GLint value) {
  glPixelStorei(name, value);
}

void qf_gl_use_program(GLuint program) {
  glUseProgram(program);
}

void qf_gl_blend_func(GLenum source, GLenum destination) {
  glBlendFunc(source, destination);
}

void qf_gl_viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  glViewport(x, y, width, height);
}

void qf_gl_read_pixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                       void* pixels) {
  glReadPixels(x, y, width, height, format, type, pixels);
}
