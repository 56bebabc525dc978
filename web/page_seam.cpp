// The page's side of app/window_seam.h: a redraw is drawn by the page's next animation frame,
// the browser shows each frame itself, and play ticks run from that same frame loop.
#include <emscripten.h>

#include <algorithm>
#include <limits>

#include "app/play.h"
#include "app/window_seam.h"
#include "app/window_state.h"
#include "web/page.h"

namespace qf {

bool redisplay_pending = true;
bool play_ticks_on = false;
double redisplay_due_at = std::numeric_limits<double>::infinity();

void request_redisplay() {
  redisplay_pending = true;
}

void request_redisplay_after(int milliseconds) {
  redisplay_due_at = std::min(redisplay_due_at, steady_seconds() + milliseconds / 1000.0);
}

void swap_buffers() {}

void end_program() {
  // A page cannot end its program: leaving it is the browser's business. What is left of "end
  // now" is to stop what runs and to close what covers the picture.
  stop_playing();
  show_help = 0;
  show_info = 0;
  request_redisplay();
}

namespace {

EM_JS(void, close_page_menu, (), {
  if (Module.qf_close_menu) Module.qf_close_menu();
});

}  // namespace

void close_menus() {
  close_page_menu();
}

void set_play_ticks(bool on) {
  play_ticks_on = on;
}

}  // namespace qf
