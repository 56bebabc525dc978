// The OpenGL the drawing is written against: the desktop's fixed-function GL with GLU, or, built
// with QUELLFORM_GL_LAYER (the browser), the same calls implemented over one shader program
// (gl_layer/fixed_function.h).
#pragma once

#if defined(QUELLFORM_GL_LAYER)
#include "gl_layer/fixed_function.h"
#else
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#endif
