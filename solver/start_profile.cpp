#include "solver/start_profile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <set>
#include <vector>

#include "solver/general_path.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "solver/turning_meridian.h"

namespace qf {

namespace {

struct point {
  double r;
  double z;
};

// The length of the piece from a to b. NOTE: the square root, correctly rounded by IEEE 754
// everywhere, rather than hypot, whose last bit differs between maths libraries: the resampled
// metric is the same on every platform.
double piece_length(point a, point b) {
  const double dr = b.r - a.r;
  const double dz = b.z - a.z;
  return std::sqrt(dr * dr + dz * dz);
}

// The orientation of the turn a -> b -> c: > 0 anticlockwise, < 0 clockwise, 0 collinear.
double turn(point a, point b, point c) {
  return (b.r - a.r) * (c.z - a.z) - (b.z - a.z) * (c.r - a.r);
}

// Whether c, collinear with a and b, lies within the box they span.
bool within(point a, point b, point c) {
  return std::min(a.r, b.r) <= c.r && c.r <= std::max(a.r, b.r) && std::min(a.z, b.z) <= c.z &&
         c.z <= std::max(a.z, b.z);
}

// Whether the closed segments ab and cd have a point in common.
bool segments_meet(point a, point b, point c, point d) {
  const double d1 = turn(c, d, a);
  const double d2 = turn(c, d, b);
  const double d3 = turn(a, b, c);
  const double d4 = turn(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) {
    return true;
  }
  return (d1 == 0 && within(c, d, a)) || (d2 == 0 && within(c, d, b)) ||
         (d3 == 0 && within(a, b, c)) || (d4 == 0 && within(a, b, d));
}

// Whether point a comes before point b in the sweep: by r, then by z.
bool sweeps_before(point a, point b) {
  return a.r < b.r || (a.r == b.r && a.z < b.z);
}

// A piece of the polyline with its ends in sweep order.
struct sweep_piece {
  point left;
  point right;
};

}  // namespace

// NOTE: pieces i and i + 1 share a point by construction; they meet elsewhere only when the
// second turns straight back along the first, which is looked for first. Pieces further apart
// must not meet at all. A point repeated in a row is one point (its piece has no length).
//
// The pieces further apart are checked by a sweep (Shamos and Hoey): a line moves across the
// plane in the order of sweeps_before(), and the pieces it cuts are held in the order in which it
// cuts them, from below to above. While no two pieces have met, that order stays the same from
// where a piece enters to where it leaves, and the first meeting to come is between two pieces
// next to each other in it; so each piece is compared only with its neighbours when it enters,
// and its two neighbours with each other when it leaves. At one point, pieces enter before others
// leave, so that pieces that only touch there are compared too. Neighbouring pieces of the
// polyline are never compared: they touch at their common point, which leaves the order as it
// is. O(n log n) in the number of points n.
crossing_place find_crossing(std::span<const double> r, std::span<const double> z) {
  // Where ab and cd meet: their crossing, or for pieces along one line an end of one that lies
  // on the other.
  const auto place = [](point a, point b, point c, point d) {
    const double before = turn(c, d, a);
    const double after = turn(c, d, b);
    if (before != after && turn(a, b, c) != turn(a, b, d)) {
      const double t = before / (before - after);
      return crossing_place{true, a.r + t * (b.r - a.r), a.z + t * (b.z - a.z)};
    }
    const point on = within(c, d, a) ? a : within(c, d, b) ? b : within(a, b, c) ? c : d;
    return crossing_place{true, on.r, on.z};
  };
  std::vector<point> p;
  p.reserve(r.size());
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (p.empty() || p.back().r != r[i] || p.back().z != z[i]) {
      p.push_back({r[i], z[i]});
    }
  }
  const std::size_t n = p.size();
  if (n < 2) {
    return {};
  }
  const auto met = [&](std::size_t i, std::size_t j) {
    return place(p[i], p[i + 1], p[j], p[j + 1]);
  };
  for (std::size_t i = 0; i + 2 < n; ++i) {
    const point a = p[i];
    const point b = p[i + 1];
    const point c = p[i + 2];
    const double dot = (b.r - a.r) * (c.r - b.r) + (b.z - a.z) * (c.z - b.z);
    if (turn(a, b, c) == 0 && dot < 0) {
      return {true, b.r, b.z};
    }
  }
  // NOTE: the order of the pieces is found on the points scaled by a power of two, so that the
  // turns of a curve near the largest doubles do not overflow into an order that contradicts
  // itself; a power of two changes no bit of the turns' signs. Whether two pieces meet is asked
  // of the points as given, as everywhere else.
  double largest = 0;
  for (const point& q : p) {
    largest = std::max({largest, std::fabs(q.r), std::fabs(q.z)});
  }
  int exponent = 0;
  std::frexp(largest, &exponent);
  const std::size_t pieces = n - 1;
  std::vector<sweep_piece> piece(pieces);
  for (std::size_t i = 0; i < pieces; ++i) {
    const point a{std::ldexp(p[i].r, -exponent), std::ldexp(p[i].z, -exponent)};
    const point b{std::ldexp(p[i + 1].r, -exponent), std::ldexp(p[i + 1].z, -exponent)};
    piece[i] = sweeps_before(a, b) ? sweep_piece{a, b} : sweep_piece{b, a};
  }
  // Where the sweep line cuts piece a below where it cuts piece b, both being cut now: the one
  // that entered later is placed against the line of the other by its entering end, or, when
  // that lies on the line, by its leaving end; pieces on one line are ordered by index.
  const auto below = [&piece](std::size_t a, std::size_t b) {
    if (a == b) {
      return false;
    }
    const sweep_piece& u = piece[a];
    const sweep_piece& v = piece[b];
    const bool b_later = !sweeps_before(v.left, u.left);
    const sweep_piece& first = b_later ? u : v;
    const sweep_piece& later = b_later ? v : u;
    double side = turn(first.left, first.right, later.left);
    if (side == 0) {
      side = turn(first.left, first.right, later.right);
    }
    if (side == 0) {
      return a < b;
    }
    // side > 0: the later piece lies above the first one.
    return b_later ? side > 0 : side < 0;
  };
  std::set<std::size_t, decltype(below)> cut(below);
  std::vector<std::set<std::size_t, decltype(below)>::iterator> where(pieces, cut.end());

  // Events: a piece enters at its left end and leaves at its right one; at one point, entering
  // comes first.
  struct event {
    point at;
    bool leaves;
    std::size_t piece;
  };
  std::vector<event> events;
  events.reserve(2 * pieces);
  for (std::size_t i = 0; i < pieces; ++i) {
    events.push_back({piece[i].left, false, i});
    events.push_back({piece[i].right, true, i});
  }
  std::sort(events.begin(), events.end(), [](const event& a, const event& b) {
    if (sweeps_before(a.at, b.at)) {
      return true;
    }
    if (sweeps_before(b.at, a.at)) {
      return false;
    }
    return !a.leaves && b.leaves;
  });
  const auto meet = [&](std::size_t i, std::size_t j) {
    if (i + 1 == j || j + 1 == i) {
      return false;
    }
    return segments_meet(p[i], p[i + 1], p[j], p[j + 1]);
  };
  for (const event& e : events) {
    if (!e.leaves) {
      const auto [at, inserted] = cut.insert(e.piece);
      if (!inserted) {
        // The held order is no longer the order in which the line cuts the pieces: two of them
        // have changed places, which they do only where they meet.
        return met(e.piece, *at);
      }
      where[e.piece] = at;
      if (std::next(at) != cut.end() && meet(e.piece, *std::next(at))) {
        return met(e.piece, *std::next(at));
      }
      if (at != cut.begin() && meet(e.piece, *std::prev(at))) {
        return met(e.piece, *std::prev(at));
      }
      continue;
    }
    const auto at = where[e.piece];
    if (at != cut.begin() && std::next(at) != cut.end() && meet(*std::prev(at), *std::next(at))) {
      return met(*std::prev(at), *std::next(at));
    }
    cut.erase(at);
  }
  return {};
}

namespace {

bool crosses_itself(std::span<const double> r, std::span<const double> z) {
  return find_crossing(r, z).found;
}

}  // namespace

const char* to_string(profile_problem problem) {
  switch (problem) {
    case profile_problem::none:
      return "no problem";
    case profile_problem::too_few_points:
      return "fewer than 8 points";
    case profile_problem::not_finite:
      return "a number that is not finite";
    case profile_problem::negative_radius:
      return "a negative distance from the axis (r < 0)";
    case profile_problem::end_off_axis:
      return "an end off the axis (r must be 0 at the first and the last point)";
    case profile_problem::touches_axis:
      return "the curve touches the axis between its ends (r must be > 0 there)";
    case profile_problem::crosses_itself:
      return "the curve crosses itself";
    case profile_problem::too_small:
      return "the curve is too small for the grid ((L/pi)^2 below 1e-6, L its length)";
    case profile_problem::too_large:
      return "the curve is too large: its length overflows a double";
    case profile_problem::cannot_embed:
      return "the surface cannot be embedded once its poles are smoothed";
    case profile_problem::folds:
      return "the curve folds once smoothed: its radius changes faster than its length";
    case profile_problem::crosses_once_smoothed:
      return "the curve crosses itself once smoothed";
  }
  return "?";
}

profile_problem check_profile(std::span<const double> r, std::span<const double> z) {
  if (r.size() != z.size() || r.size() < static_cast<std::size_t>(min_profile_points)) {
    return profile_problem::too_few_points;
  }
  const auto finite = [](double v) { return std::isfinite(v); };
  if (!std::all_of(r.begin(), r.end(), finite) || !std::all_of(z.begin(), z.end(), finite)) {
    return profile_problem::not_finite;
  }
  if (std::any_of(r.begin(), r.end(), [](double v) { return v < 0; })) {
    return profile_problem::negative_radius;
  }
  if (r.front() != 0 || r.back() != 0) {
    return profile_problem::end_off_axis;
  }
  if (std::any_of(r.begin() + 1, r.end() - 1, [](double v) { return v == 0; })) {
    return profile_problem::touches_axis;
  }
  if (crosses_itself(r, z)) {
    return profile_problem::crosses_itself;
  }
  double length = 0;
  for (std::size_t i = 0; i + 1 < r.size(); ++i) {
    length += piece_length({r[i], z[i]}, {r[i + 1], z[i + 1]});
  }
  if (!std::isfinite(length)) {
    return profile_problem::too_large;
  }
  const double speed = length / pi;
  if (!(speed * speed >= h_floor)) {
    return profile_problem::too_small;
  }
  return profile_problem::none;
}

double profile_area(std::span<const double> r, std::span<const double> z) {
  double area = 0;
  for (std::size_t i = 0; i + 1 < r.size() && i + 1 < z.size(); ++i) {
    area += pi * (r[i] + r[i + 1]) * piece_length({r[i], z[i]}, {r[i + 1], z[i + 1]});
  }
  return area;
}

std::string curve_size_note(std::span<const double> r, std::span<const double> z) {
  return curve_size_note(r, z, dt);
}

std::string curve_size_note(std::span<const double> r, std::span<const double> z, double step) {
  const double lifetime = profile_area(r, z) / (8 * pi);
  constexpr double unit_sphere = 0.5;  // 4 pi / (8 pi)
  if (!(lifetime > unit_sphere * lifetime_note_factor ||
        lifetime < unit_sphere / lifetime_note_factor)) {
    return {};
  }
  const double commands = lifetime / (4 * std::fabs(step));
  char text[256];
  std::snprintf(text, sizeof text,
                "note: lifetime area/8pi = %.3g (the unit sphere's 0.5): about %.3g flow commands; "
                "%s",
                lifetime, commands,
                lifetime > unit_sphere ? "a curve in smaller units flows faster"
                                       : "a curve in larger units flows slower");
  return text;
}

std::vector<std::string> curve_notes(std::span<const double> r, std::span<const double> z,
                                     const std::vector<std::string>& reading_notes, double step) {
  std::vector<std::string> notes;
  if (std::string size = curve_size_note(r, z, step); !size.empty()) {
    notes.push_back(std::move(size));
  }
  notes.insert(notes.end(), reading_notes.begin(), reading_notes.end());
  return notes;
}

namespace {

// Pieces of the smooth curve per piece of the polyline: enough that the dense polyline has some
// eight points per grid cell, at most 64.
std::size_t subdivisions(std::size_t pieces, int intervals) {
  const std::size_t wanted = (8 * static_cast<std::size_t>(intervals) + pieces - 1) / pieces;
  return std::clamp<std::size_t>(wanted, 1, 64);
}

// The points of the curve as given, from the lower end, a point repeated in a row taken once.
std::vector<point> distinct_points(std::span<const double> r, std::span<const double> z) {
  const std::size_t n = r.size();
  const bool reversed = z.back() < z.front();
  std::vector<point> p;
  p.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = reversed ? n - 1 - i : i;
    if (p.empty() || p.back().r != r[j] || p.back().z != z[j]) {
      p.push_back({r[j], z[j]});
    }
  }
  return p;
}

// NOTE: the smooth curve through the points: a cubic Hermite piece between each two neighbours,
// in the chord length t as parameter, with the tangent at each point the difference quotient of
// its neighbours (Catmull-Rom). At a pole the neighbour beyond is the mirror image of the one
// inside, (-r, z): the meridian goes on through the axis as its own mirror image, so the tangent
// there is perpendicular to the axis, as on a smooth surface. A polyline's corners would give
// its radius against arc length a kink, whose truncated sine series overshoots the slope the
// metric allows; the smooth curve has none, and fine input is changed only at the order of its
// spacing cubed.
std::vector<point> smooth_curve(const std::vector<point>& p, int intervals) {
  const std::size_t n = p.size();
  std::vector<double> t(n + 2);  // t[i + 1] is the chord length at p[i]; t[0], t[n + 1] ghosts
  for (std::size_t i = 1; i < n; ++i) {
    t[i + 1] = t[i] + piece_length(p[i - 1], p[i]);
  }
  t[0] = t[1] - (t[2] - t[1]);
  t[n + 1] = t[n] + (t[n] - t[n - 1]);
  const auto at = [&](std::ptrdiff_t i) {  // p[i] for i = -1 .. n, the ghosts mirrored
    if (i < 0) {
      return point{-p[1].r, p[1].z};
    }
    if (i >= static_cast<std::ptrdiff_t>(n)) {
      return point{-p[n - 2].r, p[n - 2].z};
    }
    return p[static_cast<std::size_t>(i)];
  };
  const auto tangent = [&](std::ptrdiff_t i) {
    const point before = at(i - 1);
    const point after = at(i + 1);
    const double span = t[static_cast<std::size_t>(i + 2)] - t[static_cast<std::size_t>(i)];
    return point{(after.r - before.r) / span, (after.z - before.z) / span};
  };
  const std::size_t parts = subdivisions(n - 1, intervals);
  std::vector<point> dense;
  dense.reserve((n - 1) * parts + 1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const auto k = static_cast<std::ptrdiff_t>(i);
    const double span = t[i + 2] - t[i + 1];
    const point m0 = tangent(k);
    const point m1 = tangent(k + 1);
    for (std::size_t q = 0; q < parts; ++q) {
      const double u = static_cast<double>(q) / static_cast<double>(parts);
      const double u2 = u * u;
      const double u3 = u2 * u;
      const double h00 = 2 * u3 - 3 * u2 + 1;
      const double h10 = u3 - 2 * u2 + u;
      const double h01 = -2 * u3 + 3 * u2;
      const double h11 = u3 - u2;
      const point a = p[i];
      const point b = p[i + 1];
      // The radius stays >= 0: the curve may not cross the axis between two points on it.
      dense.push_back({std::max(0.0, h00 * a.r + h10 * span * m0.r + h01 * b.r + h11 * span * m1.r),
                       h00 * a.z + h10 * span * m0.z + h01 * b.z + h11 * span * m1.z});
    }
  }
  dense.push_back(p[n - 1]);
  return dense;
}

}  // namespace

namespace {

// The direction of the height in each cell k - 1 .. k: -1 where it falls, +1 where it rises or
// stays.
std::vector<signed char> rising_and_falling(const std::vector<double>& height, int south_pole) {
  std::vector<signed char> signs(height.size(), 1);
  for (int k = north_pole + 1; k <= south_pole; ++k) {
    signs[k] = height[k] < height[k - 1] ? -1 : 1;
  }
  return signs;
}

}  // namespace

void resample_profile(solver_state& st, std::span<const double> r, std::span<const double> z) {
  grid_vector& h = st.h;
  grid_vector& m = st.m;
  grid_vector& sm = st.sm;
  const int grid_size = st.points;
  const int south_pole = st.south_pole;
  const std::vector<point> curve = smooth_curve(distinct_points(r, z), st.intervals);
  const std::size_t n = curve.size();
  const auto piece = [&](std::size_t i) { return piece_length(curve[i], curve[i + 1]); };
  double length = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    length += piece(i);
  }
  // NOTE: phi = pi s / L makes phi arc length times pi / L, so h = (ds / dphi)^2 = (L / pi)^2
  // and the radius of the parallel at phi is r(s) itself.
  const double speed = length / pi;
  // One forward walk: the targets s_k = L (k - 1) / 798 rise with k, as do the pieces' starts.
  std::size_t i = 0;
  double piece_start = 0;
  double piece_length_now = piece(0);
  sm[north_pole] = 0;
  std::vector<double> height(grid_size);  // the curve's z at the arc length of each grid point
  height[north_pole] = curve[0].z;
  height[south_pole] = curve[n - 1].z;
  for (int k = north_pole + 1; k < south_pole; ++k) {
    const double s = length * (k - 1) / st.intervals;
    while (i + 2 < n && piece_start + piece_length_now < s) {
      piece_start += piece_length_now;
      ++i;
      piece_length_now = piece(i);
    }
    const double t =
        piece_length_now > 0 ? std::clamp((s - piece_start) / piece_length_now, 0.0, 1.0) : 0;
    sm[k] = curve[i].r + t * (curve[i + 1].r - curve[i].r);
    height[k] = curve[i].z + t * (curve[i + 1].z - curve[i].z);
  }
  st.curve_meridian_sign = rising_and_falling(height, south_pole);
  sm[south_pole] = 0;
  sm[0] = sm[2];
  sm[grid_size - 1] = sm[grid_size - 3];
  for (int k = 0; k < grid_size; ++k) {
    h[k] = speed * speed;
    m[k] = sm[k] * sm[k];
  }
  for (int j = 0; j < n_parallels; ++j) {
    st.para_l[j] = -1;
    st.para_i[j] = grid_parallel_start(grid_size, j);
  }
}

profile_problem start_profile(solver_state& s, std::span<const double> r,
                              std::span<const double> z) {
  const profile_problem problem = check_profile(r, z);
  if (problem != profile_problem::none) {
    return problem;
  }
  set_solver_parameters(s);
  s.lopsided = 1;
  resample_profile(s, r, z);
  // NOTE: one pass of the filter makes the poles smooth caps (its pole adjustment) and the
  // polyline's corners smooth; the reparametrisation brings the result back to arc length.
  filter(s);
  rescale(s);
  s.curve_h = s.h;
  s.curve_m = s.m;
  s.curve_sm = s.sm;
  s.curve_para_i = s.para_i;
  s.curve_para_l = s.para_l;
  s.meridian_sign = s.curve_meridian_sign;
  const bool embeds = make_xy(s) == 1;
  start_normalization(s);
  if (embeds) {
    return profile_problem::none;
  }
  switch (s.last_turning_embedding.failure) {
    case embedding_failure::folds:
      return profile_problem::folds;
    case embedding_failure::crosses_itself:
      return profile_problem::crosses_once_smoothed;
    default:
      return profile_problem::cannot_embed;
  }
}

std::string refusal_text(profile_problem problem, std::span<const double> r,
                         std::span<const double> z) {
  return refusal_text(problem, r, z, window_state());
}

std::string refusal_text(profile_problem problem, std::span<const double> r,
                         std::span<const double> z, const solver_state& s) {
  const embedding_report& last_turning_embedding = s.last_turning_embedding;
  std::string text = to_string(problem);
  double at_r = 0;
  double at_z = 0;
  if (problem == profile_problem::crosses_itself) {
    const crossing_place place = find_crossing(r, z);
    if (!place.found) {
      return text;
    }
    at_r = place.r;
    at_z = place.z;
  } else if (problem == profile_problem::folds ||
             problem == profile_problem::crosses_once_smoothed) {
    // The embedding measures its height from the pole k = 1, the curve's lower end.
    at_r = last_turning_embedding.r;
    at_z = std::min(z.front(), z.back()) + last_turning_embedding.z;
  } else {
    return text;
  }
  char place[96];
  std::snprintf(place, sizeof place, " near r = %.4g, z = %.4g", at_r, at_z);
  return text + place;
}

profile_problem start_profile(std::span<const double> r, std::span<const double> z) {
  return start_profile(window_state(), r, z);
}
void resample_profile(std::span<const double> r, std::span<const double> z) {
  resample_profile(window_state(), r, z);
}

}  // namespace qf
