// Which quads of the shaded bands, and which stretches of the lines on them, a frame can leave
// out because the front of the surface hides them wherever they lie: plain arithmetic on the
// vertices draw_full_surface hands to OpenGL (render/surface_mesh.h) and on the frame's matrices
// and viewport, no OpenGL.
//
// The bands from ring 10 up to ring 780 and the two pole caps close up into the boundary of a
// solid of revolution. A ray from an eye outside that solid meets the boundary first where it
// enters the solid, on a face that shows the eye its outer side (a front face); a face showing
// its inner side (a back face), and a line lifted off it, lie behind a front face on every ray
// through them, never win the depth test and so never show. Leaving them out changes no pixel,
// but for two exceptions that decide everything here. Along the outline, where faces turn
// edge-on, the multisampled coverage of neighbouring front and back faces interleaves. And the
// polygon offset pushes each face back by its own depth slope, which grows without bound as it
// turns edge-on: where the solid behind a steep front face is thinner than that push (near the
// outline, or across a thin neck in a small picture), the back face can win a sample. So a back
// face is left out only when it and every face within hidden_margin quads of it turns clearly
// away from the eye, by more where the solid is thin for the pixel size, and when no face near
// edge-on over a waist (where a grazing ray can run on inside the solid) shares its part of the
// screen; whatever is drawn is drawn from the same vertices in the same order as ever.
#pragma once

#include <array>

#include "render/surface_mesh.h"
#include "solver/metric_state.h"

namespace qf {

// Quad (b, k): band b (0 ... band_count - 1, between rings b and b + 1) between the angle steps
// k and k + 1 (k = 0 ... angle_steps - 1): the vertices 2k ... 2k + 3 of the band's strip and
// its triangles 2k and 2k + 1. true: the quad is drawn.
using quad_mask = std::array<std::array<bool, angle_steps>, band_count>;

// A face counts as turned clearly away from the eye when the cosine between its outer normal and
// the direction from it to the eye is at most -a for its part of the surface (see
// select_drawn_quads), and a is never below away_cosine (about 6 degrees past edge-on).
inline constexpr double away_cosine = 0.1;
// Quads, along the ring and along the meridian, by which the drawn region reaches past the faces
// that are not clearly turned away.
inline constexpr int hidden_margin = 1;
// Pixels' worth of depth slope that the thickness of the solid behind a front face must exceed,
// as select_drawn_quads counts it.
inline constexpr double thin_factor = 8;

// A face within this cosine of edge-on (front or back) is steep: every quad that may share a
// pixel with it on screen is drawn.
inline constexpr double steep_cosine = 0.25;

// What a frame is drawn through: its model-view and projection matrices (column-major, as
// OpenGL keeps them) and the size of its viewport in pixels.
struct frame_camera {
  std::array<double, 16> modelview{};
  std::array<double, 16> projection{};
  int width = 0;
  int height = 0;
};

// The centre of projection in model coordinates of clip = projection * modelview (both 16
// numbers, column-major as OpenGL keeps them): the point that maps to clip x = y = w = 0, the eye
// of a perspective projection. false (and `centre` untouched) when there is no such finite point:
// an orthographic projection, a singular or not finite product.
bool projection_centre(const std::array<double, 16>& modelview,
                       const std::array<double, 16>& projection, std::array<double, 3>& centre);

// Cosine between the normal (b - a) x (c - a) of the triangle a, b, c and the direction from a
// to `eye`: positive where the eye sees the side the normal points to. NaN for a triangle of no
// area or an eye on its corner a.
double facing_cosine(const std::array<float, 3>& a, const std::array<float, 3>& b,
                     const std::array<float, 3>& c, const std::array<double, 3>& eye);

// Fills `drawn` for the shaded vertices `v` (in the layout of surface_mesh.h, as
// fill_shaded_vertices leaves them) seen through `camera`. Every quad is drawn unless all of
// these hold, which make the bands of rings 10 ... 780 and the caps the boundary of a solid the
// eye is outside of, with every vertex in front of the near plane: a finite centre of projection
// (projection_centre), the eye; a viewport of positive size; every vertex finite with clip
// w > 0 and z > -w; the height (model y) the same all round each ring and strictly increasing
// from the lower cap's centre through the rings 10 ... 780 to the upper cap's centre; every ring
// at a distance >= 0 from the axis (model x >= 0 at angle 0). (The solid then lies in the hull
// of its vertices, in front of the eye, which is outside it.)
// Then, with pixel = 2 w_max / min(|P00| width, |P11| height) (w_max the largest clip w of a
// vertex, P the projection: the length across the line of sight of a pixel at the farthest
// vertex, for a projection that scales x and y by P00 and P11), the faces of each band count as
// turned away where their facing_cosine with the outer normal is at most
// -max(away_cosine, sqrt(thin_factor pixel / (2 R))), R the distance from the axis of the
// thinner of the band's rings; those of the lower cap with R of ring 10, those of the upper cap
// with R of ring 780. A quad of bands 0 ... 76 is left out only when every triangle within
// hidden_margin quads of it (its own included; around the ring cyclically; along the meridian
// through the neighbouring bands, with the lower cap's triangles counting as a band below band 0
// and the upper cap's as part of band 77) is turned away, and it shares no screen tile with a
// steep face over a waist: where the profile polygon (the caps' centres and the rings 10 ... 780)
// does not turn towards the axis at a ring, the triangles of the rows meeting that ring and of
// one row more on either side whose facing_cosine lies within steep_cosine of 0 mark every tile
// their window bounding box, grown by a pixel, touches (tiles of max(8, ceil(side / 128))
// pixels, at most 128 a side); a quad whose box, grown alike, touches a marked tile is drawn.
// Band 77 (rings 780 ... 790, outside the solid and over the upper cap) is always drawn.
void select_drawn_quads(const shaded_vertices& v, const frame_camera& camera, quad_mask& drawn);

// Segment s of line l (in the layout of surface_mesh.h): between the line's vertices s and s + 1,
// s = 0 ... 79 on a meridian, 0 ... angle_steps - 1 on a parallel. true: the segment is drawn.
inline constexpr int most_line_segments = meridian_vertices - 1;
using segment_mask = std::array<std::array<bool, most_line_segments>, line_count>;

// Fills `drawn_segments` from the quads `drawn_quads` that select_drawn_quads left: a segment is
// left out only when every band quad it can lie over is left out, with one more quad round it
// on either side. Meridian j's segment s runs from meridian_point(N, s) to meridian_point(N, s + 1)
// (1 + 10 s to 11 + 10 s at 801, 799 for the last) at the angle step 50 j / 32, over the bands
// s - 1 and s (the grid rule keeps it between their rings at every N) and the angle steps
// floor(50 j / 32) - 1 ... floor(50 j / 32) + 1 (modulo angle_steps). Parallel p's segment k lies
// between the angle steps k and k + 1 at the grid index
// i = floor(clamp_parallel_index(N, para_i[p])) and i + 1, over the bands b - 1 ... b + 1 of the
// band b = ring_below(N, i) that holds them (floor((i - 10) / 10) at 801) and the angle steps
// k - 1 ... k + 1. A segment that reaches a cap, band 77 or below the first ring (the caps and
// band 77 are always drawn) is drawn. N is the window state's grid.
void select_drawn_segments(const quad_mask& drawn_quads, const parallel_array& parallels,
                           segment_mask& drawn_segments);

// First vertex and vertex count of each strip to draw, for glMultiDrawArrays.
struct strip_runs {
  // At most every other quad of every band, or every other segment of every line, is a run of
  // its own.
  static constexpr int most = band_count * (angle_steps / 2);
  static_assert(most >=
                meridian_count * (most_line_segments / 2) + n_parallels * (angle_steps / 2));
  std::array<int, most> first{};
  std::array<int, most> count{};
  int size = 0;  // runs in use, 0 ... most
};

// The drawn quads as runs of triangle strips: each run is the longest stretch of consecutive
// drawn quads k0 ... k1 of one band (never across k = 0, where each band's strip starts), first
// vertex b * band_vertices + 2 k0 and 2 (k1 - k0) + 4 vertices, so that it starts on an even
// vertex of the strip and its triangles are the strip's own, wound the same way. Runs are in
// drawing order, band by band from band 0 and by k within a band.
void make_strip_runs(const quad_mask& drawn, strip_runs& runs);

// The drawn segments as runs of line strips: each run the longest stretch of consecutive drawn
// segments s0 ... s1 of one line, first vertex the line's first plus s0 and s1 - s0 + 2
// vertices; line by line in drawing order.
void make_line_runs(const segment_mask& drawn, strip_runs& runs);

}  // namespace qf
