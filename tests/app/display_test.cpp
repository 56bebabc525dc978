// The window's display and reshape callbacks: the model matrix they keep in rotation_matrix,
// one buffer swap per frame, a redraw asked for after a reshape.
#include "app/display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "app/callbacks.h"
#include "app/window_state.h"
#include "render/frame.h"
#include "tests/app/app_fixture.h"

namespace qf {
namespace {

using Display = AppTest;

// Element (row r, column k) of the column-major rotation_matrix.
double element(int r, int k) {
  return rotation_matrix[static_cast<std::size_t>(4 * k + r)];
}

// The model's up axis (0, 1, 0) as the frame turns it: column 1 of the block.
std::array<double, 3> up_axis() {
  return {element(0, 1), element(1, 1), element(2, 1)};
}

TEST_F(Display, ModelMatrixIsTheSpinAfterTheTrackballRotation) {
  rotation_matrix = current_view().rotation;
  const std::array<double, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_TRUE(arrays_identical("rotation_matrix at start", rotation_matrix, identity));

  // A quarter turn of spin: the model's up axis points to the right of the screen.
  rot_cos = 0;
  rot_sin = 1;
  rotation_matrix = current_view().rotation;
  EXPECT_TRUE(
      arrays_near("up axis at a quarter turn", up_axis(), std::array<double, 3>{1, 0, 0}, 0));

  // A general case: some trackball rotation and some spin; the block must be S * rmat in
  // column-major order and the rest that of the identity.
  keyboard('f', 0, 0);
  mouse(left_button, button_down, 100, 100);
  motion(173, 41);
  for (int k = 0; k < 57; ++k) {
    special(key_left, 0, 0);
  }
  rotation_matrix = current_view().rotation;
  const Matrix_3_3 spin = new_Matrix_3_3(rot_cos, rot_sin, 0, -rot_sin, rot_cos, 0, 0, 0, 1);
  Matrix_3_3 expected{};
  Matrix_3_3_multiply(spin, rmat, expected);
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 4; ++k) {
      const double want = (r < 3 && k < 3) ? expected[3 * r + k] : (r == k ? 1.0 : 0.0);
      EXPECT_NEAR(element(r, k), want, 1e-15) << "row " << r << ", column " << k;
    }
  }
}

TEST_F(Display, RightArrowTurnsThePictureClockwise) {
  special(key_right, 0, 0);
  rotation_matrix = current_view().rotation;
  // The top of the picture moves to the right: clockwise as the viewer sees it.
  EXPECT_TRUE(arrays_near("up axis after one right press", up_axis(),
                          std::array<double, 3>{std::sin(0.01), std::cos(0.01), 0}, 1e-16));
  special(key_left, 0, 0);
  special(key_left, 0, 0);
  rotation_matrix = current_view().rotation;
  EXPECT_TRUE(arrays_near("up axis after left", up_axis(),
                          std::array<double, 3>{-std::sin(0.01), std::cos(0.01), 0}, 1e-16));
}

// Without a current OpenGL context the GL entry points do nothing (the dispatch layer has no
// context to forward them to), so the frame's own decisions can be watched here.
TEST_F(Display, DisplaySwapsOnceAndReshapeAsksForARedraw) {
  display();
  EXPECT_EQ(buffer_swaps, 1);
  EXPECT_EQ(redisplay_requests, 0);
  EXPECT_EQ(rotation_matrix[0], 1) << "the surface view rebuilds the model matrix";

  rot_cos = 0;
  rot_sin = 1;
  metric = 1;
  display();
  EXPECT_EQ(rotation_matrix[0], 1) << "the metric view leaves the model matrix alone";
  EXPECT_EQ(buffer_swaps, 2);

  for (int height : {800, 0, -1}) {
    reset_seam_counts();
    myReshape(800, height);
    EXPECT_EQ(redisplay_requests, 1);
    EXPECT_EQ(buffer_swaps, 0);
  }
}

// The corner's text is sized by the window's rule (14 px in 800, in proportion to the shorter side,
// at least 7, with the guidance at least 10) in the units it is read in: the page's CSS pixels,
// text_pixel_ratio device pixels each; at ratio 1 in the window's own pixels.
TEST_F(Display, TheCornersTextIsSizedInTheUnitsItIsReadIn) {
  const struct {
    int width, height;
    double ratio;
    int guidance;
    double font_px;
  } cases[] = {
      {800, 800, 1, 1, 14.0},
      {1170, 2532, 1, 1, 14.0 * 1170 / 800},  // a window of a phone's device pixels
      {1170, 2532, 3, 1, 3 * 10.0},           // the phone: 390 CSS px wide, 10 CSS px at least
      {1170, 2532, 3, 0, 3 * 7.0},            // no guidance: 7 CSS px at least
      {2560, 1600, 2, 1, 2 * 14.0},           // a laptop at density 2: 1280 x 800 CSS px
      {1600, 1600, 2, 1, 2 * 14.0},
  };
  for (const auto& c : cases) {
    window_width = c.width;
    window_height = c.height;
    text_pixel_ratio = c.ratio;
    guidance = c.guidance;
    EXPECT_DOUBLE_EQ(corner_font_px(), c.font_px)
        << c.width << " x " << c.height << " at " << c.ratio << ", guidance " << c.guidance;
  }
  text_pixel_ratio = 1;
}

}  // namespace
}  // namespace qf
