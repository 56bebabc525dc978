#include <gtest/gtest.h>

#include <cmath>

#include "app/callbacks.h"
#include "app/display.h"
#include "render/surface_mesh.h"
#include "tests/app/app_fixture.h"

namespace qf {
namespace {

using Pointer = AppTest;

// rmat after a left drag in flow mode from `from` to `to` (window pixels, y downwards).
void trackball_drag(int from_x, int from_y, int to_x, int to_y) {
  mouse(left_button, button_down, from_x, from_y);
  motion(to_x, to_y);
  mouse(left_button, button_up, to_x, to_y);
}

// The picture's rotation as the frame applies it: the spin S (about the viewing axis) after the
// trackball rotation A = rmat, S = [[cs, sn, 0], [-sn, cs, 0], [0, 0, 1]].
Vector_3 on_screen(const Vector_3& p) {
  const Matrix_3_3& a = rmat;
  const Vector_3 q{a[0] * p.x + a[1] * p.y + a[2] * p.z, a[3] * p.x + a[4] * p.y + a[5] * p.z,
                   a[6] * p.x + a[7] * p.y + a[8] * p.z};
  return {rot_cos * q.x + rot_sin * q.y, -rot_sin * q.x + rot_cos * q.y, q.z};
}

// Inverse of on_screen (both factors are rotations).
Vector_3 in_model(const Vector_3& e) {
  const Vector_3 q{rot_cos * e.x - rot_sin * e.y, rot_sin * e.x + rot_cos * e.y, e.z};
  const Matrix_3_3& a = rmat;
  return {a[0] * q.x + a[3] * q.y + a[6] * q.z, a[1] * q.x + a[4] * q.y + a[7] * q.z,
          a[2] * q.x + a[5] * q.y + a[8] * q.z};
}

TEST_F(Pointer, TrackballTurnsOneRadianPerThreeHundredPixels) {
  const double c = std::cos(1.0);
  const double s = std::sin(1.0);
  struct drag_case {
    const char* name;
    int from_x, from_y, to_x, to_y;
    std::array<double, 9> expected;
  };
  const drag_case cases[] = {
      {"300 pixels right: about the vertical axis, near side to the right",
       100,
       100,
       400,
       100,
       {c, 0, s, 0, 1, 0, -s, 0, c}},
      {"300 pixels up: about the horizontal axis, near side up",
       100,
       400,
       100,
       100,
       {1, 0, 0, 0, c, s, 0, -s, c}},
  };
  for (const drag_case& d : cases) {
    reset_program_state();
    keyboard('f', 0, 0);
    reset_seam_counts();
    trackball_drag(d.from_x, d.from_y, d.to_x, d.to_y);
    EXPECT_TRUE(arrays_near(d.name, rmat.e, d.expected, 1e-15));
    EXPECT_EQ(redisplay_requests, 1) << d.name << ": one motion event, one redraw";
  }
}

TEST_F(Pointer, TheNearPointFollowsTheDragWhateverTheSpin) {
  // The point in front of the viewer (eye-frame direction (0, 0, 1)) must move across the screen
  // in the direction of the drag, by the drag length / 300 radians, for any spin and any
  // direction. Screen directions: x right, y up.
  struct spin_case {
    int presses;  // right arrow (negative: left arrow)
    int dx, dy;   // drag in window pixels, y downwards
  };
  const spin_case cases[] = {{0, 300, 0},    {100, 300, 0},  {100, 0, -150},   {-250, 120, 160},
                             {157, -90, 40}, {629, 30, -40}, {-33, -200, -100}};
  for (const spin_case& c : cases) {
    reset_program_state();
    keyboard('f', 0, 0);
    for (int k = 0; k < std::abs(c.presses); ++k) {
      special(c.presses > 0 ? key_right : key_left, 0, 0);
    }
    // An earlier turn, so that refmat is not the identity.
    trackball_drag(10, 10, 55, 80);
    const Vector_3 near_point = in_model({0, 0, 1});
    trackball_drag(400, 400, 400 + c.dx, 400 + c.dy);
    const Vector_3 e = on_screen(near_point);
    const double length = std::hypot(c.dx, c.dy);
    const double a = length / 300;
    const double tolerance = 1e-13;  // a few roundings of a product of rotations
    SCOPED_TRACE(testing::Message() << "spin " << c.presses << ", drag " << c.dx << ", " << c.dy);
    EXPECT_NEAR(e.x, std::sin(a) * c.dx / length, tolerance);
    EXPECT_NEAR(e.y, std::sin(a) * -c.dy / length, tolerance);
    EXPECT_NEAR(e.z, std::cos(a), tolerance);
  }
}

TEST_F(Pointer, BackOnThePressPointRestoresTheRotationAndDropsTheEvent) {
  keyboard('f', 0, 0);
  trackball_drag(10, 10, 55, 80);  // refmat of the next drag is not the identity
  mouse(left_button, button_down, 200, 200);
  mouse(middle_button, button_down, 200, 200);  // the spotlight drag runs alongside
  const std::array<double, 9> at_press = refmat.e;
  motion(260, 150);
  const int spin_x = spinxlight;
  const int spin_y = spinylight;
  EXPECT_NE(spin_y, 0);
  reset_seam_counts();
  motion(200, 200);
  EXPECT_TRUE(arrays_identical("rmat", rmat.e, at_press));
  EXPECT_EQ(spinxlight, spin_x) << "the spotlight step must not run on this event";
  EXPECT_EQ(spinylight, spin_y);
  EXPECT_EQ(redisplay_requests, 1);
}

TEST_F(Pointer, InTheMetricViewTheTrackballWaitsForTheSurfaceView) {
  keyboard('f', 0, 0);
  keyboard('m', 0, 0);
  mouse(left_button, button_down, 100, 100);
  EXPECT_EQ(rotate, 1);
  motion(400, 100);
  const std::array<double, 9> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_TRUE(arrays_identical("rmat in the metric view", rmat.e, identity));
  keyboard('s', 0, 0);
  motion(400, 100);
  EXPECT_NEAR(rmat[2], std::sin(1.0), 1e-15) << "the same drag turns once the surface is shown";
}

TEST_F(Pointer, SpotlightAnglesKeepTheRemainderOfAFullTurn) {
  struct spin_case {
    int start, move, expected;
  };
  // Remainder truncated towards zero: the sign of the sum, within -719 ... 719.
  const spin_case cases[] = {{700, 30, 10},  {-700, -30, -10}, {0, 719, 719}, {0, 720, 0},
                             {10, -20, -10}, {-719, 1, -718},  {719, 721, 0}};
  for (const spin_case& c : cases) {
    reset_program_state();
    choose_surface = 0;  // the spotlight step alone
    spinxlight = c.start;
    spinylight = c.start;
    mouse(middle_button, button_down, 1000, 1000);
    reset_seam_counts();
    motion(1000, 1000 + c.move);  // downwards: spinxlight
    EXPECT_EQ(spinxlight, c.expected) << c.start << " + " << c.move;
    EXPECT_EQ(spinylight, c.start) << "a vertical movement leaves the other angle";
    motion(1000 + c.move, 1000 + c.move);  // then to the right: spinylight
    EXPECT_EQ(spinylight, c.expected) << c.start << " + " << c.move;
    EXPECT_EQ(redisplay_requests, 2);
  }
  mouse(middle_button, button_up, 0, 0);
  EXPECT_EQ(movelight, 0);
}

TEST_F(Pointer, ShapeChoosingMovesThroughTheFamilyAndRejectsWhatCannotBeEmbedded) {
  mouse(left_button, button_down, 100, 100);
  EXPECT_EQ(rotate, 0) << "shape choosing is on at start: no trackball";
  motion(130, 150);  // 30 right, 50 down
  EXPECT_EQ(c3, 0.001 * 30);
  EXPECT_EQ(c5, 0.001 * 50);
  EXPECT_EQ(still_ok, 1);
  // The arrays hold exactly the family member of the new coefficients.
  const metric_snapshot accepted = metric_snapshot::take();
  init();
  make_xy();
  EXPECT_TRUE(unchanged_since(accepted));

  // 200 pixels left: c3 = -0.17, which pinches; the event must leave everything as it was.
  reset_seam_counts();
  motion(-70, 150);
  EXPECT_TRUE(unchanged_since(accepted));
  EXPECT_EQ(still_ok, 1);
  EXPECT_EQ(redisplay_requests, 1);
  // The rejected movement is dropped: dragging on moves from the accepted coefficients.
  motion(-60, 150);
  EXPECT_EQ(c3, 0.001 * 30 + 0.001 * 10);
  EXPECT_EQ(c5, 0.001 * 50);
}

TEST_F(Pointer, ShapeChoosingRestoresHealthAndIgnoresTheSpotlightsMovement) {
  keyboard('f', 0, 0);
  for (int k = 0; k < 100 && still_ok == 1; ++k) {
    special(key_down, 0, 0);  // the backward flow breaks down within 85 steps
  }
  ASSERT_EQ(still_ok, 0);
  main_menu_select(menu_new_shape);
  // Middle and left held together: the spotlight step moves origx, origy first, so the shape
  // step sees no movement and rebuilds the family member of the unchanged c3, c5.
  mouse(left_button, button_down, 300, 300);
  mouse(middle_button, button_down, 300, 300);
  motion(340, 280);
  EXPECT_EQ(c3, 0);
  EXPECT_EQ(c5, 0);
  EXPECT_EQ(spinylight, 40);
  EXPECT_EQ(spinxlight, -20);
  EXPECT_EQ(still_ok, 1);
  EXPECT_EQ(line_colour(current_view()), (std::array<float, 3>{0, 0, 1}));
  const metric_snapshot now = metric_snapshot::take();
  reset_program_state();
  EXPECT_TRUE(unchanged_since(now)) << "the flowed surface is replaced by the round sphere";
}

TEST_F(Pointer, MouseNeverAsksForARedraw) {
  for (int button : {left_button, middle_button, right_button, 3, 4}) {
    for (int state : {button_down, button_up}) {
      for (int flow_mode : {0, 1}) {
        choose_surface = flow_mode == 1 ? 0 : 1;
        mouse(button, state, 10 * button, 20 * state);
      }
    }
  }
  EXPECT_EQ(redisplay_requests, 0);
}

TEST_F(Pointer, OtherButtonsChangeNothing) {
  mouse(right_button, button_down, 123, 456);
  mouse(3, button_down, 123, 456);  // wheel
  EXPECT_EQ(origx, 0);
  EXPECT_EQ(origy, 0);
  EXPECT_EQ(rotate, 0);
  EXPECT_EQ(movelight, 0);
}

}  // namespace
}  // namespace qf
