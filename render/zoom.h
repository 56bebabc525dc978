// Zoom to fit: how much to enlarge the picture so that a shrinking surface keeps the size on
// screen it had when its shape was chosen; and the enlargement of a pinch. Plain arithmetic on
// the profile and the fingers, no OpenGL.
#pragma once

#include "solver/metric_state.h"

namespace qf {

// Radius of the smallest sphere about the model's origin that holds the surface, in profile
// units: the largest sqrt(x[k]^2 + y[k]^2) over k = 1 ... 799 (the profile is centred on the
// origin, so this sphere holds every turn of it). NaN entries are passed over; 0 for a profile
// of NaNs.
double profile_radius(const grid_vector& x, const grid_vector& y);

// Factor by which to scale the picture (about its centre, on screen) so that a surface of
// bounding radius `radius_now` shows as large as one of `chosen_radius` did, both in profile
// units. Seen from camera_distance, a sphere of model radius R fills a disc of tan(asin(R / d))
// times the focal length; the factor is the ratio of those, exact for the bounding sphere and so
// for the round sphere. 1 where either radius is not a positive number, or the chosen one does
// not fit in front of the camera; at most 1000.
double zoom_factor(double chosen_radius, double radius_now);

// The bounds of the enlargement that two fingers spreading or closing ask for (the page's pinch,
// picture_zoom in app/window_state.h): a quarter of the size shown without it to sixteen times.
inline constexpr double least_pinch_zoom = 0.25;
inline constexpr double most_pinch_zoom = 16;

// The pinch's enlargement once two fingers that stood `spread_before` apart, with the
// enlargement `zoom_before`, stand `spread_now` apart (both in one unit): zoom_before times
// spread_now / spread_before, so that the picture grows and shrinks with the fingers, held to
// least_pinch_zoom ... most_pinch_zoom. Where a spread is not a positive finite number (fingers on
// one point), zoom_before held to those bounds; 1 for a zoom_before that is none (NaN).
double pinched_zoom(double zoom_before, double spread_before, double spread_now);

}  // namespace qf
