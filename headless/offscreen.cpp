#include "headless/offscreen.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace qf::headless {

namespace {

// Keeps Mesa's driver (loaded by the first context) mapped for the life of the process.
// NOTE: the driver keeps process-long caches (its shader compiler's tables) that only its own
// globals point to. eglTerminate unloads it, which leaves those blocks pointed to by nothing: a
// leak checker then reports them, with no way to name the code that made them since that code is
// gone. Pinned, they stay reachable, and a context opened again later (another picture size)
// finds the driver already loaded.
void keep_driver_loaded() {
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* found) {
        const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
        if (name.find("/dri/") != std::string::npos ||
            name.find("libgallium") != std::string::npos) {
          static_cast<std::vector<std::string>*>(found)->push_back(name);
        }
        return 0;
      },
      &drivers);
  // Outside the walk: dlopen while dl_iterate_phdr holds the loader's list is not allowed.
  for (const std::string& name : drivers) {
    if (void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) {
      dlclose(handle);  // the NODELETE mark stays; this only drops the count just taken
    }
  }
}

// The one offscreen context of the process. Everything is zero / EGL_NO_* while none is open.
struct offscreen_state {
  EGLDisplay display = EGL_NO_DISPLAY;  // the surfaceless Mesa display, initialised
  EGLContext context = EGL_NO_CONTEXT;  // the compatibility context, current while open
  GLuint multisampled = 0;              // framebuffer drawn into (offscreen_samples samples)
  GLuint multisampled_colour = 0;       // its RGBA8 colour renderbuffer
  GLuint multisampled_depth = 0;        // its depth renderbuffer
  GLuint resolved = 0;                  // single-sample framebuffer the samples are averaged into
  GLuint resolved_colour = 0;           // its RGBA8 colour renderbuffer
  GLuint upright = 0;                   // single-sample framebuffer of a window-order frame
  GLuint upright_colour = 0;            // turned upright, its RGBA8 colour renderbuffer
  bool clip_control = false;            // glClipControl is offered (OpenGL 4.5, ARB_clip_control)
  bool window_order = false;            // between begin_ and end_window_order_frame
  bool upright_current = false;         // end_window_order_frame made `upright` current
  int width = 0;                        // pixels
  int height = 0;                       // pixels
};

offscreen_state state;

std::string egl_error_name(EGLint code) {
  switch (code) {
    case EGL_SUCCESS:
      return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED:
      return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS:
      return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC:
      return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE:
      return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG:
      return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT:
      return "EGL_BAD_CONTEXT";
    case EGL_BAD_DISPLAY:
      return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH:
      return "EGL_BAD_MATCH";
    case EGL_BAD_PARAMETER:
      return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE:
      return "EGL_BAD_SURFACE";
    default: {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "EGL error 0x%04x", static_cast<unsigned>(code));
      return buffer;
    }
  }
}

std::string failure(const std::string& what) {
  std::string message = "cannot draw offscreen: " + what;
  close_offscreen();
  return message;
}

std::string egl_failure(const std::string& what) {
  return failure(what + " (" + egl_error_name(eglGetError()) + ")");
}

bool has_extension(const char* list, const char* name) {
  if (list == nullptr) {
    return false;
  }
  const std::size_t length = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
    const bool starts = p == list || p[-1] == ' ';
    const bool ends = p[length] == ' ' || p[length] == '\0';
    if (starts && ends) {
      return true;
    }
  }
  return false;
}

// One renderbuffer of the given format and sample count (0: not multisampled) attached to the
// framebuffer bound now; false when the implementation refused it.
bool attach_renderbuffer(GLuint& renderbuffer, GLenum attachment, GLenum format, int samples,
                         int width, int height) {
  while (glGetError() != GL_NO_ERROR) {
  }
  glGenRenderbuffers(1, &renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, renderbuffer);
  return glGetError() == GL_NO_ERROR;
}

}  // namespace

std::string open_offscreen(int width, int height) {
  close_offscreen();
  if (width < 1 || height < 1 || width > offscreen_max_side || height > offscreen_max_side) {
    return "cannot draw offscreen: a size of " + std::to_string(width) + "x" +
           std::to_string(height) + " pixels is outside 1 ... " +
           std::to_string(offscreen_max_side);
  }

  // NOTE: the surfaceless platform asks nothing of a window system: Mesa renders with llvmpipe
  // (or a GPU's render node) and the only place pixels go is a framebuffer object. Without
  // client extensions there is no way to name that platform at all.
  const char* client_extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!has_extension(client_extensions, "EGL_MESA_platform_surfaceless")) {
    return failure("no EGL display: the EGL library offers no Mesa surfaceless platform");
  }
  state.display =
      eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (state.display == EGL_NO_DISPLAY) {
    return egl_failure("no EGL display on the Mesa surfaceless platform");
  }
  EGLint major = 0;
  EGLint minor = 0;
  if (eglInitialize(state.display, &major, &minor) != EGL_TRUE) {
    state.display = EGL_NO_DISPLAY;
    return egl_failure("the EGL display on the Mesa surfaceless platform cannot be initialised");
  }
  if (!has_extension(eglQueryString(state.display, EGL_EXTENSIONS),
                     "EGL_KHR_surfaceless_context")) {
    return failure("the EGL display cannot make a context current without a surface");
  }
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
    return egl_failure("the EGL display offers no desktop OpenGL");
  }

  // The colour and depth buffers live in the framebuffer object, so the configuration only has
  // to support desktop OpenGL.
  const EGLint config_attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0,
                                      EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (eglChooseConfig(state.display, config_attributes, &config, 1, &count) != EGL_TRUE ||
      count < 1) {
    return egl_failure("no EGL configuration for desktop OpenGL");
  }
  // Compatibility profile: the drawing uses the fixed-function pipeline, the matrix stacks and
  // immediate mode, none of which a core profile has.
  const EGLint context_attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                       EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  state.context = eglCreateContext(state.display, config, EGL_NO_CONTEXT, context_attributes);
  if (state.context == EGL_NO_CONTEXT) {
    return egl_failure("no OpenGL compatibility context");
  }
  if (eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, state.context) != EGL_TRUE) {
    return egl_failure("the OpenGL context cannot be made current");
  }
  keep_driver_loaded();

  GLint max_samples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
  if (max_samples < offscreen_samples) {
    return failure("the OpenGL implementation offers " + std::to_string(max_samples) +
                   " samples per pixel, fewer than " + std::to_string(offscreen_samples));
  }

  glGenFramebuffers(1, &state.multisampled);
  glBindFramebuffer(GL_FRAMEBUFFER, state.multisampled);
  if (!attach_renderbuffer(state.multisampled_colour, GL_COLOR_ATTACHMENT0, GL_RGBA8,
                           offscreen_samples, width, height)) {
    return failure("no multisampled colour buffer of " + std::to_string(width) + "x" +
                   std::to_string(height) + " pixels");
  }
  // The window's visual under Xvfb and llvmpipe has a 32-bit depth buffer; take the same where it
  // is offered, so that surfaces close in depth are told apart alike.
  if (!attach_renderbuffer(state.multisampled_depth, GL_DEPTH_ATTACHMENT, GL_DEPTH_COMPONENT32,
                           offscreen_samples, width, height)) {
    glDeleteRenderbuffers(1, &state.multisampled_depth);
    state.multisampled_depth = 0;
    if (!attach_renderbuffer(state.multisampled_depth, GL_DEPTH_ATTACHMENT, GL_DEPTH_COMPONENT24,
                             offscreen_samples, width, height)) {
      return failure("no multisampled depth buffer");
    }
  }
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    return failure("the multisampled framebuffer is incomplete");
  }

  glGenFramebuffers(1, &state.resolved);
  glBindFramebuffer(GL_FRAMEBUFFER, state.resolved);
  if (!attach_renderbuffer(state.resolved_colour, GL_COLOR_ATTACHMENT0, GL_RGBA8, 0, width,
                           height)) {
    return failure("no colour buffer of " + std::to_string(width) + "x" + std::to_string(height) +
                   " pixels");
  }
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    return failure("the framebuffer read back is incomplete");
  }

  glGenFramebuffers(1, &state.upright);
  glBindFramebuffer(GL_FRAMEBUFFER, state.upright);
  if (!attach_renderbuffer(state.upright_colour, GL_COLOR_ATTACHMENT0, GL_RGBA8, 0, width,
                           height)) {
    return failure("no second colour buffer of " + std::to_string(width) + "x" +
                   std::to_string(height) + " pixels");
  }
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    return failure("the upright framebuffer is incomplete");
  }

  GLint gl_major = 0;
  GLint gl_minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &gl_major);
  glGetIntegerv(GL_MINOR_VERSION, &gl_minor);
  state.clip_control = gl_major > 4 || (gl_major == 4 && gl_minor >= 5);
  GLint extension_count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &extension_count);
  for (GLint k = 0; k < extension_count && !state.clip_control; ++k) {
    const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, k));
    state.clip_control = name != nullptr && std::strcmp(name, "GL_ARB_clip_control") == 0;
  }

  glBindFramebuffer(GL_FRAMEBUFFER, state.multisampled);
  glViewport(0, 0, width, height);
  state.width = width;
  state.height = height;
  return {};
}

bool offscreen_is_open() {
  return state.width > 0;
}

int offscreen_width() {
  return state.width;
}

int offscreen_height() {
  return state.height;
}

std::string read_pixels_rgb(std::span<std::uint8_t> rgb) {
  if (!offscreen_is_open()) {
    return "cannot read offscreen pixels: no offscreen context is open";
  }
  const std::size_t row = static_cast<std::size_t>(state.width) * 3;
  const std::size_t wanted = row * static_cast<std::size_t>(state.height);
  if (rgb.size() != wanted) {
    return "cannot read offscreen pixels: the buffer holds " + std::to_string(rgb.size()) +
           " bytes, not " + std::to_string(wanted);
  }
  if (state.window_order) {
    if (std::string message = end_window_order_frame(); !message.empty()) {
      return "cannot read offscreen pixels: " + message;
    }
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  if (state.upright_current) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, state.upright);
  } else {
    // NOTE: the samples of each pixel are averaged by the blit, as a multisampled window's
    // buffer is averaged when it is shown; only a single-sample buffer can be read.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, state.multisampled);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, state.resolved);
    glBlitFramebuffer(0, 0, state.width, state.height, 0, 0, state.width, state.height,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, state.resolved);
  }

  GLint alignment = 4;
  GLint pack_buffer = 0;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buffer);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
  // OpenGL's rows run bottom up; read each one straight into its place counted from the top.
  for (int y = 0; y < state.height; ++y) {
    glReadPixels(0, y, state.width, 1, GL_RGB, GL_UNSIGNED_BYTE,
                 rgb.data() + row * static_cast<std::size_t>(state.height - 1 - y));
  }
  glPopClientAttrib();
  glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(pack_buffer));
  glBindFramebuffer(GL_FRAMEBUFFER, state.multisampled);
  state.upright_current = false;
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "cannot read offscreen pixels: GL error 0x%04x",
                  static_cast<unsigned>(error));
    return buffer;
  }
  return {};
}

namespace {

std::string gl_failure(const char* what) {
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) {
    return {};
  }
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%s: GL error 0x%04x", what, static_cast<unsigned>(error));
  return buffer;
}

}  // namespace

std::string begin_window_order_frame() {
  if (!offscreen_is_open()) {
    return "cannot draw a window-order frame: no offscreen context is open";
  }
  if (!state.clip_control) {
    return "cannot draw a window-order frame: the OpenGL implementation has no clip control";
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  glBindFramebuffer(GL_FRAMEBUFFER, state.multisampled);
  state.upright_current = false;
  state.window_order = true;
  // NOTE: with the origin at the upper left, window y runs down from the first row of memory,
  // exactly as Mesa maps a window system's buffer; depth keeps OpenGL's -1 ... 1 clip range.
  glClipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
  return gl_failure("cannot draw a window-order frame");
}

std::string end_window_order_frame() {
  if (!offscreen_is_open()) {
    return "cannot end a window-order frame: no offscreen context is open";
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, state.multisampled);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, state.resolved);
  glBlitFramebuffer(0, 0, state.width, state.height, 0, 0, state.width, state.height,
                    GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // Turned upright: the first row of memory (the top of the picture) becomes the last.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, state.resolved);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, state.upright);
  glBlitFramebuffer(0, 0, state.width, state.height, 0, state.height, state.width, 0,
                    GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, state.upright);
  if (state.clip_control) {
    glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
  }
  state.window_order = false;
  state.upright_current = true;
  return gl_failure("cannot end a window-order frame");
}

void close_offscreen() {
  if (state.context != EGL_NO_CONTEXT && eglGetCurrentContext() == state.context) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (state.clip_control) {
      glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    }
    const GLuint framebuffers[] = {state.multisampled, state.resolved, state.upright};
    const GLuint renderbuffers[] = {state.multisampled_colour, state.multisampled_depth,
                                    state.resolved_colour, state.upright_colour};
    glDeleteFramebuffers(3, framebuffers);
    glDeleteRenderbuffers(4, renderbuffers);
  }
  if (state.display != EGL_NO_DISPLAY) {
    eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (state.context != EGL_NO_CONTEXT) {
      eglDestroyContext(state.display, state.context);
    }
    eglTerminate(state.display);
  }
  state = offscreen_state{};
}

}  // namespace qf::headless
