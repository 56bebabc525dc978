// The Ricci flow of a rotationally symmetric metric on the 3-sphere, as a value.
//
// The metric is g = ds^2 + psi(s)^2 g(S^2): s the arc length along a meridian from the north pole
// (s = 0) to the south pole (s = L), psi the radius of the round 2-sphere through each point. In
// the fixed-coordinate form g = h(phi) dphi^2 + m(phi) g(S^2) with ds = sqrt(h) dphi, psi =
// sqrt(m), the Ricci flow dg/dt = -2 Ric reads (n = 2 the dimension of the fibre)
//
//   psi_t = psi_ss - (n - 1) (1 - psi_s^2) / psi,     h_t = 2 n h psi_ss / psi,
//
// and the arc length of a point of fixed phi moves at ds/dt = V(s) = n int_0^s psi_ss / psi ds'
// ([d/dt, d/ds] = -n (psi_ss / psi) d/ds). The solver keeps its points at fixed fractions
// u = s / L of the length (the arc-length gauge), so that the caps and the neck keep their share
// of the grid however the length is redistributed; at fixed u
//
//   psi_t = psi_ss - (n - 1) (1 - psi_s^2) / psi + psi_s (u V(L) - V(s)),     L_t = V(L).
//
// Sectional curvatures: K_rad = -psi_ss / psi (planes through d/ds), K_tan = (1 - psi_s^2) /
// psi^2 (planes tangent to the fibre); scalar curvature R = 4 K_rad + 2 K_tan. The round S^3 of
// radius r0 has psi = r sin(s / r), r^2 = r0^2 - 4t; a cylinder's radius obeys psi^2 = psi0^2 - 2t.
//
// The scheme: explicit Euler in time; psi_ss by three points, psi_s by five (a three-point psi_s
// leaves an O(1) error in K_tan next to a pole, where 1 - psi_s^2 is divided by psi^2 ~ ds^2); V by
// the trapezoid rule. The poles are imposed, not evolved: psi is odd about each pole with
// |psi_s| = 1 there, so the node next to each pole is set from the two beyond it through
// psi = s + b s^3 + c s^5 in the distance s from the pole (evolving it makes the scheme unstable:
// the term psi_s^2 / psi acts there as an advection of speed 2 / ds). The step is the smaller of
// step_fraction * ds^2 (explicit diffusion; unstable from 0.5) and neck_step_fraction * neck^2
// (the reaction (1 - psi_s^2) / psi^2 at a thin neck), so that a pinch is approached in a number of
// steps that grows only like the logarithm of the neck.
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace qf {

// The resolution of a 3-sphere: its grid and the rule for its step.
struct three_sphere_grid {
  int points = 801;  // nodes pole to pole, both poles included; three_sphere_min_points ..
                     // three_sphere_max_points
  double step_fraction = 0.25;        // dt / ds^2; in (0, three_sphere_max_step_fraction)
  double neck_step_fraction = 0.005;  // dt / neck^2 at a neck; in (0, 0.5]
};

inline constexpr int three_sphere_min_points = 9;
// The largest dt / ds^2 the solver takes: measured, the round S^3 and a dumbbell run at 0.48 and
// diverge at 0.5 (the three-point diffusion's 1/2); 0.45 keeps a margin.
inline constexpr double three_sphere_max_step_fraction = 0.45;
inline constexpr int three_sphere_max_points = 100'001;

// What a state measures of itself (three_sphere::measure).
struct three_sphere_measures {
  // The thinnest interior local minimum of psi (a node k in 2 .. N-3 with psi_k <= both
  // neighbours and below both bulbs by more than a hair); unset when psi has none (the shape has
  // no neck: it rounds).
  std::optional<double> neck;
  int neck_index = -1;  // its node, -1 without a neck
  double neck_at = 0;   // its arc length over L (0 the north pole); 0 without a neck
  double k_min = 0;     // least sectional curvature over all nodes, poles included
  double k_max = 0;     // greatest
  double rm_max = 0;    // max |K| over both kinds and all nodes: the largest |Rm|
  double volume = 0;    // int 4 pi psi^2 ds
  double largest = 0;   // largest psi
  // Largest psi north (nodes 0 .. neck) and south (neck .. N-1) of the neck; both `largest`
  // without a neck.
  double bulb_north = 0;
  double bulb_south = 0;
  // The end of the flow as the state predicts it, on the clock t_real: with a neck, the cylinder's
  // law with its logarithmic correction, neck^2 / (2 - 1 / |ln(neck^2 / 2)|) left; without one,
  // the round S^3 of equal volume, r_V^2 / 4 left with 2 pi^2 r_V^3 = volume (the time left
  // divided by C under the volume-keeping flow).
  double t_end_estimate = 0;
  // (k_max - k_min) r_V^2: 0 on a round S^3, free of scale.
  double roundness = 0;
};

class three_sphere {
 public:
  // A start from the radius sampled at equal steps of arc length: radius[j] at s = length * j /
  // (M - 1), j = 0 .. M-1 (M = radius.size() >= 5), radius[0] = radius[M-1] = 0 and radius > 0
  // between, length > 0. Resampled onto the grid (cubic through the odd continuation at each
  // pole) unless M equals grid.points. Returns nothing when the samples or the grid break these
  // rules. Allocates the grid and its scratch here and nowhere else.
  static std::optional<three_sphere> from_radius(std::span<const double> radius, double length,
                                                 const three_sphere_grid& grid = {});

  // The family psi(phi) = (sin phi + sum c_i sin (3 + 2 i) phi) / (1 + sum (3 + 2 i) c_i) with
  // h = 1 (so s = phi, L = pi); `modes` holds c3, c5, ... in order (0 to n_family_modes of them).
  // Nothing when the profile is not positive between the poles.
  static std::optional<three_sphere> family(std::span<const double> modes,
                                            const three_sphere_grid& grid = {});

  // One explicit step of length next_step(): psi at every node, L and t. Allocates nothing.
  void step();
  // The length of the next step (see the header comment).
  double next_step() const;

  double t() const { return t_; }
  // The clocks of the volume-keeping flow (normalized_step). The state stands for the flow's
  // metric times the accumulated factor C = exp(log_scale) (lengths times sqrt(C)), at the flow's
  // own time t_real; tau is the normalized time, each step adding dt / r_V^2 (r_V the radius of
  // the round S^3 of the state's volume). Without normalized steps log_scale = tau = 0 and
  // t_real = t.
  double t_real() const { return t_real_; }
  double tau() const { return tau_; }
  double log_scale() const { return log_scale_; }

  // One step of the volume-keeping flow dg/dt = -2 Ric + (2/3) r g (r = int R dV / V, the mean
  // scalar curvature): a step(), then every length scaled by (target_volume / V)^(1/3), which
  // undoes the step's change of volume (V falls at int R dV) to first order as the r g term does.
  // Updates the clocks. target_volume > 0.
  void normalized_step(double target_volume);
  double length() const { return length_; }
  int points() const { return static_cast<int>(psi_.size()); }
  double spacing() const { return length_ / (points() - 1); }
  const three_sphere_grid& grid() const { return grid_; }
  // psi at the nodes 0 .. N-1 (s = spacing() * k), 0 at both poles.
  std::span<const double> radius() const { return psi_; }

  // psi_s (five points) and psi_ss (three points) at node k in 1 .. N-2, through the odd
  // continuation at the poles.
  double slope(int k) const;
  double bend(int k) const;
  // K_rad and K_tan at node k in 0 .. N-1 (at a pole both are the limit -psi_sss, from the two
  // nodes next to it).
  double radial_curvature(int k) const;
  double tangential_curvature(int k) const;

  three_sphere_measures measure() const;

  // Surgery at the neck: the state cut at its neck node and each side closed by a cap, the north
  // piece first, each a 3-sphere of its own on this state's grid rule, at this state's t. The cap
  // joins the neck C^2 (psi, psi_s and psi_ss continuous) through a quintic over a length of one
  // neck radius rho, and closes as half a round 3-sphere of radius rho, so the new pole is
  // regular. Nothing without a neck, or when rho is below four spacings of a piece's grid (the
  // cap would not be resolved).
  static std::optional<std::pair<three_sphere, three_sphere>> cut_at_neck(
      const three_sphere& state);
  // The neck's psi (three_sphere_measures::neck) alone, cheaply; infinity without a neck.
  double neck_radius() const;

 private:
  three_sphere(std::vector<double> psi, double length, const three_sphere_grid& grid);
  int neck_node() const;          // the node of the neck, -1 without one
  double measure_volume() const;  // int 4 pi psi^2 ds
  double at(int j) const;         // psi at any j, through the odd continuation beyond the poles
  double pole_bend_ratio(bool north) const;  // lim psi_ss / psi at a pole
  void impose_poles();

  three_sphere_grid grid_;
  std::vector<double> psi_;
  std::vector<double> next_;   // scratch: psi after the step
  std::vector<double> ratio_;  // scratch: psi_ss / psi
  std::vector<double> drift_;  // scratch: V(s)
  double length_ = 0;
  double t_ = 0;
  double t_real_ = 0;
  double tau_ = 0;
  double log_scale_ = 0;
  double inverse_scale_ = 1;  // 1 / C = exp(-log_scale)
};

// How a flow ends: its neck pinched, or the whole shrank to a point. `failed` marks a state that
// is no longer finite (a step beyond the scheme's stability), which the step rule prevents.
enum class three_sphere_ending { pinched, extinct, failed };

// "pinched", "extinct", "failed".
const char* to_string(three_sphere_ending ending);

// When a flow counts as ended, relative to its start's largest radius r0: pinched once the neck
// is below pinch_fraction * r0; extinct once |Rm| exceeds 1 / (pinch_fraction * r0)^2, the
// curvature of a round 3-sphere of radius pinch_fraction * r0 (so both endings are at the same
// scale).
// Under the volume-keeping flow (keep_volume > 0, the volume kept) a shape that rounds never
// shrinks; it counts as extinct (the flow it stands for ends as a round point) once it has no
// neck and its roundness is below round_below, and the steps are normalized_step()s.
// Without it, a shape that has rounded is carried to its end by the round S^3's law: once it has
// no neck, every sectional curvature is positive and its roundness is below carry_round_below, it
// counts as extinct, its end the measures' t_end_estimate (r_V^2 / 4 after t). A metric of
// positive Ricci curvature on a closed 3-manifold shrinks to a round point (Hamilton), so nothing
// but the time is left to compute; and the round S^3 is critical for int R dV at fixed volume, so
// a shape of roundness e loses volume at the round rate to O(e^2): the estimate's error, measured,
// is below 1e-9 at e = 0.1 (docs/research.md), far below the scheme's. The explicit flow from
// there to |Rm| > 1 / (pinch_fraction r0)^2 would cost most of a rounding run's steps (a decade
// of roundness for every ~N^2 / 4 steps, each of N points). 0 turns the shortcut off.
struct three_sphere_end_rule {
  double start_largest = 1;  // r0
  double pinch_fraction = 1e-3;
  double keep_volume = 0;
  double round_below = 1e-3;
  double carry_round_below = 0.1;
};

// Whether `m` is a state that rule.carry_round_below ends (see three_sphere_end_rule).
bool carried_round(const three_sphere_measures& m, const three_sphere_end_rule& rule);

// The ending `m` shows under `rule`, if any.
std::optional<three_sphere_ending> ending_of(const three_sphere_measures& m,
                                             const three_sphere_end_rule& rule);

// The end of a flow as flow_to_end() found it.
struct three_sphere_end {
  three_sphere_ending ending = three_sphere_ending::failed;
  three_sphere_measures last;  // the measures of the last state
  long long steps = 0;
  bool carried = false;  // extinct by carried_round(), its end the round law's
};

// Flows `state` until ending_of() reports an ending or `max_steps` steps have run (then
// `failed`). The neck is checked after every step, |Rm| every 16 (it grows by a fraction of
// 1e-4 of itself per step at most, so the end is found within a few tenths of a percent of its
// curvature). `on_step`, when given, is called with the state after every step and returns false
// to stop (the result is then `failed` unless an ending was reached).
template <class StepCallback>
three_sphere_end flow_to_end(three_sphere& state, const three_sphere_end_rule& rule,
                             long long max_steps, StepCallback&& on_step);

three_sphere_end flow_to_end(three_sphere& state, const three_sphere_end_rule& rule,
                             long long max_steps = 100'000'000);

// Whether the solver takes `grid`: its points and fractions in the ranges of three_sphere_grid.
bool three_sphere_grid_accepted(const three_sphere_grid& grid);

}  // namespace qf

// ---- Template definitions

namespace qf {

template <class StepCallback>
three_sphere_end flow_to_end(three_sphere& state, const three_sphere_end_rule& rule,
                             long long max_steps, StepCallback&& on_step) {
  three_sphere_end end;
  const double pinch_radius = rule.pinch_fraction * rule.start_largest;
  for (;;) {
    if (end.steps % 16 == 0 || state.neck_radius() < pinch_radius) {
      end.last = state.measure();
      if (const auto ending = ending_of(end.last, rule)) {
        end.ending = *ending;
        end.carried = carried_round(end.last, rule);
        return end;
      }
    }
    if (end.steps >= max_steps) {
      end.last = state.measure();
      end.ending = three_sphere_ending::failed;
      return end;
    }
    if (rule.keep_volume > 0) {
      state.normalized_step(rule.keep_volume);
    } else {
      state.step();
    }
    ++end.steps;
    if (!on_step(static_cast<const three_sphere&>(state))) {
      end.last = state.measure();
      end.ending = ending_of(end.last, rule).value_or(three_sphere_ending::failed);
      end.carried = end.ending == three_sphere_ending::extinct && carried_round(end.last, rule);
      return end;
    }
  }
}

}  // namespace qf
