#include "render/overlay_text.h"

#include <algorithm>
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

// t as a fraction of the lifetime means something only forwards in time and for a lifetime that
// is a positive number.
bool percentage_means_something(double t, double lifetime) {
  return std::isfinite(t) && t >= 0 && std::isfinite(lifetime) && lifetime > 0;
}

std::string mode_words(overlay_mode mode, bool window, bool from_curve) {
  switch (mode) {
    case overlay_mode::choosing:
      if (from_curve) {
        return window ? "a curve's shape: drags turn it; f or ↑ flows" : "the starting curve";
      }
      return window ? "choosing a shape: drag it; f or ↑ flows" : "the starting shape";
    case overlay_mode::flowing:
      return window ? "flowing: ↑ / ↓ one step, space plays" : "the Ricci flow";
    case overlay_mode::stopped:
      return "flow stopped";
  }
  return "";
}

// A percentage with `decimals` decimals, in the short form where it is too large for that (a tiny
// lifetime).
std::string percent(double fraction, int decimals) {
  const double p = 100 * fraction;
  return std::fabs(p) < 1e4 ? printed("%.*f", decimals, p) : screen_number(p);
}

// "1 step", "20 steps": the count with its noun, singular for one.
std::string counted(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::vector<std::string> wrapped(const std::vector<std::string>& lines) {
  const auto chars = [](const std::string& text) {
    std::size_t n = 0;
    for (const char c : text) {
      n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
  };
  std::vector<std::string> out;
  for (std::string line : lines) {
    while (chars(line) > overlay_line_chars) {
      // The last space at which the line's head still fits.
      std::size_t cut = std::string::npos;
      for (std::size_t at = line.find(' '); at != std::string::npos; at = line.find(' ', at + 1)) {
        if (at > 2 && chars(line.substr(0, at)) <= overlay_line_chars) {
          cut = at;
        }
      }
      if (cut == std::string::npos) {
        // One word longer than the line (a path): broken where the line ends. The lines built
        // here are ASCII but for the few two- and three-byte signs; the cut keeps a sign whole.
        std::size_t bytes = 0;
        for (std::size_t n = 0; n < overlay_line_chars && bytes < line.size(); ++n) {
          ++bytes;
          while (bytes < line.size() && (static_cast<unsigned char>(line[bytes]) & 0xC0) == 0x80) {
            ++bytes;
          }
        }
        out.push_back(line.substr(0, bytes));
        line = "  " + line.substr(bytes);
        continue;
      }
      out.push_back(line.substr(0, cut));
      line = "  " + line.substr(cut + 1);
    }
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> breakdown_lines(double breakdown_t, double lifetime, bool window,
                                         bool area_kept, bool backward) {
  std::vector<std::string> lines;
  std::string where = std::string(backward ? "broke down running backward" : "broke down") +
                      " at t = " + screen_number(breakdown_t);
  if (percentage_means_something(breakdown_t, lifetime)) {
    where += ", " + percent(breakdown_t / lifetime, 0) + " % of the lifetime";
  }
  lines.push_back(where + ":");
  if (backward) {
    // NOTE: the Ricci flow of a surface is a heat equation for its metric, which smooths; run
    // backward in time it sharpens instead, and every small ripple grows the faster the finer it
    // is, until the profile cannot be embedded. Stepping back does not retrace the steps forward.
    lines.emplace_back("backward, the flow undoes its smoothing: ripples");
    lines.emplace_back("grow until the surface cannot be drawn (the");
    lines.emplace_back("backward heat equation). ↓ is not an undo of ↑.");
  } else {
    // NOTE: by Hamilton's theorem the flow of a sphere shrinks it to a round point at the end of
    // its lifetime; the discrete flow cannot follow the last, ever smaller and faster stretch.
    lines.emplace_back("the surface shrinks to a point, and the discrete");
    lines.emplace_back("flow stops just before it gets there.");
  }
  if (window) {
    if (!area_kept) {
      lines.emplace_back("a: keep the area, flow on to the round sphere");
    }
    lines.emplace_back("Return: start this shape again");
  }
  return lines;
}

std::string first_minute_hint(bool from_curve) {
  if (from_curve) {
    return "drag turns · f or ↑ flows · n: the curve · h help";
  }
  return "drag: shape · space: play · a: keep area · h help";
}

std::vector<std::string> overlay_lines(const overlay_facts& f) {
  std::vector<std::string> lines;
  if (f.broken_down) {
    // The first line of the breakdown says where; the rest follow below the numbers.
    lines.push_back(
        breakdown_lines(f.breakdown_t, f.lifetime, f.window, f.normalized, f.broken_backward)
            .front());
  } else {
    lines.push_back(mode_words(f.mode, f.window, f.from_curve));
  }
  if (f.from_curve) {
    lines.emplace_back(f.window ? "from a curve file (r,z); n returns to it"
                                : "from a curve file (r,z)");
  } else {
    std::string modes = "c3 = " + coefficient_number(f.c3) + ", c5 = " + coefficient_number(f.c5);
    for (int i = 0; i < n_higher_modes; ++i) {
      if (f.higher_modes[static_cast<std::size_t>(i)] != 0) {
        modes += printed(", c%d = ", 7 + 2 * i) +
                 coefficient_number(f.higher_modes[static_cast<std::size_t>(i)]);
      }
    }
    lines.push_back(modes);
  }

  const long long accepted = f.commands - f.failed;
  std::string steps;
  if (f.commands == 0) {
    steps = "no steps yet";
  } else if (f.failed == 0) {
    steps = counted(f.commands, "step", "steps");
  } else {
    steps =
        counted(accepted, "step", "steps") + " accepted, " + std::to_string(f.failed) + " failed";
  }
  lines.push_back(steps + ", t = " + screen_number(f.t));
  // NOTE: the lifetime is one of the shrinking surface; with the area kept, the time that
  // surface has flowed is t_real, not t.
  const double lived = f.normalized ? f.t_real : f.t;
  std::string lifetime = "lifetime area(0)/8π = " + screen_number(f.lifetime);
  if (percentage_means_something(lived, f.lifetime)) {
    lifetime += std::string(f.normalized ? ", t_real at " : ", t at ") +
                percent(lived / f.lifetime, 1) + " %";
  }
  lines.push_back(lifetime);
  lines.push_back("area " + screen_number(f.area) + ", roundness " + screen_number(f.roundness));
  lines.push_back("K from " + screen_number(f.k_min) + " to " + screen_number(f.k_max));
  // NOTE: by Gauss-Bonnet the total curvature of a sphere is 4π; the entropy has no value where
  // K <= 0 somewhere.
  lines.push_back("∫K dA " + screen_number(f.total_curvature) + " (4π " + screen_number(4 * pi) +
                  "), " +
                  (std::isnan(f.entropy) ? std::string("no entropy: K ≤ 0")
                                         : "entropy " + screen_number(f.entropy)));
  // NOTE: t_real and tau are the clocks of solver/normalize.h; with the area kept, t above is the
  // time the normalized flow has run and t_real the time the shrinking surface would have needed.
  if (f.normalized) {
    lines.push_back(std::string(f.window ? "area kept (a)" : "area kept") + ": t_real " +
                    screen_number(f.t_real) + ", τ " + screen_number(f.tau));
  } else if (!(f.broken_down && f.window)) {
    lines.emplace_back(f.window ? "area-keeping flow off (a turns it on)"
                                : "plain flow, area not kept");
  }
  if (f.zoom) {
    lines.push_back(std::string(f.window ? "zoom to fit (z)" : "zoomed to fit") + ": zoom ×" +
                    printed("%.3g", f.zoom_factor));
  }
  if (f.metric_view) {
    // NOTE: m = sm^2 is the square of a parallel's radius, h the square of the meridian's length
    // per unit of phi (the metric h dphi^2 + m dtheta^2); both are drawn at height 10 v - 8.
    lines.emplace_back("metric view: across, φ from pole to pole; up,");
    lines.emplace_back("blue m (the parallel's radius²), green h (the");
    lines.emplace_back("meridian's stretch²); white: the outline");
  }
  if (f.broken_down) {
    const std::vector<std::string> told =
        breakdown_lines(f.breakdown_t, f.lifetime, f.window, f.normalized, f.broken_backward);
    lines.insert(lines.end(), told.begin() + 1, told.end());
  }
  if (!f.note.empty()) {
    lines.push_back(f.note);
  }
  // NOTE: play is the window's alone, and its line comes last, so that the lines above it are
  // those of the batch tool's pictures, in the same places. After a breakdown play cannot start,
  // and the lines above say what can.
  const char* direction = f.play_forward ? "forwards" : "backwards";
  if (f.commands_per_second > 0 && !f.broken_down) {
    const std::string pace = screen_number(f.commands_per_second) + " steps/s";
    if (f.playing) {
      lines.push_back("playing " + std::string(direction) + " at " + pace + " (space pauses)");
    } else {
      lines.push_back("paused: space plays " + std::string(direction) + " at " + pace);
    }
  }
  return wrapped(lines);
}

}  // namespace qf
