/*
 * Judges the program's global state, and the surface bands handed to the renderer, by returning an
 * empty string when the rules hold and otherwise a text that names the first broken one.
 * state_rules_broken looks at a single moment, while flow_rules_broken needs a take_metric copy
 * made before the command, and first_state_difference compares two take_solver_state snapshots.
 * hidden_quads_rules_broken reads only the draw record it is given. The range and tolerance tests
 * are mostly written as !(a <= b), so that a NaN breaks the rule instead of slipping through.
 */
#include "fuzz/invariants.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "app/flow_record.h"
#include "app/program_state.h"
#include "app/seam_counter.h"
#include "app/window_facts.h"
#include "app/window_state.h"
#include "render/surface_mesh.h"
#include "solver/normalize.h"

namespace qf::fuzz {

namespace {

// NOTE: the bit patterns compared as integers, which tell apart what == does not (-0 and +0,
// NaNs of other payloads) and take NaN equal to itself bit for bit.
bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The text is cut at 199 characters, since snprintf ends it within the buffer. The arguments pass
// through C varargs, so each must be a number or a C string that matches the format; a std::string
// needs c_str() first.
template <typename... Args>
std::string describe(const char* format, Args... args) {
  char text[200];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

template <typename Array>
std::string first_difference(const char* name, const Array& now, const Array& then) {
  // The sizes must agree before memcmp runs, which reads n doubles from both arrays. The elements
  // therefore have to be doubles lying one after another.
  if (now.size() != then.size()) {
    return describe("%s has %zu entries, not %zu", name, static_cast<std::size_t>(now.size()),
                    static_cast<std::size_t>(then.size()));
  }
  const auto n = static_cast<std::size_t>(now.size());
  // Equal bytes are equal bits element by element: one comparison of the whole arrays answers
  // for the usual case, and the loop finds the index only when they differ.
  if (std::memcmp(now.data(), then.data(), n * sizeof(double)) == 0) {
    return {};
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (!same_bits(now[static_cast<int>(k)], then[static_cast<int>(k)])) {
      return describe("%s[%zu] = %.17g is not bit for bit %.17g", name, k, now[k], then[k]);
    }
  }
  return {};
}

// The first index at which `now` and `then` differ by more than `relative` times the largest
// magnitude in `then`.
template <typename Array>
std::string first_difference_beyond(const char* name, const Array& now, const Array& then,
                                    double relative) {
  if (now.size() != then.size()) {
    return describe("%s has %zu entries, not %zu", name, static_cast<std::size_t>(now.size()),
                    static_cast<std::size_t>(then.size()));
  }
  const auto n = static_cast<std::size_t>(now.size());
  double largest = 0;
  // The bound is one absolute number for the whole array: with a largest magnitude of 2 and
  // relative 1e-12, each entry may be off by 2e-12, even one near 0. When `then` is all zeros the
  // bound is 0 and only equal values pass. A NaN does not enter the maximum, but the comparison
  // below reports it.
  for (const double v : then) {
    largest = std::max(largest, std::fabs(v));
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (!(std::fabs(now[k] - then[k]) <= relative * largest)) {
      return describe("%s[%zu] = %.17g is not %.17g to %g of the largest, %.17g", name, k, now[k],
                      then[k], relative, largest);
    }
  }
  return {};
}

bool is_flag(int v) {
  return v == 0 || v == 1;
}

// Every number of the overlay's facts set to `value`.
overlay_facts with_every_number(overlay_facts f, double value) {
  // The pointers lead into f, which is this function's own copy, so the caller's facts stay as
  // they were. Fields that are not in this list keep their real values.
  for (double* number : {&f.c3, &f.c5, &f.t, &f.lifetime, &f.area, &f.roundness, &f.k_min, &f.k_max,
                         &f.k_mean, &f.breakdown_t, &f.zoom_factor}) {
    *number = value;
  }
  return f;
}

std::string play_rules_broken() {
  if (!is_flag(playing)) {
    return describe("playing = %d is not 0 or 1", playing);
  }
  // playing is known to be 0 or 1 here, so equality catches a tick left over after play stopped, a
  // tick missing during play, and a second tick registered on top of the first.
  if (playing != play_ticks_registered) {
    return describe("playing = %d but the play tick is %s", playing,
                    play_ticks_registered == 1 ? "registered" : "not registered");
  }
  if (playing == 1 && still_ok != 1) {
    return "playing while still_ok = 0: play survived a fallback";
  }
  // frexp splits a number into a mantissa from 0.5 up to 1 and a power of two, so exactly the
  // powers of two give 0.5: 8 is 0.5 * 2^4 and passes, 6 is 0.75 * 2^3 and does not. The exponent
  // itself is not needed.
  int exponent = 0;
  const double mantissa = std::frexp(play_pace, &exponent);
  if (!(play_pace >= fewest_commands_per_frame && play_pace <= most_commands_per_frame) ||
      mantissa != 0.5) {
    return describe("play_pace = %g is not a power of two within 1/8 ... 1024", play_pace);
  }
  if (play_direction != flow_direction::forward && play_direction != flow_direction::backward) {
    return describe("play_direction = %d is neither forward nor backward",
                    static_cast<int>(play_direction));
  }
  return {};
}

std::string area_rules_broken() {
  if (!is_flag(normalized_flow)) {
    return describe("normalized_flow = %d is not 0 or 1", normalized_flow);
  }
  // The area and log_scale are held to their rules only while the area-keeping flow is on; when it
  // is off, neither is looked at.
  if (normalized_flow == 0) {
    return {};
  }
  const double area = metric_area();
  if (!(std::fabs(area - area_target) <= 1e-12 * std::fabs(area_target))) {
    return describe("with the area-keeping flow on the area is %.17g, its target %.17g", area,
                    area_target);
  }
  if (!std::isfinite(log_scale)) {
    return describe("with the area-keeping flow on log_scale = %.17g", log_scale);
  }
  return {};
}

std::string overlay_rules_broken() {
  const overlay_facts facts = current_overlay_facts();
  const double infinity = std::numeric_limits<double>::infinity();
  // Broken numbers may reach the overlay, and it must still produce lines for them. The current
  // facts are tried first, then the same facts with NaN and both infinities; only an empty answer
  // counts as broken, not what the lines say.
  const struct {
    const char* name;
    overlay_facts facts;
  } cases[] = {{"now", facts},
               {"every number NaN", with_every_number(facts, std::nan(""))},
               {"every number +inf", with_every_number(facts, infinity)},
               {"every number -inf", with_every_number(facts, -infinity)}};
  for (const auto& c : cases) {
    if (overlay_lines(c.facts).empty()) {
      return std::string("the info overlay has no lines for the facts ") + c.name;
    }
  }
  return {};
}

}  // namespace

// Taken before a flow command and given to flow_rules_broken after it. The profile x, y is not
// part of the copy, so a fallback is judged by these five arrays alone.
metric_copy take_metric() {
  return {h, m, sm, para_i, para_l};
}

// The plain range checks come first. The profile is then computed afresh from the metric and
// compared with the one shown, and the rules for play, area and overlay come last, once the
// globals are back in place.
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
  // Rows i and j of the 3 x 3 matrix are multiplied entry by entry: a row with itself must give 1,
  // two different rows 0, each to 1e-9. That leaves room for the rounding that repeated rotations
  // gather.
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
  const grid_vector x_shown = x;
  const grid_vector y_shown = y;
  // make_xy works on the globals, so the check starts it with still_ok at 1 whatever the last
  // command left. The old value must be back before play_rules_broken reads it below, or play
  // running on after a fallback would go unnoticed.
  const int health = still_ok;
  still_ok = 1;
  const int embeds = make_xy();
  still_ok = health;
  // The fresh profile is copied out before x and y get their shown values back. Both are restored
  // ahead of the first return below, so a failed check leaves the state untouched too.
  const grid_vector x_held = x;
  const grid_vector y_held = y;
  x = x_shown;  // the check leaves the program's state as it found it
  y = y_shown;
  if (embeds != 1) {
    return "the metric held does not embed";
  }
  std::string differs;
  // log_scale, not normalized_flow, picks the comparison: while it is exactly 0 the fresh profile
  // has to match the shown one in every bit.
  if (log_scale == 0) {
    differs = first_difference("x", x_held, x_shown);
    if (differs.empty()) {
      differs = first_difference("y", y_held, y_shown);
    }
  } else {
    // NOTE: the area-keeping flow scales the profile it embedded by sqrt(c) with the metric, so
    // the profile shown is the embedding of the metric held to rounding, not bit for bit.
    differs = first_difference_beyond("x", x_held, x_shown, 1e-12);
    if (differs.empty()) {
      differs = first_difference_beyond("y", y_held, y_shown, 1e-12);
    }
  }
  if (!differs.empty()) {
    return "the profile shown is not that of the metric held: " + differs;
  }
  // All three checks run before the loop looks at any answer; their order only decides which
  // broken rule is reported when there are several.
  for (std::string broken : {play_rules_broken(), area_rules_broken(), overlay_rules_broken()}) {
    if (!broken.empty()) {
      return broken;
    }
  }
  return {};
}

// The values are matched to the members of solver_state by position alone. Two neighbours of one
// type, such as c3 and c5, could be swapped without a complaint from the compiler, so a new member
// needs its value at the same place here, and a line in first_state_difference to be compared.
solver_state take_solver_state() {
  return {h,
          m,
          sm,
          x,
          y,
          para_i,
          para_l,
          c3,
          c5,
          dt,
          tm,
          still_ok,
          normalized_flow,
          area_target,
          log_scale,
          t_real,
          tau,
          clock_area,
          shape_record.commands,
          shape_record.t,
          shape_record.start_area,
          chosen_radius,
          shape_record.breakdown_t,
          playing,
          play_direction == flow_direction::forward ? 1 : 0,
          play_pace};
}

// Arrays are compared first, then the single doubles, then the whole numbers, and the first
// difference found is the one told. Doubles go by their bits, so a NaN that stayed the same is no
// difference, while -0 in place of +0 is one.
std::string first_state_difference(const solver_state& now, const solver_state& then) {
  for (std::string differs :
       {first_difference("h", now.h_, then.h_), first_difference("m", now.m_, then.m_),
        first_difference("sm", now.sm_, then.sm_), first_difference("x", now.x_, then.x_),
        first_difference("y", now.y_, then.y_),
        first_difference("para_i", now.para_i_, then.para_i_),
        first_difference("para_l", now.para_l_, then.para_l_)}) {
    if (!differs.empty()) {
      return differs;
    }
  }
  const struct {
    const char* name;
    double now, then;
  } numbers[] = {{"c3", now.c3_, then.c3_},
                 {"c5", now.c5_, then.c5_},
                 {"dt", now.dt_, then.dt_},
                 {"tm", now.tm_, then.tm_},
                 {"area_target", now.area_target_, then.area_target_},
                 {"log_scale", now.log_scale_, then.log_scale_},
                 {"t_real", now.t_real_, then.t_real_},
                 {"tau", now.tau_, then.tau_},
                 {"clock_area", now.clock_area_, then.clock_area_},
                 {"shape_record.t", now.flow_t_, then.flow_t_},
                 {"shape_record.start_area", now.start_area_, then.start_area_},
                 {"chosen_radius", now.chosen_radius_, then.chosen_radius_},
                 {"shape_record.breakdown_t", now.breakdown_t_, then.breakdown_t_},
                 {"play_pace", now.play_pace_, then.play_pace_}};
  for (const auto& n : numbers) {
    if (!same_bits(n.now, n.then)) {
      return describe("%s = %.17g is not bit for bit %.17g", n.name, n.now, n.then);
    }
  }
  const struct {
    const char* name;
    long long now, then;
  } counts[] = {{"still_ok", now.still_ok_, then.still_ok_},
                {"normalized_flow", now.normalized_flow_, then.normalized_flow_},
                {"shape_record.commands", now.commands_since_shape_, then.commands_since_shape_},
                {"playing", now.playing_, then.playing_},
                {"play direction forward", now.play_forward_, then.play_forward_}};
  for (const auto& c : counts) {
    if (c.now != c.then) {
      return describe("%s = %lld is not %lld", c.name, c.now, c.then);
    }
  }
  return {};
}

std::string flow_rules_broken(const metric_copy& before) {
  // still_ok tells which rules apply. After a fallback the command must have left the metric bit
  // for bit as `before` has it; after an accepted command the new values are judged by themselves
  // and `before` is not used.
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
  // h[0] is checked by itself and the loop then holds each other entry to its bits, which makes
  // the whole array finite and positive.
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
    // The test is exact because m has to be the rounded product itself. Taking sm as the root of m
    // would break it: for m = 2 the squared root is 2.0000000000000004.
    if (m[k] != sm[k] * sm[k]) {
      return describe("after an accepted command m[%d] = %.17g is not sm^2 = %.17g", k, m[k],
                      sm[k] * sm[k]);
    }
  }
  return {};
}

}  // namespace qf::fuzz

namespace qf::fuzz {

namespace {

// The solution of m x = b (m column-major) by Gaussian elimination with partial pivoting; false
// when m is singular.
bool solve(std::array<double, 16> m, std::array<double, 4> b, std::array<double, 4>& x) {
  // Column-major storage puts row r of column c at 4 * c + r, so at(1, 2) is m[9]. The matrix and
  // b are copies, which the elimination may overwrite.
  auto at = [&](int r, int c) -> double& { return m[static_cast<std::size_t>(4 * c + r)]; };
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r) {
      if (std::fabs(at(r, c)) > std::fabs(at(pivot, c))) {
        pivot = r;
      }
    }
    // Written this way round, the test turns away a NaN pivot as well as a zero one. x has not
    // been touched when false is returned.
    if (!(std::fabs(at(pivot, c)) > 0)) {
      return false;
    }
    for (int k = 0; k < 4; ++k) {
      std::swap(at(c, k), at(pivot, k));
    }
    std::swap(b[static_cast<std::size_t>(c)], b[static_cast<std::size_t>(pivot)]);
    // Rows above the pivot are cleared as well as those below. The matrix ends up diagonal, so one
    // division per row gives x without back substitution.
    for (int r = 0; r < 4; ++r) {
      if (r != c) {
        const double f = at(r, c) / at(c, c);
        for (int k = 0; k < 4; ++k) {
          at(r, k) -= f * at(c, k);
        }
        b[static_cast<std::size_t>(r)] -= f * b[static_cast<std::size_t>(c)];
      }
    }
  }
  for (int r = 0; r < 4; ++r) {
    x[static_cast<std::size_t>(r)] = b[static_cast<std::size_t>(r)] / at(r, r);
  }
  return true;
}

using point = std::array<double, 3>;

point sub(const point& a, const point& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
point cross(const point& a, const point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const point& a, const point& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace

// Marks the quads the strips cover, finds the eye in the model's coordinates, and then requires
// both triangles of a quad left out to face away from it. The answer is also empty when there is
// nothing to judge by: no bands drawn, a projection without a centre at the eye's origin, a
// model-view that cannot be inverted, or another vertex layout.
std::string hidden_quads_rules_broken(const surface_draw& bands) {
  if (!bands.drawn) {
    return {};
  }
  std::array<std::array<bool, angle_steps>, band_count> drawn{};
  for (const auto& [first, count] : bands.strips) {
    const int band = first / band_vertices;
    const int offset = first - band * band_vertices;
    if (first < 0 || band >= band_count || offset % 2 != 0 || count < 4 || count % 2 != 0 ||
        offset + count > band_vertices) {
      return describe("a strip from vertex %d of %d vertices is not a run of quads of one band",
                      first, count);
    }
    // A quad takes two vertices and shares the next two, so count vertices make (count - 2) / 2
    // quads: offset 6 and count 8 mark quads 3, 4 and 5. The index stays inside the row as long as
    // band_vertices is at most 2 * angle_steps + 2.
    for (int k = offset / 2; k < offset / 2 + (count - 2) / 2; ++k) {
      drawn[static_cast<std::size_t>(band)][static_cast<std::size_t>(k)] = true;
    }
  }
  // The eye: the centre of a perspective projection lies at the eye's origin (clip x, y and w
  // of (0, 0, 0, 1) are 0); in the model it is the point the model-view takes there.
  const std::array<double, 16>& p = bands.projection;
  // These are the x, y and w entries of the last column. An orthographic projection has 1 in p[15]
  // and is passed over, as it has no eye point at a finite place.
  if (p[12] != 0 || p[13] != 0 || p[15] != 0) {
    return {};
  }
  std::array<double, 4> eye{};
  // Solving for (0, 0, 0, 1) undoes the model-view for the eye's origin: a plain shift by (0, 0,
  // -5) gives the eye (0, 0, 5). A fourth coordinate of 0 would be a point at infinity and cannot
  // be divided out.
  if (!solve(bands.modelview, {0, 0, 0, 1}, eye) || !(std::fabs(eye[3]) > 0)) {
    return {};
  }
  const point e = {eye[0] / eye[3], eye[1] / eye[3], eye[2] / eye[3]};
  if (bands.positions == nullptr) {
    return "the bands were drawn without positions";
  }
  // A stride of 0 is taken as bare positions, 3 floats each. mesh_vertex holds a normal too and is
  // larger, so such an array is not judged.
  const int stride_floats = bands.stride != 0 ? bands.stride / static_cast<int>(sizeof(float)) : 3;
  const auto* v = reinterpret_cast<const mesh_vertex*>(bands.positions);
  const bool packed = stride_floats == static_cast<int>(sizeof(mesh_vertex) / sizeof(float));
  if (!packed) {
    return {};  // not the mesh layout: nothing to judge by
  }
  // The position array given is that of the first vertex's position member; step back to the
  // vertex itself.
  const auto* base = reinterpret_cast<const char*>(v) - offsetof(mesh_vertex, position);
  auto vertex = [&](int index) -> const mesh_vertex& {
    return *reinterpret_cast<const mesh_vertex*>(
        base +
        static_cast<std::ptrdiff_t>(index) * static_cast<std::ptrdiff_t>(sizeof(mesh_vertex)));
  };
  auto as_point = [](const std::array<float, 3>& f) -> point { return {f[0], f[1], f[2]}; };
  for (int b = 0; b + 1 < band_count; ++b) {
    for (int k = 0; k < angle_steps; ++k) {
      if (drawn[static_cast<std::size_t>(b)][static_cast<std::size_t>(k)]) {
        continue;
      }
      const int v0 = b * band_vertices + 2 * k;
      // The four vertices from v0 form two triangles that share an edge: for band 0 and k = 3 they
      // are 6, 7, 8 and 7, 8, 9.
      for (int t = 0; t < 2; ++t) {
        const mesh_vertex& a = vertex(v0 + t);
        const mesh_vertex& c = vertex(v0 + t + 1);
        const mesh_vertex& d = vertex(v0 + t + 2);
        point normal = cross(sub(as_point(c.position), as_point(a.position)),
                             sub(as_point(d.position), as_point(a.position)));
        // Winding alternates along a strip, so the cross product's sign alone does not tell
        // outside from inside. The sum of the three vertex normals decides, and the normal is
        // turned to agree with it.
        const point outward = {static_cast<double>(a.normal[0]) + c.normal[0] + d.normal[0],
                               static_cast<double>(a.normal[1]) + c.normal[1] + d.normal[1],
                               static_cast<double>(a.normal[2]) + c.normal[2] + d.normal[2]};
        const double side = dot(normal, outward);
        const double area = std::sqrt(dot(normal, normal));
        // A triangle collapsed to a line or point has no direction to judge, nor has one whose
        // normal is square to the summed vertex normals.
        if (!(area > 0) || !std::isfinite(side) || side == 0) {
          continue;
        }
        if (side < 0) {
          normal = {-normal[0], -normal[1], -normal[2]};
        }
        const point to_eye = sub(e, as_point(a.position));
        // area is the length of the cross product, so dividing by it and by the distance leaves a
        // true cosine. Exactly 0, a triangle seen edge-on, counts as facing the eye and must have
        // been drawn.
        const double cosine = dot(normal, to_eye) / (area * std::sqrt(dot(to_eye, to_eye)));
        if (cosine >= 0) {
          return describe(
              "quad (%d, %d) was left out but faces the eye at (%g, %g, %g) "
              "(cosine %.3g)",
              b, k, e[0], e[1], e[2], cosine);
        }
      }
    }
  }
  return {};
}

}  // namespace qf::fuzz
