// The checking stand-in for GL and GLU (see checking_gl.h). Every function below has the name,
// the parameters and the C linkage of the GL or GLU function it replaces, taken from Mesa's own
// headers, so the drawing code links against these unchanged.
#include "fuzz/checking_gl.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>

namespace qf::fuzz {
namespace {

// Depths GL guarantees for the two matrix stacks (GL_MAX_MODELVIEW_STACK_DEPTH is at least 32,
// GL_MAX_PROJECTION_STACK_DEPTH at least 2), the bottom entry included.
constexpr int modelview_depth_limit = 32;
constexpr int projection_depth_limit = 2;

struct gl_model {
  bool in_primitive = false;
  GLenum matrix_mode = GL_MODELVIEW;
  int modelview_depth = 1;
  int projection_depth = 1;
  int frame_start_depth = 1;
  long vertices = 0;
  long primitives = 0;
  std::string offence;
  // Client-side arrays: whether each is enabled, and where its floats are (3 per element).
  bool vertex_array = false;
  bool normal_array = false;
  bool color_array = false;
  const float* vertex_pointer = nullptr;
  const float* normal_pointer = nullptr;
  const float* color_pointer = nullptr;
  GLsizei vertex_stride = 0;  // bytes; 0 for tightly packed
  GLsizei normal_stride = 0;
  GLsizei color_stride = 0;
};

gl_model gl;

void offend(const char* call, const char* what) {
  if (gl.offence.empty()) {
    gl.offence = std::string(call) + ": " + what;
  }
}

// GL raises GL_INVALID_OPERATION for every command between glBegin and glEnd except the
// per-vertex ones (vertex, normal, colour, material, ...).
void outside_primitive(const char* call) {
  if (gl.in_primitive) {
    offend(call, "called between glBegin and glEnd");
  }
}

bool finite(std::initializer_list<double> values) {
  for (double v : values) {
    if (!std::isfinite(v)) {
      return false;
    }
  }
  return true;
}

int& current_depth() {
  return gl.matrix_mode == GL_PROJECTION ? gl.projection_depth : gl.modelview_depth;
}

// The three floats of element `index` of an array given by glVertexPointer and its kin.
const float* element(const float* base, GLsizei stride, GLint index) {
  const auto step = static_cast<std::ptrdiff_t>(stride != 0 ? stride : 3 * sizeof(float));
  return reinterpret_cast<const float*>(reinterpret_cast<const char*>(base) + index * step);
}

// What glDrawArrays draws from the enabled arrays, checked as glBegin ... glEnd would check
// the same vertices one by one.
void draw_arrays(const char* call, GLenum mode, GLint first, GLsizei count) {
  outside_primitive(call);
  if (mode > GL_POLYGON) {
    offend(call, "not a primitive mode");
  }
  if (first < 0 || count < 0) {
    offend(call, "a negative first vertex or count (GL_INVALID_VALUE)");
    return;
  }
  if (!gl.vertex_array || gl.vertex_pointer == nullptr) {
    offend(call, "no vertex array enabled");
    return;
  }
  for (GLint i = first; i < first + count; ++i) {
    const float* v = element(gl.vertex_pointer, gl.vertex_stride, i);
    if (!finite({v[0], v[1], v[2]})) {
      offend(call, "a vertex coordinate is not a finite number");
    }
    if (gl.normal_array) {
      const float* n = element(gl.normal_pointer, gl.normal_stride, i);
      if (!finite({n[0], n[1], n[2]})) {
        offend(call, "a normal component is not a finite number");
      }
    }
    if (gl.color_array) {
      const float* c = element(gl.color_pointer, gl.color_stride, i);
      if (!finite({c[0], c[1], c[2]})) {
        offend(call, "a colour component is not a finite number");
      }
    }
  }
  gl.vertices += count;
  ++gl.primitives;
}

bool* client_array(GLenum array) {
  switch (array) {
    case GL_VERTEX_ARRAY:
      return &gl.vertex_array;
    case GL_NORMAL_ARRAY:
      return &gl.normal_array;
    case GL_COLOR_ARRAY:
      return &gl.color_array;
    default:
      return nullptr;
  }
}

}  // namespace

const std::string& gl_offence() {
  return gl.offence;
}
long gl_vertices() {
  return gl.vertices;
}
long gl_primitives() {
  return gl.primitives;
}

void reset_checking_gl() {
  gl = gl_model{};
}

void frame_begins() {
  if (gl.matrix_mode != GL_MODELVIEW) {
    offend("display", "entered with the matrix mode not GL_MODELVIEW");
  }
  gl.frame_start_depth = gl.modelview_depth;
}

void frame_ends() {
  if (gl.in_primitive) {
    offend("display", "returned inside glBegin/glEnd");
  }
  if (gl.matrix_mode != GL_MODELVIEW) {
    offend("display", "left the matrix mode not GL_MODELVIEW");
  }
  if (gl.modelview_depth != gl.frame_start_depth) {
    offend("display", "left the model-view stack at another depth than it found it");
  }
}

}  // namespace qf::fuzz

using qf::fuzz::gl;
using qf::fuzz::offend;
using qf::fuzz::outside_primitive;

extern "C" {

void GLAPIENTRY glBegin(GLenum mode) {
  if (gl.in_primitive) {
    offend("glBegin", "inside another glBegin/glEnd");
  }
  if (mode > GL_POLYGON) {
    offend("glBegin", "not a primitive mode");
  }
  gl.in_primitive = true;
}

void GLAPIENTRY glEnd() {
  if (!gl.in_primitive) {
    offend("glEnd", "without glBegin");
  }
  gl.in_primitive = false;
  ++gl.primitives;
}

void GLAPIENTRY glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
  if (!gl.in_primitive) {
    offend("glVertex3f", "outside glBegin/glEnd");
  }
  if (!qf::fuzz::finite({x, y, z})) {
    offend("glVertex3f", "a coordinate is not a finite number");
  }
  ++gl.vertices;
}

void GLAPIENTRY glNormal3f(GLfloat nx, GLfloat ny, GLfloat nz) {
  if (!qf::fuzz::finite({nx, ny, nz})) {
    offend("glNormal3f", "a component is not a finite number");
  }
}

void GLAPIENTRY glColor3f(GLfloat red, GLfloat green, GLfloat blue) {
  if (!qf::fuzz::finite({red, green, blue})) {
    offend("glColor3f", "a component is not a finite number");
  }
}

void GLAPIENTRY glMaterialfv(GLenum, GLenum, const GLfloat* params) {
  if (params == nullptr) {
    offend("glMaterialfv", "no values");
  }
}

void GLAPIENTRY glLightfv(GLenum, GLenum, const GLfloat* params) {
  outside_primitive("glLightfv");
  if (params == nullptr || !qf::fuzz::finite({params[0], params[1], params[2], params[3]})) {
    offend("glLightfv", "a value is missing or not a finite number");
  }
}

void GLAPIENTRY glClear(GLbitfield) {
  outside_primitive("glClear");
}

void GLAPIENTRY glPointSize(GLfloat size) {
  outside_primitive("glPointSize");
  if (!(size > 0)) {
    offend("glPointSize", "size not positive (GL_INVALID_VALUE)");
  }
}

void GLAPIENTRY glEnable(GLenum) {
  outside_primitive("glEnable");
}

void GLAPIENTRY glDisable(GLenum) {
  outside_primitive("glDisable");
}

void GLAPIENTRY glDepthFunc(GLenum) {
  outside_primitive("glDepthFunc");
}

void GLAPIENTRY glMatrixMode(GLenum mode) {
  outside_primitive("glMatrixMode");
  if (mode != GL_MODELVIEW && mode != GL_PROJECTION && mode != GL_TEXTURE) {
    offend("glMatrixMode", "not a matrix mode");
  }
  gl.matrix_mode = mode;
}

void GLAPIENTRY glViewport(GLint, GLint, GLsizei width, GLsizei height) {
  outside_primitive("glViewport");
  if (width < 0 || height < 0) {
    offend("glViewport", "negative width or height (GL_INVALID_VALUE)");
  }
}

void GLAPIENTRY glPushMatrix() {
  outside_primitive("glPushMatrix");
  int& depth = qf::fuzz::current_depth();
  const int limit = gl.matrix_mode == GL_PROJECTION ? qf::fuzz::projection_depth_limit
                                                    : qf::fuzz::modelview_depth_limit;
  if (depth >= limit) {
    offend("glPushMatrix", "stack overflow (GL_STACK_OVERFLOW)");
  }
  ++depth;
}

void GLAPIENTRY glPopMatrix() {
  outside_primitive("glPopMatrix");
  int& depth = qf::fuzz::current_depth();
  if (depth <= 1) {
    offend("glPopMatrix", "stack underflow (GL_STACK_UNDERFLOW)");
    return;
  }
  --depth;
}

void GLAPIENTRY glLoadIdentity() {
  outside_primitive("glLoadIdentity");
}

void GLAPIENTRY glMultMatrixd(const GLdouble* m) {
  outside_primitive("glMultMatrixd");
  for (int k = 0; k < 16; ++k) {
    if (!std::isfinite(m[k])) {
      offend("glMultMatrixd", "an element is not a finite number");
    }
  }
}

void GLAPIENTRY glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  outside_primitive("glRotatef");
  if (!qf::fuzz::finite({angle, x, y, z})) {
    offend("glRotatef", "a value is not a finite number");
  }
}

void GLAPIENTRY glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
  outside_primitive("glTranslatef");
  if (!qf::fuzz::finite({x, y, z})) {
    offend("glTranslatef", "a value is not a finite number");
  }
}

void GLAPIENTRY glScaled(GLdouble x, GLdouble y, GLdouble z) {
  outside_primitive("glScaled");
  if (!qf::fuzz::finite({x, y, z})) {
    offend("glScaled", "a value is not a finite number");
  }
}

void GLAPIENTRY glPolygonOffset(GLfloat factor, GLfloat units) {
  outside_primitive("glPolygonOffset");
  if (!qf::fuzz::finite({factor, units})) {
    offend("glPolygonOffset", "a value is not a finite number");
  }
}

void GLAPIENTRY glColorMaterial(GLenum face, GLenum mode) {
  outside_primitive("glColorMaterial");
  if ((face != GL_FRONT && face != GL_BACK && face != GL_FRONT_AND_BACK) ||
      (mode != GL_EMISSION && mode != GL_AMBIENT && mode != GL_DIFFUSE && mode != GL_SPECULAR &&
       mode != GL_AMBIENT_AND_DIFFUSE)) {
    offend("glColorMaterial", "not a face or not a material colour (GL_INVALID_ENUM)");
  }
}

void GLAPIENTRY glEnableClientState(GLenum array) {
  outside_primitive("glEnableClientState");
  bool* flag = qf::fuzz::client_array(array);
  if (flag == nullptr) {
    offend("glEnableClientState", "not an array the drawing code fills");
    return;
  }
  *flag = true;
}

void GLAPIENTRY glDisableClientState(GLenum array) {
  outside_primitive("glDisableClientState");
  bool* flag = qf::fuzz::client_array(array);
  if (flag == nullptr) {
    offend("glDisableClientState", "not an array the drawing code fills");
    return;
  }
  *flag = false;
}

void GLAPIENTRY glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  outside_primitive("glVertexPointer");
  if (size != 3 || type != GL_FLOAT || stride < 0 || pointer == nullptr) {
    offend("glVertexPointer", "not three floats per vertex at a valid address");
  }
  gl.vertex_pointer = static_cast<const float*>(pointer);
  gl.vertex_stride = stride;
}

void GLAPIENTRY glNormalPointer(GLenum type, GLsizei stride, const GLvoid* pointer) {
  outside_primitive("glNormalPointer");
  if (type != GL_FLOAT || stride < 0 || pointer == nullptr) {
    offend("glNormalPointer", "not three floats per normal at a valid address");
  }
  gl.normal_pointer = static_cast<const float*>(pointer);
  gl.normal_stride = stride;
}

void GLAPIENTRY glColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  outside_primitive("glColorPointer");
  if (size != 3 || type != GL_FLOAT || stride < 0 || pointer == nullptr) {
    offend("glColorPointer", "not three floats per colour at a valid address");
  }
  gl.color_pointer = static_cast<const float*>(pointer);
  gl.color_stride = stride;
}

void GLAPIENTRY glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  qf::fuzz::draw_arrays("glDrawArrays", mode, first, count);
}

void GLAPIENTRY glMultiDrawArrays(GLenum mode, const GLint* first, const GLsizei* count,
                                  GLsizei drawcount) {
  if (drawcount < 0 || (drawcount > 0 && (first == nullptr || count == nullptr))) {
    offend("glMultiDrawArrays", "no first vertices or counts for the draws");
    return;
  }
  for (GLsizei d = 0; d < drawcount; ++d) {
    qf::fuzz::draw_arrays("glMultiDrawArrays", mode, first[d], count[d]);
  }
}

void GLAPIENTRY glCullFace(GLenum mode) {
  outside_primitive("glCullFace");
  if (mode != GL_FRONT && mode != GL_BACK && mode != GL_FRONT_AND_BACK) {
    offend("glCullFace", "not a face (GL_INVALID_ENUM)");
  }
}

void GLAPIENTRY gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble z_near, GLdouble z_far) {
  outside_primitive("gluPerspective");
  if (!qf::fuzz::finite({fovy, aspect, z_near, z_far})) {
    offend("gluPerspective", "a value is not a finite number");
  }
}

}  // extern "C"
