#include "app/callbacks.h"
#include "app/play.h"
#include "app/program_state.h"
#include "app/window_seam.h"
#include "app/window_state.h"
#include "solver/normalize.h"

namespace qf {

void main_menu_select(int value) {
  switch (value) {
    case menu_new_shape:
      // The shape on screen stays until the first drag rebuilds it from c3 and c5.
      stop_playing();
      choose_surface = 1;
      rotate = 0;
      movelight = 0;
      clear_news();
      request_redisplay();
      break;
    case menu_flow:
      stop_playing();
      choose_surface = 0;
      rotate = 0;
      movelight = 0;
      clear_news();
      request_redisplay();
      break;
    case menu_quit:
      end_program();
      break;
    case menu_play:
      keyboard(' ', 0, 0);
      break;
    case menu_save_picture:
      keyboard('p', 0, 0);
      break;
    case menu_start_again:
      keyboard('\r', 0, 0);
      break;
    case menu_cut_neck:
      keyboard('c', 0, 0);
      break;
    default:
      break;
  }
}

void spotlight_select(int value) {
  // Any other value is ignored, so play goes on and the spotlight keeps its state.
  if (value == menu_spotlight_off || value == menu_spotlight_on) {
    stop_playing();
    spotlight = value;
    clear_news();
    request_redisplay();
  }
}

void view_select(int value) {
  switch (value) {
    case menu_view_info:
      keyboard('i', 0, 0);
      break;
    // With help already on and pages left, this turns to the next page, so the label stays "on"
    // until the last page is passed.
    case menu_view_help:
      keyboard('h', 0, 0);
      break;
    case menu_view_curvature:
      keyboard('k', 0, 0);
      break;
    case menu_view_zoom:
      keyboard('z', 0, 0);
      break;
    case menu_view_reset:
      keyboard('r', 0, 0);
      break;
    case menu_view_area_keeping:
      keyboard('a', 0, 0);
      break;
    default:
      break;
  }
}

namespace {

// Only a flag of exactly 1 reads as on.
std::string switch_label(const char* name, int flag) {
  return std::string(name) + (flag == 1 ? ": on" : ": off");
}

}  // namespace

// NOTE: the labels are plain ASCII: the window system's menus are set in a bitmap font of
// Latin-1 characters, in which a check mark would come out as three stray letters.
std::vector<menu_entry> main_menu_entries() {
  std::vector<menu_entry> entries{
      {"New shape", menu_new_shape},
      {"Flow (f)", menu_flow},
      {switch_label("Spotlight", spotlight), -1},
      // A page cannot quit: its q closes the overlays (end_program, app/window_seam.h).
      {in_page == 1 ? "Close overlays (q)" : "Quit (q)", menu_quit},
      {"View", -1},
      {playing == 1 ? "Play / pause (space): playing" : "Play / pause (space)", menu_play},
      {"Save picture (p)", menu_save_picture},
      {"Start this shape again (Return)", menu_start_again}};
  if (window_dimension == 3) {
    entries.push_back({"Cut the neck (c)", menu_cut_neck});
  }
  return entries;
}

std::vector<menu_entry> view_menu_entries() {
  return {{switch_label("Info (i)", show_info), menu_view_info},
          {switch_label("Help (h)", show_help), menu_view_help},
          {switch_label("Curvature colours (k)", curvature_colours), menu_view_curvature},
          {switch_label("Zoom to fit (z)", zoom_to_fit), menu_view_zoom},
          {"Reset view (r)", menu_view_reset},
          window_dimension == 3 ? menu_entry{switch_label("Volume-keeping flow (a)",
                                                          sphere_rule.keep_volume > 0 ? 1 : 0),
                                             menu_view_area_keeping}
                                : menu_entry{switch_label("Area-keeping flow (a)", normalized_flow),
                                             menu_view_area_keeping}};
}

std::vector<menu_entry> spotlight_menu_entries() {
  return {{"Turn off", menu_spotlight_off}, {"Turn on", menu_spotlight_on}};
}

void menu_status(bool open) {
  const bool closed = menu_open == 1 && !open;
  menu_open = open ? 1 : 0;
  if (closed) {
    // NOTE: without a window manager nothing else redraws the window where the menu was, which
    // would stay a hole until the next frame.
    request_redisplay();
  }
}

}  // namespace qf
