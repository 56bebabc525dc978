// The surface view with the hidden quads left out against the same frame with every quad drawn:
// drawn offscreen (EGL, the window's row order, four samples) over a table of shapes and turns,
// the two pictures must agree in every byte. The turns include the poles towards the viewer, the
// axis edge-on and just off either, and many random ones; the shapes the round sphere, flowed
// shapes, peanuts, shapes of three and four lobes and thin necks, where the surface folds behind
// itself and its faces turn edge-on in the middle of the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "headless/offscreen.h"
#include "render/frame.h"
#include "render/overlay_facts.h"
#include "render/surface_mesh.h"
#include "solver/flow_command.h"
#include "solver/metric_state.h"
#include "solver/start_shape.h"

namespace qf {
namespace {

struct shape_case {
  const char* name;
  double c3;
  double c5;
  int commands;  // forward flow commands after the start
};

// Random turns per shape, beyond the fixed ones.
constexpr int random_turns = 14;

const shape_case shapes[] = {
    {"round sphere", 0, 0, 0},
    {"flowed bump", 0.2, 0.1, 20},
    {"peanut", 0.6, -0.1, 0},
    {"peanut flowed", 0.6, -0.1, 200},
    {"three lobes", 0.5, 0.5, 0},
    {"long thin neck", 1.0, 0.5, 0},
    {"thin neck", 1.0, 0.3, 0},
    {"thin neck flowed", 1.0, 0.3, 100},
    {"dumbbell with a middle", -0.1, 0.5, 0},
    {"four lobes", -0.1, 0.1, 0},
};

// A turn of the model: the trackball matrix and the spin about the viewing axis.
struct turn_case {
  Matrix_3_3 trackball;
  double spin;
};

Matrix_3_3 about_x(double a) {
  return new_Matrix_3_3(1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a));
}

// The rotation of the unit quaternion (w, x, y, z), row by row.
Matrix_3_3 rotation(double w, double x, double y, double z) {
  return new_Matrix_3_3(1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y),
                        2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                        2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y));
}

// Turns that put the poles and the caps where their faces turn edge-on or straight at the
// viewer, then `random_turns` turns drawn uniformly from all rotations with a random spin.
std::vector<turn_case> turns(int random_turns, unsigned seed) {
  std::vector<turn_case> out;
  const double half_pi = 2 * std::atan(1.0);
  for (const double a : {0.0, 0.03, -0.03, 0.12, -0.4, half_pi, -half_pi, half_pi - 0.04,
                         -half_pi + 0.1, 2 * half_pi}) {
    out.push_back({about_x(a), 0});
  }
  std::mt19937 random(seed);
  std::normal_distribution<double> normal(0, 1);
  std::uniform_real_distribution<double> angle(-4 * half_pi, 4 * half_pi);
  for (int n = 0; n < random_turns; ++n) {
    double q[4];
    double length = 0;
    for (double& c : q) {
      c = normal(random);
      length += c * c;
    }
    length = std::sqrt(length);
    out.push_back(
        {rotation(q[0] / length, q[1] / length, q[2] / length, q[3] / length), angle(random)});
  }
  return out;
}

struct picture {
  std::vector<std::uint8_t> rgb;
  int quads = 0;     // band quads drawn
  int segments = 0;  // line segments drawn
};

picture draw(const view_description& view, int skip) {
  skip_hidden_quads = skip;
  picture p;
  EXPECT_EQ(headless::begin_window_order_frame(), "");
  draw_frame(view);
  EXPECT_EQ(headless::end_window_order_frame(), "");
  p.quads = band_quads_drawn;
  p.segments = line_segments_drawn;
  p.rgb.resize(static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.height) * 3);
  EXPECT_EQ(headless::read_pixels_rgb(p.rgb), "");
  skip_hidden_quads = 1;
  return p;
}

// The number of pixels that differ and where the first few are.
std::string differences(const picture& a, const picture& b, int width, int& count) {
  std::ostringstream where;
  count = 0;
  for (std::size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
    if (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2]) {
      if (count < 5) {
        const auto n = static_cast<int>(i / 3);
        where << " (" << n % width << ", " << n / width << ")";
      }
      ++count;
    }
  }
  return where.str();
}

class HiddenQuads : public testing::Test {
 protected:
  void SetUp() override { skip_hidden_quads = 1; }
  void TearDown() override {
    skip_hidden_quads = 1;
    headless::close_offscreen();
  }

  // Opens an offscreen canvas of the given size.
  static void canvas(int width, int height) {
    if (headless::offscreen_is_open() && headless::offscreen_width() == width &&
        headless::offscreen_height() == height) {
      return;
    }
    ASSERT_EQ(headless::open_offscreen(width, height), "");
    enable_lighting_and_depth();
  }
};

TEST_F(HiddenQuads, LeavingThemOutChangesNoPixel) {
  struct size_case {
    int width;
    int height;
    bool curvature;
  };
  // The window's size, a thumbnail's (fewer pixels per face), and a wide picture.
  const size_case sizes[] = {
      {400, 400, false}, {160, 160, true}, {800, 800, false}, {480, 240, true}};
  long long left_out = 0;
  long long all = 0;
  long long segments_left_out = 0;
  long long segments_all = 0;
  unsigned seed = 1;
  for (const shape_case& shape : shapes) {
    ASSERT_TRUE(start_shape(shape.c3, shape.c5)) << shape.name;
    for (int c = 0; c < shape.commands; ++c) {
      flow_command(flow_direction::forward);
    }
    int n = 0;
    for (const turn_case& turn : turns(random_turns, seed++)) {
      const size_case& size = sizes[static_cast<std::size_t>(n++) % std::size(sizes)];
      canvas(size.width, size.height);
      view_description view;
      view.choosing = shape.commands == 0 ? 1 : 0;
      view.still_ok = still_ok;
      view.trackball = turn.trackball;
      view.spin_cos = std::cos(turn.spin);
      view.spin_sin = std::sin(turn.spin);
      view.width = size.width;
      view.height = size.height;
      view.curvature_colours = size.curvature ? 1 : 0;
      if (size.curvature) {
        view.curvature = measured_curvature_scale();
      }
      const picture skipped = draw(view, 1);
      const picture whole = draw(view, 0);
      ASSERT_EQ(whole.quads, band_count * angle_steps);
      left_out += whole.quads - skipped.quads;
      all += whole.quads;
      segments_left_out += whole.segments - skipped.segments;
      segments_all += whole.segments;
      int count = 0;
      const std::string where = differences(skipped, whole, size.width, count);
      EXPECT_EQ(count, 0) << shape.name << ", turn " << n - 1 << " (" << size.width << " x "
                          << size.height << "): pixels differ at" << where;
    }
  }
  // Much of the back is left out (less in the small pictures and across the thin necks): the
  // comparison above compared something.
  EXPECT_GT(left_out, all / 7) << left_out << " of " << all << " quads left out";
  EXPECT_GT(segments_left_out, segments_all / 10)
      << segments_left_out << " of " << segments_all << " line segments left out";
}

TEST_F(HiddenQuads, TheWindowsFrameLeavesOutTheBackOfTheSphere) {
  // The frame the window starts with: the round sphere, not turned, 800 x 800. From 30 units
  // away the eye sees (1 - 7 / 30) / 2, 38 %, of the sphere; the rest but for a rim along the
  // outline is left out.
  ASSERT_TRUE(start_shape(0, 0));
  canvas(800, 800);
  const view_description view;
  const picture skipped = draw(view, 1);
  EXPECT_GE(skipped.quads, band_count * angle_steps * 38 / 100);
  EXPECT_LE(skipped.quads, band_count * angle_steps * 60 / 100);
  EXPECT_LE(skipped.segments, (meridian_count * 80 + n_parallels * angle_steps) * 65 / 100);
  const picture whole = draw(view, 0);
  int count = 0;
  const std::string where = differences(skipped, whole, view.width, count);
  EXPECT_EQ(count, 0) << "pixels differ at" << where;
}

}  // namespace
}  // namespace qf
