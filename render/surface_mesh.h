// The surface view: the profile curve x, y left by make_xy() swept about the model's Y axis and
// drawn as shaded triangle strips and pole caps, with unlit meridians and parallels on top.
//
// Where the vertices lie and which way they face is the geometry of the surface of revolution
// (geometry/surface_of_revolution.h): 7 * (y[i] cos theta, x[i], y[i] sin theta) for the profile
// point at grid index i turned by theta, the pole at index 1 at the bottom. This layer takes it
// in single precision, as it goes to OpenGL, and decides what is drawn and in which order.
//
// The arithmetic is in plain functions (surface_vertex, surface_vertex_d, line_colour) that the
// tests call; draw_full_surface only hands the same numbers to OpenGL.
#pragma once

#include <array>

#include "geometry/surface_of_revolution.h"
#include "render/view.h"

namespace qf {

// One vertex as it goes to OpenGL: the unit normal and the position, in model coordinates,
// single precision.
using mesh_vertex = surface_point<float>;

// Vertex of the profile point at grid index i (1 ... 799; reads the solver's x, y at i - 1, i,
// i + 1) turned by theta radians: revolve_grid_point<float> with the cosine and sine of theta
// rounded to float. The normal comes from the neighbours (profile_normal): a = x[i-1] - x[i+1],
// b = y[i+1] - y[i-1], both negated if a < 0, normal (a cos, b, a sin) / |(a, b)|, which points
// away from the axis; where |(a, b)| = 0 or not a number it is (cos theta, 0, sin theta).
// normal_flag == 1: the position lies on the surface. Any other value: it is lifted line_lift
// along the normal (the vertex of a line drawn on top of the surface).
mesh_vertex surface_vertex(double theta, int i, int normal_flag);

// The same between grid points, at the fractional grid index s (used for the parallels):
// revolve_between<float>, which clamps s into 1 ... 799 (clamp_parallel_index), interpolates the
// height between the neighbouring grid points and keeps the radius and the normal of the lower.
mesh_vertex surface_vertex_d(double theta, double s, int normal_flag);

// RGB colour of the meridians and parallels from the view's line colour state: blue (0, 0, 1)
// while view.choosing is 1, else dark green (0, 0.2, 0) while view.still_ok is 1, else black.
std::array<float, 3> line_colour(const view_description& view);

// Draws the surface view: 78 shaded bands between the rings 10, 20, ..., 790, the two pole caps
// (rims at rings 780 and 10), pushed back in depth by a polygon offset (factor 1, units 1) so
// that the lines on them stay whole; then with lighting off 33 meridians and the 16 parallels
// para_i in line_colour(view); lighting is on again afterwards, whatever it was before. With
// view.curvature_colours == 1 each vertex of the bands and caps gets the diffuse colour
// 0.8 * curvature_colour(gaussian_curvature(i), view.curvature) of its grid index i, through
// GL_COLOR_MATERIAL, which is off again afterwards. The vertices go to OpenGL as client-side
// vertex arrays (positions, normals and, with the colours, colours), one triangle strip per band
// and one line strip per line, in the order given above, back faces included. The vertex arrays
// are off again afterwards. Reads x, y, para_i (and h, m, sm for the colours);
// changes nothing but OpenGL state (the current colour, normal and material included).
void draw_full_surface(const view_description& view);

}  // namespace qf
