// The surface view of profiles handed over in the view (view_description::profiles): each
// revolved_profile (geometry/revolved_profile.h) swept about the model's Y axis and drawn as the
// solver's surface is (render/surface_mesh.h): shaded triangle strips with the same material,
// lights and polygon offset, and unlit meridians and parallels on top in line_colour(view). A
// profile of any length: every point is a ring, with angle_steps angle steps per ring; the
// first and last points, on the axis, close the surface as poles. Nothing of the window's
// 2-sphere state is read.
//
// The vertex layout is in plain functions (profile_shaded_vertices, profile_line_vertices) that
// the tests call; draw_profile_surfaces hands the same numbers to OpenGL.
#pragma once

#include <array>
#include <vector>

#include "geometry/revolved_profile.h"
#include "render/view.h"

namespace qf {

// The shaded surface of `p` (n points), in drawing order: strip j (0 ... n - 2) at
// j * 2 (angle_steps + 1), alternating point j and point j + 1 at the angle steps k = 0 ...
// angle_steps (ring_angle(k); the last closes the strip), each revolved_point(p, ., cos, sin,
// lift::on_surface). Replaces the contents of `out`.
void profile_shaded_vertices(const revolved_profile& p, std::vector<surface_point<float>>& out);

// The colours of those vertices, 0.8 * curvature_colour_of_units(colour_units[j]) for a vertex of
// point j (the grey material's diffuse 0.8, as the solver's surface has it); empty when p has no
// colour_units.
void profile_vertex_colours(const revolved_profile& p, std::vector<std::array<float, 3>>& out);

// The lines of `p`, positions only, lifted off the surface (lift::line): meridian_count
// meridians through all n points at the angles 2 j pi / 32, then one parallel per entry of
// p.parallels at the angle steps 0 ... angle_steps (revolved_between). `first` gets the first
// vertex of each line and `count` its number of vertices, in the same order. Replaces the
// contents of all three.
void profile_line_vertices(const revolved_profile& p, std::vector<std::array<float, 3>>& positions,
                           std::vector<int>& first, std::vector<int>& count);

// Draws every profile of view.profiles as above, in the order given: the strips pushed back by a
// polygon offset (factor 1, units 1), lit with the solver surface's material; with
// view.curvature_colours and colour_units given, coloured through GL_COLOR_MATERIAL (ambient and
// diffuse), which is off again afterwards; then with lighting off the lines in line_colour(view);
// lighting on again. Vertex arrays are off again afterwards. Changes nothing but OpenGL state.
void draw_profile_surfaces(const view_description& view);

}  // namespace qf
