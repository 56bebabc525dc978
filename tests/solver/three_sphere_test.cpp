// The 3-sphere's flow against the mathematics: exact solutions (the round S^3, the cylinder),
// identities of the flow (the volume and the length), the family's threshold between rounding and
// pinching, a neck off the equator, the pinch's rate, and the scheme's orders of convergence.
#include "solver/three_sphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace qf {
namespace {

constexpr double pi = std::numbers::pi;

three_sphere_grid grid_of(int points, double fraction_scale = 1) {
  three_sphere_grid g;
  g.points = points;
  g.step_fraction *= fraction_scale;
  g.neck_step_fraction *= fraction_scale;
  return g;
}

// psi of the round S^3 of radius r0, sampled at `samples` points of arc length.
std::vector<double> round_radius(double r0, int samples) {
  std::vector<double> r(static_cast<std::size_t>(samples));
  for (int j = 1; j + 1 < samples; ++j) {
    r[static_cast<std::size_t>(j)] = r0 * std::sin(pi * j / (samples - 1));
  }
  return r;
}

// The family with c3 and a lopsided term e sin^3(phi) cos(phi) (which keeps psi_s = 1 at both
// poles with h = 1, so s = phi), on `samples` points over [0, pi].
std::vector<double> lopsided_radius(double c3, double e, int samples) {
  std::vector<double> r(static_cast<std::size_t>(samples));
  for (int j = 1; j + 1 < samples; ++j) {
    const double phi = pi * j / (samples - 1);
    r[static_cast<std::size_t>(j)] = (std::sin(phi) + c3 * std::sin(3 * phi)) / (1 + 3 * c3) +
                                     e * std::pow(std::sin(phi), 3) * std::cos(phi);
  }
  return r;
}

double radius_of_volume(double volume) {
  return std::cbrt(volume / (2 * pi * pi));
}

three_sphere_end flow_family_to_end(double c3, const three_sphere_grid& grid) {
  const double modes[] = {c3};
  auto s = three_sphere::family(modes, grid);
  EXPECT_TRUE(s.has_value());
  const double r0 = s->measure().largest;
  return flow_to_end(*s, {r0, 1e-3});
}

TEST(ThreeSphereTest, RoundSphereShrinksAsRSquaredFallsAtFour) {
  // r^2 = r0^2 - 4t, extinct at T = r0^2 / 4; every sectional curvature 1/r^2 at every node,
  // poles and the nodes next to them included (where 1 - psi_s^2 is divided by psi^2 ~ ds^2).
  for (const double r0 : {0.5, 1.0, 2.0}) {
    SCOPED_TRACE(r0);
    auto s = three_sphere::from_radius(round_radius(r0, 201), pi * r0, grid_of(201));
    ASSERT_TRUE(s.has_value());
    for (int k = 0; k < s->points(); ++k) {
      ASSERT_NEAR(s->radial_curvature(k) * r0 * r0, 1, 1e-4) << "node " << k;
      ASSERT_NEAR(s->tangential_curvature(k) * r0 * r0, 1, 1e-4) << "node " << k;
    }
    const double half_life = r0 * r0 / 8;
    while (s->t() < half_life) {
      s->step();
    }
    const double r = radius_of_volume(s->measure().volume);
    EXPECT_NEAR(r * r / (r0 * r0 - 4 * s->t()), 1, 1e-4);
    const three_sphere_end end = flow_to_end(*s, {r0, 1e-3});
    EXPECT_EQ(end.ending, three_sphere_ending::extinct);
    EXPECT_FALSE(end.last.neck.has_value());
    EXPECT_NEAR(end.last.t_end_estimate / (r0 * r0 / 4), 1, 1e-4);
  }
}

TEST(ThreeSphereTest, LongNeckShrinksLikeACylinder) {
  // A capsule: a cylinder of radius a and length 2 closed by two half 3-spheres. Far from the
  // caps the middle shrinks as psi^2 = a^2 - 2t, checked at a quarter and at three eighths of the
  // cylinder's life (the caps, of the round S^3's rate, end at a^2 / 4).
  const double a = 0.2;
  const double cap = pi * a / 2;
  const double length = 2 * cap + 2;
  const int samples = 8001;
  std::vector<double> r(samples);
  for (int j = 1; j + 1 < samples; ++j) {
    const double s = length * j / (samples - 1);
    const double from_end = std::min(s, length - s);
    r[static_cast<std::size_t>(j)] = from_end < cap ? a * std::sin(from_end / a) : a;
  }
  auto s = three_sphere::from_radius(r, length, grid_of(801));
  ASSERT_TRUE(s.has_value());
  const int middle = s->points() / 2;
  for (const double fraction : {0.25, 0.375}) {
    const double t = fraction * a * a / 2;
    while (s->t() < t) {
      s->step();
    }
    const double psi = s->radius()[static_cast<std::size_t>(middle)];
    EXPECT_NEAR(psi * psi / (a * a - 2 * s->t()), 1, 1e-4) << "at t = " << s->t();
  }
}

TEST(ThreeSphereTest, VolumeAndLengthFollowTheFlowIdentities) {
  // Under the Ricci flow dV/dt = -int R dV with R = 4 K_rad + 2 K_tan, and the length of the
  // meridian moves by the commutator [d/dt, d/ds] = -2 (psi_ss / psi) d/ds: dL/dt = -2 int K_rad
  // ds. On a dumbbell, where neither is trivial, the rates over 400 steps are compared with the
  // integrals at their ends (trapezoid in time), for a symmetric and a lopsided start.
  struct integrals {
    double volume_rate;  // -int R dV
    double length_rate;  // -2 int K_rad ds
  };
  auto integrate = [](const three_sphere& s) {
    integrals in{0, 0};
    const double ds = s.spacing();
    for (int k = 0; k < s.points(); ++k) {
      const double w = (k == 0 || k == s.points() - 1) ? 0.5 : 1.0;
      const double psi = s.radius()[static_cast<std::size_t>(k)];
      const double kr = s.radial_curvature(k);
      const double scalar = 4 * kr + 2 * s.tangential_curvature(k);
      in.volume_rate -= w * scalar * 4 * pi * psi * psi * ds;
      in.length_rate -= w * 2 * kr * ds;
    }
    return in;
  };
  for (const double e : {0.0, 0.3}) {
    SCOPED_TRACE(e);
    auto s = three_sphere::from_radius(lopsided_radius(0.35, e, 401), pi, grid_of(401));
    ASSERT_TRUE(s.has_value());
    for (int i = 0; i < 200; ++i) {
      s->step();
    }
    const double t1 = s->t();
    const double v1 = s->measure().volume;
    const double l1 = s->length();
    const integrals a = integrate(*s);
    for (int i = 0; i < 400; ++i) {
      s->step();
    }
    const double dt = s->t() - t1;
    const integrals b = integrate(*s);
    const double volume_rate = (s->measure().volume - v1) / dt;
    const double length_rate = (s->length() - l1) / dt;
    EXPECT_NEAR(volume_rate / (0.5 * (a.volume_rate + b.volume_rate)), 1, 2e-3);
    EXPECT_NEAR(length_rate / (0.5 * (a.length_rate + b.length_rate)), 1, 2e-3);
  }
}

TEST(ThreeSphereTest, RoundedShapeIsCarriedToTheRoundLawsEnd) {
  // Once a shape has no neck, positive curvature and roundness below 0.1, the flow ends by the
  // round S^3's law, r_V^2 / 4 after t. The round S^3 itself ends at its closed form r0^2 / 4 to
  // 1e-6 (from its volume on the grid), where the explicit flow run on to |Rm| > 1 / (1e-3 r0)^2
  // ends 1.9e-5 r0^2 late at 201 points. Shapes that round, and a piece after surgery, end where
  // that explicit flow ends to 3e-7 (measured up to 1.4e-7, against a scheme error of some 1e-5
  // at 201 points). Either in less than half the explicit flow's steps.
  struct carried_case {
    const char* what;
    three_sphere start;
    double closed_form;    // the end where one is known, else 0
    double against_plain;  // the largest difference from the explicit flow's end
  };
  const auto family_start = [](double c3) {
    const double modes[] = {c3};
    return *three_sphere::family(modes, grid_of(201));
  };
  auto dumbbell = family_start(0.4);
  flow_to_end(dumbbell, {dumbbell.measure().largest, 1e-3}, 100'000'000,
              [](const three_sphere& state) { return !(state.neck_radius() <= 0.05); });
  const auto pieces = three_sphere::cut_at_neck(dumbbell);
  ASSERT_TRUE(pieces.has_value());
  const carried_case cases[] = {
      {"round S^3 r0 = 1", *three_sphere::from_radius(round_radius(1, 201), pi, grid_of(201)), 0.25,
       2e-5},
      {"round S^3 r0 = 0.5",
       *three_sphere::from_radius(round_radius(0.5, 201), pi * 0.5, grid_of(201)), 0.0625,
       2e-5 * 0.25},
      {"c3 = 0.1", family_start(0.1), 0, 3e-7},
      {"c3 = 0.2", family_start(0.2), 0, 3e-7},
      {"a surgery's north piece", pieces->first, 0, 3e-7},
  };
  for (const carried_case& c : cases) {
    SCOPED_TRACE(c.what);
    const double r0 = c.start.measure().largest;
    three_sphere carried = c.start;
    three_sphere plain = c.start;
    three_sphere_end_rule explicit_to_the_end{r0, 1e-3};
    explicit_to_the_end.carry_round_below = 0;
    const three_sphere_end a = flow_to_end(carried, {r0, 1e-3});
    const three_sphere_end b = flow_to_end(plain, explicit_to_the_end);
    ASSERT_EQ(a.ending, three_sphere_ending::extinct);
    ASSERT_EQ(b.ending, three_sphere_ending::extinct);
    EXPECT_TRUE(a.carried);
    EXPECT_FALSE(b.carried);
    EXPECT_NEAR(a.last.t_end_estimate, b.last.t_end_estimate, c.against_plain);
    EXPECT_LT(2 * a.steps, b.steps);
    if (c.closed_form > 0) {
      EXPECT_NEAR(a.last.t_end_estimate / c.closed_form, 1, 1e-6);
    }
  }
  // A shape that pinches is never carried: the same steps and the same end, bit for bit.
  three_sphere carried = family_start(0.4);
  three_sphere plain = carried;
  const double r0 = carried.measure().largest;
  three_sphere_end_rule explicit_to_the_end{r0, 1e-3};
  explicit_to_the_end.carry_round_below = 0;
  const three_sphere_end a = flow_to_end(carried, {r0, 1e-3});
  const three_sphere_end b = flow_to_end(plain, explicit_to_the_end);
  EXPECT_EQ(a.ending, three_sphere_ending::pinched);
  EXPECT_FALSE(a.carried);
  EXPECT_EQ(a.steps, b.steps);
  EXPECT_EQ(a.last.t_end_estimate, b.last.t_end_estimate);
}

TEST(ThreeSphereTest, FamilyRoundsBelowTheThresholdAndPinchesAboveIt) {
  // Between c3 = 0.270 and 0.275 the family changes from shrinking to a point to pinching its
  // neck; the pinch is at the equator, both bulbs equal and well above the neck.
  const three_sphere_end rounds = flow_family_to_end(0.270, grid_of(401));
  EXPECT_EQ(rounds.ending, three_sphere_ending::extinct);
  EXPECT_FALSE(rounds.last.neck.has_value());
  const three_sphere_end pinches = flow_family_to_end(0.275, grid_of(401));
  ASSERT_EQ(pinches.ending, three_sphere_ending::pinched);
  EXPECT_NEAR(pinches.last.neck_at, 0.5, 1e-9);
  EXPECT_NEAR(pinches.last.bulb_north / pinches.last.bulb_south, 1, 1e-9);
  EXPECT_GT(pinches.last.bulb_north, 4 * *pinches.last.neck);
  // The shape that pinches ends sooner than the one that rounds.
  EXPECT_LT(pinches.last.t_end_estimate, rounds.last.t_end_estimate);
}

TEST(ThreeSphereTest, LopsidedDumbbellPinchesOffTheEquatorWithUnequalBulbs) {
  auto s = three_sphere::from_radius(lopsided_radius(0.35, 0.3, 401), pi, grid_of(401));
  ASSERT_TRUE(s.has_value());
  const three_sphere_end end = flow_to_end(*s, {s->measure().largest, 1e-3});
  ASSERT_EQ(end.ending, three_sphere_ending::pinched);
  // The term e sin^3 cos makes the north side (s < L/2) the fat one: the neck lies south of the
  // equator and the north bulb is the larger.
  EXPECT_GT(end.last.neck_at, 0.6);
  EXPECT_LT(end.last.neck_at, 0.85);
  EXPECT_GT(end.last.bulb_north, 2 * end.last.bulb_south);
  EXPECT_GT(end.last.bulb_south, 10 * *end.last.neck);
}

TEST(ThreeSphereTest, NeckSquaredOverTimeLeftTendsTowardTwo) {
  // At a neck pinch psi_min^2 / (T - t) -> 2 only logarithmically, about 2 (1 - 1 / (2 |ln (T -
  // t)|)). Along the pinch of a thin dumbbell the ratio rises as the neck falls from 0.05 to
  // 0.002, stays below 2, and lies within 2.5 % of the logarithmic law once the neck is below 0.02,
  // nearer it at every level.
  const double modes[] = {0.5};
  auto s = three_sphere::family(modes, grid_of(801));
  ASSERT_TRUE(s.has_value());
  std::vector<std::pair<double, double>> history;  // (t, neck)
  const three_sphere_end end =
      flow_to_end(*s, {s->measure().largest, 1e-3}, 100'000'000, [&](const three_sphere& state) {
        history.emplace_back(state.t(), state.neck_radius());
        return true;
      });
  ASSERT_EQ(end.ending, three_sphere_ending::pinched);
  const double t_end = end.last.t_end_estimate;
  double previous = 0;
  double previous_gap = 1;
  for (const double level : {0.05, 0.02, 0.01, 0.005, 0.002}) {
    SCOPED_TRACE(level);
    std::size_t i = 0;
    while (i < history.size() && !(history[i].second < level)) {
      ++i;
    }
    ASSERT_LT(i, history.size());
    const double left = t_end - history[i].first;
    const double ratio = history[i].second * history[i].second / left;
    EXPECT_GT(ratio, previous);
    EXPECT_LT(ratio, 2);
    if (level <= 0.02) {
      const double gap = std::fabs(ratio / (2 * (1 - 1 / (2 * std::fabs(std::log(left))))) - 1);
      EXPECT_LT(gap, 0.025);
      EXPECT_LT(gap, previous_gap);
      previous_gap = gap;
    }
    previous = ratio;
  }
}

// The observed order of three results at resolutions that halve: log2 of the ratio of their
// successive differences.
double observed_order(double coarse, double middle, double fine) {
  return std::log2((coarse - middle) / (middle - fine));
}

TEST(ThreeSphereTest, PinchTimeConvergesAtSecondOrderInGridAndFirstInStep) {
  // The pinch time of the dumbbell c3 = 0.3 on grids of 201, 401, 801 points (the step tied to
  // the grid, dt ~ ds^2): second order. On the grid of 201 points with the step's fractions
  // halved twice: first order (explicit Euler).
  const double g1 = flow_family_to_end(0.3, grid_of(201)).last.t_end_estimate;
  const double g2 = flow_family_to_end(0.3, grid_of(401)).last.t_end_estimate;
  const double g3 = flow_family_to_end(0.3, grid_of(801)).last.t_end_estimate;
  EXPECT_NEAR(observed_order(g1, g2, g3), 2, 0.3) << g1 << " " << g2 << " " << g3;
  const double d1 = flow_family_to_end(0.3, grid_of(201, 1.6)).last.t_end_estimate;
  const double d2 = flow_family_to_end(0.3, grid_of(201, 0.8)).last.t_end_estimate;
  const double d3 = flow_family_to_end(0.3, grid_of(201, 0.4)).last.t_end_estimate;
  EXPECT_NEAR(observed_order(d1, d2, d3), 1, 0.3) << d1 << " " << d2 << " " << d3;
}

TEST(ThreeSphereTest, SurgeryPiecesEachGoRound) {
  // Cut when the neck reaches rho = 0.05: the two capped pieces keep the volume but for the caps',
  // start with no curvature beyond that of the cap and its join (a kink would show as a spike of
  // K_rad), and each shrinks to a point as a round 3-sphere, after the cut. The lopsided dumbbell's
  // smaller south piece ends first. The pieces are flowed by the explicit scheme to the end (the
  // round law's shortcut off), so that "round at its end" is the flow's finding.
  struct surgery_case {
    double c3;
    double e;
  };
  for (const surgery_case c : {surgery_case{0.4, 0.0}, surgery_case{0.35, 0.3}}) {
    SCOPED_TRACE(c.e);
    auto s = three_sphere::from_radius(lopsided_radius(c.c3, c.e, 201), pi, grid_of(201));
    ASSERT_TRUE(s.has_value());
    const double rho = 0.05;
    const double r0 = s->measure().largest;
    flow_to_end(*s, {r0, 1e-3}, 100'000'000,
                [&](const three_sphere& state) { return !(state.neck_radius() <= rho); });
    const three_sphere_measures whole = s->measure();
    ASSERT_TRUE(whole.neck.has_value());
    ASSERT_NEAR(*whole.neck, rho, 1e-3);
    auto pieces = three_sphere::cut_at_neck(*s);
    ASSERT_TRUE(pieces.has_value());
    std::vector<double> ends;
    double volume = 0;
    for (three_sphere* piece : {&pieces->first, &pieces->second}) {
      EXPECT_EQ(piece->t(), s->t());
      const three_sphere_measures start = piece->measure();
      volume += start.volume;
      EXPECT_LT(start.rm_max, 3 / (rho * rho));
      three_sphere_end_rule explicit_to_the_end{r0, 1e-3};
      explicit_to_the_end.carry_round_below = 0;
      const three_sphere_end end = flow_to_end(*piece, explicit_to_the_end);
      EXPECT_EQ(end.ending, three_sphere_ending::extinct);
      EXPECT_FALSE(end.carried);
      EXPECT_FALSE(end.last.neck.has_value());
      EXPECT_GT(end.last.t_end_estimate, s->t());
      EXPECT_LT(end.last.k_max / end.last.k_min, 1.01);  // round at its end
      ends.push_back(end.last.t_end_estimate);
    }
    // Each side gains a cylinder of radius and length rho and half a round 3-sphere of radius rho:
    // (4 pi + pi^2) rho^3.
    const double caps = 2 * (4 * pi + pi * pi) * rho * rho * rho;
    EXPECT_NEAR((volume - whole.volume) / caps, 1, 0.2);
    if (c.e == 0) {
      EXPECT_NEAR(ends[0], ends[1], 1e-9);
    } else {
      EXPECT_GT(ends[0], ends[1]);
    }
  }
}

TEST(ThreeSphereTest, SurgeryCapJoinsTheNeckTwiceDifferentiablyAndClosesRound) {
  // On a fine grid: the north piece's psi_ss runs on through the cut without a step, and its new
  // pole is that of a round 3-sphere of radius rho (both curvatures 1/rho^2).
  auto s = three_sphere::family(std::vector<double>{0.4}, grid_of(801));
  ASSERT_TRUE(s.has_value());
  const double rho = 0.05;
  flow_to_end(*s, {s->measure().largest, 1e-3}, 100'000'000,
              [&](const three_sphere& state) { return !(state.neck_radius() <= rho); });
  const three_sphere_measures whole = s->measure();
  ASSERT_TRUE(whole.neck.has_value());
  const double neck_bend = s->bend(whole.neck_index);
  ASSERT_GT(neck_bend, 1);  // a real neck: psi_ss well above 0 there
  auto pieces = three_sphere::cut_at_neck(*s);
  ASSERT_TRUE(pieces.has_value());
  const three_sphere& north = pieces->first;
  const double s_cut = whole.neck_index * s->spacing();
  const auto cut_node = static_cast<int>(s_cut / north.spacing());
  // psi_ss on the cap's side, from three nodes whose stencils lie wholly past the cut, carried
  // back to the cut on their parabola: the neck's psi_ss (which a join only C^1 would drop to 0).
  // The join turns psi_ss from the neck's to the cap's -1/rho within a neck radius, hence the
  // parabola rather than a line.
  const int k2 = cut_node + 2;
  const double b0 = north.bend(k2);
  const double b1 = north.bend(k2 + 1);
  const double b2 = north.bend(k2 + 2);
  const double x = (s_cut - k2 * north.spacing()) / north.spacing();  // in nodes from k2, < 0
  const double at_cut = b0 + x * (b1 - b0) + 0.5 * x * (x - 1) * (b2 - 2 * b1 + b0);
  EXPECT_NEAR(at_cut / neck_bend, 1, 0.15) << b0 << " " << b1 << " " << b2;
  const int pole = north.points() - 1;
  const double r = *whole.neck;
  EXPECT_NEAR(north.radial_curvature(pole) * r * r, 1, 0.1);
  EXPECT_NEAR(north.tangential_curvature(pole - 1) * r * r, 1, 0.1);
}

TEST(ThreeSphereTest, VolumeKeepingFlowKeepsTheRoundSphereAndItsClocksAgree) {
  // The round S^3 of radius r0 kept at its volume stays itself, while the flow it stands for
  // shrinks: r_real^2 = r0^2 - 4 t_real = r0^2 / C, so t_real = r0^2 (1 - exp(-log_scale)) / 4,
  // and tau = int dt_real / r_real^2 = log_scale / 4.
  const double r0 = 0.7;
  auto s = three_sphere::from_radius(round_radius(r0, 201), pi * r0, grid_of(201));
  ASSERT_TRUE(s.has_value());
  const double volume = s->measure().volume;
  const std::vector<double> start(s->radius().begin(), s->radius().end());
  for (int i = 0; i < 20'000; ++i) {
    s->normalized_step(volume);
  }
  EXPECT_NEAR(s->measure().volume / volume, 1, 1e-12);
  for (int k = 0; k < s->points(); ++k) {
    ASSERT_NEAR(s->radius()[static_cast<std::size_t>(k)], start[static_cast<std::size_t>(k)],
                1e-5 * r0)  // the scheme's round S^3 differs from the sampled one by O(ds^2)
        << "node " << k;
  }
  EXPECT_GT(s->log_scale(), 2);  // the real sphere has shrunk below a third of its radius
  // (t_real itself, not r0^2 - 4 t_real: that difference of near numbers amplifies the scheme's
  // error in the flow time by the factor C.)
  EXPECT_NEAR(s->t_real() / (r0 * r0 / 4 * (1 - std::exp(-s->log_scale()))), 1, 1e-4);
  EXPECT_NEAR(s->tau() / (s->log_scale() / 4), 1, 1e-4);
}

TEST(ThreeSphereTest, VolumeKeepingFlowEndsWhereTheFlowItStandsForEnds) {
  // A shape that rounds and one that pinches: the same ending and, on the clock t_real, the
  // same end as the flow itself, to the scheme's accuracy.
  for (const double c3 : {0.1, 0.4}) {
    SCOPED_TRACE(c3);
    const double modes[] = {c3};
    auto plain = three_sphere::family(modes, grid_of(201));
    auto kept = three_sphere::family(modes, grid_of(201));
    ASSERT_TRUE(plain && kept);
    const three_sphere_measures start = kept->measure();
    const three_sphere_end a = flow_to_end(*plain, {start.largest, 1e-3});
    const three_sphere_end b = flow_to_end(*kept, {start.largest, 1e-3, start.volume, 1e-3});
    EXPECT_EQ(a.ending, b.ending);
    EXPECT_EQ(b.ending, c3 < 0.27 ? three_sphere_ending::extinct : three_sphere_ending::pinched);
    EXPECT_NEAR(b.last.volume / start.volume, 1, 1e-12);
    EXPECT_NEAR(b.last.t_end_estimate / a.last.t_end_estimate, 1, 2e-4);
  }
}

TEST(ThreeSphereTest, RefusesStartsAndGridsItCannotFlow) {
  const std::vector<double> good = round_radius(1, 101);
  struct refused_case {
    const char* what;
    std::vector<double> radius;
    double length;
    three_sphere_grid grid;
  };
  std::vector<double> off_axis = good;
  off_axis.back() = 0.01;
  std::vector<double> touches = good;
  touches[50] = 0;
  std::vector<double> not_finite = good;
  not_finite[20] = std::nan("");
  const refused_case cases[] = {
      {"too few samples", {0, 1, 1, 0}, 1, {}},
      {"an end off the axis", off_axis, pi, {}},
      {"touching the axis between the poles", touches, pi, {}},
      {"a NaN", not_finite, pi, {}},
      {"no length", good, 0, {}},
      {"too small a grid", good, pi, grid_of(8)},
      {"a step beyond stability", good, pi, three_sphere_grid{801, 0.45, 0.05}},
      {"no neck step", good, pi, three_sphere_grid{801, 0.25, 0}},
  };
  for (const refused_case& c : cases) {
    EXPECT_FALSE(three_sphere::from_radius(c.radius, c.length, c.grid).has_value()) << c.what;
  }
  EXPECT_TRUE(three_sphere::from_radius(good, pi).has_value());
  const double too_thin[] = {-0.5};  // sin phi - 0.5 sin 3 phi is negative near the poles
  EXPECT_FALSE(three_sphere::family(too_thin).has_value());
}

}  // namespace
}  // namespace qf
