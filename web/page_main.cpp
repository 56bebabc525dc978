// The page: the window program's state, callbacks and drawing (app/, render/) in a WebGL2 canvas.
// The page's script (web/site/quellform-ui.js) turns the browser's events into the window's key,
// pointer and menu callbacks through the functions exported here, and runs the frame loop.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "app/callbacks.h"
#include "app/display.h"
#include "app/flow_record.h"
#include "app/help_table.h"
#include "app/play.h"
#include "app/program_state.h"
#include "app/resolution_text.h"
#include "app/window_seam.h"
#include "app/window_state.h"
#include "gl_layer/fixed_function.h"
#include "render/frame.h"
#include "render/zoom.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "util/number_text.h"
#include "web/page.h"

namespace {

// A JSON number: the shortest text that reads back exactly, null where JSON has no number.
std::string number(double v) {
  const std::string text = qf::shortest_number(v);
  return text == "nan" || text == "inf" || text == "-inf" ? "null" : text;
}

std::string flag(int v) {
  return v != 0 ? "true" : "false";
}

// Tells the page's script that a frame was drawn: the milliseconds of its play tick and of its
// drawing.
EM_JS(void, frame_drawn, (double tick_ms, double draw_ms), {
  if (Module.qf_frame_drawn) Module.qf_frame_drawn(tick_ms, draw_ms);
});

// The frame is drawn as a window draws it: into a multisampled framebuffer in the window's row
// order (gl_layer_set_window_order), with the window's 4 samples, then resolved and shown turned
// upright. `drawn` holds the samples (colour and depth), `resolved` one colour per pixel.
struct frame_buffers {
  GLuint drawn = 0;
  GLuint resolved = 0;
  GLuint colour_samples = 0;
  GLuint depth_samples = 0;
  GLuint colour = 0;
  int width = 0;
  int height = 0;
};
frame_buffers buffers;

// Samples per pixel: those of the desktop window (4 under Xvfb with Mesa).
constexpr int window_samples = 4;

void make_frame_buffers(int width, int height) {
  if (buffers.drawn == 0) {
    glGenFramebuffers(1, &buffers.drawn);
    glGenFramebuffers(1, &buffers.resolved);
    glGenRenderbuffers(1, &buffers.colour_samples);
    glGenRenderbuffers(1, &buffers.depth_samples);
    glGenRenderbuffers(1, &buffers.colour);
  }
  GLint most = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &most);
  const int samples = most < window_samples ? most : window_samples;
  glBindRenderbuffer(GL_RENDERBUFFER, buffers.colour_samples);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, buffers.depth_samples);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, buffers.colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, buffers.drawn);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                            buffers.colour_samples);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                            buffers.depth_samples);
  glBindFramebuffer(GL_FRAMEBUFFER, buffers.resolved);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers.colour);
  glBindFramebuffer(GL_FRAMEBUFFER, buffers.drawn);
  buffers.width = width;
  buffers.height = height;
}

// Resolves the drawn frame and copies it to the canvas turned upright.
void show_frame() {
  const int w = buffers.width;
  const int h = buffers.height;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, buffers.drawn);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, buffers.resolved);
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, buffers.resolved);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, buffers.drawn);
}

// One animation frame: the play tick first (commands and a redraw request), then the frame if
// one was asked for.
void frame() {
  const double start = emscripten_get_now();
  if (qf::play_ticks_on) {
    // The page's frames are the timer: play earns its commands by the clock, as the window's does.
    qf::play_tick_at(emscripten_get_now() / 1000.0);
  }
  const double ticked = emscripten_get_now();
  if (qf::steady_seconds() >= qf::redisplay_due_at) {
    // A note's time is up (request_redisplay_after): the frame that takes it away.
    qf::redisplay_due_at = std::numeric_limits<double>::infinity();
    qf::redisplay_pending = true;
  }
  if (qf::redisplay_pending) {
    qf::redisplay_pending = false;
    glBindFramebuffer(GL_FRAMEBUFFER, buffers.drawn);
    qf::display();
    show_frame();
    if (!qf::page_picture_saved.empty()) {
      // The picture went to the browser under its download name, not the in-memory directory's
      // that display() told: the corner names the file the user will find.
      qf::tell("saved " + qf::page_picture_saved);
      qf::page_picture_saved.clear();
      qf::request_redisplay();
    }
    frame_drawn(ticked - start, emscripten_get_now() - ticked);
  }
}

}  // namespace

namespace {

// The enlargement of the pinch when it began (qf_page_pinch_begin).
double pinch_start_zoom = 1;

// The size of the text of the block at the top left in the frame drawn now, pixels of the canvas:
// the help's or the corner's.
double shown_font_px() {
  return qf::show_help == 1 ? qf::current_help_pages().font_px : qf::corner_font_px();
}

// A JSON string: the text with its quotes, backslashes and line ends escaped (the labels and the
// corner's words hold no other control characters).
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\n') {
      out += "\\n";  // the corner's line ends
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
    }
    out += c;
  }
  return out + "\"";
}

// The words in the corner block now (corner_lines_at, app/display.h), one line after another.
std::string corner_text() {
  std::string text;
  for (const std::string& line : qf::corner_lines_at(qf::steady_seconds())) {
    text += line + "\n";
  }
  return text;
}

// The 3-sphere's figures for the state (dimension 3): t, the pieces' count and their endings
// ("flowing", or the ending's name, with t_end), and while it is whole its neck as the overlay
// shows it (radius, place along the length from the north pole; null without a neck).
std::string sphere_json() {
  std::string out = "{\"pieces\":" + std::to_string(qf::sphere_pieces.size());
  out += ",\"t\":" + (qf::sphere_pieces.empty() ? std::string("null")
                                                : number(qf::sphere_pieces.front().state.t_real()));
  out += ",\"endings\":[";
  for (std::size_t i = 0; i < qf::sphere_pieces.size(); ++i) {
    const qf::sphere_piece& p = qf::sphere_pieces[i];
    out += (i > 0 ? "," : "") +
           std::string(p.ending ? quoted(std::string(qf::to_string(*p.ending))) : "\"flowing\"");
  }
  out += "],\"t_end\":[";
  for (std::size_t i = 0; i < qf::sphere_pieces.size(); ++i) {
    out += (i > 0 ? "," : "") + number(qf::sphere_pieces[i].t_end);
  }
  out += "]";
  std::string neck = "null";
  std::string neck_at = "null";
  if (qf::sphere_pieces.size() == 1) {
    const qf::three_sphere_measures m = qf::sphere_pieces.front().state.measure();
    if (m.neck) {
      neck = number(*m.neck);
      neck_at = number(m.neck_at);
    }
  }
  return out + ",\"neck\":" + neck + ",\"neck_at\":" + neck_at + "}";
}

// The area-keeping flow is on; in dimension 3 the volume-keeping flow (the key a's there).
int area_keeping() {
  return qf::window_dimension == 3 ? (qf::sphere_rule.keep_volume > 0 ? 1 : 0)
                                   : qf::normalized_flow;
}

std::string entries_json(const std::vector<qf::menu_entry>& entries) {
  std::string out = "[";
  for (std::size_t k = 0; k < entries.size(); ++k) {
    out += (k == 0 ? "" : ",") + std::string("[") + quoted(entries[k].label) + "," +
           std::to_string(entries[k].value) + "]";
  }
  return out + "]";
}

}  // namespace

extern "C" {

// The page link's grid= and dt= (null: not in the link), before qf_page_start: the window's state
// remade at that resolution (app/resolution_text.h, apply_link_resolution); a refused value is
// ignored. With `dimension` (the text of ?dimension=, null: not in the link) reading 3
// (link_dimension, web/page.h) neither is taken: the 3-sphere's step follows its own grid, as the
// window's --dimension 3 refuses --grid and --dt. The warnings for the console, one per line (""
// when none), valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* qf_page_resolution(const char* grid, const char* dt,
                                                    const char* dimension) {
  static std::string text;
  text.clear();
  if (qf::link_dimension(dimension, nullptr) == 3) {
    if (grid != nullptr || dt != nullptr) {
      text =
          "grid= and dt= are left out with dimension=3 (the 3-sphere's step follows its own "
          "grid)\n";
    }
    return text.c_str();
  }
  for (const std::string& line : qf::apply_link_resolution(grid, dt)) {
    text += line + "\n";
  }
  return text.c_str();
}

// Starts the program in the canvas "#canvas" of `width` x `height` pixels, on the round sphere;
// a link's shape and view follow (qf_page_open_link, qf_page_open_view, web/page_link.cpp).
// Returns 0 when WebGL2 or the layer's program is not to be had.
EMSCRIPTEN_KEEPALIVE int qf_page_start(int width, int height) {
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  attributes.alpha = EM_FALSE;
  attributes.depth = EM_FALSE;  // the frame is drawn into its own buffers (make_frame_buffers)
  attributes.antialias = EM_FALSE;
  attributes.preserveDrawingBuffer = EM_TRUE;
  const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context =
      emscripten_webgl_create_context("#canvas", &attributes);
  if (context <= 0 || emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS) {
    return 0;
  }
  if (!gl_layer_start(width, height)) {
    return 0;
  }
  make_frame_buffers(width, height);
  gl_layer_set_window_order(true);
  qf::in_page = 1;
  qf::reset_program_state();
  qf::enable_lighting_and_depth();
  qf::myReshape(width, height);
  emscripten_set_main_loop(frame, 0, 0);
  return 1;
}

// The canvas is now `width` x `height` pixels.
EMSCRIPTEN_KEEPALIVE void qf_page_reshape(int width, int height) {
  gl_layer_set_framebuffer_size(width, height);
  make_frame_buffers(width, height);
  qf::myReshape(width, height);
}

// The canvas has `ratio` pixels per CSS pixel (devicePixelRatio): the overlay's text is sized
// in CSS pixels (text_pixel_ratio, app/window_state.h). A ratio that is not a positive finite
// number counts as 1. Before qf_page_start or at any time after.
EMSCRIPTEN_KEEPALIVE void qf_page_text_ratio(double ratio) {
  qf::text_pixel_ratio = ratio > 0 && std::isfinite(ratio) ? ratio : 1;
  qf::redisplay_pending = true;
}

// Two fingers on the canvas begin a pinch: the enlargement they change is the one shown now. A
// pinch counts as the user's first action, as a drag does (the hint goes).
EMSCRIPTEN_KEEPALIVE void qf_page_pinch_begin() {
  pinch_start_zoom = qf::picture_zoom;
  qf::show_hint = 0;
  qf::redisplay_pending = true;
}

// The fingers of the pinch, `spread_before` apart when it began, are `spread_now` apart (CSS
// pixels): picture_zoom = pinched_zoom(the zoom when it began, spread_before, spread_now)
// (render/zoom.h), shown in the surface view.
EMSCRIPTEN_KEEPALIVE void qf_page_pinch(double spread_before, double spread_now) {
  qf::picture_zoom = qf::pinched_zoom(pinch_start_zoom, spread_before, spread_now);
  qf::redisplay_pending = true;
}

// The page's help (help_lines(help_for::page), app/help_table.h), one line after another, valid
// until the next call.
EMSCRIPTEN_KEEPALIVE const char* qf_page_help() {
  static std::string text;
  text.clear();
  for (const std::string& line : qf::help_lines(qf::help_for::page)) {
    text += line + "\n";
  }
  return text.c_str();
}

EMSCRIPTEN_KEEPALIVE void qf_page_key(int key, int x, int y) {
  qf::keyboard(static_cast<unsigned char>(key), x, y);
}

EMSCRIPTEN_KEEPALIVE void qf_page_special(int key, int x, int y) {
  qf::special(key, x, y);
}

EMSCRIPTEN_KEEPALIVE void qf_page_mouse(int button, int state, int x, int y) {
  qf::mouse(button, state, x, y);
}

EMSCRIPTEN_KEEPALIVE void qf_page_motion(int x, int y) {
  qf::motion(x, y);
}

// menu 0: the main menu, 1: Spotlight, 2: View.
EMSCRIPTEN_KEEPALIVE void qf_page_menu(int menu, int value) {
  if (menu == 0) {
    qf::main_menu_select(value);
  } else if (menu == 1) {
    qf::spotlight_select(value);
  } else if (menu == 2) {
    qf::view_select(value);
  }
}

// The window's three menus as they are labelled now, for the page's menu: {"main": [[label,
// value], ...], "view": ..., "spotlight": ...}; value -1 is a submenu (the main menu's
// "Spotlight" and "View" entries, in that order).
EMSCRIPTEN_KEEPALIVE const char* qf_page_menus() {
  static std::string text;
  text = "{\"main\":" + entries_json(qf::main_menu_entries()) +
         ",\"view\":" + entries_json(qf::view_menu_entries()) +
         ",\"spotlight\":" + entries_json(qf::spotlight_menu_entries()) + "}";
  return text.c_str();
}

// A page menu opened (true) or closed (false).
EMSCRIPTEN_KEEPALIVE void qf_page_menu_status(int open) {
  qf::menu_status(open != 0);
}

// The state for window.quellform.state(), as a JSON object.
EMSCRIPTEN_KEEPALIVE const char* qf_page_state() {
  static std::string text;
  text = "{\"c3\":" + number(qf::c3) + ",\"c5\":" + number(qf::c5) +
         ",\"commands\":" + std::to_string(qf::shape_record.commands) +
         ",\"t\":" + number(qf::shape_record.t) + ",\"area\":" + number(qf::metric_area()) +
         ",\"still_ok\":" + flag(qf::still_ok) + ",\"mode\":\"" +
         (qf::choose_surface != 0 ? "choosing" : "flowing") + "\",\"view\":\"" +
         (qf::metric == 1 ? "metric" : "surface") + "\",\"playing\":" + flag(qf::playing) +
         ",\"area_keeping\":" + flag(area_keeping()) + ",\"info\":" + flag(qf::show_info) +
         ",\"help\":" + flag(qf::show_help) + ",\"curvature\":" + flag(qf::curvature_colours) +
         ",\"zoom\":" + flag(qf::zoom_to_fit) + ",\"spotlight\":" + flag(qf::spotlight) +
         ",\"spotlight_angles\":[" + std::to_string(qf::spinxlight) + "," +
         std::to_string(qf::spinylight) + "]" + ",\"pace\":" + number(qf::play_pace) +
         ",\"guidance\":" + flag(qf::guidance) + ",\"picture_zoom\":" + number(qf::picture_zoom) +
         ",\"font_px\":" + number(shown_font_px()) + ",\"corner\":" + quoted(corner_text()) +
         ",\"shape\":" + quoted(qf_page_shape()) +
         ",\"dimension\":" + std::to_string(qf::window_dimension) +
         (qf::window_dimension == 3 ? ",\"sphere\":" + sphere_json() : std::string()) + "}";
  return text.c_str();
}

}  // extern "C"

int main() {
  // Everything starts from qf_page_start, called by the page's script once the module is loaded.
  return 0;
}
