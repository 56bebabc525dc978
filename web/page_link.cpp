// The page's link: the shape and the view it opens on (?shape=, ?c3=&c5=, and the view's
// switches), and the shape now in the form a link carries it, so that the page's address can
// follow what is shown. The shape is read by the batch tool's own reader of --shape
// (family_modes_from_text, solver/start_shape.h) and each number by the program's one number
// reader (base/number_reading.h), so that a link takes what the tool and the window take and
// refuses what they refuse, in their words.
#include <emscripten.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/flow_record.h"
#include "app/program_state.h"
#include "app/shape_refusal.h"
#include "app/three_sphere_window.h"
#include "app/window_state.h"
#include "base/number_reading.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "solver/start_check.h"
#include "solver/start_shape.h"
#include "util/number_text.h"
#include "web/page.h"

namespace {

// The mode list of `modes`, "c3=A,c5=B" and each higher mode that is not 0 ("c9=C"), every
// number in the shortest form that reads back exactly, so that the list opens the same bits.
std::string modes_text(const qf::family_modes& modes) {
  std::string text = "c3=" + qf::shortest_number(modes[0]) + ",c5=" + qf::shortest_number(modes[1]);
  for (std::size_t i = 2; i < modes.size(); ++i) {
    if (modes[i] != 0) {
      text += ",c" + std::to_string(3 + 2 * i) + "=" + qf::shortest_number(modes[i]);
    }
  }
  return text;
}

// The shape now in that form: in dimension 3 the family member the 3-sphere was chosen as (the
// round one for a curve's), else the 2-sphere's modes.
std::string shape_text() {
  if (qf::window_dimension == 3) {
    return modes_text(qf::sphere_start_modes.value_or(qf::family_modes{}));
  }
  qf::family_modes modes{};
  modes[0] = qf::c3;
  modes[1] = qf::c5;
  static_assert(qf::n_higher_modes + 2 == qf::n_family_modes, "c3, c5, then the higher modes");
  for (std::size_t i = 0; i < qf::higher_modes.size(); ++i) {
    modes[i + 2] = qf::higher_modes[i];
  }
  return modes_text(modes);
}

// Opens the 3-sphere as the window opens it on --dimension 3 [--shape LIST]: the window's own
// reader of its command line (read_command_line, which tries the start as a 3-sphere) and its
// start-up (start_command_line_shape, app/command_line.h). `list` is the mode list (null: the
// round 3-sphere), `given` the link's part that named it. Returns why the shape was refused, in
// the window's words with the link's part in place of its option, the round 3-sphere then
// opening; "" when it opened.
std::string open_three_sphere(const std::string* list, const std::string& given) {
  std::vector<std::string> words = {"quellform", "--dimension", "3"};
  if (list != nullptr) {
    words.emplace_back("--shape");
    words.push_back(*list);
  }
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  qf::command_line line = qf::read_command_line(static_cast<int>(words.size()), argv.data());
  std::string why;
  if (line.action != qf::start_action::run) {
    // The window's line is "quellform: --shape: WHY (quellform --help lists the options)": the
    // link keeps WHY.
    std::string_view message = line.message;
    for (const std::string_view head : {"quellform: ", "--shape: "}) {
      if (message.starts_with(head)) {
        message.remove_prefix(head.size());
      }
    }
    if (const std::size_t tail = message.rfind(" (quellform --help");
        tail != std::string_view::npos) {
      message = message.substr(0, tail);
    }
    why = given + ": " + std::string(message) + "; the round 3-sphere opens";
    line = qf::read_command_line(3, argv.data());
  }
  qf::start_command_line_shape(line);
  return why;
}

// One coefficient of ?c3= or ?c5= (`text` null: not in the link). 0 where it is refused, with the
// refusal appended to `words`.
double link_coefficient(const char* name, const char* text, std::string& words) {
  if (text == nullptr) {
    return 0;
  }
  double value = 0;
  const qf::number_problem problem = qf::read_finite_number(text, value);
  if (problem == qf::number_problem::none) {
    return value;
  }
  std::string line = std::string(name) + "=" + text + " " +
                     std::string(qf::number_refusal(problem)) + "; taking 0 for it";
  const std::string_view given(text);
  if (given.find(',') != std::string_view::npos || given.find('=') != std::string_view::npos) {
    // ?c3=0.3,c5=0.1: a mode list given to one coefficient.
    line += " (a list of modes is a link's shape=, as in shape=c3=0.3,c5=0.1)";
  }
  words += line + "\n";
  return 0;
}

// Why the modes `c` cannot be opened at the window state's resolution, or "": not embedded (the
// window's own words for a refused shape) or, with a mode above c5, a start the grid does not
// resolve (the window's refusal of such a start, with the link's form of the grid it names).
// Leaves the program on the shape when it opens, else on the round sphere.
std::string open_modes(const qf::family_modes& c, const std::string& given) {
  const qf::solver_state& s = qf::window_state();
  if (std::any_of(c.begin() + 2, c.end(), [](double v) { return v != 0; })) {
    const qf::start_resolution r = qf::resolve_family_start(s.points, s.step, c);
    if (qf::refused_for_resolution(r)) {
      std::string line = given + ": " + qf::start_refusal(r, s.step);
      if (r.found) {
        line += " (in a link: grid=" + std::to_string(r.points) +
                (r.dt != s.step ? "&dt=" + qf::shortest_number(r.dt) : std::string()) + ")";
      }
      qf::start_family(qf::family_modes{});
      return line + "; the round sphere opens";
    }
  }
  if (qf::start_family(c)) {
    return {};
  }
  // The refusal is read off the shape's own metric, which start_family leaves behind.
  qf::still_ok = 1;
  const std::string why = qf::refused_shape_words(qf::shape_refusal_now());
  qf::start_family(qf::family_modes{});
  return given + ": " + why + " (the round sphere)";
}

}  // namespace

namespace qf {

int link_dimension(const char* text, std::string* words) {
  if (text == nullptr) {
    return 2;
  }
  double value = 0;
  if (read_finite_number(text, value) == number_problem::none && (value == 2 || value == 3)) {
    return static_cast<int>(value);
  }
  if (words != nullptr) {
    *words += std::string("dimension=") + text +
              " is not a whole number from 2 to 3; dimension 2 opens\n";
  }
  return 2;
}

}  // namespace qf

extern "C" {

// Opens the link's shape, after qf_page_start: `shape` the text of ?shape= (a mode list in the
// tool's --shape form), else `c3`, `c5` those of ?c3=, ?c5= (null: not in the link; with none of
// the three nothing changes), in the dimension of `dimension`, the text of ?dimension= (null: not
// in the link, 2). With dimension=3 the 3-sphere opens as the window's --dimension 3 opens it, on
// the link's shape (the round 3-sphere without one, or where the shape is no 3-sphere that can be
// drawn, saying why in the window's words). The shape opens in shape-choosing mode with the
// first-minute hint, as the window opens on its --shape. What the link asks for that the page
// cannot open is left out and said in one line each (none: ""): a list or a number the readers
// refuse (then the round sphere, or 0 for the refused coefficient), a shape that does not embed, or
// a start beyond the two-mode family that the grid does not resolve (the round sphere). Valid until
// the next call.
EMSCRIPTEN_KEEPALIVE const char* qf_page_open_link(const char* shape, const char* c3,
                                                   const char* c5, const char* dimension) {
  static std::string words;
  words.clear();
  const bool three = qf::link_dimension(dimension, &words) == 3;
  if (!three && shape == nullptr && c3 == nullptr && c5 == nullptr) {
    return words.c_str();
  }
  qf::family_modes modes{};
  std::string given;
  if (shape != nullptr) {
    given = std::string("shape=") + shape;
    if (const std::string error = qf::family_modes_from_text(shape, modes); !error.empty()) {
      words += given + ": " + error +
               (three ? "; the round 3-sphere opens\n" : "; the round sphere opens\n");
      modes = {};
    }
    if (c3 != nullptr || c5 != nullptr) {
      words += "c3= and c5= are left out: the link's shape= names the shape\n";
    }
  } else {
    modes[0] = link_coefficient("c3", c3, words);
    modes[1] = link_coefficient("c5", c5, words);
    given = c3 != nullptr ? std::string("c3=") + c3 : std::string();
    if (c5 != nullptr) {
      given += (given.empty() ? "c5=" : "&c5=") + std::string(c5);
    }
  }
  if (three) {
    const std::string list = modes_text(modes);
    const bool named = shape != nullptr || c3 != nullptr || c5 != nullptr;
    if (const std::string why = open_three_sphere(named ? &list : nullptr, given); !why.empty()) {
      words += why + "\n";
    }
    return words.c_str();
  }
  if (const std::string why = open_modes(modes, given); !why.empty()) {
    words += why + "\n";
  }
  qf::note_shape_chosen();
  return words.c_str();
}

// The view switches of the link, each 0 or 1 (the page has read them): curvature colours, the
// info overlay, zoom to fit, the metric view and the area-keeping flow (on the 3-sphere the
// volume-keeping flow), as the keys k, i, z, m and a set them but without their notes, which would
// cover the first-minute hint. After qf_page_open_link: the area-keeping flow keeps the area of the
// shape it opened.
EMSCRIPTEN_KEEPALIVE void qf_page_open_view(int curvature, int info, int zoom, int metric,
                                            int area) {
  qf::curvature_colours = curvature != 0 ? 1 : 0;
  qf::show_info = info != 0 ? 1 : 0;
  qf::zoom_to_fit = zoom != 0 ? 1 : 0;
  qf::metric = metric != 0 ? 1 : 0;
  if (area != 0 && qf::window_dimension == 3) {
    qf::toggle_three_sphere_volume();  // on: the 3-sphere's volume kept, as a there
  } else if (area != 0) {
    qf::set_normalized_flow(true);
  }
}

// The mode list of the shape now (shape_text), for the page's address and its state. Valid until
// the next call.
EMSCRIPTEN_KEEPALIVE const char* qf_page_shape() {
  static std::string text;
  text = shape_text();
  return text.c_str();
}

}  // extern "C"
