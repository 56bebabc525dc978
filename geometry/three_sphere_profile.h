// The drawing of a rotationally symmetric 3-sphere g = ds^2 + psi(s)^2 g(S^2)
// (solver/three_sphere.h): the slice through the axis of its embedding in R^4 as a hypersurface
// of revolution, revolved in R^3 as the 2-sphere's surface is, and its scalar curvature on one
// fixed colour scale. Plain arithmetic, no OpenGL.
//
// Embedding. A hypersurface of revolution about an axis of R^4 is swept by its profile (psi(s),
// z(s)) in a half-plane through the axis: the point at arc length s along the meridian lies at
// distance psi from the axis and height z on it, and each such point carries the round 2-sphere
// of radius psi. The meridian has unit speed, psi_s^2 + z_s^2 = 1, so
//
//     dz/ds = sqrt(1 - psi_s^2),
//
// which exists exactly where |psi_s| <= 1: a metric whose radius grows faster than its arc
// length along a meridian has no such embedding. The profile below is that curve, drawn whole
// even where it does not exist: there dz/ds is taken as 0 (the radius changes along the axis' one
// height), and the verdict `embedded` and the steepest slope say so. Revolved in R^3 the profile
// shows the shape of the 3-sphere: a dumbbell's bulbs and its neck.
//
// Units and place: profile units as those of the 2-sphere's surface (surface_scale model units
// each, geometry/surface_of_revolution.h), centred on the axis as the 2-sphere's profile is
// (heights from -Z/2 to Z/2, Z the height between the poles), the north pole (s = 0) at the
// bottom like the 2-sphere's pole at grid index 1. The round unit S^3 is the circle of radius 1.
//
// Colours. The scalar curvature R = 4 K_rad + 2 K_tan in units of that of the round S^3 of equal
// volume, u = R / R_V with R_V = 6 / r_V^2 and 2 pi^2 r_V^3 = V: 1 on a round S^3 of any size, so
// one fixed map from u to colour (curvature_colour_of_units, render/curvature_colours.h: white at
// 1, blue at 0, red from 3) means the same in every frame however the 3-sphere shrinks. A neck of
// radius rho is red (u ~ r_V^2 / (3 rho^2)).
#pragma once

#include <span>
#include <vector>

#include "geometry/revolved_profile.h"
#include "solver/three_sphere.h"

namespace qf {

// The profile of a 3-sphere, one point per node of its grid (node 0 the north pole).
struct three_sphere_profile {
  std::vector<double> height;    // z, centred: -Z/2 at node 0 ... Z/2 at node N-1
  std::vector<double> distance;  // psi
  std::vector<double> slope;     // psi_s (+1 at node 0, -1 at node N-1)
  // The largest |psi_s| and its node; embedded: no |psi_s| above 1 + embedding_slack.
  double steepest = 0;
  int steepest_node = 0;
  bool embedded = true;
};

// What a slope may exceed 1 by and still count as embedded: the rounding of its difference
// quotient, not a shape that leaves R^4.
inline constexpr double embedding_slack = 1e-9;

// The profile of the radius psi at N = psi.size() >= 2 nodes `spacing` apart (psi[0] = psi[N-1] =
// 0), with its slope psi_s at the same nodes (slope.size() == N): z by the trapezoid rule on
// sqrt(max(0, 1 - psi_s^2)) from z = 0 at node 0, then centred.
three_sphere_profile profile_of_radius(std::span<const double> psi, std::span<const double> slope,
                                       double spacing);

// The profile of `state`: its radius, its slope (three_sphere::slope, +-1 at the poles) and its
// spacing.
three_sphere_profile profile_of(const three_sphere& state);

// r_V: the radius of the round S^3 of volume `volume` (2 pi^2 r_V^3 = volume).
double round_radius_of_volume(double volume);

// R_V = 6 / r_V^2: the scalar curvature of the round S^3 of volume `volume`, the colour scale's
// unit.
double round_scalar_curvature(double volume);

// R = 4 K_rad + 2 K_tan at every node of `state` (three_sphere::radial_curvature,
// tangential_curvature), in units of round_scalar_curvature(its volume now): N values.
std::vector<double> scalar_curvature_units(const three_sphere& state);

// The colour bar's name of u: R over 6 / r_V^2.
inline constexpr const char* scalar_curvature_units_name = "R r_V²/6";

// How many points a drawn profile keeps at most, and how many parallels it carries.
inline constexpr int drawn_points_max = 1601;
inline constexpr int drawn_parallels = 16;

// The revolved profile that draws `p`: its nodes thinned to every k-th (k the smallest that keeps
// at most drawn_points_max, 1 on the grids up to 1601 nodes), the last node and every interior
// local minimum of the distance kept too, so that the thinnest point of a neck is drawn at its
// radius; colour_units (empty, or one per node of p) thinned alike; drawn_parallels parallels at
// the nodes (i + 1/2) (N - 1) / drawn_parallels, equal steps of arc length along the meridian,
// given as fractional indices of the kept points.
revolved_profile drawn_profile(const three_sphere_profile& p,
                               std::span<const double> colour_units = {});

// Space between pieces laid along the axis, as a fraction of their summed heights.
inline constexpr double piece_gap_fraction = 0.06;

// Where the middles of pieces laid along the axis one after the other go: the first (the north
// piece) lowest, piece_gap_fraction of their summed heights between neighbours, the whole centred
// on the origin (heights from -H/2 to H/2). One height per piece.
std::vector<double> piece_centres(const std::vector<revolved_profile>& pieces);

// `p` moved along the axis so that the middle of its heights lies at `centre`.
void centre_at(revolved_profile& p, double centre);

// The pieces laid out so: centre_at(piece i, piece_centres(pieces)[i]). Each piece's own point
// order is kept (its first point lowest). A movie keeps the centres of the moment of the cut, so
// that each piece shrinks where it lies.
std::vector<revolved_profile> side_by_side(std::vector<revolved_profile> pieces);

}  // namespace qf
