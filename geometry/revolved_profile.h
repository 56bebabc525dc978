// A profile curve of any length, revolved about an axis: the drawing of a surface of revolution
// that does not come from the window's 2-sphere state (the slice through the axis of a 3-sphere of
// revolution, its pieces after a cut). Plain data and the arithmetic of its vertices; the drawing
// itself is render/profile_surface.h.
//
// Point j of the profile lies at height height[j] on the axis and at distance distance[j] >= 0
// from it, in the profile units of geometry/surface_of_revolution.h: turned by theta about the
// model's Y axis it is the model point surface_scale * (distance cos theta, height, distance sin
// theta). The first and the last point lie on the axis (distance 0): the profile closes there as
// a pole. Every point is drawn as a ring, so a caller hands over as many points as it wants
// rings (drawn_points in geometry/three_sphere_profile.h picks them for a 3-sphere).
#pragma once

#include <array>
#include <vector>

#include "geometry/surface_of_revolution.h"

namespace qf {

struct revolved_profile {
  // Height on the axis and distance from it of each point, profile units; the same length, at
  // least 2.
  std::vector<double> height;
  std::vector<double> distance;
  // Empty, or one value per point: the colour of the point's ring in units of the fixed colour
  // map (curvature_colour_of_units, render/curvature_colours.h), used while the view's curvature
  // colours are on.
  std::vector<double> colour_units;
  // The parallels drawn on the surface, as fractional point indices in 0 ... size - 1 (the
  // height and distance interpolated linearly between the points on either side).
  std::vector<double> parallels;
};

// The unit normal of the profile at point j, in the plane of the axis (a away from the axis, b
// along it), pointing out of the body: the tangent t = (distance, height) differenced across the
// neighbours (one-sided at the ends), the normal (t_height, -t_distance) / |t|. At the first and
// the last point (on the axis) the normal is the axis itself, (0, -1) at the first and (0, 1) at
// the last when the heights rise from the first to the last (the signs follow the profile).
// Where the tangent vanishes or is not a number: (1, 0).
profile_direction<double> revolved_normal(const revolved_profile& p, int j);

// Point j (0 ... size - 1) turned by the angle whose cosine and sine are c and s: normal
// (n.a c, n.b, n.a s) with n = revolved_normal(p, j); position surface_scale * (r c, h, r s) with
// r = distance[j], h = height[j], and for lift::line r + line_lift n.a, h + line_lift n.b. The
// arithmetic in double, rounded to float at the end.
surface_point<float> revolved_point(const revolved_profile& p, int j, double c, double s,
                                    lift kind);

// The same at a fractional point index q (clamped to 0 ... size - 1): height and distance
// interpolated between floor(q) and the point after it, the normal that of floor(q).
surface_point<float> revolved_between(const revolved_profile& p, double q, double c, double s,
                                      lift kind);

// The radius of the smallest sphere about the origin that holds every turn of the profile:
// the largest sqrt(height^2 + distance^2), profile units (NaN entries passed over).
double revolved_radius(const std::vector<revolved_profile>& pieces);

}  // namespace qf
