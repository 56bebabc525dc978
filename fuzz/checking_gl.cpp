// The checking stand-in for GL and GLU (see checking_gl.h). Every function below has the name,
// the parameters and the C linkage of the GL or GLU function it replaces, taken from Mesa's own
// headers, so the drawing code links against these unchanged.
#include "fuzz/checking_gl.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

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
// Samples per pixel that GL_SAMPLES reports: the window asks for a multisampled visual, so the
// picture read-back takes its resolving path.
constexpr int window_samples = 4;

struct gl_model {
  bool in_primitive = false;
  GLenum matrix_mode = GL_MODELVIEW;
  int modelview_depth = 1;
  int projection_depth = 1;
  int frame_start_depth = 1;
  int attrib_depth = 0;
  int client_attrib_depth = 0;
  int frame_start_attrib_depth = 0;
  int frame_start_client_attrib_depth = 0;
  GLint viewport[4] = {0, 0, 0, 0};
  GLuint next_name = 1;  // framebuffer and renderbuffer names handed out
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

void frame_begins() {
  if (gl.matrix_mode != GL_MODELVIEW) {
    offend("display", "entered with the matrix mode not GL_MODELVIEW");
  }
  gl.frame_start_depth = gl.modelview_depth;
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
  if (gl.modelview_depth != gl.frame_start_depth) {
    offend("display", "left the model-view stack at another depth than it found it");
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
      data[0] = qf::fuzz::window_samples;
      break;
    default:
      data[0] = 0;  // bindings: the window's own framebuffer, no program, no buffer
      break;
  }
}

void GLAPIENTRY glGetDoublev(GLenum, GLdouble* data) {
  outside_primitive("glGetDoublev");
  if (data == nullptr) {
    offend("glGetDoublev", "no place for the value");
    return;
  }
  for (int k = 0; k < 16; ++k) {
    data[k] = k % 5 == 0 ? 1 : 0;  // the identity, for the matrices
  }
}

GLenum GLAPIENTRY glGetError() {
  outside_primitive("glGetError");
  return GL_NO_ERROR;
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
// buffer shorter than the read.
void GLAPIENTRY glReadPixels(GLint, GLint, GLsizei width, GLsizei height, GLenum format,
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
  auto* bytes = static_cast<unsigned char*>(pixels);
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  for (std::size_t k = 0; k < n; ++k) {
    bytes[k] = static_cast<unsigned char>((k / 4) % 251);
  }
  gl.pixels_read += static_cast<long>(width) * height;
}

void GLAPIENTRY glReadBuffer(GLenum) {
  outside_primitive("glReadBuffer");
}

void GLAPIENTRY glGenFramebuffers(GLsizei n, GLuint* names) {
  outside_primitive("glGenFramebuffers");
  if (n < 0) {
    offend("glGenFramebuffers", "a negative count (GL_INVALID_VALUE)");
  }
  for (GLsizei k = 0; k < n; ++k) {
    names[k] = gl.next_name++;
  }
}

void GLAPIENTRY glGenRenderbuffers(GLsizei n, GLuint* names) {
  outside_primitive("glGenRenderbuffers");
  if (n < 0) {
    offend("glGenRenderbuffers", "a negative count (GL_INVALID_VALUE)");
  }
  for (GLsizei k = 0; k < n; ++k) {
    names[k] = gl.next_name++;
  }
}

void GLAPIENTRY glDeleteFramebuffers(GLsizei n, const GLuint* names) {
  outside_primitive("glDeleteFramebuffers");
  if (n < 0 || (n > 0 && names == nullptr)) {
    offend("glDeleteFramebuffers", "a negative count or no names (GL_INVALID_VALUE)");
  }
}

void GLAPIENTRY glDeleteRenderbuffers(GLsizei n, const GLuint* names) {
  outside_primitive("glDeleteRenderbuffers");
  if (n < 0 || (n > 0 && names == nullptr)) {
    offend("glDeleteRenderbuffers", "a negative count or no names (GL_INVALID_VALUE)");
  }
}

void GLAPIENTRY glBindFramebuffer(GLenum, GLuint) {
  outside_primitive("glBindFramebuffer");
}

void GLAPIENTRY glBindRenderbuffer(GLenum, GLuint) {
  outside_primitive("glBindRenderbuffer");
}

void GLAPIENTRY glRenderbufferStorage(GLenum, GLenum, GLsizei width, GLsizei height) {
  outside_primitive("glRenderbufferStorage");
  if (width < 0 || height < 0) {
    offend("glRenderbufferStorage", "negative width or height (GL_INVALID_VALUE)");
  }
}

void GLAPIENTRY glFramebufferRenderbuffer(GLenum, GLenum, GLenum, GLuint) {
  outside_primitive("glFramebufferRenderbuffer");
}

void GLAPIENTRY glBlitFramebuffer(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint,
                                  GLbitfield, GLenum) {
  outside_primitive("glBlitFramebuffer");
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
