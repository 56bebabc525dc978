#include "geometry/surface_of_revolution.h"

#include <cmath>

namespace qf {

// The window hands its line lift to OpenGL in single precision; rounding the double once must
// give the float the window has always used.
static_assert(static_cast<float>(line_lift) == 0.0015f);
static_assert(static_cast<float>(surface_scale) == 7.0f);

double ring_angle(int k) {
  return (2 * k * pi) / angle_steps;
}

template <typename Real>
profile_direction<Real> profile_normal(const grid_vector& x, const grid_vector& y, int i) {
  const auto k = static_cast<std::size_t>(i);
  // NOTE: (y[i+1] - y[i-1], x[i+1] - x[i-1]) is the tangent of the profile in (away from the
  // axis, along it) terms. The grid walks the meridian from the pole k = 1 up to the pole k = 799
  // with the body on its left, so the outward normal is the tangent turned a quarter turn
  // clockwise, (x[i+1] - x[i-1], y[i-1] - y[i+1]) = -(a, b). Where x rises that points away from
  // the axis; where a meridian turns back (x falling: the underside of an overhang, the dimple
  // of a disc) it points towards the axis, as that part of the surface faces. A pole, whose
  // neighbours mirror each other (a = 0), keeps (a, b): the axis direction into the body.
  Real a = static_cast<Real>(x[k - 1] - x[k + 1]);
  Real b = static_cast<Real>(y[k + 1] - y[k - 1]);
  if (a != 0) {
    a = -a;
    b = -b;
  }
  const Real square = a * a + b * b;
  const Real length = static_cast<Real>(std::sqrt(static_cast<double>(square)));
  if (!(length > 0)) {
    // Both neighbours coincide (or the profile holds a NaN): no tangent to turn. The direction
    // straight away from the axis is the normal of a cylinder through the point, and the one a
    // surface of revolution has wherever its profile runs parallel to the axis.
    return {Real{1}, Real{0}};
  }
  return {a / length, b / length};
}

namespace {

template <typename Real>
surface_point<Real> revolved(Real c, Real s, Real axial, Real radius, profile_direction<Real> n,
                             lift kind) {
  const Real scale = static_cast<Real>(surface_scale);
  surface_point<Real> v{};
  v.normal = {n.a * c, n.b, n.a * s};
  Real r = radius;
  Real along = axial;
  if (kind == lift::line) {
    const Real raise = static_cast<Real>(line_lift);
    r = radius + raise * n.a;
    along = axial + raise * n.b;
  }
  v.position = {scale * (r * c), scale * along, scale * (r * s)};
  return v;
}

}  // namespace

template <typename Real>
surface_point<Real> revolve_grid_point(const grid_vector& x, const grid_vector& y, int i, Real c,
                                       Real s, lift kind) {
  const auto k = static_cast<std::size_t>(i);
  return revolved(c, s, static_cast<Real>(x[k]), static_cast<Real>(y[k]),
                  profile_normal<Real>(x, y, i), kind);
}

double clamp_parallel_index(int points, double s) {
  const int top = grid_south_pole(points);
  if (!(s >= top)) {
    return s >= north_pole ? s : north_pole;  // NaN fails both tests and ends here as 1
  }
  return top;
}

template <typename Real>
surface_point<Real> revolve_between(const grid_vector& x, const grid_vector& y, double s, Real c,
                                    Real s_theta, lift kind) {
  const double clamped = clamp_parallel_index(static_cast<int>(x.size()), s);
  const int i = static_cast<int>(std::floor(clamped));
  const auto k = static_cast<std::size_t>(i);
  const Real t = static_cast<Real>(clamped - i);
  // NOTE: only the height is interpolated; the radius is that of the grid point below, so a
  // parallel is a circle of the lower point's radius at the interpolated height.
  const Real axial = (1 - t) * static_cast<Real>(x[k]) + t * static_cast<Real>(x[k + 1]);
  return revolved(c, s_theta, axial, static_cast<Real>(y[k]), profile_normal<Real>(x, y, i), kind);
}

void sample_surface(const grid_vector& x, const grid_vector& y, sampled_surface& out) {
  constexpr int top = sampled_vertex_count - 1;
  const int points = static_cast<int>(x.size());
  out.positions[0] = {0, surface_scale * x[north_pole], 0};
  out.normals[0] = {0, -1, 0};
  out.grid_index[0] = north_pole;
  for (int k = 0; k < angle_steps; ++k) {
    const double theta = ring_angle(k);
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    for (int r = 0; r < ring_count; ++r) {
      const auto v = static_cast<std::size_t>(sampled_vertex(r, k));
      const surface_point<double> p =
          revolve_grid_point(x, y, ring_index(points, r), c, s, lift::on_surface);
      out.positions[v] = p.position;
      out.normals[v] = p.normal;
      out.grid_index[v] = ring_index(points, r);
    }
  }
  const int pole = grid_south_pole(points);
  out.positions[top] = {0, surface_scale * x[static_cast<std::size_t>(pole)], 0};
  out.normals[top] = {0, 1, 0};
  out.grid_index[top] = pole;
}

template profile_direction<float> profile_normal<float>(const grid_vector&, const grid_vector&,
                                                        int);
template profile_direction<double> profile_normal<double>(const grid_vector&, const grid_vector&,
                                                          int);
template surface_point<float> revolve_grid_point<float>(const grid_vector&, const grid_vector&, int,
                                                        float, float, lift);
template surface_point<double> revolve_grid_point<double>(const grid_vector&, const grid_vector&,
                                                          int, double, double, lift);
template surface_point<float> revolve_between<float>(const grid_vector&, const grid_vector&, double,
                                                     float, float, lift);
template surface_point<double> revolve_between<double>(const grid_vector&, const grid_vector&,
                                                       double, double, double, lift);

}  // namespace qf
