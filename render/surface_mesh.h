// The surface view: the profile curve x, y left by make_xy() swept about the model's Y axis and
// drawn as shaded triangle strips and pole caps, with unlit meridians and parallels on top.
//
// Where the vertices lie and which way they face is the geometry of the surface of revolution
// (geometry/surface_of_revolution.h): 7 * (y[i] cos theta, x[i], y[i] sin theta) for the profile
// point at grid index i turned by theta, the pole at index 1 at the bottom. This layer takes it
// in single precision, as it goes to OpenGL, and decides what is drawn and in which order.
//
// The arithmetic is in plain functions (surface_vertex, line_colour) that the
// tests call; draw_full_surface only hands the same numbers to OpenGL.
#pragma once

#include <array>

#include "geometry/surface_of_revolution.h"
#include "render/view.h"

namespace qf {

// One vertex as it goes to OpenGL: the unit normal and the position, in model coordinates,
// single precision.
using mesh_vertex = surface_point<float>;

// Vertex of the profile point at grid index i (1 ... N - 2; reads the solver's x, y at i - 1, i,
// i + 1) turned by theta radians: revolve_grid_point<float> with the cosine and sine of theta
// rounded to float. The normal comes from the neighbours (profile_normal): a = x[i-1] - x[i+1],
// b = y[i+1] - y[i-1], both negated unless a = 0, normal (a cos, b, a sin) / |(a, b)|, which
// points out of the body; where |(a, b)| = 0 or not a number it is (cos theta, 0, sin theta).
// normal_flag == 1: the position lies on the surface. Any other value: it is lifted line_lift
// along the normal (the vertex of a line drawn on top of the surface).
mesh_vertex surface_vertex(double theta, int i, int normal_flag);

// The shaded surface as draw_full_surface hands it to OpenGL, vertex by vertex in drawing
// order: band b (0 ... band_count - 1) at b * band_vertices, a triangle strip alternating ring b
// and ring b + 1 (grid indices ring_index(N, b), ring_index(N, b + 1), N the window state's grid)
// at every angle step k = 0 ... angle_steps, the last closing the band; then the upper pole cap
// at south_cap_first, a triangle fan of the pole at grid index N - 2 (799) and the rim ring 77
// (780) at k = 0 ... angle_steps; then the lower one at north_cap_first, the pole at grid index 1
// and the rim ring 0 (10). The rims are the very vertices of the bands on those rings. Band 77
// (rings 780 and 790) lies over the upper cap, which covers it too. The same count at every grid.
inline constexpr int band_count = ring_count - 1;
inline constexpr int band_vertices = 2 * (angle_steps + 1);
inline constexpr int cap_vertices = 1 + (angle_steps + 1);
inline constexpr int south_cap_first = band_count * band_vertices;
inline constexpr int north_cap_first = south_cap_first + cap_vertices;
inline constexpr int shaded_vertex_count = north_cap_first + cap_vertices;
using shaded_vertices = std::array<mesh_vertex, shaded_vertex_count>;

// Fills `out` with the shaded surface of the profile x, y in the layout above: ring vertices as
// surface_vertex(ring_angle(k), i, 1) gives them; each cap's centre as surface_vertex(0, pole, 0)
// (lifted like a line vertex), its normal the axis, (0, 1, 0) on the upper cap and (0, -1, 0)
// on the lower. Reads x, y at the rings and their neighbours and at 0 ... 2 and N - 3 ... N - 1.
void fill_shaded_vertices(shaded_vertices& out);

// The lines as draw_full_surface hands them to OpenGL, positions only, in drawing order: meridian
// j (0 ... meridian_count - 1, at the angle 2 j pi / 32, the last on top of the first) at
// j * meridian_vertices, through meridian_point(N, 0 ... 80) (1, 11, ..., 791 and then 799 at
// 801); then parallel p
// (0 ... n_parallels - 1) at parallel_first + p * parallel_vertices, at the fractional grid
// index para_i[p] and the angle steps k = 0 ... angle_steps. All are lifted off the surface
// (surface_vertex with normal_flag 0; the parallels between grid points through
// revolve_between<float>, geometry/surface_of_revolution.h).
inline constexpr int meridian_count = 33;
inline constexpr int meridian_vertices = meridian_points;
inline constexpr int parallel_vertices = angle_steps + 1;
inline constexpr int parallel_first = meridian_count * meridian_vertices;
inline constexpr int line_count = meridian_count + n_parallels;
inline constexpr int line_vertex_count = parallel_first + n_parallels * parallel_vertices;

// 1: draw_full_surface leaves out the band quads that select_drawn_quads (render/hidden_quads.h)
// finds hidden, and the stretches of line that lie on them (select_drawn_segments), which
// changes no pixel and spares the rasteriser most of what the depth test would throw away; 0:
// everything is drawn. Starts at 1; the tests set 0 to compare the two pictures.
extern int skip_hidden_quads;
// Band quads and line segments the last draw_full_surface drew, 0 ... band_count * angle_steps
// and 0 ... 33 * 80 + 16 * 50. Start at 0.
extern int band_quads_drawn;
extern int line_segments_drawn;

// The material of the shaded surface: OpenGL's ambient (0.2) and a grey diffuse 0.8, a faint
// emission 0.05, no specular colour (front faces). Set again before every surface is drawn, since
// the curvature colours leave their last colour in the ambient and diffuse parts.
void set_surface_material();

// RGB colour of the meridians and parallels from the view's line colour state: blue (0, 0, 1)
// while view.choosing, else dark green (0, 0.2, 0) while view.still_ok, else black.
std::array<float, 3> line_colour(const view_description& view);

// Draws the surface view: 78 shaded bands between the rings (10, 20, ..., 790 at 801), the two pole
// caps (rims at rings 780 and 10), pushed back in depth by a polygon offset (factor 1, units 1) so
// that the lines on them stay whole; then with lighting off 33 meridians and the 16 parallels
// para_i in line_colour(view); lighting is on again afterwards, whatever it was before. With
// view.curvature_colours each vertex of the bands and caps gets the diffuse colour
// 0.8 * curvature_colour(gaussian_curvature(i), view.curvature) of its grid index i, through
// GL_COLOR_MATERIAL, which is off again afterwards. The vertices go to OpenGL as client-side
// vertex arrays (positions, normals and, with the colours, colours), one triangle strip per band
// and one line strip per line, in the order given above. With skip_hidden_quads == 1 the bands
// are drawn as the strip runs of the quads select_drawn_quads keeps for the current model-view
// and projection matrices (each run a piece of its band's strip, in the same order), and the
// lines as the runs of the segments select_drawn_segments keeps; otherwise whole. The vertex arrays
// are off again afterwards. Reads x, y, para_i (and h, m, sm for the colours); changes nothing but
// OpenGL state (the current colour, normal and material included) and band_quads_drawn,
// line_segments_drawn.
void draw_full_surface(const view_description& view);

}  // namespace qf
