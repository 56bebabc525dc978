#include "app/display.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/flow_record.h"
#include "app/help_table.h"
#include "app/picture_file.h"
#include "app/program_state.h"
#include "app/three_sphere_window.h"
#include "app/window_facts.h"
#include "app/window_seam.h"
#include "app/window_state.h"
#include "render/compose.h"
#include "render/frame.h"
#include "render/overlay.h"
#include "render/overlay_facts.h"
#include "render/overlay_text.h"
#include "solver/measures.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"

namespace qf {

namespace {

// The smallest size of the info overlay's text while the surface makes room for it, pixels.
constexpr double least_readable_font_px = 10;

// The text of the block at the top left without the help: the info overlay, or (with it off)
// only what must be told, the guidance layer: what to do first, the breakdown however it was
// reached, the note that answers a switch until it fades, and a failure or the end of the
// area-keeping play. With guidance off only failures and the note that answers g itself.
std::vector<std::string> corner_lines(const view_description& view, double now) {
  const bool note = note_showing(now);
  if (window_dimension == 3) {
    std::vector<std::string> lines;
    if (show_info == 1) {
      lines = three_sphere_info_lines();
    } else if (guidance == 1) {
      if (show_hint == 1) {
        lines.push_back(
            "↑ flows the 3-sphere, space plays it to the pinch of its neck, c cuts it; i shows "
            "the numbers, h the help");
      }
      for (std::string& line : three_sphere_guidance_lines()) {
        lines.push_back(std::move(line));
      }
    }
    if (note && (guidance == 1 || note_alert == 1 || std::isfinite(note_fades_at))) {
      lines.push_back(window_note);
    }
    return wrapped(lines);
  }
  if (show_info == 1) {
    overlay_play play = current_play();
    if (!note) {
      play.note.clear();
    }
    return overlay_lines(overlay_facts_now(shape_record, view, play));
  }
  std::vector<std::string> lines;
  if (guidance == 1 && show_hint == 1) {
    lines.push_back(in_page == 1 ? page_hint(lopsided != 0) : first_minute_hint(lopsided != 0));
  }
  if (guidance == 1 && still_ok == 0) {
    lines =
        breakdown_lines(shape_record.breakdown_t, extinction_time(0, shape_record.start_area), true,
                        normalized_flow == 1, breakdown_direction == flow_direction::backward);
  }
  if (note && (guidance == 1 || note_alert == 1 || std::isfinite(note_fades_at))) {
    lines.push_back(window_note);
  }
  // A message can be as long as a path: broken into lines as the info overlay's are.
  return wrapped(lines);
}

// The page of the help that fits the window, and its font size; a page that the window has lost
// by growing since (fewer pages now) shows as the last.
void help_page_now(std::vector<std::string>& lines, double& font_px) {
  const help_pages help = current_help_pages();
  const std::size_t page =
      std::min(static_cast<std::size_t>(std::max(help_page, 0)), help.pages.size() - 1);
  lines = help.pages[page];
  font_px = help.font_px;
}

// The working directory, or "" with `error` set.
std::string working_directory(std::string& error) {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      error = std::string("cannot save the picture: the current directory cannot be found: ") +
              std::strerror(errno);
      return "";
    }
    buffer.resize(2 * buffer.size());
  }
  return buffer.data();
}

// Saves the frame just drawn, as it will be shown, under the next free name; its path on standard
// output, or a message on standard error and in the overlay.
void save_frame() {
  std::string error;
  if (window_width > most_picture_side || window_height > most_picture_side) {
    // NOTE: the read-back, the rows turned over and the encoder each hold the whole picture; a
    // window this large would ask for gigabytes before anything could fail politely.
    error = "cannot save the picture: the window of " + std::to_string(window_width) + " x " +
            std::to_string(window_height) + " pixels is larger than a picture may be (" +
            std::to_string(most_picture_side) + " pixels a side)";
  }
  const std::string directory = error.empty() ? working_directory(error) : "";
  std::string path;
  if (error.empty()) {
    const picture_file file = take_next_picture_name(directory);
    error = file.error;
    path = file.path;
  }
  if (error.empty()) {
    // write_picture removes the empty file that holds the name when it fails; before it runs,
    // that is left to this function.
    bool name_held = true;
    try {
      const std::vector<std::uint8_t> pixels = read_shown_frame(window_width, window_height);
      if (pixels.empty()) {
        error = "cannot read the picture back from the window";
      } else {
        name_held = false;
        error = write_picture(path, window_width, window_height, pixels.data(),
                              window_dimension == 3 ? three_sphere_window_picture_texts()
                                                    : picture_texts_now(shape_record));
      }
    } catch (const std::bad_alloc&) {
      name_held = true;  // nothing was written under the name, whichever step ran out
      error = "cannot save the picture: not enough memory for " + std::to_string(window_width) +
              " x " + std::to_string(window_height) + " pixels";
    }
    if (!error.empty() && name_held) {
      ::unlink(path.c_str());
    }
  }
  if (error.empty()) {
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    // The file's name, without the directory, which standard output has.
    const std::size_t slash = path.rfind('/');
    tell("saved " + (slash == std::string::npos ? path : path.substr(slash + 1)));
  } else {
    std::fprintf(stderr, "quellform: %s\n", error.c_str());
    window_note = error;
    note_alert = 1;
  }
}

}  // namespace

double corner_font_px() {
  // The window's rule for the size of text, in the units the text is read in (the page's CSS
  // pixels; the window's own pixels, text_pixel_ratio 1).
  const double r = text_pixel_ratio;
  const double font_px = r * overlay_font_px(static_cast<int>(std::lround(window_width / r)),
                                             static_cast<int>(std::lround(window_height / r)));
  // NOTE: with the guidance on, the window's text stays at a size that reads in every window
  // (7 px digits were misread).
  return guidance == 1 ? std::max(font_px, r * least_readable_font_px) : font_px;
}

help_pages current_help_pages() {
  return window_help_pages(window_width, window_height,
                           in_page == 1 ? help_for::page : help_for::window, text_pixel_ratio);
}

std::vector<std::string> corner_lines_at(double now) {
  return corner_lines(current_view(), now);
}

view_description current_view() {
  view_description chosen;
  chosen.metric = metric == 1;
  chosen.choosing = choose_surface == 1;
  chosen.spin_cos = rot_cos;
  chosen.spin_sin = rot_sin;
  chosen.trackball = rmat;
  chosen.spotlight = spotlight == 1;
  chosen.spinxlight = spinxlight;
  chosen.spinylight = spinylight;
  chosen.width = window_width;
  chosen.height = window_height;
  chosen.picture_scale = current_zoom();
  chosen.curvature_colours = curvature_colours == 1;
  if (window_dimension != 3) {
    return described_view(chosen);
  }
  // The 3-sphere's pieces in place of the solver's 2-sphere, coloured by R on its fixed scale.
  chosen.metric = false;
  view_description view = described_view(chosen);
  view.profiles = three_sphere_drawing(view.curvature_colours);
  if (view.curvature_colours) {
    view.curvature = three_sphere_colour_scale(view.profiles);
  }
  return view;
}

void display() {
  const view_description view = current_view();
  if (!view.metric) {
    // rotation_matrix keeps the model matrix of the last surface-view frame.
    rotation_matrix = view.rotation;
  }
  frame_overlay overlay;
  if (show_help == 1) {
    help_page_now(overlay.lines, overlay.font_px);
  } else {
    overlay.lines = corner_lines(view, steady_seconds());
    overlay.font_px = corner_font_px();
    // With the guidance on the block need not keep to the corner (corner_font_px): with the
    // info overlay the surface makes room below it, and the guidance's few lines leave most of
    // the window free.
    overlay.within_corner = guidance != 1;
  }
  overlay.colour_bar = show_help == 0;
  // With the info overlay or the help shown the surface makes room for the block, where the
  // guidance is on (off, the window is drawn as without them).
  overlay.surface_below_block = guidance == 1 && (show_info == 1 || show_help == 1);
  overlay.metric_scale = show_info == 1 && show_help == 0;
  compose_frame(view, overlay);
  if (save_requested == 1) {
    save_requested = 0;
    save_frame();
    request_redisplay();  // the news in the overlay
  }
  swap_buffers();
}

void myReshape(int width, int height) {
  window_width = width;
  window_height = height;
  set_projection(width, height);
  request_redisplay();
}

}  // namespace qf
