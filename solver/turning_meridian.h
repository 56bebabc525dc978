// The embedding of a meridian that may turn back: the profile of a start from a curve (lopsided =
// 1) and of the flow from it.
//
// The mathematics. With s the arc length along the meridian, r(s) its distance from the axis and
// z(s) its height, r_s^2 + z_s^2 = 1, so |z_s| = sqrt(1 - r_s^2): the metric gives the size of the
// height's growth but not its sign. The embedding of the family (make_xy()) takes the positive root
// everywhere, which draws every meridian with a height that only rises. A smooth meridian whose
// tangent turns horizontal and on (a biconcave disc, an overhang, a mushroom) has a z_s that
// passes through 0 with a nonzero slope there: |z_s| has a V-shaped zero at each such turning
// point, and the smooth choice is to change the sign of z_s there. Where |z_s| only touches 0 and
// rises again on the same side, the sign stays.
//
// Which zeros are crossings is not in the metric (near a turning point the two are isometric); it
// is in the curve the start came from. So the sign is carried: the start from a curve records in
// each grid cell the direction of its curve's height at the same fraction of the arc length
// (curve_meridian_sign; the grid is uniform in arc length after the reparametrisation, so the
// cell index is that fraction), and every embedding takes the signs the previous accepted one
// left (meridian_sign) as its guide. The guide's changes of sign are moved to the nearest local
// minimum of the growth |dz| within snap_cells cells, where the new metric's turning point is
// now: so a turning point follows the flow as it moves, two that meet cancel (the dimple that
// the flow fills up), and one that reaches a pole flips the sign of the pole's cap. A pair of
// turning points the flow creates afresh is not seen (the flow forward rounds every surface, so
// it does not arise there).
//
// Where the signs are +1 throughout (a curve whose height only rises) every number is the family
// embedding's, bit for bit: the same three estimates per point, added up in the same order.
#pragma once

#include <vector>

#include "solver/metric_state.h"

namespace qf {

// The signs live in the solver's state (meridian_sign, curve_meridian_sign: +1 where the height
// rises from grid point i - 1 to i, the cell i = 2 .. N - 2, -1 where it falls; indices 0, 1 and
// N - 1 unused and +1), as does the report of the last failure (last_turning_embedding). Under
// these names, the window's state's.
extern std::vector<signed char>& meridian_sign;
extern std::vector<signed char>& curve_meridian_sign;

// How far (in cells) a change of sign may move from one embedding to the next to reach the
// turning point it stands for.
inline constexpr int snap_cells = 6;
// Where the metric is steeper than its length allows at all three estimates (sm'^2 > h), by at
// most this fraction of h, at a turning point (a change of sign within the run of such cells or
// two cells from its ends), the cell is taken as horizontal (dz = 0): there the truncated series
// of the filter overshoots |r_s| = 1 by a few parts in a thousand on a sharply curved meridian.
// Anywhere else, or beyond it, the cell is a fold: no surface has that metric. So a meridian
// that does not turn fails exactly where the family's embedding fails.
inline constexpr double fold_tolerance = 0.01;

// Why the last make_xy_turning() of the window's state failed, and where.
extern embedding_report& last_turning_embedding;

// make_xy() of the family: the height taken as rising everywhere (the positive root), in vector
// lanes. The same contract as make_xy().
int make_xy_rising();
int make_xy_rising(solver_state& s);

// make_xy() of a start from a curve: the same contract (result, arrays written on each failure,
// the ghosts, still_ok), with x the signed walk described above. Also fails, with the profile
// written completely but not centred, where the signed meridian crosses itself. Reads h, m, sm,
// meridian_sign, still_ok; writes x, y, and meridian_sign and last_turning_embedding. While
// meridian_sign rises everywhere it tries make_xy_rising() first, whose success is the walk's.
int make_xy_turning(solver_state& s);
int make_xy_turning();  // on window_state()

// The signed walk itself, without that shortcut.
int make_xy_signed(solver_state& s);
int make_xy_signed();  // on window_state()

}  // namespace qf
