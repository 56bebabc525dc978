#include "fuzz/invariants.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/program_state.h"

namespace qf::fuzz {

namespace {

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

template <typename... Args>
std::string describe(const char* format, Args... args) {
  char text[200];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

template <std::size_t n>
std::string first_difference(const char* name, const std::array<double, n>& now,
                             const std::array<double, n>& then) {
  for (std::size_t k = 0; k < n; ++k) {
    if (!same_bits(now[k], then[k])) {
      return describe("%s[%zu] = %.17g is not bit for bit %.17g", name, k, now[k], then[k]);
    }
  }
  return {};
}

bool is_flag(int v) {
  return v == 0 || v == 1;
}

}  // namespace

metric_copy take_metric() {
  return {h, m, sm, para_i, para_l};
}

std::string state_rules_broken() {
  const struct {
    const char* name;
    int value;
  } flags[] = {{"choose_surface", choose_surface}, {"rotate", rotate},
               {"movelight", movelight},           {"metric", metric},
               {"spotlight", spotlight},           {"still_ok", still_ok}};
  for (const auto& f : flags) {
    if (!is_flag(f.value)) {
      return describe("%s = %d is not 0 or 1", f.name, f.value);
    }
  }
  if (rotate == 1 && choose_surface == 1) {
    return "rotate and choose_surface are both 1";
  }
  for (int j = 0; j < n_parallels; ++j) {
    if (!(para_i[j] >= 1 && para_i[j] <= 799)) {
      return describe("para_i[%d] = %.17g outside 1 ... 799", j, para_i[j]);
    }
  }
  if (spinxlight < -719 || spinxlight > 719 || spinylight < -719 || spinylight > 719) {
    return describe("spinxlight, spinylight = %d, %d outside -719 ... 719", spinxlight, spinylight);
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double dot = 0;
      for (int k = 0; k < 3; ++k) {
        dot += rmat[3 * i + k] * rmat[3 * j + k];
      }
      const double expected = i == j ? 1.0 : 0.0;
      if (!(std::fabs(dot - expected) <= 1e-9)) {
        return describe("rmat is not orthonormal: row %d . row %d = %.17g", i, j, dot);
      }
    }
  }

  // The picture shows the metric now held, and that metric embeds.
  const grid_array x_shown = x;
  const grid_array y_shown = y;
  const int health = still_ok;
  still_ok = 1;
  const int embeds = make_xy();
  still_ok = health;
  if (embeds != 1) {
    return "the metric held does not embed";
  }
  std::string differs = first_difference("x", x, x_shown);
  if (differs.empty()) {
    differs = first_difference("y", y, y_shown);
  }
  if (!differs.empty()) {
    return "the profile shown is not that of the metric held: " + differs;
  }
  return {};
}

std::string flow_rules_broken(const metric_copy& before) {
  if (still_ok == 0) {
    for (std::string differs :
         {first_difference("h", h, before.h_), first_difference("m", m, before.m_),
          first_difference("sm", sm, before.sm_),
          first_difference("para_i", para_i, before.para_i_),
          first_difference("para_l", para_l, before.para_l_)}) {
      if (!differs.empty()) {
        return "after a fallback " + differs;
      }
    }
    return {};
  }
  if (!(h[0] > 0) || !std::isfinite(h[0])) {
    return describe("after an accepted command h[0] = %.17g", h[0]);
  }
  for (int k = 0; k < grid_size; ++k) {
    if (!same_bits(h[k], h[0])) {
      return describe("after an accepted command h[%d] = %.17g differs from h[0] = %.17g", k, h[k],
                      h[0]);
    }
    if (!std::isfinite(m[k]) || !std::isfinite(sm[k])) {
      return describe("after an accepted command m[%d] = %.17g, sm[%d] = %.17g", k, m[k], k, sm[k]);
    }
    if (m[k] != sm[k] * sm[k]) {
      return describe("after an accepted command m[%d] = %.17g is not sm^2 = %.17g", k, m[k],
                      sm[k] * sm[k]);
    }
  }
  return {};
}

}  // namespace qf::fuzz
