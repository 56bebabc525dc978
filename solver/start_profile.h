// Starting from a meridian curve given as points: any sphere of revolution, symmetric about its
// equator or not.
//
// The curve is given by n points (r_i, z_i), r the distance from the axis and z the height, in
// order from one pole (r = 0) to the other (r = 0), with r > 0 between. Through them runs a
// smooth curve (cubic Hermite pieces with Catmull-Rom tangents in the chord length, the meridian
// continued through each pole as its mirror image, so that it leaves the axis at a right angle),
// followed on a dense polyline of some 6,400 points. It becomes the metric of its surface in
// arc-length form: with L the length of that curve and phi = pi s / L at arc length s from the
// first pole, h = (L / pi)^2 at every grid point and sm(phi) = r(s). The end with the smaller z
// becomes the pole k = 1, drawn at the bottom, so that the surface stands as the curve does.
//
// Cone points: a curve that meets the axis at an angle other than a right one is a cone, not a
// smooth surface, and the flow needs a smooth one. The smooth curve through the points leaves
// the axis at a right angle (its mirror-image continuation), and every start is then passed once
// through the spectral filter, whose pole adjustment gives each pole the slope of a smooth cap,
// and reparametrised by arc length; a curve that cannot be embedded after that is refused. So a
// cone point is always smoothed, never refused on its own.
//
// Such a start always takes the general path (lopsided = 1), even when the curve happens to be
// symmetric: the symmetric path's bits belong to the family alone.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace qf {

// What is wrong with a meridian curve, or none.
enum class profile_problem {
  none,
  too_few_points,   // fewer than min_profile_points, or r and z of different lengths
  not_finite,       // a NaN or an infinity
  negative_radius,  // r < 0 somewhere
  end_off_axis,     // the first or the last point has r != 0
  touches_axis,     // r = 0 at a point between the ends
  crosses_itself,   // two pieces of the polyline meet, or it doubles back on itself
  too_small,        // (L / pi)^2 below the filters' floor of h (h_floor, solver/general_path.h)
  too_large,        // the length L of the polyline beyond the range of doubles
  cannot_embed,     // after smoothing, the metric has no embedding (see make_xy())
  folds,            // after smoothing, the radius changes faster than the length somewhere
  crosses_once_smoothed,  // after smoothing, the embedded meridian meets itself
};

// A place where a polyline meets itself, or found = false.
struct crossing_place {
  bool found = false;
  double r = 0;
  double z = 0;
};

// The first meeting of two pieces of the polyline through (r_i, z_i) that check_profile() finds
// (the place between the pieces), or none. Reads r, z (same lengths).
crossing_place find_crossing(std::span<const double> r, std::span<const double> z);

// to_string(problem), followed for a crossing or a fold by " near r = R, z = Z", the place in the
// curve's own coordinates: for crosses_itself found again in r, z; for folds and
// crosses_once_smoothed the place the last start_profile() of this curve stopped at.
std::string refusal_text(profile_problem problem, std::span<const double> r,
                         std::span<const double> z);
// The same for the last start_profile() on the state `s`.
struct solver_state;
std::string refusal_text(profile_problem problem, std::span<const double> r,
                         std::span<const double> z, const solver_state& s);

// Fewest points a curve must have.
inline constexpr int min_profile_points = 8;

// One line, lower case, no full stop: "fewer than 8 points", "a number that is not finite", ...
const char* to_string(profile_problem problem);

// Checks a curve for every problem but cannot_embed, in the order of the enumeration, and
// returns the first found. A curve so small that its h = (L / pi)^2 lies below the filters'
// floor would be changed by the first filter into another shape, so it is refused rather than
// flowed as something it is not. Reads r, z; touches no solver state. O(n log n) for every curve
// (the crossing is found by a sweep; it allocates work lists of a few times n entries).
profile_problem check_profile(std::span<const double> r, std::span<const double> z);

// The area of the surface the polyline through the points sweeps about the axis (the sum of its
// pieces' frustums, pi (r_i + r_{i+1}) times the piece's length). Reads r, z (same lengths).
double profile_area(std::span<const double> r, std::span<const double> z);

// NOTE: by Gauss-Bonnet the area falls at 8 pi per unit of flow time, so a surface lives
// area/(8 pi); the unit sphere 0.5, some 1250 commands of 4 dt = 0.0004. A curve whose lifetime is
// more than this factor longer or shorter than the unit sphere's (a curve in millimetres) flows
// very slowly or is over within a few commands.
inline constexpr double lifetime_note_factor = 100;

// "" for a curve of ordinary size; otherwise one line "note: lifetime area/8pi = ... (the unit
// sphere's 0.5): about N flow commands; ..." for the first line of the caller's notes. Reads r,
// z, and `step` (or the window's dt) for the commands' flow time 4 |step|.
std::string curve_size_note(std::span<const double> r, std::span<const double> z, double step);
std::string curve_size_note(std::span<const double> r, std::span<const double> z);

// The notes a program gives for a curve it starts from: curve_size_note(r, z, step) first when
// there is one, then `reading_notes` (what reading the curve changed, util/profile_file.h), in
// their order.
std::vector<std::string> curve_notes(std::span<const double> r, std::span<const double> z,
                                     const std::vector<std::string>& reading_notes, double step);

// Writes the resampled metric of a curve that check_profile() accepts: h = (L / pi)^2 at
// 0..800, sm = the smooth curve's radius at arc length L (k - 1) / 798 for k = 1..799 (0 at the
// poles), the ghosts by reflection
// (sm[0] = sm[2], sm[800] = sm[798]), m = sm^2, para_i = 25 + 50 j and para_l = -1. Reads r, z;
// writes nothing else.
void resample_profile(std::span<const double> r, std::span<const double> z);
// The same on the state `s`, at its grid (N points: h at 0..N-1, sm at arc length
// L (k - 1) / (N - 3), the parallels at grid_parallel_start()).
struct solver_state;
void resample_profile(solver_state& s, std::span<const double> r, std::span<const double> z);

// The program's start with a curve: check_profile(); then set_solver_parameters(), lopsided = 1,
// resample_profile() (which also records the direction of the curve's height in
// curve_meridian_sign, solver/turning_meridian.h), filter(), rescale(), the result kept in
// curve_h, curve_m, curve_sm, curve_para_i, curve_para_l (so that init() can bring it back), the
// signs copied to meridian_sign, make_xy() (a meridian that turns back is drawn so) and
// start_normalization(), as start_shape() does for the family. Returns the first problem found; on
// a problem of check_profile() no solver state is touched, on cannot_embed, folds and
// crosses_once_smoothed the smoothed metric is left for inspection.
profile_problem start_profile(std::span<const double> r, std::span<const double> z);
// The same on the state `s`, at its grid.
profile_problem start_profile(solver_state& s, std::span<const double> r,
                              std::span<const double> z);

}  // namespace qf
