// The picture drawn without a display against a screenshot of the real window in the same state:
// the same drawing code on the same Mesa, once into the window's multisampled visual under Xvfb
// and once into the offscreen multisampled framebuffer. They must agree pixel for pixel but for
// the rasteriser's leeway: at most 0.5 % of the pixels may differ by more than
// `channel_tolerance` in any of red, green and blue.
//
// The window is driven as a user would: a left drag chooses the shape (one motion event of
// (dx, dy) pixels adds 0.001 dx to c3 and 0.001 dy to c5), the up arrow runs the flow commands,
// 'm' shows the metric view, left drags turn the trackball (300 pixels per radian), the right
// arrow spins by 0.01 radian and a middle drag swings the spotlight by half a degree per pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "solver/flow_command.h"
#include "solver/metric_state.h"
#include "tests/gui/x_session.h"
#include "tools/flow/picture.h"

namespace qf::gui {
namespace {

// Largest difference in one channel that still counts as the same colour: the resolve of four
// samples per pixel rounds to 8 bits, and a sum in another order can land one level away.
constexpr int channel_tolerance = 2;
// Largest share of pixels allowed to differ.
constexpr double differing_share = 0.005;

// The shape chosen by the drag, as the window sums it: 0 + 0.001 * pixels.
constexpr int shape_dx = 200;
constexpr int shape_dy = 100;
constexpr int flow_commands = 20;

struct comparison {
  double share = 1;  // of the pixels that differ
  int differing = 0;
  int width = 0;
  int height = 0;
};

comparison compare(const screenshot& window, const screenshot& picture) {
  comparison c;
  c.width = picture.width;
  c.height = picture.height;
  if (window.width != picture.width || window.height != picture.height) {
    return c;
  }
  for (std::size_t k = 0; k < picture.rgb.size(); k += 3) {
    bool same = true;
    for (std::size_t channel = 0; channel < 3; ++channel) {
      same = same && std::abs(int{window.rgb[k + channel]} - int{picture.rgb[k + channel]}) <=
                         channel_tolerance;
    }
    c.differing += same ? 0 : 1;
  }
  c.share =
      static_cast<double>(c.differing) / (static_cast<double>(picture.width) * picture.height);
  return c;
}

// Red where the two differ, the window's picture dimmed elsewhere: where to look on a failure.
screenshot difference_image(const screenshot& window, const screenshot& picture) {
  screenshot d = picture;
  for (std::size_t k = 0; k + 2 < d.rgb.size() && k + 2 < window.rgb.size(); k += 3) {
    bool same = true;
    for (std::size_t channel = 0; channel < 3; ++channel) {
      same = same && std::abs(int{window.rgb[k + channel]} - int{picture.rgb[k + channel]}) <=
                         channel_tolerance;
    }
    d.rgb[k] = same ? static_cast<std::uint8_t>(window.rgb[k] / 4) : 255;
    d.rgb[k + 1] = same ? static_cast<std::uint8_t>(window.rgb[k + 1] / 4) : 0;
    d.rgb[k + 2] = same ? static_cast<std::uint8_t>(window.rgb[k + 2] / 4) : 0;
  }
  return d;
}

class OffscreenMatchesWindow : public testing::Test {
 protected:
  void SetUp() override {
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    ASSERT_TRUE(window.start()) << window.error();
    // Choose the shape and flow, in the window.
    window.drag(1, 300, 400, 300 + shape_dx, 400 + shape_dy);
    window.key("Up", flow_commands);
    // The same in this process, as the batch tool starts a run.
    set_solver_parameters();
    c3 = 0.001 * shape_dx;
    c5 = 0.001 * shape_dy;
    init();
    ASSERT_EQ(make_xy(), 1);
    for (int k = 0; k < flow_commands; ++k) {
      flow_command(flow_direction::forward);
    }
  }
  void TearDown() override {
    window.stop();
    flow::close_canvas();
  }

  // The offscreen picture of `options` after the flow commands.
  static screenshot offscreen(const flow::picture_options& options) {
    screenshot s;
    const view_description view = flow::picture_view_description(options, false);
    const std::string error = flow::draw_picture(view, s.rgb);
    EXPECT_EQ(error, "");
    s.width = options.width;
    s.height = options.height;
    return s;
  }

  // Waits until the window shows the offscreen picture within the bound; on a timeout saves
  // both and the difference and fails.
  void expect_match(const char* name, const flow::picture_options& options) {
    const screenshot picture = offscreen(options);
    comparison last;
    bool ok = false;
    const screenshot shot = window.wait_for(
        [&](const screenshot& s) {
          last = compare(s, picture);
          return last.share <= differing_share;
        },
        ok);
    if (!ok) {
      const std::string stem = artefact_path(std::string("offscreen-") + name);
      shot.save(stem + "-window.png");
      picture.save(stem + "-offscreen.png");
      difference_image(shot, picture).save(stem + "-difference.png");
      ADD_FAILURE() << name << ": " << last.differing << " pixels differ (" << 100 * last.share
                    << " %, at most " << 100 * differing_share << " % allowed); window "
                    << shot.width << "x" << shot.height << ", offscreen " << picture.width << "x"
                    << picture.height << "; pictures at " << stem << "-*.png";
    } else {
      std::printf("%s: %d pixels (%.4f %%) differ\n", name, last.differing, 100 * last.share);
    }
  }

  program_window window;
};

TEST_F(OffscreenMatchesWindow, SurfaceView) {
  expect_match("surface", flow::picture_options{});
}

TEST_F(OffscreenMatchesWindow, MetricView) {
  window.key("m");
  flow::picture_options options;
  options.view = flow::picture_view::metric;
  expect_match("metric", options);
}

TEST_F(OffscreenMatchesWindow, TurnedSpunAndSpotlit) {
  // 150 pixels down, then 90 right: 0.5 and 0.3 radians about the horizontal and vertical axes.
  window.drag(1, 400, 300, 400, 450);
  window.drag(1, 300, 400, 390, 400);
  window.key("Right", 30);
  // 60 pixels down and 40 right with the middle button: 30 and 20 degrees.
  window.drag(2, 400, 400, 440, 460);
  flow::picture_options options;
  options.turn_x = 0.5;
  options.turn_y = 0.3;
  options.spin = 0.3;
  options.spotlight_x = 30;
  options.spotlight_y = 20;
  expect_match("turned", options);
}

}  // namespace
}  // namespace qf::gui
