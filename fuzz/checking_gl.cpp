// The checking stand-in for GL and GLU (see checking_gl.h). Every function below has the name,
// the parameters and the C linkage of the GL or GLU function it replaces, taken from Mesa's own
// headers, so the drawing code links against these unchanged.
#include "fuzz/checking_gl.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QF_CHECKING_GL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QF_CHECKING_GL_ASAN)
#define QF_CHECKING_GL_ASAN 1
#endif
#ifdef QF_CHECKING_GL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace qf::fuzz {
namespace {

// Depths GL guarantees for the two matrix stacks (GL_MAX_MODELVIEW_STACK_DEPTH is at least 32,
// GL_MAX_PROJECTION_STACK_DEPTH at least 2), the bottom entry included.
constexpr int modelview_depth_limit = 32;
constexpr int projection_depth_limit = 2;
// Depth GL guarantees for the server and the client attribute stacks (GL_MAX_ATTRIB_STACK_DEPTH,
// GL_MAX_CLIENT_ATTRIB_STACK_DEPTH: at least 16 each).
constexpr int attrib_depth_limit = 16;
// A 4 x 4 matrix as GL keeps it: column-major, element (row r, column c) at 4 c + r.
using matrix = std::array<double, 16>;

constexpr matrix identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// a * b.
matrix product(const matrix& a, const matrix& b) {
  matrix p{};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) {
        sum += a[4 * k + r] * b[4 * c + k];
      }
      p[4 * c + r] = sum;
    }
  }
  return p;
}

// A matrix stack: entries 0 ... depth - 1 in use, the current matrix at depth - 1. Room for one
// entry beyond GL's guarantee, so that an overflow is reported and then modelled as GL would
// not (the push is refused with GL_STACK_OVERFLOW) without writing outside the array.
struct matrix_stack {
  std::array<matrix, 33> entries{identity};
  int depth = 1;
  matrix& top() { return entries[static_cast<std::size_t>(depth - 1)]; }
};

struct gl_model {
  bool in_primitive = false;
  GLenum matrix_mode = GL_MODELVIEW;
  matrix_stack modelview;
  matrix_stack projection;
  matrix_stack texture;
  int frame_start_depth = 1;
  int attrib_depth = 0;
  int client_attrib_depth = 0;
  int frame_start_attrib_depth = 0;
  int frame_start_client_attrib_depth = 0;
  GLint viewport[4] = {0, 0, 0, 0};
  GLuint next_name = 1;  // framebuffer and renderbuffer names handed out
  // Names handed out and not yet deleted; the bindings (0: the window's own framebuffer).
  std::set<GLuint> framebuffers;
  std::set<GLuint> renderbuffers;
  GLuint read_framebuffer = 0;
  GLuint draw_framebuffer = 0;
  GLuint bound_renderbuffer = 0;
  // Storage size of each renderbuffer, and which renderbuffer each framebuffer's colour
  // attachment 0 is (0: none).
  std::vector<std::array<GLsizei, 2>> renderbuffer_sizes;
  std::vector<GLuint> colour_attachments;
  GLenum read_buffer = GL_BACK;
  // The error flags GL has raised and glGetError has not yet returned (one flag per code).
  std::set<GLenum> errors;
  // Calls (every function below but those between glBegin and glEnd) since the reset, and the
  // call that raises the planted error.
  long calls = 0;
  // The frame's surface bands, as glMultiDrawArrays drew them with GL_TRIANGLE_STRIP.
  surface_draw bands;
  long vertices = 0;
  long primitives = 0;
  long pixels_drawn = 0;
  long pixels_read = 0;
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

// The conditions the input chose: the window's samples, the planted error. Kept by
// reset_checking_gl (they are the machine's, not the context's).
gl_conditions conditions;

void raise(GLenum code) {
  gl.errors.insert(code);
}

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
  ++gl.calls;
  if (conditions.error != GL_NO_ERROR && gl.calls == conditions.error_at_call) {
    raise(conditions.error);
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

// Reads the `n` bytes at `bytes`, as GL reads a pixel block, so that a block shorter than its
// size claims is caught. NOTE: under AddressSanitizer one question about the shadow of the whole
// range answers for every byte at once (a byte read one by one is checked against the same
// shadow); the first byte outside a live block, if there is one, is then read so that
// AddressSanitizer reports it with its own account of the block. One byte of every page is read
// as well, so that memory mapped nowhere faults as a full read would. Without AddressSanitizer
// every byte is read.
void read_every_byte(const unsigned char* bytes, std::size_t n) {
  if (n == 0) {
    return;
  }
  volatile unsigned sum = 0;
#ifdef QF_CHECKING_GL_ASAN
  if (const void* outside = __asan_region_is_poisoned(const_cast<unsigned char*>(bytes), n)) {
    sum = sum + *static_cast<const volatile unsigned char*>(outside);
  }
  constexpr std::size_t page = 4096;
  for (std::size_t k = 0; k < n; k += page) {
    sum = sum + bytes[k];
  }
  sum = sum + bytes[n - 1];
#else
  for (std::size_t k = 0; k < n; ++k) {
    sum = sum + bytes[k];
  }
#endif
}

// Whether the three floats at `v` are finite numbers. NOTE: their sum taken in double is finite
// exactly when all three are (three floats cannot overflow a double; an infinity or a NaN among
// them makes the sum infinite or NaN), one test per element of an array drawn.
bool finite_triple(const float* v) {
  return std::isfinite(static_cast<double>(v[0]) + static_cast<double>(v[1]) +
                       static_cast<double>(v[2]));
}

matrix_stack& current_stack() {
  switch (gl.matrix_mode) {
    case GL_PROJECTION:
      return gl.projection;
    case GL_TEXTURE:
      return gl.texture;
    default:
      return gl.modelview;
  }
}

// The current matrix multiplied on the right by `m`, as every matrix command but the loads does.
void multiply(const char* call, const matrix& m) {
  for (const double v : m) {
    if (!std::isfinite(v)) {
      offend(call, "a matrix element is not a finite number");
      return;
    }
  }
  matrix& top = current_stack().top();
  top = product(top, m);
}

// glRotate's matrix: a turn by `degrees` about the axis (x, y, z), made a unit vector.
void rotate(const char* call, double degrees, double x, double y, double z) {
  const double length = std::sqrt(x * x + y * y + z * z);
  if (!(length > 0)) {
    offend(call, "an axis of no length");
    return;
  }
  x /= length;
  y /= length;
  z /= length;
  const double a = degrees * M_PI / 180;
  const double c = std::cos(a);
  const double s = std::sin(a);
  const double t = 1 - c;
  multiply(call, {t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0,  //
                  t * x * y - s * z, t * y * y + c, t * y * z + s * x, 0,  //
                  t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0,  //
                  0, 0, 0, 1});
}

// Where glGetDoublev and glGetFloatv find what they are asked: the matrices and the viewport.
// false for any other state, which this model does not keep.
bool get_state(GLenum name, double* data) {
  switch (name) {
    case GL_MODELVIEW_MATRIX:
      std::copy(gl.modelview.top().begin(), gl.modelview.top().end(), data);
      return true;
    case GL_PROJECTION_MATRIX:
      std::copy(gl.projection.top().begin(), gl.projection.top().end(), data);
      return true;
    case GL_TEXTURE_MATRIX:
      std::copy(gl.texture.top().begin(), gl.texture.top().end(), data);
      return true;
    case GL_VIEWPORT:
      for (int k = 0; k < 4; ++k) {
        data[k] = gl.viewport[k];
      }
      return true;
    default:
      return false;
  }
}

// Samples of the framebuffer bound for drawing (the window's, or one of ours: single-sampled).
int draw_samples() {
  return gl.draw_framebuffer == 0 ? conditions.samples : 0;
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
    if (!finite_triple(v)) {
      offend(call, "a vertex coordinate is not a finite number");
    }
    if (gl.normal_array) {
      const float* n = element(gl.normal_pointer, gl.normal_stride, i);
      if (!finite_triple(n)) {
        offend(call, "a normal component is not a finite number");
      }
    }
    if (gl.color_array) {
      const float* c = element(gl.color_pointer, gl.color_stride, i);
      if (!finite_triple(c)) {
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
long gl_pixels_drawn() {
  return gl.pixels_drawn;
}
long gl_pixels_read() {
  return gl.pixels_read;
}

void reset_checking_gl() {
  gl = gl_model{};
}

void set_gl_conditions(const gl_conditions& c) {
  conditions = c;
}
const gl_conditions& current_gl_conditions() {
  return conditions;
}
long gl_calls() {
  return gl.calls;
}
const surface_draw& frame_surface() {
  return gl.bands;
}

void frame_begins() {
  if (gl.matrix_mode != GL_MODELVIEW) {
    offend("display", "entered with the matrix mode not GL_MODELVIEW");
  }
  gl.bands = surface_draw{};
  gl.frame_start_depth = gl.modelview.depth;
  gl.frame_start_attrib_depth = gl.attrib_depth;
  gl.frame_start_client_attrib_depth = gl.client_attrib_depth;
}

void frame_ends() {
  if (gl.in_primitive) {
    offend("display", "returned inside glBegin/glEnd");
  }
  if (gl.matrix_mode != GL_MODELVIEW) {
    offend("display", "left the matrix mode not GL_MODELVIEW");
  }
  if (gl.modelview.depth != gl.frame_start_depth) {
    offend("display", "left the model-view stack at another depth than it found it");
  }
  if (!gl.framebuffers.empty() || !gl.renderbuffers.empty()) {
    offend("display", "left a framebuffer or renderbuffer of its own alive");
  }
  if (gl.read_framebuffer != 0 || gl.draw_framebuffer != 0 || gl.bound_renderbuffer != 0) {
    offend("display", "left a framebuffer or renderbuffer of its own bound");
  }
  if (gl.attrib_depth != gl.frame_start_attrib_depth ||
      gl.client_attrib_depth != gl.frame_start_client_attrib_depth) {
    offend("display", "left an attribute stack at another depth than it found it");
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

// GL accepts a shininess in 0 ... 128 only: GL_INVALID_VALUE beyond, the material unchanged.
void GLAPIENTRY glMaterialfv(GLenum, GLenum name, const GLfloat* params) {
  if (params == nullptr) {
    offend("glMaterialfv", "no values");
    return;
  }
  if (name == GL_SHININESS && !(params[0] >= 0 && params[0] <= 128)) {
    qf::fuzz::raise(GL_INVALID_VALUE);
  }
}

void GLAPIENTRY glLightfv(GLenum, GLenum, const GLfloat* params) {
  outside_primitive("glLightfv");
  if (params == nullptr || !qf::fuzz::finite({params[0], params[1], params[2], params[3]})) {
    offend("glLightfv", "a value is missing or not a finite number");
  }
}

// GL_LIGHT_MODEL_AMBIENT takes four values, the other parameters one.
void GLAPIENTRY glLightModelfv(GLenum name, const GLfloat* params) {
  outside_primitive("glLightModelfv");
  if (params == nullptr ||
      !(name == GL_LIGHT_MODEL_AMBIENT
            ? qf::fuzz::finite({params[0], params[1], params[2], params[3]})
            : qf::fuzz::finite({params[0]}))) {
    offend("glLightModelfv", "a value is missing or not a finite number");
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

void GLAPIENTRY glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  outside_primitive("glViewport");
  if (width < 0 || height < 0) {
    offend("glViewport", "negative width or height (GL_INVALID_VALUE)");
    return;
  }
  gl.viewport[0] = x;
  gl.viewport[1] = y;
  gl.viewport[2] = width;
  gl.viewport[3] = height;
}

void GLAPIENTRY glPushMatrix() {
  outside_primitive("glPushMatrix");
  qf::fuzz::matrix_stack& stack = qf::fuzz::current_stack();
  const int limit = gl.matrix_mode == GL_MODELVIEW ? qf::fuzz::modelview_depth_limit
                                                   : qf::fuzz::projection_depth_limit;
  if (stack.depth >= limit) {
    offend("glPushMatrix", "stack overflow (GL_STACK_OVERFLOW)");
    qf::fuzz::raise(GL_STACK_OVERFLOW);
    return;
  }
  stack.entries[static_cast<std::size_t>(stack.depth)] = stack.top();
  ++stack.depth;
}

void GLAPIENTRY glPopMatrix() {
  outside_primitive("glPopMatrix");
  qf::fuzz::matrix_stack& stack = qf::fuzz::current_stack();
  if (stack.depth <= 1) {
    offend("glPopMatrix", "stack underflow (GL_STACK_UNDERFLOW)");
    qf::fuzz::raise(GL_STACK_UNDERFLOW);
    return;
  }
  --stack.depth;
}

void GLAPIENTRY glLoadIdentity() {
  outside_primitive("glLoadIdentity");
  qf::fuzz::current_stack().top() = qf::fuzz::identity;
}

void GLAPIENTRY glLoadMatrixd(const GLdouble* m) {
  outside_primitive("glLoadMatrixd");
  qf::fuzz::matrix loaded{};
  for (int k = 0; k < 16; ++k) {
    if (!std::isfinite(m[k])) {
      offend("glLoadMatrixd", "an element is not a finite number");
      return;
    }
    loaded[static_cast<std::size_t>(k)] = m[k];
  }
  qf::fuzz::current_stack().top() = loaded;
}

void GLAPIENTRY glLoadMatrixf(const GLfloat* m) {
  GLdouble d[16];
  for (int k = 0; k < 16; ++k) {
    d[k] = m[k];
  }
  glLoadMatrixd(d);
}

void GLAPIENTRY glMultMatrixd(const GLdouble* m) {
  outside_primitive("glMultMatrixd");
  qf::fuzz::matrix factor{};
  for (int k = 0; k < 16; ++k) {
    factor[static_cast<std::size_t>(k)] = m[k];
  }
  qf::fuzz::multiply("glMultMatrixd", factor);
}

void GLAPIENTRY glMultMatrixf(const GLfloat* m) {
  outside_primitive("glMultMatrixf");
  qf::fuzz::matrix factor{};
  for (int k = 0; k < 16; ++k) {
    factor[static_cast<std::size_t>(k)] = m[k];
  }
  qf::fuzz::multiply("glMultMatrixf", factor);
}

void GLAPIENTRY glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  outside_primitive("glRotatef");
  if (!qf::fuzz::finite({angle, x, y, z})) {
    offend("glRotatef", "a value is not a finite number");
    return;
  }
  qf::fuzz::rotate("glRotatef", angle, x, y, z);
}

void GLAPIENTRY glRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z) {
  outside_primitive("glRotated");
  if (!qf::fuzz::finite({angle, x, y, z})) {
    offend("glRotated", "a value is not a finite number");
    return;
  }
  qf::fuzz::rotate("glRotated", angle, x, y, z);
}

void GLAPIENTRY glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
  outside_primitive("glTranslatef");
  if (!qf::fuzz::finite({x, y, z})) {
    offend("glTranslatef", "a value is not a finite number");
    return;
  }
  qf::fuzz::multiply("glTranslatef", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1});
}

void GLAPIENTRY glTranslated(GLdouble x, GLdouble y, GLdouble z) {
  outside_primitive("glTranslated");
  if (!qf::fuzz::finite({x, y, z})) {
    offend("glTranslated", "a value is not a finite number");
    return;
  }
  qf::fuzz::multiply("glTranslated", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1});
}

void GLAPIENTRY glScaled(GLdouble x, GLdouble y, GLdouble z) {
  outside_primitive("glScaled");
  if (!qf::fuzz::finite({x, y, z})) {
    offend("glScaled", "a value is not a finite number");
    return;
  }
  qf::fuzz::multiply("glScaled", {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1});
}

void GLAPIENTRY glScalef(GLfloat x, GLfloat y, GLfloat z) {
  glScaled(x, y, z);
}

void GLAPIENTRY glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top,
                        GLdouble z_near, GLdouble z_far) {
  outside_primitive("glOrtho");
  if (!qf::fuzz::finite({left, right, bottom, top, z_near, z_far}) || left == right ||
      bottom == top || z_near == z_far) {
    offend("glOrtho", "a value not finite or an empty box (GL_INVALID_VALUE)");
    qf::fuzz::raise(GL_INVALID_VALUE);
    return;
  }
  const double w = right - left;
  const double h = top - bottom;
  const double d = z_far - z_near;
  qf::fuzz::multiply("glOrtho", {2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, -2 / d, 0,
                                 -(right + left) / w, -(top + bottom) / h, -(z_far + z_near) / d, 1});
}

void GLAPIENTRY glFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top,
                          GLdouble z_near, GLdouble z_far) {
  outside_primitive("glFrustum");
  if (!qf::fuzz::finite({left, right, bottom, top, z_near, z_far}) || !(z_near > 0) ||
      !(z_far > 0) || left == right || bottom == top || z_near == z_far) {
    offend("glFrustum", "a value not finite, a plane not in front, or an empty box "
                        "(GL_INVALID_VALUE)");
    qf::fuzz::raise(GL_INVALID_VALUE);
    return;
  }
  const double w = right - left;
  const double h = top - bottom;
  const double d = z_far - z_near;
  qf::fuzz::multiply("glFrustum", {2 * z_near / w, 0, 0, 0, 0, 2 * z_near / h, 0, 0,
                                   (right + left) / w, (top + bottom) / h, -(z_far + z_near) / d, -1,
                                   0, 0, -2 * z_far * z_near / d, 0});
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
  const bool bands = mode == GL_TRIANGLE_STRIP && !gl.bands.drawn;
  if (bands) {
    qf::fuzz::surface_draw& b = gl.bands;
    b.drawn = true;
    b.modelview = gl.modelview.top();
    b.projection = gl.projection.top();
    for (int k = 0; k < 4; ++k) {
      b.viewport[static_cast<std::size_t>(k)] = gl.viewport[k];
    }
    b.positions = gl.vertex_pointer;
    b.stride = gl.vertex_stride;
  }
  for (GLsizei d = 0; d < drawcount; ++d) {
    qf::fuzz::draw_arrays("glMultiDrawArrays", mode, first[d], count[d]);
    if (bands) {
      gl.bands.strips.push_back({first[d], count[d]});
    }
  }
}

void GLAPIENTRY glCullFace(GLenum mode) {
  outside_primitive("glCullFace");
  if (mode != GL_FRONT && mode != GL_BACK && mode != GL_FRONT_AND_BACK) {
    offend("glCullFace", "not a face (GL_INVALID_ENUM)");
  }
}

// GLU's perspective: f = cot(fovy / 2) on x (divided by the aspect) and y, the depth range
// z_near ... z_far onto -1 ... 1, w = -z. GLU leaves the matrix as it was when the depth range
// is empty or the sine of half the angle or the aspect is 0 (a window of no width).
void GLAPIENTRY gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble z_near, GLdouble z_far) {
  outside_primitive("gluPerspective");
  if (!qf::fuzz::finite({fovy, aspect, z_near, z_far})) {
    offend("gluPerspective", "a value is not a finite number");
    return;
  }
  const double half = fovy / 2 * M_PI / 180;
  const double depth = z_far - z_near;
  const double sine = std::sin(half);
  if (depth == 0 || sine == 0 || aspect == 0) {
    return;  // GLU's own answer to a window of no width: the picture is empty anyway
  }
  const double f = std::cos(half) / sine;
  qf::fuzz::multiply("gluPerspective", {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0,
                                        -(z_far + z_near) / depth, -1, 0, 0,
                                        -2 * z_near * z_far / depth, 0});
}

// GLU's look-at: the eye moved to the origin looking down -z, `up` turned into +y.
void GLAPIENTRY gluLookAt(GLdouble eye_x, GLdouble eye_y, GLdouble eye_z, GLdouble centre_x,
                          GLdouble centre_y, GLdouble centre_z, GLdouble up_x, GLdouble up_y,
                          GLdouble up_z) {
  outside_primitive("gluLookAt");
  if (!qf::fuzz::finite({eye_x, eye_y, eye_z, centre_x, centre_y, centre_z, up_x, up_y, up_z})) {
    offend("gluLookAt", "a value is not a finite number");
    return;
  }
  double f[3] = {centre_x - eye_x, centre_y - eye_y, centre_z - eye_z};
  const double up[3] = {up_x, up_y, up_z};
  const double f_length = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  double side[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2],
                    f[0] * up[1] - f[1] * up[0]};
  const double side_length = std::sqrt(side[0] * side[0] + side[1] * side[1] + side[2] * side[2]);
  if (!(f_length > 0) || !(side_length > 0)) {
    offend("gluLookAt", "no direction: the eye on the centre, or up along the line of sight");
    return;
  }
  for (int k = 0; k < 3; ++k) {
    f[k] /= f_length;
    side[k] /= side_length;
  }
  const double u[3] = {side[1] * f[2] - side[2] * f[1], side[2] * f[0] - side[0] * f[2],
                       side[0] * f[1] - side[1] * f[0]};
  qf::fuzz::multiply("gluLookAt", {side[0], u[0], -f[0], 0, side[1], u[1], -f[1], 0, side[2], u[2],
                                   -f[2], 0, 0, 0, 0, 1});
  qf::fuzz::multiply("gluLookAt", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -eye_x, -eye_y, -eye_z, 1});
}

// ---- The overlay: state queries, attribute stacks, pixel transfers ------------------------------

void GLAPIENTRY glGetIntegerv(GLenum name, GLint* data) {
  outside_primitive("glGetIntegerv");
  if (data == nullptr) {
    offend("glGetIntegerv", "no place for the value");
    return;
  }
  switch (name) {
    case GL_VIEWPORT:
      for (int k = 0; k < 4; ++k) {
        data[k] = gl.viewport[k];
      }
      break;
    case GL_SAMPLES:
      data[0] = qf::fuzz::draw_samples();
      break;
    case GL_READ_FRAMEBUFFER_BINDING:
      data[0] = static_cast<GLint>(gl.read_framebuffer);
      break;
    case GL_DRAW_FRAMEBUFFER_BINDING:
      data[0] = static_cast<GLint>(gl.draw_framebuffer);
      break;
    case GL_RENDERBUFFER_BINDING:
      data[0] = static_cast<GLint>(gl.bound_renderbuffer);
      break;
    default:
      data[0] = 0;  // no program, no buffer
      break;
  }
}

void GLAPIENTRY glGetDoublev(GLenum name, GLdouble* data) {
  outside_primitive("glGetDoublev");
  if (data == nullptr) {
    offend("glGetDoublev", "no place for the value");
    return;
  }
  if (!qf::fuzz::get_state(name, data)) {
    offend("glGetDoublev", "asks for a state the checking GL does not keep");
  }
}

void GLAPIENTRY glGetFloatv(GLenum name, GLfloat* data) {
  outside_primitive("glGetFloatv");
  double d[16];
  if (data == nullptr) {
    offend("glGetFloatv", "no place for the value");
    return;
  }
  if (!qf::fuzz::get_state(name, d)) {
    offend("glGetFloatv", "asks for a state the checking GL does not keep");
    return;
  }
  const int n = name == GL_VIEWPORT ? 4 : 16;
  for (int k = 0; k < n; ++k) {
    data[k] = static_cast<GLfloat>(d[k]);
  }
}

// One raised flag, the lowest code first, cleared as it is returned.
GLenum GLAPIENTRY glGetError() {
  outside_primitive("glGetError");
  if (gl.errors.empty()) {
    return GL_NO_ERROR;
  }
  const GLenum code = *gl.errors.begin();
  gl.errors.erase(gl.errors.begin());
  return code;
}

void GLAPIENTRY glPushAttrib(GLbitfield) {
  outside_primitive("glPushAttrib");
  if (gl.attrib_depth >= qf::fuzz::attrib_depth_limit) {
    offend("glPushAttrib", "stack overflow (GL_STACK_OVERFLOW)");
  }
  ++gl.attrib_depth;
}

void GLAPIENTRY glPopAttrib() {
  outside_primitive("glPopAttrib");
  if (gl.attrib_depth <= 0) {
    offend("glPopAttrib", "stack underflow (GL_STACK_UNDERFLOW)");
    return;
  }
  --gl.attrib_depth;
}

void GLAPIENTRY glPushClientAttrib(GLbitfield) {
  outside_primitive("glPushClientAttrib");
  if (gl.client_attrib_depth >= qf::fuzz::attrib_depth_limit) {
    offend("glPushClientAttrib", "stack overflow (GL_STACK_OVERFLOW)");
  }
  ++gl.client_attrib_depth;
}

void GLAPIENTRY glPopClientAttrib() {
  outside_primitive("glPopClientAttrib");
  if (gl.client_attrib_depth <= 0) {
    offend("glPopClientAttrib", "stack underflow (GL_STACK_UNDERFLOW)");
    return;
  }
  --gl.client_attrib_depth;
}

void GLAPIENTRY glPixelStorei(GLenum name, GLint value) {
  outside_primitive("glPixelStorei");
  const bool alignment = name == GL_PACK_ALIGNMENT || name == GL_UNPACK_ALIGNMENT;
  if (value < 0 || (alignment && value != 1 && value != 2 && value != 4 && value != 8)) {
    offend("glPixelStorei", "a value GL refuses (GL_INVALID_VALUE)");
  }
}

void GLAPIENTRY glPixelTransferi(GLenum, GLint) {
  outside_primitive("glPixelTransferi");
}

void GLAPIENTRY glPixelZoom(GLfloat x, GLfloat y) {
  outside_primitive("glPixelZoom");
  if (!qf::fuzz::finite({x, y})) {
    offend("glPixelZoom", "a factor is not a finite number");
  }
}

void GLAPIENTRY glWindowPos2i(GLint, GLint) {
  outside_primitive("glWindowPos2i");
}

void GLAPIENTRY glUseProgram(GLuint) {
  outside_primitive("glUseProgram");
}

void GLAPIENTRY glBindBuffer(GLenum, GLuint) {
  outside_primitive("glBindBuffer");
}

void GLAPIENTRY glBlendEquation(GLenum) {
  outside_primitive("glBlendEquation");
}

void GLAPIENTRY glBlendFunc(GLenum, GLenum) {
  outside_primitive("glBlendFunc");
}

void GLAPIENTRY glColorMask(GLboolean, GLboolean, GLboolean, GLboolean) {
  outside_primitive("glColorMask");
}

// Reads every byte of the image, so that AddressSanitizer sees a block shorter than its width
// and height claim.
void GLAPIENTRY glDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type,
                             const void* pixels) {
  outside_primitive("glDrawPixels");
  if (width < 0 || height < 0) {
    offend("glDrawPixels", "negative width or height (GL_INVALID_VALUE)");
    return;
  }
  if (format != GL_BGRA || type != GL_UNSIGNED_INT_8_8_8_8_REV) {
    offend("glDrawPixels", "not the 32-bit words the text block is made of");
    return;
  }
  if (pixels == nullptr && width > 0 && height > 0) {
    offend("glDrawPixels", "no pixels");
    return;
  }
  qf::fuzz::read_every_byte(static_cast<const unsigned char*>(pixels),
                            static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  gl.pixels_drawn += static_cast<long>(width) * height;
}

// Writes every byte asked for (a pattern of the position), so that AddressSanitizer sees a
// buffer shorter than the read. GL refuses to read a multisampled framebuffer
// (GL_INVALID_OPERATION): its samples must be resolved into a single-sampled one first.
void GLAPIENTRY glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                             GLenum type, void* pixels) {
  outside_primitive("glReadPixels");
  if (width < 0 || height < 0) {
    offend("glReadPixels", "negative width or height (GL_INVALID_VALUE)");
    return;
  }
  if (format != GL_RGBA || type != GL_UNSIGNED_BYTE) {
    offend("glReadPixels", "not the RGBA bytes the picture is made of");
    return;
  }
  if (gl.read_framebuffer == 0 && qf::fuzz::conditions.samples > 0) {
    offend("glReadPixels", "reads a multisampled framebuffer (GL_INVALID_OPERATION)");
    qf::fuzz::raise(GL_INVALID_OPERATION);
    return;
  }
  if (gl.read_framebuffer != 0) {
    const GLuint colour = gl.colour_attachments[gl.read_framebuffer];
    if (colour == 0 || gl.read_buffer != GL_COLOR_ATTACHMENT0) {
      offend("glReadPixels", "the framebuffer read has no colour buffer to read "
                             "(GL_INVALID_FRAMEBUFFER_OPERATION)");
      qf::fuzz::raise(GL_INVALID_FRAMEBUFFER_OPERATION);
      return;
    }
    const auto& size = gl.renderbuffer_sizes[colour];
    if (x < 0 || y < 0 || static_cast<long>(x) + width > size[0] ||
        static_cast<long>(y) + height > size[1]) {
      offend("glReadPixels", "reads beyond the renderbuffer's storage (undefined pixels)");
    }
  } else if (gl.read_buffer != GL_BACK && gl.read_buffer != GL_FRONT) {
    offend("glReadPixels", "the window's framebuffer read through another buffer than its own");
  }
  auto* bytes = static_cast<unsigned char*>(pixels);
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  for (std::size_t k = 0; k < n; ++k) {
    bytes[k] = static_cast<unsigned char>((k / 4) % 251);
  }
  gl.pixels_read += static_cast<long>(width) * height;
}

// The window's framebuffer has GL_BACK (and GL_FRONT); ours only their colour attachment.
void GLAPIENTRY glReadBuffer(GLenum buffer) {
  outside_primitive("glReadBuffer");
  const bool window = gl.read_framebuffer == 0;
  if ((window && buffer != GL_BACK && buffer != GL_FRONT) ||
      (!window && buffer != GL_COLOR_ATTACHMENT0)) {
    offend("glReadBuffer", "a buffer the framebuffer read does not have (GL_INVALID_OPERATION)");
    qf::fuzz::raise(GL_INVALID_OPERATION);
    return;
  }
  gl.read_buffer = buffer;
}

void GLAPIENTRY glGenFramebuffers(GLsizei n, GLuint* names) {
  outside_primitive("glGenFramebuffers");
  if (n < 0) {
    offend("glGenFramebuffers", "a negative count (GL_INVALID_VALUE)");
    return;
  }
  for (GLsizei k = 0; k < n; ++k) {
    names[k] = gl.next_name++;
    gl.framebuffers.insert(names[k]);
    gl.colour_attachments.resize(gl.next_name, 0);
    gl.colour_attachments[names[k]] = 0;
  }
}

void GLAPIENTRY glGenRenderbuffers(GLsizei n, GLuint* names) {
  outside_primitive("glGenRenderbuffers");
  if (n < 0) {
    offend("glGenRenderbuffers", "a negative count (GL_INVALID_VALUE)");
    return;
  }
  for (GLsizei k = 0; k < n; ++k) {
    names[k] = gl.next_name++;
    gl.renderbuffers.insert(names[k]);
    gl.renderbuffer_sizes.resize(gl.next_name, {0, 0});
    gl.renderbuffer_sizes[names[k]] = {0, 0};
  }
}

// Deleting a bound name binds 0 in its place, as GL does.
void GLAPIENTRY glDeleteFramebuffers(GLsizei n, const GLuint* names) {
  outside_primitive("glDeleteFramebuffers");
  if (n < 0 || (n > 0 && names == nullptr)) {
    offend("glDeleteFramebuffers", "a negative count or no names (GL_INVALID_VALUE)");
    return;
  }
  for (GLsizei k = 0; k < n; ++k) {
    gl.framebuffers.erase(names[k]);
    if (gl.read_framebuffer == names[k]) {
      gl.read_framebuffer = 0;
    }
    if (gl.draw_framebuffer == names[k]) {
      gl.draw_framebuffer = 0;
    }
  }
}

void GLAPIENTRY glDeleteRenderbuffers(GLsizei n, const GLuint* names) {
  outside_primitive("glDeleteRenderbuffers");
  if (n < 0 || (n > 0 && names == nullptr)) {
    offend("glDeleteRenderbuffers", "a negative count or no names (GL_INVALID_VALUE)");
    return;
  }
  for (GLsizei k = 0; k < n; ++k) {
    gl.renderbuffers.erase(names[k]);
    if (gl.bound_renderbuffer == names[k]) {
      gl.bound_renderbuffer = 0;
    }
  }
}

void GLAPIENTRY glBindFramebuffer(GLenum target, GLuint name) {
  outside_primitive("glBindFramebuffer");
  if (name != 0 && gl.framebuffers.count(name) == 0) {
    offend("glBindFramebuffer", "a name not handed out or deleted (GL_INVALID_OPERATION)");
    qf::fuzz::raise(GL_INVALID_OPERATION);
    return;
  }
  if (target == GL_READ_FRAMEBUFFER || target == GL_FRAMEBUFFER) {
    if (gl.read_framebuffer != name) {
      // Each framebuffer keeps its own read buffer: the window's back buffer, our colour.
      gl.read_buffer = name == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0;
    }
    gl.read_framebuffer = name;
  }
  if (target == GL_DRAW_FRAMEBUFFER || target == GL_FRAMEBUFFER) {
    gl.draw_framebuffer = name;
  }
  if (target != GL_READ_FRAMEBUFFER && target != GL_DRAW_FRAMEBUFFER && target != GL_FRAMEBUFFER) {
    offend("glBindFramebuffer", "not a framebuffer target (GL_INVALID_ENUM)");
  }
}

void GLAPIENTRY glBindRenderbuffer(GLenum, GLuint name) {
  outside_primitive("glBindRenderbuffer");
  if (name != 0 && gl.renderbuffers.count(name) == 0) {
    offend("glBindRenderbuffer", "a name not handed out or deleted (GL_INVALID_OPERATION)");
    qf::fuzz::raise(GL_INVALID_OPERATION);
    return;
  }
  gl.bound_renderbuffer = name;
}

void GLAPIENTRY glRenderbufferStorage(GLenum, GLenum, GLsizei width, GLsizei height) {
  outside_primitive("glRenderbufferStorage");
  if (width < 0 || height < 0) {
    offend("glRenderbufferStorage", "negative width or height (GL_INVALID_VALUE)");
    return;
  }
  if (gl.bound_renderbuffer == 0) {
    offend("glRenderbufferStorage", "no renderbuffer bound (GL_INVALID_OPERATION)");
    return;
  }
  gl.renderbuffer_sizes[gl.bound_renderbuffer] = {width, height};
}

void GLAPIENTRY glFramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum,
                                          GLuint renderbuffer) {
  outside_primitive("glFramebufferRenderbuffer");
  const GLuint framebuffer =
      target == GL_READ_FRAMEBUFFER ? gl.read_framebuffer : gl.draw_framebuffer;
  if (framebuffer == 0) {
    offend("glFramebufferRenderbuffer", "attaches to the window's framebuffer "
                                        "(GL_INVALID_OPERATION)");
    return;
  }
  if (renderbuffer != 0 && gl.renderbuffers.count(renderbuffer) == 0) {
    offend("glFramebufferRenderbuffer", "a renderbuffer not handed out or deleted");
    return;
  }
  if (attachment == GL_COLOR_ATTACHMENT0) {
    gl.colour_attachments[framebuffer] = renderbuffer;
  }
}

// The resolve: from a multisampled framebuffer GL blits only between rectangles of the same
// size (GL_INVALID_OPERATION otherwise); both framebuffers must have a colour buffer.
void GLAPIENTRY glBlitFramebuffer(GLint src_x0, GLint src_y0, GLint src_x1, GLint src_y1,
                                  GLint dst_x0, GLint dst_y0, GLint dst_x1, GLint dst_y1,
                                  GLbitfield, GLenum) {
  outside_primitive("glBlitFramebuffer");
  const bool multisampled = gl.read_framebuffer == 0 && qf::fuzz::conditions.samples > 0;
  if (multisampled &&
      (src_x0 != dst_x0 || src_y0 != dst_y0 || src_x1 != dst_x1 || src_y1 != dst_y1)) {
    offend("glBlitFramebuffer", "resolves between rectangles of different sizes "
                                "(GL_INVALID_OPERATION)");
    qf::fuzz::raise(GL_INVALID_OPERATION);
    return;
  }
  if (gl.draw_framebuffer != 0 && gl.colour_attachments[gl.draw_framebuffer] == 0) {
    offend("glBlitFramebuffer", "the framebuffer drawn to has no colour buffer "
                                "(GL_INVALID_FRAMEBUFFER_OPERATION)");
    qf::fuzz::raise(GL_INVALID_FRAMEBUFFER_OPERATION);
    return;
  }
  if (gl.draw_framebuffer == gl.read_framebuffer) {
    offend("glBlitFramebuffer", "from a framebuffer onto itself");
  }
}

// GLU's own arithmetic: the object point through the model-view and projection matrices
// (column-major) and the viewport; GL_FALSE when the point lies in the eye's plane (w = 0).
GLint GLAPIENTRY gluProject(GLdouble x, GLdouble y, GLdouble z, const GLdouble* model,
                            const GLdouble* projection, const GLint* viewport, GLdouble* wx,
                            GLdouble* wy, GLdouble* wz) {
  outside_primitive("gluProject");
  if (!qf::fuzz::finite({x, y, z})) {
    offend("gluProject", "a coordinate is not a finite number");
  }
  const double in[4] = {x, y, z, 1};
  double eye[4];
  double clip[4];
  for (int r = 0; r < 4; ++r) {
    eye[r] = 0;
    for (int c = 0; c < 4; ++c) {
      eye[r] += model[4 * c + r] * in[c];
    }
  }
  for (int r = 0; r < 4; ++r) {
    clip[r] = 0;
    for (int c = 0; c < 4; ++c) {
      clip[r] += projection[4 * c + r] * eye[c];
    }
  }
  if (clip[3] == 0) {
    return GL_FALSE;
  }
  *wx = viewport[0] + viewport[2] * (clip[0] / clip[3] + 1) / 2;
  *wy = viewport[1] + viewport[3] * (clip[1] / clip[3] + 1) / 2;
  *wz = (clip[2] / clip[3] + 1) / 2;
  return GL_TRUE;
}

}  // extern "C"
