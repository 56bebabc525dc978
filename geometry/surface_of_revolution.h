// The surface of revolution of the profile curve that make_xy() leaves in x, y.
//
// The profile point at grid index i lies at height x[i] on the axis and at distance y[i] from it.
// Turned by the angle theta about the axis, in model coordinates (the axis of revolution is the
// model's Y axis, theta grows from +X towards +Z):
//     surface_scale * (y[i] cos theta, x[i], y[i] sin theta),
// so the pole at index 1 lies at the bottom and the pole at index 799 on top, and the round unit
// sphere becomes the sphere of radius 7 about the origin.
//
// The surface is sampled on rings, the grid indices 10, 20, ..., 790 (ring_index), and on 50
// angle steps theta_k = 2 k pi / 50 (ring_angle). The window draws its shaded bands and caps on
// these rings and angles; the mesh export uses the same ones, with a vertex at each pole.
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

// Rings: the grid indices first_ring, first_ring + ring_spacing, ..., last_ring.
inline constexpr int first_ring = 10;
inline constexpr int ring_spacing = 10;
inline constexpr int ring_count = 79;
inline constexpr int last_ring = first_ring + (ring_count - 1) * ring_spacing;  // 790
// Distinct angle steps of a full turn.
inline constexpr int angle_steps = 50;

// Grid index of ring r (0 ... ring_count - 1): 10 + 10 r.
constexpr int ring_index(int r) {
  return first_ring + r * ring_spacing;
}

// Angle of step k of a full turn in angle_steps steps, (2 k pi) / 50 radians, formed in this
// order so that every user gets the same bits; k = 50 gives 2 pi, which closes a strip.
double ring_angle(int k);

// Unit normal of the profile at a grid point in the plane of the axis: a is the part pointing
// away from the axis (a >= 0), b the part along it.
template <typename Real>
struct profile_direction {
  Real a;
  Real b;
};

// The profile normal at grid index i (1 ... 799; reads x, y at i - 1 and i + 1). With
// a = x[i-1] - x[i+1] and b = y[i+1] - y[i-1], each difference formed in double and then
// rounded to Real, both negated if a < 0, the result is (a, b) / |(a, b)|; the length is
// sqrt(a a + b b) with the sum formed in Real and the root in double, rounded to Real. Where
// |(a, b)| is 0 or not a number (both neighbours coincide, or the profile holds a NaN) the
// normal is (1, 0): straight away from the axis. At a pole, whose neighbours mirror each other
// (a = 0), the result is the axis direction pointing into the body; the window's pole caps and
// the sampled surface's poles carry their own normals.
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

// The profile point at grid index i (1 ... 799) turned by the angle whose cosine and sine are
// c and s: normal (n.a c, n.b, n.a s) with n = profile_normal(x, y, i); with r = y[i] and
// h = x[i] rounded to Real, and for lift::line r + line_lift n.a and h + line_lift n.b instead,
// position (surface_scale (r c), surface_scale h, surface_scale (r s)).
template <typename Real>
surface_point<Real> revolve_grid_point(const grid_vector& x, const grid_vector& y, int i, Real c,
                                       Real s, lift kind);

// s clamped into 1 ... 799; not a number gives 1. Every accepted flow step leaves the parallels
// para_i within that range already, so this changes nothing there.
double clamp_parallel_index(double s);

// The same between grid points, at the fractional grid index s (a parallel): s is clamped
// (clamp_parallel_index), i = floor(s), t = s - i rounded to Real; the height is
// (1 - t) x[i] + t x[i+1] with x[i], x[i+1] rounded to Real, the distance from the axis y[i]
// (not interpolated) and the normal that of grid index i. Reads x at i, i + 1 and the profile
// normal's neighbours of i, all within 0 ... 800.
template <typename Real>
surface_point<Real> revolve_between(const grid_vector& x, const grid_vector& y, double s, Real c,
                                    Real s_theta, lift kind);

// ---- The sampled surface: every ring at every angle step, and the two poles -------------------

inline constexpr int sampled_vertex_count = 2 + ring_count * angle_steps;  // 3952

// Number of the vertex of ring r (0 ... 78) at angle step k (any k >= 0, taken modulo 50):
// vertex 0 is the pole at grid index 1, then the rings from the bottom up, 50 vertices each,
// and last (sampled_vertex_count - 1) the pole at grid index 799.
constexpr int sampled_vertex(int r, int k) {
  return 1 + r * angle_steps + k % angle_steps;
}

// Double precision, positions and normals as revolve_grid_point<double> gives them on the
// surface (the angles' cosines and sines those of ring_angle(k)); the poles at
// (0, surface_scale x[pole], 0) with normals (0, -1, 0) at the bottom and (0, 1, 0) on top.
// grid_index is the per-vertex value: the grid index of the profile point the vertex comes from
// (1 and 799 at the poles, ring_index(r) on ring r), by which anything sampled on the grid (a
// curvature, say) can be given to the vertex as its colour.
struct sampled_surface {
  std::array<std::array<double, 3>, sampled_vertex_count> positions;
  std::array<std::array<double, 3>, sampled_vertex_count> normals;
  std::array<int, sampled_vertex_count> grid_index;
};

// Fills `out` from the profile x, y (reads x at 1, 9 ... 791 and 799, y at 9 ... 791).
void sample_surface(const grid_vector& x, const grid_vector& y, sampled_surface& out);

}  // namespace qf
