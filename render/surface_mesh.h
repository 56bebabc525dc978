// The surface view: the profile curve x, y left by make_xy() swept about the model's Y axis and
// drawn as shaded triangle strips and pole caps, with unlit meridians and parallels on top.
//
// Model coordinates of the profile point at grid index i turned by the angle theta about the
// axis: 7 * (y[i] cos theta, x[i], y[i] sin theta); the pole at index 1 lies at the bottom, the
// pole at index 799 at the top; 7 converts profile units to model units.
//
// The arithmetic is in plain functions (surface_vertex, surface_vertex_d, line_colour) that the
// tests call; make_vertex, make_vertex_d and draw_full_surface only hand their results to OpenGL.
#pragma once

#include <array>

namespace qf {

// One vertex as it goes to OpenGL: the unit normal and the position, in model coordinates,
// single precision.
struct mesh_vertex {
  std::array<float, 3> normal;
  std::array<float, 3> position;
};

// Model units per profile unit in the surface view.
inline constexpr float surface_scale = 7.0f;
// Distance, in profile units, by which the lines are lifted off the surface along its normal.
inline constexpr float line_lift = 0.0015f;

// Vertex of the profile point at grid index i (1 ... 799; reads x, y at i - 1, i, i + 1) turned
// by theta radians. The normal comes from the neighbours: a = x[i-1] - x[i+1],
// b = y[i+1] - y[i-1], both negated if a < 0, normal (a cos, b, a sin) / |(a, b)|, which points
// away from the axis. Where both neighbours coincide (|(a, b)| = 0, or not a number) the normal
// is (cos theta, 0, sin theta), straight away from the axis in the direction theta.
// normal_flag == 1: the position lies on the surface. Any other value: it is lifted line_lift
// along the normal (the vertex of a line drawn on top of the surface).
mesh_vertex surface_vertex(double theta, int i, int normal_flag);

// The same between grid points, at the fractional grid index s (used for the parallels): with
// i = floor(s), t = s - i, the axial coordinate is (1 - t) x[i] + t x[i+1], the distance from the
// axis is y[i] (not interpolated) and the normal is that of grid index i. s is first clamped into
// 1 ... 799 (clamp_parallel_index), so no value of s reads outside the arrays.
mesh_vertex surface_vertex_d(double theta, double s, int normal_flag);

// s clamped into 1 ... 799; not a number gives 1. Every accepted operation leaves para_i within
// that range already, so this changes nothing there.
double clamp_parallel_index(double s);

// RGB colour of the meridians and parallels from the flags as they are now: blue (0, 0, 1) while
// choose_surface is 1, else dark green (0, 0.2, 0) while still_ok is 1, else black.
std::array<float, 3> line_colour();

// Emits surface_vertex(theta, i, normal_flag): with normal_flag == 1 glNormal3f, then glVertex3f;
// otherwise glVertex3f alone (the current normal stays).
void make_vertex(double theta, int i, int normal_flag);

// Emits surface_vertex_d(theta, s, normal_flag) the same way.
void make_vertex_d(double theta, double s, int normal_flag);

// Draws the surface view: 78 shaded bands between the rings 10, 20, ..., 790, the two pole caps
// (rims at rings 780 and 10), then with lighting off 33 meridians and the 16 parallels para_i in
// line_colour(); lighting is on again afterwards, whatever it was before. Reads x, y, para_i,
// choose_surface, still_ok; changes nothing but OpenGL state.
void draw_full_surface();

}  // namespace qf
