// The OpenGL the drawing is written against: the desktop's GL with GLU, fixed function included.
// The drawing is compiled once against these declarations; which library answers them is the
// program's choice, made when it is linked (cmake/Backends.cmake): the desktop's GL and GLU
// (quellform_gl_desktop), the fixed-function layer over OpenGL ES 3 / WebGL2 (gl_layer/, in the
// browser and for the layer's pictures on the desktop), or the fuzzer's checking stand-in
// (fuzz/checking_gl.h). A few calls the layer must see go by the program's own names
// (render/gl_backend.h), which every backend defines.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include "render/gl_backend.h"
