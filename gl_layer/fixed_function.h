// The fixed-function OpenGL calls the drawing (render/) makes, implemented over one GLSL program
// for contexts that have no fixed-function pipeline: OpenGL ES 3.0 / WebGL2 (the browser build).
// The drawing is compiled once, against the desktop's GL (render/gl.h); a program that draws
// through the layer links quellform_gl_layer as its GL backend in place of the desktop's GL and
// GLU (cmake/Backends.cmake), and an ES 3 library (WebGL2 in the browser, libGLESv2 on the
// desktop) for the rest.
//
// What is implemented, and how:
//  - the modelview and projection stacks (glMatrixMode, glLoadIdentity, glPush/PopMatrix,
//    glTranslatef, glRotatef, glScaled, glMultMatrixd, gluPerspective) on the CPU in single
//    precision, multiplied in the order a fixed-function implementation multiplies them;
//    glGetDoublev reads them back, gluProject maps through them;
//  - lighting per vertex by the fixed-function formula: emission, the scene ambient light, and for
//    each of lights 0 and 1 (directional) its ambient, diffuse (n . l) and specular (n . h)^s
//    terms, the colour clamped to [0, 1]; glMaterialfv (front), glLightfv (the position taken
//    through the modelview matrix when given), glColorMaterial (diffuse or ambient and diffuse);
//  - client vertex, normal and colour arrays (any stride, 0 meaning tightly packed), streamed into
//    buffers at each draw; glDrawArrays and glMultiDrawArrays;
//  - glBegin / glEnd with glVertex3f and glColor3f (each vertex takes the current colour);
//  - glWindowPos2i, glPixelZoom and glDrawPixels (GL_BGRA with GL_UNSIGNED_INT_8_8_8_8_REV, or
//    GL_RGBA bytes) as a textured rectangle in window coordinates, not clipped to the viewport;
//  - glPushAttrib / glPopAttrib for the enables, the blend function, the pixel zoom, the raster
//    position and the current colour; glPushClientAttrib / glPopClientAttrib for the pixel
//    store settings; the pixel store settings and capabilities ES has not are accepted and have no
//    effect (their desktop defaults are the only values the drawing uses).
// Everything else is ES's own call. Needs a current ES 3 context (WebGL2); gl_layer_start() is
// called once after it is made.
#pragma once

#include <GLES3/gl3.h>

using GLdouble = double;

// The desktop's enumerants that ES lacks (values from the desktop's gl.h).
#ifndef GL_LIGHTING
#define GL_LIGHTING 0x0B50
#endif
#ifndef GL_LIGHT0
#define GL_LIGHT0 0x4000
#endif
#ifndef GL_LIGHT1
#define GL_LIGHT1 0x4001
#endif
#ifndef GL_AMBIENT
#define GL_AMBIENT 0x1200
#endif
#ifndef GL_DIFFUSE
#define GL_DIFFUSE 0x1201
#endif
#ifndef GL_SPECULAR
#define GL_SPECULAR 0x1202
#endif
#ifndef GL_POSITION
#define GL_POSITION 0x1203
#endif
#ifndef GL_EMISSION
#define GL_EMISSION 0x1600
#endif
#ifndef GL_SHININESS
#define GL_SHININESS 0x1601
#endif
#ifndef GL_AMBIENT_AND_DIFFUSE
#define GL_AMBIENT_AND_DIFFUSE 0x1602
#endif
#ifndef GL_LIGHT_MODEL_AMBIENT
#define GL_LIGHT_MODEL_AMBIENT 0x0B53
#endif
#ifndef GL_COLOR_MATERIAL
#define GL_COLOR_MATERIAL 0x0B57
#endif
#ifndef GL_VERTEX_ARRAY
#define GL_VERTEX_ARRAY 0x8074
#endif
#ifndef GL_NORMAL_ARRAY
#define GL_NORMAL_ARRAY 0x8075
#endif
#ifndef GL_COLOR_ARRAY
#define GL_COLOR_ARRAY 0x8076
#endif
#ifndef GL_MODELVIEW
#define GL_MODELVIEW 0x1700
#endif
#ifndef GL_PROJECTION
#define GL_PROJECTION 0x1701
#endif
#ifndef GL_MODELVIEW_MATRIX
#define GL_MODELVIEW_MATRIX 0x0BA6
#endif
#ifndef GL_PROJECTION_MATRIX
#define GL_PROJECTION_MATRIX 0x0BA7
#endif
#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif
#ifndef GL_UNSIGNED_INT_8_8_8_8_REV
#define GL_UNSIGNED_INT_8_8_8_8_REV 0x8367
#endif
#ifndef GL_TEXTURE_1D
#define GL_TEXTURE_1D 0x0DE0
#endif
#ifndef GL_FOG
#define GL_FOG 0x0B60
#endif
#ifndef GL_ALPHA_TEST
#define GL_ALPHA_TEST 0x0BC0
#endif
#ifndef GL_COLOR_LOGIC_OP
#define GL_COLOR_LOGIC_OP 0x0BF2
#endif
#ifndef GL_MAP_COLOR
#define GL_MAP_COLOR 0x0D10
#endif
#ifndef GL_UNPACK_SWAP_BYTES
#define GL_UNPACK_SWAP_BYTES 0x0CF0
#endif
#ifndef GL_UNPACK_LSB_FIRST
#define GL_UNPACK_LSB_FIRST 0x0CF1
#endif
#ifndef GL_PACK_SWAP_BYTES
#define GL_PACK_SWAP_BYTES 0x0D00
#endif
#ifndef GL_PACK_LSB_FIRST
#define GL_PACK_LSB_FIRST 0x0D01
#endif
#ifndef GL_CURRENT_BIT
#define GL_CURRENT_BIT 0x00000001
#endif
#ifndef GL_ENABLE_BIT
#define GL_ENABLE_BIT 0x00002000
#endif
#ifndef GL_PIXEL_MODE_BIT
#define GL_PIXEL_MODE_BIT 0x00000020
#endif
#ifndef GL_CLIENT_PIXEL_STORE_BIT
#define GL_CLIENT_PIXEL_STORE_BIT 0x00000001
#endif

// The calls ES has as well that the layer must see (fixed-function capabilities and queries):
// declared, and renamed for the code that includes this header, in render/gl_backend.h.
#include "render/gl_backend.h"

// Starts the layer in the current context: compiles its program, makes its buffers and texture,
// and sets the fixed-function defaults (lights, material, matrices). `framebuffer_width` x
// `framebuffer_height` is the size of the window's framebuffer in pixels (for glDrawPixels).
// Returns false, with nothing drawn from then on, if the program does not compile.
bool gl_layer_start(int framebuffer_width, int framebuffer_height);

// The window's framebuffer changed size (pixels).
void gl_layer_set_framebuffer_size(int width, int height);

// Drawing in a window's row order (on) or in a framebuffer object's (off, at start). A window
// system stores its colour buffer top row first, a framebuffer object bottom row first, and the
// sample positions of a multisampled pixel are fixed in memory: drawn into a framebuffer object
// in its own order, every partly covered pixel of an edge or a line covers other samples than in a
// window, and comes out a shade different. On, everything is drawn mirrored top to bottom (the
// clip-space y negated, glDrawPixels' rectangles too, the viewport taken from the top), so that
// the caller can draw into a framebuffer object and show it turned upright, as a window shows its
// own; glReadPixels then gives the rows bottom first, as from a window.
void gl_layer_set_window_order(bool on);

// The fixed-function calls, by their GL names and with C linkage, as the desktop's GL and GLU
// define them: the drawing, compiled against those, calls these when the layer is linked.
extern "C" {

void glMatrixMode(GLenum mode);
void glLoadIdentity();
void glPushMatrix();
void glPopMatrix();
void glTranslatef(GLfloat x, GLfloat y, GLfloat z);
void glRotatef(GLfloat angle_degrees, GLfloat x, GLfloat y, GLfloat z);
void glScaled(GLdouble x, GLdouble y, GLdouble z);
void glMultMatrixd(const GLdouble* m);
void glGetDoublev(GLenum name, GLdouble* values);
void gluPerspective(GLdouble fovy_degrees, GLdouble aspect, GLdouble z_near, GLdouble z_far);
GLint gluProject(GLdouble x, GLdouble y, GLdouble z, const GLdouble* model,
                 const GLdouble* projection, const GLint* viewport, GLdouble* wx, GLdouble* wy,
                 GLdouble* wz);

void glLightfv(GLenum light, GLenum name, const GLfloat* values);
// GL_LIGHT_MODEL_AMBIENT only: the scene's ambient light.
void glLightModelfv(GLenum name, const GLfloat* values);
void glMaterialfv(GLenum face, GLenum name, const GLfloat* values);
void glColorMaterial(GLenum face, GLenum mode);
void glColor3f(GLfloat r, GLfloat g, GLfloat b);
void glPointSize(GLfloat size);

void glEnableClientState(GLenum array);
void glDisableClientState(GLenum array);
void glVertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
void glNormalPointer(GLenum type, GLsizei stride, const void* pointer);
void glColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
void glMultiDrawArrays(GLenum mode, const GLint* first, const GLsizei* count, GLsizei draws);

void glBegin(GLenum mode);
void glVertex3f(GLfloat x, GLfloat y, GLfloat z);
void glEnd();

void glWindowPos2i(GLint x, GLint y);
void glPixelZoom(GLfloat x, GLfloat y);
void glPixelTransferi(GLenum name, GLint value);
void glDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels);

void glPushAttrib(GLbitfield mask);
void glPopAttrib();
void glPushClientAttrib(GLbitfield mask);
void glPopClientAttrib();

}  // extern "C"
