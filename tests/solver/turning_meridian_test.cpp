// The embedding of a meridian that turns back: the family's numbers where the height only rises,
// the signs carried through the flow, the refusals of a fold and of a crossing, in the curve's
// own terms.
#include "solver/turning_meridian.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "solver/flow_command.h"
#include "solver/start_profile.h"
#include "tests/solver/shape_curves.h"
#include "tests/support/array_checks.h"

namespace qf {
namespace {

using testing_support::curve;

// Where the height only rises the signed walk is the family embedding's bit for bit: the egg
// (from a curve) at its start and after 200 commands, embedded both ways, leaves the same x and y.
TEST(TurningMeridian, IsTheFamilyEmbeddingWhereTheHeightOnlyRises) {
  const curve egg = testing_support::egg_curve(400);
  ASSERT_EQ(start_profile(egg.r, egg.z), profile_problem::none);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "start" : "after 200 commands");
    ASSERT_EQ(make_xy_signed(), 1);
    const grid_vector turning_x = x;
    const grid_vector turning_y = y;
    x.fill(0);
    y.fill(0);
    ASSERT_EQ(make_xy_rising(), 1);
    EXPECT_TRUE(arrays_identical("x", turning_x, x));
    EXPECT_TRUE(arrays_identical("y", turning_y, y));
    for (int command = 0; command < 200; ++command) {
      ASSERT_EQ(flow_command(flow_direction::forward), flow_outcome::accepted) << command;
    }
  }
}

// The signs follow the flow. The flow lifts a turning point off at once (the metric's |r_s| falls
// below 1 there, so |dz| keeps a small minimum instead of a zero), and the drawn profile keeps its
// turn at that minimum, a corner of the angle |dz|/ds there. Over the red blood cell's first 10
// commands the two changes of sign stay within 3 cells of the start's and their |dz|/ds below
// 0.1; over 1000 commands every command is accepted and the changes never multiply (they leave
// through a pole or cancel as the minima flatten out).
TEST(TurningMeridian, TheSignsFollowTheTurningPointsThroughTheFlow) {
  const curve cell = testing_support::red_blood_cell_curve(400);
  ASSERT_EQ(start_profile(cell.r, cell.z), profile_problem::none);
  const auto changes = [] {
    std::vector<int> at;
    for (int i = north_pole + 2; i <= south_pole; ++i) {
      if (meridian_sign[i] != meridian_sign[i - 1]) {
        at.push_back(i);
      }
    }
    return at;
  };
  const std::vector<int> start = changes();
  ASSERT_EQ(start.size(), 2U);
  EXPECT_EQ(meridian_sign[north_pole + 1], -1);  // the dimple: down from the bottom pole
  std::size_t most = start.size();
  for (int command = 1; command <= 1000; ++command) {
    ASSERT_EQ(flow_command(flow_direction::forward), flow_outcome::accepted) << command;
    const std::vector<int> now = changes();
    ASSERT_LE(now.size(), most) << "command " << command;
    most = now.size();
    if (command <= 10) {
      ASSERT_EQ(now.size(), 2U) << "command " << command;
      const double cell_length = std::sqrt(h[400]) / inv_dphi;
      for (std::size_t c = 0; c < 2; ++c) {
        ASSERT_NEAR(now[c], start[c], 3) << "command " << command;
        const double corner = std::fabs(x[now[c]] - x[now[c] - 1]) / cell_length;
        ASSERT_LT(corner, 0.1) << "command " << command << ", cell " << now[c];
      }
    }
  }
}

// init() brings back the start's signs with its metric: the profile after init() is the start's.
TEST(TurningMeridian, InitBringsTheStartsSignsBack) {
  const curve cell = testing_support::red_blood_cell_curve(400);
  ASSERT_EQ(start_profile(cell.r, cell.z), profile_problem::none);
  const grid_vector x0 = x;
  const std::vector<signed char> signs0 = meridian_sign;
  for (int command = 0; command < 300; ++command) {
    ASSERT_EQ(flow_command(flow_direction::forward), flow_outcome::accepted) << command;
  }
  init();
  ASSERT_EQ(make_xy(), 1);
  EXPECT_TRUE(arrays_identical("x", x, x0));
  EXPECT_EQ(meridian_sign, signs0);
}

// A metric steeper than its length allows, on a band of cells: at a turning point and up to
// fold_tolerance of h the band is drawn flat (the filter's overshoot at a horizontal tangent);
// beyond it, or where the meridian does not turn, the embedding fails as a fold at the band's
// first cell, naming its radius and the height reached before it, as the family's would. h = 1
// and sm = sin phi but for a band 300 .. 305 where sm rises with the slope (1 + e) sqrt(h); the
// turn: the height falls from cell 303 on (a bowl whose outside runs down below its bottom pole).
TEST(TurningMeridian, ABandSteeperThanItsLengthIsFlatWithinTheToleranceAndAFoldBeyond) {
  struct band {
    double excess;  // sm'^2 / h - 1
    bool turns;
    bool embeds;
  };
  for (const band& b : {band{0.004, true, true}, band{0.009, true, true}, band{0.011, true, false},
                        band{0.2, true, false}, band{0.004, false, false}}) {
    SCOPED_TRACE(testing::Message() << b.excess << (b.turns ? " turning" : " rising"));
    const curve round = testing_support::round_curve(400);
    ASSERT_EQ(start_profile(round.r, round.z), profile_problem::none);
    for (int k = 0; k < grid_size; ++k) {
      h[k] = 1;
      sm[k] = std::sin((k - 1) * dphi);
    }
    sm[0] = sm[2];
    sm[grid_size - 1] = sm[grid_size - 3];
    const double slope = std::sqrt(1 + b.excess);
    for (int k = 300; k <= 305; ++k) {
      sm[k] = sm[299] + slope * (k - 299) / inv_dphi;
    }
    for (int k = 306; k < 400; ++k) {
      sm[k] = std::max(sm[k], sm[305]);
    }
    for (int k = 0; k < grid_size; ++k) {
      m[k] = sm[k] * sm[k];
      meridian_sign[k] = b.turns && k >= 303 ? -1 : 1;
    }
    EXPECT_EQ(make_xy() == 1, b.embeds);
    if (b.embeds) {
      EXPECT_EQ(x[303], x[302]);  // a flat cell
    } else {
      EXPECT_EQ(last_turning_embedding.failure, embedding_failure::folds);
      EXPECT_EQ(last_turning_embedding.r, sm[300]);
      EXPECT_EQ(last_turning_embedding.z, x[299]);
    }
  }
}

// A drawing that would meet itself fails, naming the place. On the round sphere (from a curve) a
// band whose height is made to fall (the band reflected) shifts all above it down, into the
// convex part below: so a fall over cells 300 .. 499, and even one over 390 .. 409 by the
// equator, meets the part below within the radius where the fall begins (0.93 and 0.99). The cap
// 2 .. 59 turned in (a dimple at the bottom pole) lies inside the sphere's sides above its rim,
// and meets nothing.
TEST(TurningMeridian, ADrawingThatMeetsItselfFailsWhereItMeets) {
  struct dip {
    int first;
    int end;
    bool meets;
  };
  for (const dip& d : {dip{300, 500, true}, dip{390, 410, true}, dip{2, 60, false}}) {
    SCOPED_TRACE(d.first);
    const curve round = testing_support::round_curve(400);
    ASSERT_EQ(start_profile(round.r, round.z), profile_problem::none);
    for (int k = 0; k < grid_size; ++k) {
      meridian_sign[k] = k >= d.first && k < d.end ? -1 : 1;
    }
    EXPECT_EQ(make_xy_signed() == 1, !d.meets);
    if (d.meets) {
      EXPECT_EQ(last_turning_embedding.failure, embedding_failure::crosses_itself);
      EXPECT_GT(last_turning_embedding.r, 0);
      EXPECT_LT(last_turning_embedding.r, std::sin((d.first - 1) * dphi));
    } else {
      EXPECT_EQ(last_turning_embedding.failure, embedding_failure::none);
      EXPECT_LT(x[50], x[1]);  // the dimple: down from the pole
    }
  }
}

// Refusals in the curve's own terms: a curve that crosses itself is refused with the place of the
// crossing, found exactly for an X of two straight pieces.
TEST(TurningMeridian, ACrossingIsNamedWhereItIs) {
  // Up from the bottom pole, out to (1, 1), back in across the first piece at (0.5, 1) ... the
  // pieces (0.2, 0.6) -> (0.8, 1.4) and (0.8, 0.6) -> (0.2, 1.4) meet at (0.5, 1).
  const curve x_shape{{0, 0.2, 0.8, 1, 0.8, 0.2, 0.1, 0}, {0, 0.6, 1.4, 1, 0.6, 1.4, 1.8, 2}};
  ASSERT_EQ(check_profile(x_shape.r, x_shape.z), profile_problem::crosses_itself);
  const crossing_place place = find_crossing(x_shape.r, x_shape.z);
  ASSERT_TRUE(place.found);
  EXPECT_NEAR(place.r, 0.5, 1e-12);
  EXPECT_NEAR(place.z, 1.0, 1e-12);
  EXPECT_EQ(refusal_text(profile_problem::crosses_itself, x_shape.r, x_shape.z),
            "the curve crosses itself near r = 0.5, z = 1");
  const curve round = testing_support::round_curve(40);
  EXPECT_FALSE(find_crossing(round.r, round.z).found);
}

}  // namespace
}  // namespace qf
