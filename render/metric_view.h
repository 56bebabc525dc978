// The metric view: a flat, unlit picture, in the plane z = 0 of the model frame, of the numbers
// behind the surface: the coefficients m (blue) and h (green) against the grid index, the profile
// curve as the outline of the surface seen from the side (white points) and the 16 parallels as
// white segments across it. draw_surface() chooses between this view and the surface view.
#pragma once

#include <array>

#include "render/view.h"
#include "solver/metric_state.h"

namespace qf {

// Scale of the outline, model units per profile unit.
inline constexpr double outline_scale = 5.0;

// Point of the graph of a coefficient v (m or h) of N = v.size() points at grid index i
// (0 ... N - 1): ((i - (e + 0.5)) * 20 / N, 10 v[i] - 8, 0) with e = (N - 1) / 2 the equator,
// ((i - 400.5) * 20 / 801 at 801). The grid spans -10 ... 10 - 20 / N across at every N; the
// value 0 lies at height -8, the value 1 at height 2.
std::array<float, 3> metric_graph_point(const grid_vector& v, int i);

// Outline point of the profile at grid index j (1 ... N - 2) on the side `side` (+1 right, -1
// left): (side * 5 y[j], 5 x[j], 0).
std::array<float, 3> outline_point(int j, int side);

// End point of parallel p (0 ... 15) on the side `side`: with s = para_i[p] clamped into
// 1 ... N - 2 (clamp_parallel_index), i = floor(s), t = s - i, both coordinates interpolated:
// Y = y[i] + t (y[i+1] - y[i]), X = x[i] + t (x[i+1] - x[i]); the point (side * 5 Y, 5 X, 0).
std::array<float, 3> parallel_end_point(int p, int side);

// The one drawing entry of a frame. In the metric view (view.metric): lighting off, one
// GL_POINTS primitive with the graph of m (i = 0 ... N - 1, blue), of h (green) and the outline
// (j = 1 ... N - 2, white, right point first), N the window state's grid, then each parallel as a
// white two-point line strip, right end first; lighting on again. Otherwise, with view.profiles
// given, draw_profile_surfaces(view) (render/profile_surface.h) alone, else draw_full_surface(view)
// alone.
void draw_surface(const view_description& view);

}  // namespace qf
