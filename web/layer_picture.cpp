// quellform-layer-picture: the batch tool's default picture (quellform-flow --picture with no
// other picture option) drawn by render/ over the fixed-function layer (gl_layer/) in an OpenGL
// ES 3 context of Mesa, as the page draws it; the tests compare it with the tool's picture, drawn
// by the same code over Mesa's own fixed-function pipeline.
//
//   quellform-layer-picture C3 C5 COMMANDS surface|metric plain|curvature|info FILE.png
//
// "info" draws the info overlay as quellform-flow --overlay does (the text set by Cairo).
//
// The frame is drawn as the page draws it: in a window's row order into a 4-sample framebuffer,
// resolved and turned upright (web/page_main.cpp). Status 2 for arguments that cannot be read, 1
// for a failure (no context, a shape that does not embed, a file that cannot be written).
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "gl_layer/fixed_function.h"
#include "output/png.h"
#include "render/compose.h"
#include "render/frame.h"
#include "render/overlay_facts.h"
#include "solver/flow_command.h"
#include "solver/flow_record.h"
#include "solver/start_shape.h"
#include "tools/flow/numbers.h"

namespace {

constexpr int side = 800;
constexpr int samples = 4;

bool has_extension(const char* list, const char* name) {
  if (list == nullptr) {
    return false;
  }
  const std::string_view all(list);
  const std::size_t n = std::strlen(name);
  for (std::size_t at = all.find(name); at != std::string_view::npos; at = all.find(name, at + 1)) {
    if ((at == 0 || all[at - 1] == ' ') && (at + n == all.size() || all[at + n] == ' ')) {
      return true;
    }
  }
  return false;
}

// The EGL display and context of the picture. The context is released before the program ends
// (its objects would stay behind otherwise, and a leak check would count them); the display is
// not terminated, since that unloads Mesa's driver and leaves the blocks its globals point to
// pointed to by nothing.
EGLDisplay display = EGL_NO_DISPLAY;
EGLContext context = EGL_NO_CONTEXT;

void close_es3_context() {
  if (display != EGL_NO_DISPLAY) {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT) {
      eglDestroyContext(display, context);
    }
    eglReleaseThread();
  }
  display = EGL_NO_DISPLAY;
  context = EGL_NO_CONTEXT;
}

// An OpenGL ES 3 context of Mesa without any window system; "" or what failed.
std::string open_es3_context() {
  if (!has_extension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS),
                     "EGL_MESA_platform_surfaceless")) {
    return "no Mesa surfaceless EGL platform";
  }
  display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0;
  EGLint minor = 0;
  if (display == EGL_NO_DISPLAY || eglInitialize(display, &major, &minor) != EGL_TRUE ||
      eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) {
    return "no EGL display for OpenGL ES";
  }
  const EGLint config_attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE,
                                      0, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (eglChooseConfig(display, config_attributes, &config, 1, &count) != EGL_TRUE || count < 1) {
    return "no EGL configuration for OpenGL ES 3";
  }
  const EGLint context_attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
  context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
  if (context == EGL_NO_CONTEXT ||
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
    return "no OpenGL ES 3 context";
  }
  return {};
}

// A framebuffer with a colour renderbuffer of `samples_per_pixel` samples (0: one colour per
// pixel) and, if asked, a depth renderbuffer of the same samples.
GLuint make_framebuffer(int samples_per_pixel, bool depth) {
  GLuint framebuffer = 0;
  GLuint colour = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_per_pixel, GL_RGBA8, side, side);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  if (depth) {
    GLuint depth_buffer = 0;
    glGenRenderbuffers(1, &depth_buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_buffer);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_per_pixel, GL_DEPTH_COMPONENT24,
                                     side, side);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_buffer);
  }
  return framebuffer;
}

int draw(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: quellform-layer-picture C3 C5 COMMANDS surface|metric "
                         "plain|curvature|info FILE.png\n");
    return 2;
  }
  const auto c3 = qf::flow::parse_double(argv[1]);
  const auto c5 = qf::flow::parse_double(argv[2]);
  const auto commands = qf::flow::parse_integer(argv[3]);
  const std::string_view view_name = argv[4];
  const std::string_view colours = argv[5];
  if (!c3 || !c5 || !commands || *commands < 0 ||
      (view_name != "surface" && view_name != "metric") ||
      (colours != "plain" && colours != "curvature" && colours != "info")) {
    std::fprintf(stderr, "quellform-layer-picture: arguments not understood\n");
    return 2;
  }
  if (const std::string error = open_es3_context(); !error.empty()) {
    std::fprintf(stderr, "quellform-layer-picture: %s\n", error.c_str());
    return 1;
  }
  if (!gl_layer_start(side, side)) {
    std::fprintf(stderr, "quellform-layer-picture: the layer's program does not compile\n");
    return 1;
  }
  if (!qf::start_shape(*c3, *c5)) {
    std::fprintf(stderr, "quellform-layer-picture: the shape does not embed\n");
    return 1;
  }
  qf::flow_record record;
  record.start();
  for (long long k = 0; k < *commands; ++k) {
    qf::run_recorded_command(record, qf::flow_direction::forward);
  }

  // The batch tool's picture with its defaults: no turn, no spin, the spotlight on and unswung,
  // blue lines while no command has run.
  qf::view_description chosen;
  chosen.metric = view_name == "metric";
  chosen.choosing = *commands == 0;
  chosen.spotlight = true;
  chosen.width = side;
  chosen.height = side;
  chosen.curvature_colours = colours == "curvature";
  const qf::view_description view = qf::described_view(chosen);

  const GLuint drawn = make_framebuffer(samples, true);
  const GLuint resolved = make_framebuffer(0, false);
  const GLuint upright = make_framebuffer(0, false);
  glBindFramebuffer(GL_FRAMEBUFFER, drawn);
  gl_layer_set_window_order(true);
  qf::enable_lighting_and_depth();
  qf::frame_overlay overlay;
  overlay.colour_bar = true;
  if (colours == "info") {
    overlay.lines = qf::overlay_lines_now(record, view, qf::overlay_play{});
    overlay.metric_scale = true;
  }
  // After the view, as the tool does: resolve, turn upright, and draw what follows (the colour
  // bar's block) in the upright frame in its own order.
  const std::string error = qf::compose_frame(view, overlay, [&] {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, drawn);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved);
    glBlitFramebuffer(0, 0, side, side, 0, 0, side, side, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, upright);
    glBlitFramebuffer(0, 0, side, side, 0, side, side, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, upright);
    gl_layer_set_window_order(false);
    return std::string();
  });
  if (!error.empty()) {
    std::fprintf(stderr, "quellform-layer-picture: %s\n", error.c_str());
    return 1;
  }
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(side) * side * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // Rows top first, RGB, for the PNG.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(side) * side * 3);
  for (int row = 0; row < side; ++row) {
    for (int col = 0; col < side; ++col) {
      const std::size_t from = (static_cast<std::size_t>(side - 1 - row) * side + col) * 4;
      const std::size_t to = (static_cast<std::size_t>(row) * side + col) * 3;
      rgb[to] = rgba[from];
      rgb[to + 1] = rgba[from + 1];
      rgb[to + 2] = rgba[from + 2];
    }
  }
  if (const std::string written = qf::output::write_png(argv[6], rgb, side, side, 3);
      !written.empty()) {
    std::fprintf(stderr, "quellform-layer-picture: %s\n", written.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int status = draw(argc, argv);
  close_es3_context();
  return status;
}
