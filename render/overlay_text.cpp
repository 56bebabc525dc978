#include "render/overlay_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

namespace qf {

namespace {

// printf into a std::string; the buffer is large enough for every line built here (the longest
// numbers are 24 characters).
template <typename... Args>
std::string printed(const char* format, Args... args) {
  char buffer[256];
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  return n < 0 ? std::string() : std::string(buffer, std::min<std::size_t>(n, sizeof buffer - 1));
}

// The shortest text that reads back as exactly `value` (0.09, not 0.089999999999999997): the
// coefficients as a user would type them back (--c3, --c5).
std::string short_number(double value) {
  if (!std::isfinite(value)) {
    return full_number(value);
  }
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// t as a fraction of the lifetime means something only forwards in time and for a lifetime that
// is a positive number.
bool percentage_means_something(double t, double lifetime) {
  return std::isfinite(t) && t >= 0 && std::isfinite(lifetime) && lifetime > 0;
}

const char* mode_words(overlay_mode mode, bool from_curve) {
  switch (mode) {
    case overlay_mode::choosing:
      return from_curve ? "a shape from a curve: drags leave it as it is; f or ↑ to flow"
                        : "choosing a shape: drag with the left button; f or ↑ to flow";
    case overlay_mode::flowing:
      return "flowing: ↑ / ↓ one step, space plays";
    case overlay_mode::stopped:
      return "flow stopped";
  }
  return "";
}

}  // namespace

std::string breakdown_sentence(double breakdown_t, double lifetime) {
  std::string text = "the flow broke down at t = " + printed("%.4f", breakdown_t);
  if (percentage_means_something(breakdown_t, lifetime)) {
    text += printed(" (%.0f %% of its predicted lifetime)", 100 * breakdown_t / lifetime);
  }
  return text + ": drag with the left button to choose a shape and start again";
}

std::vector<std::string> breakdown_lines(double breakdown_t, double lifetime) {
  const std::string sentence = breakdown_sentence(breakdown_t, lifetime);
  const std::size_t colon = sentence.find(": ");
  return {sentence.substr(0, colon + 1), sentence.substr(colon + 2)};
}

std::vector<std::string> overlay_lines(const overlay_facts& f) {
  std::vector<std::string> lines;
  lines.emplace_back(mode_words(f.mode, f.from_curve));
  if (f.from_curve) {
    lines.emplace_back("shape from a curve file (r,z), flowed on the general path; n returns to it");
  } else {
    std::string modes = "c3 = " + short_number(f.c3) + ", c5 = " + short_number(f.c5);
    for (int i = 0; i < n_higher_modes; ++i) {
      if (f.higher_modes[i] != 0) {
        modes += printed(", c%d = ", 7 + 2 * i) + short_number(f.higher_modes[i]);
      }
    }
    lines.push_back(modes);
  }

  std::string time = printed("%lld", f.commands) + (f.commands == 1 ? " command" : " commands") +
                     " since the shape was chosen, t = " + full_number(f.t);
  lines.push_back(time);
  // NOTE: the lifetime is one of the shrinking surface; with the area kept, the time that
  // surface has flowed is t_real, not t.
  const double lived = f.normalized ? f.t_real : f.t;
  if (percentage_means_something(lived, f.lifetime)) {
    lines.push_back(printed("%s is %.1f %% of the predicted lifetime ",
                            f.normalized ? "t_real" : "t", 100 * lived / f.lifetime) +
                    full_number(f.lifetime) + " = area(0)/(8π)");
  } else {
    lines.push_back("predicted lifetime area(0)/(8π) = " + full_number(f.lifetime));
  }
  lines.push_back("area " + full_number(f.area) + ", roundness " + full_number(f.roundness));
  lines.push_back("k_min " + full_number(f.k_min) + ", k_max " + full_number(f.k_max));
  lines.push_back("total curvature " + full_number(f.total_curvature) + " (4π = " +
                  full_number(4 * pi) + "), entropy " +
                  (std::isnan(f.entropy) ? std::string("none (K ≤ 0 somewhere)")
                                         : full_number(f.entropy)));
  // NOTE: t_real and tau are the clocks of solver/normalize.h; with the area kept, t
  // above is the time the normalized flow has run and t_real the time the shrinking surface
  // would have needed.
  lines.push_back(std::string(f.normalized ? "area-keeping flow on" : "area-keeping flow off") +
                  " (a): t_real " + full_number(f.t_real) + ", τ " + full_number(f.tau));

  const char* direction = f.play_forward ? "forwards" : "backwards";
  if (f.playing) {
    lines.push_back(printed("playing %s, %d commands per frame (space pauses, + / - speed)",
                            direction, f.commands_per_frame));
  } else {
    lines.push_back(
        printed("paused: space plays %s, %d commands per frame", direction, f.commands_per_frame));
  }
  if (f.zoom) {
    lines.push_back("zoom to fit: the picture enlarged " + printed("%.3g", f.zoom_factor) +
                    " times (the numbers are not)");
  }
  if (f.curvature_colours && !f.metric_view) {
    lines.emplace_back("curvature colours: white at the mean 4π/area = " + full_number(f.k_mean));
  }
  if (f.metric_view) {
    lines.emplace_back("metric view: m blue, h green, drawn at height 10 v - 8 for a value v");
    lines.emplace_back(
        "white: the outline of the surface seen from the side, crossed by the 16 "
        "parallels");
  }
  if (f.broken_down) {
    for (std::string& line : breakdown_lines(f.breakdown_t, f.lifetime)) {
      lines.push_back(std::move(line));
    }
  }
  if (!f.note.empty()) {
    lines.push_back(f.note);
  }
  return lines;
}

}  // namespace qf
