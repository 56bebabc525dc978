// The projection of a frame: its aspect ratio, and in an offscreen context the picture scale of
// zoom to fit and the mend for windows narrower than they are tall, which act on x and y of the
// clip coordinates only; and that no kind of frame asks GL for anything it refuses.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "headless/offscreen.h"
#include "render/frame.h"
#include "render/view.h"
#include "solver/start_shape.h"

namespace qf {
namespace {

using matrix = std::array<double, 16>;

matrix projection_now() {
  matrix p{};
  glGetDoublev(GL_PROJECTION_MATRIX, p.data());
  return p;
}

// gluPerspective's own matrix for the aspect width / height.
matrix perspective(int width, int height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(field_of_view, reshape_aspect(width, height), 1, 100);
  glMatrixMode(GL_MODELVIEW);
  return projection_now();
}

TEST(Frame, AspectRatioNeverDividesByZero) {
  struct aspect_case {
    int width, height;
    float expected;
  };
  const aspect_case cases[] = {{800, 800, 1.0f}, {800, 400, 2.0f},  {400, 800, 0.5f},
                               {800, 0, 800.0f}, {800, -3, 800.0f}, {0, 600, 0.0f}};
  for (const aspect_case& c : cases) {
    const float aspect = reshape_aspect(c.width, c.height);
    EXPECT_TRUE(std::isfinite(aspect)) << c.width << " x " << c.height;
    EXPECT_EQ(aspect, c.expected) << c.width << " x " << c.height;
  }
}

TEST(Projection, ScaledAboutTheCentreInXAndYOnly) {
  const std::string error = headless::open_offscreen(64, 64);
  if (!error.empty()) {
    GTEST_SKIP() << "no offscreen context: " << error;
  }
  struct case_ {
    int width, height;
    double picture_scale;
    double expected_scale;  // of the rows x and y (elements 4k and 4k + 1)
  };
  for (const case_& c : {case_{800, 800, 1, 1}, case_{800, 400, 1, 1}, case_{400, 800, 1, 0.5},
                         case_{800, 800, 2.5, 2.5}, case_{300, 900, 3, 1}}) {
    const matrix plain = perspective(c.width, c.height);
    set_projection(c.width, c.height, c.picture_scale);
    const matrix p = projection_now();
    for (int k = 0; k < 16; ++k) {
      const bool xy_row = k % 4 == 0 || k % 4 == 1;
      EXPECT_DOUBLE_EQ(p[k], xy_row ? c.expected_scale * plain[k] : plain[k])
          << c.width << " x " << c.height << " scale " << c.picture_scale << ", element " << k;
    }
    if (c.expected_scale == 1) {
      EXPECT_EQ(p, plain) << "exactly gluPerspective's matrix: the picture as it always was";
    }
  }
  // The context stays open until the process ends: closing it unloads Mesa's driver, whose
  // process-long allocations LeakSanitizer would then report as leaks of an unknown module.
}

// Every kind of frame is drawn without a GL error: a value GL refuses (a material or light
// parameter out of its range, an enumerant it does not know) raises an error and is dropped,
// which the desktop and the browser's layer would then draw differently.
TEST(Frame, EveryKindOfFrameLeavesNoGlError) {
  const std::string error = headless::open_offscreen(64, 64);
  if (!error.empty()) {
    GTEST_SKIP() << "no offscreen context: " << error;
  }
  enable_lighting_and_depth();
  ASSERT_TRUE(start_shape(0.3, 0.1));
  struct case_ {
    const char* name;
    bool metric, choosing, spotlight, curvature_colours;
  };
  for (const case_& c : {case_{"surface, choosing", false, true, true, false},
                         case_{"surface, flowing, no spotlight", false, false, false, false},
                         case_{"surface, curvature colours", false, false, true, true},
                         case_{"metric view", true, false, true, false}}) {
    while (glGetError() != GL_NO_ERROR) {
    }
    view_description chosen;
    chosen.metric = c.metric;
    chosen.choosing = c.choosing;
    chosen.spotlight = c.spotlight;
    chosen.curvature_colours = c.curvature_colours;
    chosen.width = 64;
    chosen.height = 64;
    draw_frame(described_view(chosen));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.name;
  }
}

}  // namespace
}  // namespace qf
