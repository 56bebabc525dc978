// Colours of the surface by its Gaussian curvature: a diverging map centred at the mean curvature
// 4 pi / area (by Gauss-Bonnet the integral of K over the sphere is 4 pi, so this is the
// curvature of the round sphere of the same area): blue below, white at the mean, red above.
// Plain arithmetic, no OpenGL.
#pragma once

#include <array>

namespace qf {

// The range the colours span: from `low` (full blue) through `mean` (white) to `high` (full
// red), low < mean < high. Each side has its own slope, so that the least curvature on the
// surface is full blue and the greatest full red, however lopsided the range is about the mean
// (a waist of negative curvature beside ends far more curved than the mean, say).
struct curvature_scale {
  double low;
  double mean;
  double high;
};

// The scale for curvatures in [k_min, k_max] about `mean`: low = k_min, high = k_max, except
// that each end lies at least 1e-3 |mean| (and at least 1e-12) from the mean, so that nothing
// divides by 0 and a round sphere, whose range is a rounding error about its mean, is white; an
// end that is NaN or infinite is put at that least distance.
curvature_scale scale_for(double k_min, double k_max, double mean);

// RGB in [0, 1] of the curvature `k` on `scale`: white at the mean, going linearly to blue
// (0.15, 0.3, 1) at scale.low and to red (1, 0.15, 0.1) at scale.high, constant beyond them.
// A NaN curvature, or a scale whose mean is not finite, is mid grey.
std::array<float, 3> curvature_colour(double k, const curvature_scale& scale);

}  // namespace qf
