// The picture drawn without a display against a screenshot of the real window in the same state:
// the same drawing code on the same Mesa, once into the window's multisampled visual under Xvfb
// and once into the offscreen multisampled framebuffer. They must agree pixel for pixel but for
// the rasteriser's leeway: at most 0.5 % of the pixels may differ by more than
// `channel_tolerance` in any of red, green and blue.
//
// The window is driven as a user would: a left drag chooses the shape (one motion event of
// (dx, dy) pixels adds 0.001 dx to c3 and 0.001 dy to c5), the up arrow runs the flow commands,
// 'm' shows the metric view, left drags turn the trackball (300 pixels per radian), the right
// arrow spins by 0.01 radian and a middle drag swings the spotlight by half a degree per pixel;
// 'i' and 'k' show the info overlay and the curvature colours, which the tool's --overlay and
// --curvature draw.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/gui/x_session.h"
#include "tests/solver/shape_curves.h"

namespace qf::gui {
namespace {

// Largest difference in one channel that still counts as the same colour: the resolve of four
// samples per pixel rounds to 8 bits, and a sum in another order can land one level away.
constexpr int channel_tolerance = 2;
// Largest share of pixels allowed to differ.
constexpr double differing_share = 0.005;

// The shape chosen by the drag, summed pixel by pixel (0 + 0.001 * pixels), and the same for
// the batch tool.
constexpr int shape_dx = 200;
constexpr int shape_dy = 100;
const char* const shape_arguments = "--c3 0.2 --c5 0.1";
constexpr int flow_commands = 20;

// Reads a PNG the batch tool wrote into RGB rows (empty when it cannot be read).
screenshot read_png(const std::string& path) {
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
      cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy);
  screenshot s;
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return s;
  }
  cairo_surface_flush(surface.get());
  s.width = cairo_image_surface_get_width(surface.get());
  s.height = cairo_image_surface_get_height(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  for (int y = 0; y < s.height; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < s.width; ++x) {
      s.rgb.push_back(static_cast<std::uint8_t>(row[x] >> 16));
      s.rgb.push_back(static_cast<std::uint8_t>(row[x] >> 8));
      s.rgb.push_back(static_cast<std::uint8_t>(row[x]));
    }
  }
  return s;
}

struct comparison {
  double share = 1;  // of the pixels that differ
  int differing = 0;
  int width = 0;
  int height = 0;
};

// A rectangle of pixels left out of a comparison, x0 <= x < x1, y0 <= y < y1; none by default.
struct masked {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

comparison compare(const screenshot& window, const screenshot& picture, const masked& mask = {}) {
  comparison c;
  c.width = picture.width;
  c.height = picture.height;
  if (window.width != picture.width || window.height != picture.height) {
    return c;
  }
  for (std::size_t k = 0; k < picture.rgb.size(); k += 3) {
    const int pixel = static_cast<int>(k / 3);
    if (mask.holds(pixel % picture.width, pixel / picture.width)) {
      continue;
    }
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
    // The tool's pictures are the window's with the guidance off: the frame whole under the
    // overlay, and no notes.
    ASSERT_TRUE(window.start({"--no-guidance"})) << window.error();
    // Choose the shape and flow, in the window.
    window.drag(1, 300, 400, 300 + shape_dx, 400 + shape_dy);
    window.key("Up", flow_commands);
  }
  void TearDown() override { window.stop(); }

  // The batch tool's picture after the same commands, drawn with no X display at all.
  static screenshot offscreen(const std::string& name, const std::string& picture_arguments) {
    const std::string path = artefact_path("offscreen-" + name + "-tool.png");
    ::unlink(path.c_str());
    int status = -1;
    const std::string said =
        run_command("env -u DISPLAY '" + std::string(QF_FLOW_TOOL_PATH) + "' " + shape_arguments +
                        " --steps " + std::to_string(flow_commands) + " --quiet --picture '" +
                        path + "' " + picture_arguments + " 2>&1",
                    &status);
    EXPECT_EQ(status, 0) << said;
    return read_png(path);
  }

  // Waits until the window shows the tool's picture within the bound; on a timeout saves the
  // window's and the difference and fails.
  // With `window_lines` > 0 the window's overlay holds that many lines more than the picture's
  // (play), and names the keys where the picture's lines only describe (the same facts give both,
  // tests/tools/picture_view_test.cpp): the window's box is left out, everything beside and below
  // it must match. The picture's box is where it differs from the same picture drawn with
  // `bare_arguments` (no overlay, no colours), found at its left edge, below the surface's reach,
  // and along its top row, above it.
  void expect_match(const std::string& name, const std::string& picture_arguments,
                    int window_lines = 0, const std::string& bare_arguments = "") {
    const screenshot picture = offscreen(name, picture_arguments);
    ASSERT_FALSE(picture.empty()) << "the tool wrote no picture";
    masked mask;
    if (window_lines > 0) {
      const screenshot bare = offscreen(name + "-bare", bare_arguments);
      ASSERT_EQ(bare.rgb.size(), picture.rgb.size());
      // The box: the rows from its top, 10 px down, that differ at its left edge, without a
      // break (the metric view's value labels further down are blocks of their own).
      const auto box_row = [&](int y) {
        for (int x = 10; x < 20; ++x) {  // past the rounded corner
          if (picture.at(x, y) != bare.at(x, y)) return true;
        }
        return false;
      };
      int bottom = -1;
      for (int y = 10; y < picture.height && box_row(y); ++y) bottom = y;
      int right = -1;
      for (int x = 10; x < picture.width; ++x) {
        if (picture.at(x, 14) != bare.at(x, 14)) right = x;
      }
      ASSERT_GT(bottom, 0) << "the picture shows no overlay";
      // The window's box: its lines name the keys where the picture's only describe, so it may be
      // wider, up to the 420 px that every overlay keeps to, and it has `window_lines` more lines
      // of 16 px (the colour bar and the value scale below them move down with them).
      mask = {0, 0, std::max(right + 1, 420), bottom + 1 + 20 * window_lines};
    }
    comparison last;
    bool ok = false;
    const screenshot shot = window.wait_for(
        [&](const screenshot& s) {
          last = compare(s, picture, mask);
          return last.share <= differing_share;
        },
        ok);
    if (!ok) {
      const std::string stem = artefact_path("offscreen-" + name);
      shot.save(stem + "-window.png");
      difference_image(shot, picture).save(stem + "-difference.png");
      ADD_FAILURE() << name << ": " << last.differing << " pixels differ (" << 100 * last.share
                    << " %, at most " << 100 * differing_share << " % allowed); window "
                    << shot.width << "x" << shot.height << ", offscreen " << picture.width << "x"
                    << picture.height << "; pictures at " << stem << "-*.png";
    } else {
      std::printf("%s: %d pixels (%.4f %%) differ\n", name.c_str(), last.differing,
                  100 * last.share);
    }
  }

  program_window window;
};

TEST_F(OffscreenMatchesWindow, SurfaceView) {
  expect_match("surface", "");
}

TEST_F(OffscreenMatchesWindow, MetricView) {
  window.key("m");
  expect_match("metric", "--view metric");
}

TEST_F(OffscreenMatchesWindow, TurnedSpunAndSpotlit) {
  // 150 pixels down, then 90 right: 0.5 and 0.3 radians about the horizontal and vertical axes.
  window.drag(1, 400, 300, 400, 450);
  window.drag(1, 300, 400, 390, 400);
  window.key("Right", 30);
  // 60 pixels down and 40 right with the middle button: 30 and 20 degrees.
  window.drag(2, 400, 400, 440, 460);
  expect_match("turned", "--turn 0.5,0.3 --spin 0.3 --spotlight 30,20");
}

TEST_F(OffscreenMatchesWindow, InfoOverlayAndCurvatureColours) {
  // The info overlay and the curvature colours with their bar, as the keys i and k show them.
  window.key("i");
  window.key("k");
  expect_match("overlay", "--overlay --curvature", 1, "");
}

TEST_F(OffscreenMatchesWindow, MetricViewWithTheInfoOverlayAndItsValueScale) {
  window.key("m");
  window.key("i");
  expect_match("metric-overlay", "--view metric --overlay", 1, "--view metric");
}

// The window opened on a shape of the command line against the batch tool's picture of the same
// start: the lopsided egg from a curve file and a many-mode member of the family. After flow
// commands the two agree again, and n brings the window back to the start's picture.
TEST(WindowOpensOnItsShape, CurveAndManyModeMemberMatchTheToolAndNReturns) {
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  const std::string egg = artefact_path("start-egg.csv");
  ASSERT_TRUE(testing_support::write_curve_file(egg, testing_support::egg_curve(500)));
  const std::vector<std::vector<std::string>> starts = {{"--profile", egg},
                                                        {"--shape", "c3=0.1,c5=0.4,c9=0.05"}};
  int n = 0;
  for (const std::vector<std::string>& start : starts) {
    SCOPED_TRACE(start[0]);
    const std::string name = "start-" + std::to_string(n++);
    const auto tool_picture = [&](int steps) {
      const std::string path = artefact_path(name + "-" + std::to_string(steps) + "-tool.png");
      ::unlink(path.c_str());
      int status = -1;
      const std::string said = run_command(
          "env -u DISPLAY '" + std::string(QF_FLOW_TOOL_PATH) + "' " + start[0] + " '" + start[1] +
              "' --steps " + std::to_string(steps) + " --quiet --picture '" + path + "' 2>&1",
          &status);
      EXPECT_EQ(status, 0) << said;
      return read_png(path);
    };
    program_window window;
    ASSERT_TRUE(window.start(start)) << window.error();
    // The first key takes the first-minute hint from the corner; r changes nothing at the start.
    window.key("r");
    const auto expect_window_shows = [&](const screenshot& picture, const std::string& what) {
      ASSERT_FALSE(picture.empty()) << "the tool wrote no picture";
      comparison last;
      bool ok = false;
      const screenshot shot = window.wait_for(
          [&](const screenshot& s) {
            last = compare(s, picture);
            return last.share <= differing_share;
          },
          ok);
      if (!ok) {
        const std::string stem = artefact_path(name + "-" + what);
        shot.save(stem + "-window.png");
        difference_image(shot, picture).save(stem + "-difference.png");
      }
      EXPECT_TRUE(ok) << what << ": " << last.differing << " pixels differ (" << 100 * last.share
                      << " %)";
    };
    const screenshot at_start = tool_picture(0);
    expect_window_shows(at_start, "start");
    window.key("Up", flow_commands);
    expect_window_shows(tool_picture(flow_commands), "flowed");
    window.key("n");
    expect_window_shows(at_start, "n");
    window.stop();
  }
}

// The 3-sphere played to where it stops by itself against the batch tool's picture of the same
// run: the dumbbell at the pinch of its neck, and with --surgery the two pieces as the cut left
// them. Play and the tool take the same solver steps to the same state, so the frames agree.
TEST(ThreeSphereMatchesTheTool, AtThePinchAndAtTheCut) {
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
      {"pinch", {}}, {"cut", {"--surgery", "0.02"}}};
  for (const auto& [name, extra] : runs) {
    SCOPED_TRACE(name);
    const std::string path = artefact_path("three-sphere-" + name + "-tool.png");
    ::unlink(path.c_str());
    std::string words;
    for (const std::string& w : extra) words += " " + w;
    int status = -1;
    const std::string said = run_command("env -u DISPLAY '" + std::string(QF_FLOW_TOOL_PATH) +
                                             "' --dimension 3 --c3 0.4" + words +
                                             " --quiet --picture '" + path + "' 2>&1",
                                         &status);
    EXPECT_EQ(status, 0) << said;
    const screenshot picture = read_png(path);
    ASSERT_FALSE(picture.empty()) << "the tool wrote no picture";
    std::vector<std::string> arguments = {"--no-guidance", "--dimension", "3", "--shape", "c3=0.4"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    program_window window;
    ASSERT_TRUE(window.start(arguments)) << window.error();
    window.key("plus plus plus");
    window.key("space");
    comparison last;
    bool ok = false;
    const screenshot shot = window.wait_for(
        [&](const screenshot& s) {
          last = compare(s, picture);
          return last.share <= differing_share;
        },
        ok, 90);
    if (!ok) {
      const std::string stem = artefact_path("three-sphere-" + name);
      shot.save(stem + "-window.png");
      difference_image(shot, picture).save(stem + "-difference.png");
    }
    EXPECT_TRUE(ok) << name << ": " << last.differing << " pixels differ (" << 100 * last.share
                    << " %)";
    window.stop();
  }
}

}  // namespace
}  // namespace qf::gui
