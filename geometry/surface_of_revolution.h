// The surface of revolution of the profile curve that make_xy() leaves in x, y.
//
// The profile point at grid index i lies at height x[i] on the axis and at distance y[i] from it.
// Turned by the angle theta about the axis, in model coordinates (the axis of revolution is the
// model's Y axis, theta grows from +X towards +Z):
//     surface_scale * (y[i] cos theta, x[i], y[i] sin theta),
// so the pole at index 1 lies at the bottom and the pole at index 799 on top, and the round unit
// sphere becomes the sphere of radius 7 about the origin.
//
// The surface is sampled on rings, the grid indices 10, 20, ..., 790 on the default grid of 801
// points and the points at the same phi on any other (ring_index), and on 50 angle steps
// theta_k = 2 k pi / 50 (ring_angle). The window draws its shaded bands and caps on these rings
// and angles; the mesh export uses the same ones, with a vertex at each pole. The number of rings
// and vertices is the same at every grid; the grid is the length of the profile arrays.
//
// The arithmetic is a template on the number type Real: float for the window, which hands single
// precision to OpenGL, double for the mesh export. Both are instantiated for float and double
// only. Every function here reads the arrays it is given and writes only its result.
#pragma once

#include <array>

#include "solver/metric_state.h"

namespace qf {

// Model units per profile unit.
inline constexpr double surface_scale = 7;
// Distance, in profile units, by which a line drawn on the surface is lifted off it along the
// normal, so that the depth test keeps it in front of the surface it lies on.
inline constexpr double line_lift = 0.0015;

// Rings on the default grid: the indices first_ring, first_ring + ring_spacing, ..., last_ring.
inline constexpr int first_ring = 10;
inline constexpr int ring_spacing = 10;
inline constexpr int ring_count = 79;
inline constexpr int last_ring = first_ring + (ring_count - 1) * ring_spacing;  // 790
// Distinct angle steps of a full turn.
inline constexpr int angle_steps = 50;

// Grid index of ring r (0 ... ring_count - 1) on a grid of `points` points: the point at the
// phi of the default grid's 10 + 10 r (grid_scaled_index), 10 + 10 r itself at 801.
constexpr int ring_index(int points, int r) {
  return grid_scaled_index(points, first_ring + r * ring_spacing);
}
// The ring at or below grid index i on a grid of `points` points: the largest r with
// ring_index(points, r) <= i, -1 below the first ring; (i - 10) / 10 for i >= 10 at 801.
constexpr int ring_below(int points, int i) {
  int r = -1;
  while (r + 1 < ring_count && ring_index(points, r + 1) <= i) {
    ++r;
  }
  return r;
}
// Points of the meridian lines: j = 0 ... meridian_points - 2 at the phi of the default grid's
// 1 + 10 j (1, 11, ..., 791), and last the pole N - 2 (799).
inline constexpr int meridian_points = 81;
constexpr int meridian_point(int points, int j) {
  return j + 1 < meridian_points ? grid_scaled_index(points, 1 + 10 * j) : grid_south_pole(points);
}

// Angle of step k of a full turn in angle_steps steps, (2 k pi) / 50 radians, formed in this
// order so that every user gets the same bits; k = 50 gives 2 pi, which closes a strip.
double ring_angle(int k);

// Unit normal of the profile at a grid point in the plane of the axis: a is the part pointing
// away from the axis (negative on a part of the surface that faces the axis), b the part along it.
template <typename Real>
struct profile_direction {
  Real a;
  Real b;
};

// The profile normal at grid index i (1 ... N - 2; reads x, y at i - 1 and i + 1). With
// a = x[i-1] - x[i+1] and b = y[i+1] - y[i-1], each difference formed in double and then
// rounded to Real, both negated unless a = 0 (so that the normal points out of the body: towards
// the axis where x falls along the grid, on a meridian that turns back), the result is
// (a, b) / |(a, b)|; the length is sqrt(a a + b b) with the sum formed in Real and the root in
// double, rounded to Real. Where |(a, b)| is 0 or not a number (both neighbours coincide, or the
// profile holds a NaN) the normal is (1, 0): straight away from the axis. At a pole, whose
// neighbours mirror each other (a = 0), the result is the axis direction pointing into the body;
// the window's pole caps and the sampled surface's poles carry their own normals.
template <typename Real>
profile_direction<Real> profile_normal(const grid_vector& x, const grid_vector& y, int i);

// One vertex of the surface: the unit outward normal and the position, model coordinates.
template <typename Real>
struct surface_point {
  std::array<Real, 3> normal;
  std::array<Real, 3> position;
};

// Whether a vertex lies on the surface or is the vertex of a line drawn on top of it.
enum class lift { on_surface, line };

// The profile point at grid index i (1 ... N - 2) turned by the angle whose cosine and sine are
// c and s: normal (n.a c, n.b, n.a s) with n = profile_normal(x, y, i); with r = y[i] and
// h = x[i] rounded to Real, and for lift::line r + line_lift n.a and h + line_lift n.b instead,
// position (surface_scale (r c), surface_scale h, surface_scale (r s)).
template <typename Real>
surface_point<Real> revolve_grid_point(const grid_vector& x, const grid_vector& y, int i, Real c,
                                       Real s, lift kind);

// s clamped into 1 ... points - 2 (the poles); not a number gives 1. Every accepted flow step
// leaves the parallels para_i within that range already, so this changes nothing there.
double clamp_parallel_index(int points, double s);

// The same between grid points, at the fractional grid index s (a parallel): s is clamped
// (clamp_parallel_index on the grid of x's length), i = floor(s), t = s - i rounded to Real; the
// height is (1 - t) x[i] + t x[i+1] with x[i], x[i+1] rounded to Real, the distance from the axis
// y[i] (not interpolated) and the normal that of grid index i. Reads x at i, i + 1 and the profile
// normal's neighbours of i, all within 0 ... N - 1.
template <typename Real>
surface_point<Real> revolve_between(const grid_vector& x, const grid_vector& y, double s, Real c,
                                    Real s_theta, lift kind);

// ---- The sampled surface: every ring at every angle step, and the two poles -------------------

inline constexpr int sampled_vertex_count = 2 + ring_count * angle_steps;  // 3952

// Number of the vertex of ring r (0 ... 78) at angle step k (any k >= 0, taken modulo 50):
// vertex 0 is the pole at grid index 1, then the rings from the bottom up, 50 vertices each,
// and last (sampled_vertex_count - 1) the pole at grid index N - 2 (799).
constexpr int sampled_vertex(int r, int k) {
  return 1 + r * angle_steps + k % angle_steps;
}

// Double precision, positions and normals as revolve_grid_point<double> gives them on the
// surface (the angles' cosines and sines those of ring_angle(k)); the poles at
// (0, surface_scale x[pole], 0) with normals (0, -1, 0) at the bottom and (0, 1, 0) on top.
// grid_index is the per-vertex value: the grid index of the profile point the vertex comes from
// (1 and N - 2 at the poles, ring_index(N, r) on ring r), by which anything sampled on the grid (a
// curvature, say) can be given to the vertex as its colour.
struct sampled_surface {
  std::array<std::array<double, 3>, sampled_vertex_count> positions;
  std::array<std::array<double, 3>, sampled_vertex_count> normals;
  std::array<int, sampled_vertex_count> grid_index;
};

// Fills `out` from the profile x, y of N = x.size() points, y as long (reads x at 1 and N - 2 and
// x, y at and beside the rings: 9 ... 791 at 801).
void sample_surface(const grid_vector& x, const grid_vector& y, sampled_surface& out);

}  // namespace qf
