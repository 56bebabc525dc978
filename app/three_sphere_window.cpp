#include "app/three_sphere_window.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "app/program_state.h"
#include "app/window_state.h"
#include "geometry/three_sphere_profile.h"
#include "render/three_sphere_facts.h"
#include "solver/metric_state.h"
#include "solver/start_profile.h"
#include "util/number_text.h"

namespace qf {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A cut candidate is kept each time the neck has closed by this factor since the last one: some
// thirty states from a neck of the start's size to the pinch.
constexpr double candidate_ratio = 0.8;
// The most cut candidates kept (the oldest go first).
constexpr std::size_t most_candidates = 64;

// The steps a forecast may take: far beyond the hundred thousand a pinch at the default grid
// needs.
constexpr long long forecast_steps = 20'000'000;

void keep_candidate(const three_sphere& now) {
  const double neck = now.neck_radius();
  if (!std::isfinite(neck)) {
    return;
  }
  if (sphere_cut_candidates.empty() ||
      neck <= candidate_ratio * sphere_cut_candidates.back().neck_radius()) {
    if (sphere_cut_candidates.size() == most_candidates) {
      sphere_cut_candidates.erase(sphere_cut_candidates.begin());
    }
    sphere_cut_candidates.push_back(now);
  }
}

std::string number(double value) {
  return screen_number(value);
}

const char* side_name(std::size_t piece) {
  return piece == 0 ? "north" : "south";
}

// The time of `piece`'s end for the words: its end once it ended, the end its state predicts
// while it flows.
double piece_end_time(const sphere_piece& piece) {
  return piece.ending ? piece.t_end : piece.state.measure().t_end_estimate;
}

}  // namespace

double frame_flow_time(double time_left, double pace) {
  if (!(time_left > 0) || !std::isfinite(time_left)) {
    return 0;
  }
  const double share =
      std::min(sphere_frame_share * pace / start_play_pace, sphere_most_frame_share);
  return time_left * share;
}

double piece_time_left(const sphere_piece& piece) {
  if (piece.ending) {
    return 0;
  }
  const three_sphere_measures m = piece.state.measure();
  return std::max(0.0,
                  (m.t_end_estimate - piece.state.t_real()) * std::exp(piece.state.log_scale()));
}

double sphere_time_left() {
  double least = std::numeric_limits<double>::infinity();
  for (const sphere_piece& piece : sphere_pieces) {
    if (!piece.ending) {
      least = std::min(least, piece_time_left(piece));
    }
  }
  return std::isfinite(least) ? least : 0;
}

bool sphere_flowing() {
  return std::any_of(sphere_pieces.begin(), sphere_pieces.end(),
                     [](const sphere_piece& p) { return !p.ending; });
}

std::optional<three_sphere> three_sphere_from_family(const family_modes& modes) {
  return three_sphere::family(modes);
}

std::optional<three_sphere> three_sphere_from_curve(std::span<const double> r,
                                                    std::span<const double> z) {
  // The curve's smooth interpolant at equal steps of its arc length, as the 2-sphere's start
  // reads it; a state of its own, so that the window's 2-sphere is left alone.
  solver_state curve;
  resample_profile(curve, r, z);
  std::vector<double> psi(static_cast<std::size_t>(curve.south_pole - north_pole + 1));
  for (std::size_t j = 0; j < psi.size(); ++j) {
    psi[j] = curve.sm[static_cast<std::size_t>(north_pole) + j];
  }
  psi.front() = 0;
  psi.back() = 0;
  return three_sphere::from_radius(psi, std::numbers::pi * std::sqrt(curve.h[north_pole]));
}

bool three_sphere_embeds(const three_sphere& state) {
  for (int k = 1; k + 1 < state.points(); ++k) {
    if (!(std::abs(state.slope(k)) <= 1 + 1e-9)) {
      return false;
    }
  }
  return true;
}

void start_three_sphere(const three_sphere& start) {
  window_dimension = 3;
  sphere_start = start;
  sphere_pieces.clear();
  sphere_pieces.push_back({start, std::nullopt, nan});
  const three_sphere_measures m = start.measure();
  sphere_rule.start_largest = m.largest;
  sphere_rule.keep_volume = 0;
  // NOTE: the window shows every state down to the point: a shape that has rounded is flowed on,
  // not carried to its end by the round law (which the batch tool may take, having nothing to
  // show in between).
  sphere_rule.carry_round_below = 0;
  sphere_flow_target = start.t();
  sphere_cut_candidates.clear();
  sphere_piece_centres.clear();
  sphere_cut_t = nan;
  sphere_cut_radius = nan;
  sphere_forecast = sphere_end_forecast{};
}

const sphere_end_forecast& sphere_forecast_now() {
  if (!sphere_forecast.made && sphere_start) {
    three_sphere ahead = *sphere_start;
    three_sphere_end_rule plain = sphere_rule;
    plain.keep_volume = 0;
    // NOTE: a neck that opens does not close again: the shape rounds, and the forecast ends
    // there (flowing such a shape on to its extinction would take seconds).
    bool opened = false;
    const three_sphere_end end =
        flow_to_end(ahead, plain, forecast_steps, [&opened](const three_sphere& now) {
          opened = !std::isfinite(now.neck_radius());
          return !opened;
        });
    sphere_forecast = opened ? sphere_end_forecast{true, three_sphere_ending::extinct, nan}
                             : sphere_end_forecast{true, end.ending, end.last.t_end_estimate};
  }
  return sphere_forecast;
}

void start_three_sphere_again() {
  if (!sphere_start) {
    return;
  }
  const bool keep = sphere_rule.keep_volume > 0;
  start_three_sphere(*sphere_start);
  if (keep) {
    sphere_rule.keep_volume = sphere_pieces.front().state.measure().volume;
  }
}

sphere_advance advance_three_sphere(double flow_time) {
  sphere_advance out;
  if (!sphere_flowing()) {
    return out;
  }
  double target = sphere_flow_target + flow_time;
  bool held_back = false;
  bool reached_cut = false;
  const bool whole = sphere_pieces.size() == 1;
  for (sphere_piece& piece : sphere_pieces) {
    if (piece.ending || piece.state.t() + piece.state.next_step() > target) {
      continue;
    }
    long long steps = 0;
    const three_sphere_end end = flow_to_end(
        piece.state, sphere_rule, sphere_most_steps_per_frame + 1, [&](const three_sphere& now) {
          ++steps;
          if (whole) {
            keep_candidate(now);
            if (sphere_surgery_radius && now.neck_radius() <= *sphere_surgery_radius) {
              reached_cut = true;
              return false;
            }
          }
          if (steps >= sphere_most_steps_per_frame) {
            held_back = true;
            return false;
          }
          return now.t() + now.next_step() <= target;
        });
    out.steps += steps;
    if (const std::optional<three_sphere_ending> ending = ending_of(end.last, sphere_rule)) {
      piece.ending = *ending;
      piece.t_end = end.last.t_end_estimate;
      out.ended = true;
    }
  }
  if (held_back) {
    // The pieces could not keep up: the flow time they did not reach is dropped.
    target = 0;
    for (const sphere_piece& piece : sphere_pieces) {
      target = std::max(target, piece.state.t());
    }
  }
  sphere_flow_target = target;
  if (reached_cut && !sphere_pieces.front().ending) {
    const std::string words = cut_three_sphere();
    out.cut = sphere_pieces.size() == 2;
    out.cut_failed = !out.cut;
    if (out.cut) {
      // The cut's words stay until the next action, as those of c do.
      window_note = words;
      note_alert = 0;
    }
    if (out.cut_failed) {
      // Said even with the info overlay off: the cut asked for on the command line did not
      // happen, and the flow goes on to the pinch.
      window_note = words;
      note_alert = 1;
      sphere_surgery_radius.reset();
    }
  }
  return out;
}

sphere_advance three_sphere_command() {
  return advance_three_sphere(frame_flow_time(sphere_time_left(), start_play_pace));
}

std::string cut_three_sphere() {
  if (sphere_pieces.size() != 1) {
    return "already cut: the two pieces flow on; Return starts this shape again";
  }
  if (sphere_rule.keep_volume > 0) {
    return "the cut is made in the plain flow: a turns the volume-keeping flow off first";
  }
  const three_sphere& now = sphere_pieces.front().state;
  if (!now.measure().neck) {
    return "no neck to cut: this 3-sphere rounds and shrinks to a point as a whole";
  }
  // The neck as it is; where the grid cannot cap one that thin, the thinnest neck on the way
  // that it can.
  const three_sphere* source = &now;
  auto pieces = three_sphere::cut_at_neck(now);
  for (auto c = sphere_cut_candidates.rbegin(); !pieces && c != sphere_cut_candidates.rend(); ++c) {
    pieces = three_sphere::cut_at_neck(*c);
    source = &*c;
  }
  if (!pieces) {
    return "the neck of radius " + number(now.neck_radius()) +
           " is too thin for the grid to cap: Return starts this shape again";
  }
  sphere_cut_t = source->t_real();
  sphere_cut_radius = source->neck_radius();
  const double t = source->t();
  std::vector<sphere_piece> cut;
  cut.push_back({std::move(pieces->first), std::nullopt, nan});
  cut.push_back({std::move(pieces->second), std::nullopt, nan});
  sphere_pieces = std::move(cut);
  sphere_cut_candidates.clear();
  std::vector<revolved_profile> at_cut;
  at_cut.reserve(sphere_pieces.size());
  for (const sphere_piece& piece : sphere_pieces) {
    at_cut.push_back(drawn_profile(profile_of(piece.state)));
  }
  sphere_piece_centres = piece_centres(at_cut);
  sphere_flow_target = t;
  std::string words =
      "cut at the neck of radius " + number(sphere_cut_radius) + " at t = " + number(sphere_cut_t);
  if (source != &now) {
    words += " (the thinnest neck the grid can cap)";
  }
  return words + ": the north and the south piece flow on, each to its own end";
}

std::string toggle_three_sphere_volume() {
  if (sphere_pieces.size() != 1) {
    return "the volume-keeping flow is the whole 3-sphere's: after a cut the pieces flow plainly";
  }
  sphere_piece& whole = sphere_pieces.front();
  if (whole.ending) {
    return "the flow has ended: Return starts this shape again";
  }
  if (sphere_rule.keep_volume > 0) {
    sphere_rule.keep_volume = 0;
    return "volume-keeping flow off: the plain flow shrinks the 3-sphere";
  }
  sphere_rule.keep_volume = whole.state.measure().volume;
  return "volume-keeping flow on: the 3-sphere keeps the volume it has now";
}

std::vector<revolved_profile> three_sphere_drawing(bool colours) {
  std::vector<revolved_profile> drawing;
  for (const sphere_piece& piece : sphere_pieces) {
    const three_sphere_profile p = profile_of(piece.state);
    drawing.push_back(colours ? drawn_profile(p, scalar_curvature_units(piece.state))
                              : drawn_profile(p));
  }
  if (drawing.size() > 1) {
    // Each piece stays where the cut left it, and shrinks there.
    for (std::size_t i = 0; i < drawing.size() && i < sphere_piece_centres.size(); ++i) {
      centre_at(drawing[i], sphere_piece_centres[i]);
    }
  }
  return drawing;
}

std::optional<double> pinch_ratio_now() {
  if (sphere_pieces.size() != 1) {
    return std::nullopt;
  }
  const three_sphere& whole = sphere_pieces.front().state;
  const double neck = whole.neck_radius();
  if (!std::isfinite(neck)) {
    return std::nullopt;  // no neck: nothing to forecast for
  }
  const sphere_end_forecast& ahead = sphere_forecast_now();
  if (!ahead.made || ahead.ending != three_sphere_ending::pinched ||
      !(ahead.t_end > whole.t_real())) {
    return std::nullopt;
  }
  // The neck in the flow's own lengths: the volume-keeping flow's state is scaled by C.
  const double neck_squared = neck * neck * std::exp(-whole.log_scale());
  return neck_squared / (ahead.t_end - whole.t_real());
}

curvature_scale three_sphere_colour_scale(const std::vector<revolved_profile>& drawing) {
  curvature_scale scale{1, std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), scalar_curvature_units_name};
  for (const revolved_profile& p : drawing) {
    for (const double u : p.colour_units) {
      scale.k_min = std::min(scale.k_min, u);
      scale.k_max = std::max(scale.k_max, u);
    }
  }
  if (!(scale.k_min <= scale.k_max)) {
    scale.k_min = scale.k_max = 1;
  }
  return scale;
}

double three_sphere_chosen_radius() {
  if (!sphere_start) {
    return 0;
  }
  return revolved_radius({drawn_profile(profile_of(*sphere_start))});
}

std::vector<std::string> three_sphere_info_lines() {
  std::vector<std::string> lines;
  std::string start = "3-sphere";
  if (sphere_start_modes) {
    start += ": c3 = " + coefficient_number((*sphere_start_modes)[0]) +
             ", c5 = " + coefficient_number((*sphere_start_modes)[1]);
  } else {
    start += " from a curve";
  }
  lines.push_back(start);
  if (sphere_pieces.empty()) {
    return lines;
  }
  const bool keep = sphere_rule.keep_volume > 0;
  const three_sphere& first = sphere_pieces.front().state;
  std::string clocks = std::string("flow: ") + (keep ? "volume-keeping" : "plain") +
                       ", t = " + number(first.t_real());
  if (keep) {
    clocks += ", tau = " + number(first.tau());
  }
  lines.push_back(clocks + ", " + std::to_string(first.points()) + " nodes");
  if (sphere_pieces.size() == 1) {
    const sphere_piece& whole = sphere_pieces.front();
    const three_sphere_measures m = whole.state.measure();
    if (m.neck) {
      lines.push_back("neck: radius " + number(*m.neck) + " at " + number(m.neck_at) +
                      " of the length from the north pole");
      std::string pinch =
          "time to the pinch ≈ " + number(std::max(0.0, m.t_end_estimate - whole.state.t_real()));
      // The forecast is made once the flow runs (not while a drag is choosing the shape).
      if (choose_surface == 0 || sphere_forecast.made) {
        if (const std::optional<double> ratio = pinch_ratio_now()) {
          pinch += ", ψ_min²/(T − t) = " + number(*ratio) +
                   " (T = " + number(sphere_forecast.t_end) + ")";
        }
      }
      lines.push_back(pinch);
      lines.push_back("bulbs: " + number(m.bulb_north) + " north, " + number(m.bulb_south) +
                      " south");
    } else {
      lines.push_back("no neck: it rounds, and shrinks to a point at t ≈ " +
                      number(m.t_end_estimate));
    }
    lines.push_back("|Rm| max = " + number(m.rm_max) + ", volume " + number(m.volume));
    if (whole.ending) {
      lines.push_back(std::string(whole.ending == three_sphere_ending::pinched ? "pinched at t = "
                                  : whole.ending == three_sphere_ending::extinct
                                      ? "extinct at t = "
                                      : "failed at t = ") +
                      number(whole.t_end));
    }
  } else {
    lines.push_back("cut at t = " + number(sphere_cut_t) + ", neck radius " +
                    number(sphere_cut_radius));
    for (std::size_t i = 0; i < sphere_pieces.size(); ++i) {
      const sphere_piece& p = sphere_pieces[i];
      const three_sphere_measures m = p.state.measure();
      std::string line = std::string(side_name(i)) + " piece: largest radius " + number(m.largest) +
                         ", |Rm| max " + number(m.rm_max) + ", volume " + number(m.volume) + ", ";
      line += p.ending ? "vanished at t = " + number(p.t_end)
              : m.neck ? "a waist of " + number(*m.neck) + " where its cap meets the cut"
                       : "vanishes at t ≈ " + number(m.t_end_estimate);
      lines.push_back(line);
    }
  }
  std::string play = playing == 1 ? "playing" : "paused";
  play +=
      ": each frame " +
      number(std::min(sphere_frame_share * play_pace / start_play_pace, sphere_most_frame_share)) +
      " of the time left";
  lines.push_back(play);
  return lines;
}

std::vector<std::string> three_sphere_guidance_lines() {
  std::vector<std::string> lines;
  if (sphere_pieces.size() == 1) {
    const sphere_piece& whole = sphere_pieces.front();
    if (whole.ending == three_sphere_ending::pinched) {
      lines.push_back("the neck pinched at t = " + number(whole.t_end) +
                      ": the flow of the whole 3-sphere stops here; c cuts it");
    } else if (whole.ending == three_sphere_ending::extinct) {
      lines.push_back("the 3-sphere rounded and shrank to a point at t = " + number(whole.t_end) +
                      ": its neck was too wide to pinch");
    } else if (whole.state.t() > 0 && sphere_start && sphere_start->measure().neck &&
               !whole.state.measure().neck) {
      lines.push_back("the neck has opened: this shape rounds and shrinks to a point at t ≈ " +
                      number(whole.state.measure().t_end_estimate));
    }
    return lines;
  }
  for (std::size_t i = 0; i < sphere_pieces.size(); ++i) {
    const sphere_piece& p = sphere_pieces[i];
    // NOTE: just after the cut a piece still has a waist where its cap meets the old neck, and
    // its own prediction is then that of a neck; it is told only once the piece is rounding.
    const bool rounding = p.ending || !p.state.measure().neck;
    lines.push_back(std::string("the ") + side_name(i) + " piece " +
                    (p.ending   ? "vanished at t = " + number(p.t_end) + ", round, as a point"
                     : rounding ? "rounds and vanishes at t ≈ " + number(piece_end_time(p))
                                : "flows on from the cut, closing its cap"));
  }
  if (!sphere_flowing()) {
    lines.push_back("both pieces have vanished: Return starts this shape again");
  }
  return lines;
}

std::vector<output::png_text> three_sphere_window_picture_texts() {
  std::vector<output::png_text> texts;
  std::vector<const three_sphere*> states;
  states.reserve(sphere_pieces.size());
  for (const sphere_piece& piece : sphere_pieces) {
    states.push_back(&piece.state);
  }
  if (!states.empty()) {
    texts = three_sphere_picture_texts(states, sphere_rule.keep_volume > 0);
  }
  // What the window adds: the start, each piece's end, the cut.
  if (sphere_start_modes) {
    texts.push_back({"c3", full_number((*sphere_start_modes)[0])});
    texts.push_back({"c5", full_number((*sphere_start_modes)[1])});
  } else {
    texts.push_back({"curve", "1"});
  }
  std::string endings;
  for (std::size_t i = 0; i < sphere_pieces.size(); ++i) {
    const sphere_piece& p = sphere_pieces[i];
    endings += (i > 0 ? "," : "") +
               (p.ending ? std::string(to_string(*p.ending)) + "/" + full_number(p.t_end)
                         : std::string("flowing"));
  }
  texts.push_back({"endings", endings});
  if (sphere_pieces.size() == 2) {
    texts.push_back({"t_cut", full_number(sphere_cut_t)});
    texts.push_back({"cut_radius", full_number(sphere_cut_radius)});
  }
  return texts;
}

}  // namespace qf
