// The words and numbers of the info overlay, over a table of states.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/compose.h"
#include "render/overlay.h"
#include "render/overlay_text.h"

namespace qf {
namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

overlay_facts healthy() {
  overlay_facts f;
  f.mode = overlay_mode::flowing;
  f.c3 = 0.09;
  f.c5 = 0.045;
  f.commands = 20;
  f.t = 0.0080000000000000002;
  f.lifetime = 0.4;
  f.area = 10.053;
  f.roundness = 0.25;
  f.k_min = 1.125;
  f.k_max = 1.375;
  f.k_mean = 1.25;
  f.commands_per_second = 120;
  f.window = true;
  return f;
}

TEST(OverlayText, LinesOverATableOfStates) {
  struct case_ {
    const char* name;
    overlay_facts facts;
    std::vector<std::string> present;  // each a whole line or a part of one
    std::vector<std::string> absent;
  };
  overlay_facts choosing = healthy();
  choosing.mode = overlay_mode::choosing;
  choosing.commands = 0;
  choosing.t = 0;
  overlay_facts stopped = healthy();
  stopped.mode = overlay_mode::stopped;
  stopped.broken_down = true;
  stopped.commands = 540;
  stopped.failed = 1;
  stopped.t = stopped.breakdown_t = 0.2132;
  stopped.lifetime = 0.2132 / 0.91;
  overlay_facts one = healthy();
  one.commands = 1;
  one.t = 0.0004;
  overlay_facts playing = healthy();
  playing.playing = true;
  playing.commands_per_second = 960;
  overlay_facts backwards = healthy();
  backwards.play_forward = false;
  backwards.commands = 230;
  backwards.failed = 190;
  backwards.t = -0.016;
  overlay_facts views = healthy();
  views.zoom = true;
  views.zoom_factor = 2.5;
  views.curvature_colours = true;
  views.note = "saved /tmp/quellform-0003.png";
  overlay_facts metric = healthy();
  metric.metric_view = true;
  metric.curvature_colours = true;
  overlay_facts kept = healthy();
  kept.normalized = true;
  kept.t_real = 0.008;
  kept.tau = 0.0156921;
  overlay_facts long_numbers = healthy();
  long_numbers.c5 = 3.9898639947466563e-17;
  long_numbers.t = 0.00040000000000000002;
  long_numbers.area = 12.566354384203219;
  overlay_facts picture = stopped;
  picture.window = false;
  picture.commands_per_second = 0;
  overlay_facts still = healthy();
  still.window = false;
  still.commands_per_second = 0;
  overlay_facts many_modes = healthy();
  many_modes.higher_modes[1] = 0.05;   // c9
  many_modes.higher_modes[7] = -1e-3;  // c21
  many_modes.total_curvature = 12.5;
  many_modes.entropy = 81.25;
  overlay_facts curve = healthy();
  curve.mode = overlay_mode::choosing;
  curve.from_curve = true;
  curve.entropy = NAN;

  const case_ cases[] = {
      {"healthy",
       healthy(),
       {"flowing: ↑ / ↓ one step, space plays\n", "c3 = 0.090, c5 = 0.045\n",
        "20 steps, t = 0.008\n", "lifetime area(0)/8π = 0.4, t at 2.0 %\n",
        "area 10.053, roundness 0.25\n", "K from 1.125 to 1.375\n",
        "area-keeping flow off (a turns it on)\n", "paused: space plays forwards at 120 steps/s\n"},
       {"broke down", "zoom", "metric view", "failed"}},
      {"choosing",
       choosing,
       {"choosing a shape: drag it; f or ↑ flows\n", "no steps yet, t = 0\n"},
       {"broke down"}},
      {"one step", one, {"\n1 step, t = 0.0004\n"}, {"1 steps"}},
      {"many modes, total curvature and entropy",
       many_modes,
       {"c3 = 0.090, c5 = 0.045, c9 = 0.050, c21 = -0.001\n",
        "∫K dA 12.5 (4π 12.5664), entropy 81.25\n"},
       {"c7", "c11", "no entropy"}},
      {"a shape from a curve, no entropy",
       curve,
       {"a curve's shape: drags turn it; f or ↑ flows\n",
        "from a curve file (r,z); n returns to it\n", "no entropy: K ≤ 0\n"},
       {"c3 =", "choosing a shape"}},
      {"stopped after a fallback",
       stopped,
       {"broke down at t = 0.2132, 91 % of the lifetime:\n",
        "539 steps accepted, 1 failed, t = 0.2132\n",
        "the surface shrinks to a point, and the discrete\nflow stops just before it gets there.\n"
        "a: keep the area, flow on to the round sphere\nReturn: start this shape again\n"},
       {"flowing", "drag with the left button", "space plays"}},
      {"playing", playing, {"playing forwards at 960 steps/s (space pauses)\n"}, {"paused"}},
      {"backwards, most failed",
       backwards,
       {"paused: space plays backwards", "lifetime area(0)/8π = 0.4\n",
        "40 steps accepted, 190 failed, t = -0.016\n"},
       {"% of", ", t at"}},
      {"zoom and a note",
       views,
       {"zoom to fit (z): zoom ×2.5\n", "saved /tmp/quellform-0003.png\n"},
       {"metric view"}},
      {"metric view",
       metric,
       {"metric view: across, φ from pole to pole; up,\nblue m (the parallel's radius²), green h "
        "(the\n"
        "meridian's stretch²); white: the outline\n"},
       {"16 parallels"}},
      {"area kept",
       kept,
       {"area kept (a): t_real 0.008, τ 0.0156921\n", "t_real at 2.0 %"},
       {"off"}},
      {"short numbers",
       long_numbers,
       {"c3 = 0.090, c5 = 0.000\n", "t = 0.0004\n", "area 12.5664, "},
       {"e-17", "0.00040000000000000002", "12.566354"}},
      // A picture names no keys and shows no play.
      {"a picture after a breakdown",
       picture,
       {"broke down at t = 0.2132, 91 % of the lifetime:\n", "plain flow, area not kept\n",
        "flow stops just before it gets there.\n"},
       {"Return", "a:", "(a", "space", "steps/s", "↑"}},
      {"a picture of a healthy flow", still, {"the Ricci flow\n"}, {"space", "(a", "↑", "steps/s"}},
  };
  for (const case_& c : cases) {
    const std::string text = joined(overlay_lines(c.facts));
    for (const std::string& p : c.present) {
      EXPECT_NE(text.find(p), std::string::npos) << c.name << ": no \"" << p << "\" in\n" << text;
    }
    for (const std::string& a : c.absent) {
      EXPECT_EQ(text.find(a), std::string::npos) << c.name << ": \"" << a << "\" in\n" << text;
    }
  }
}

TEST(OverlayText, NonFiniteValuesAreWrittenAsTheBatchToolWritesThem) {
  overlay_facts f = healthy();
  f.area = NAN;
  f.roundness = INFINITY;
  f.k_min = -INFINITY;
  f.k_max = NAN;
  f.k_mean = NAN;
  f.t = NAN;
  f.lifetime = INFINITY;
  f.curvature_colours = true;
  f.zoom = true;
  f.zoom_factor = NAN;
  f.broken_down = true;
  f.breakdown_t = NAN;
  const std::string text = joined(overlay_lines(f));
  EXPECT_NE(text.find("area nan, roundness inf\n"), std::string::npos) << text;
  EXPECT_NE(text.find("K from -inf to nan\n"), std::string::npos) << text;
  EXPECT_NE(text.find("t = nan\n"), std::string::npos) << text;
  EXPECT_NE(text.find("lifetime area(0)/8π = inf\n"), std::string::npos) << text;
  EXPECT_NE(text.find("broke down at t = nan:\n"), std::string::npos) << text;
}

// The block stays within the top left 420 x 260 pixels of the default window: no line longer
// than overlay_line_chars (49 characters of 8 px and the box's padding: 408 px from the margin),
// however long its numbers (a longer line is broken), and at most 14 lines (16 px each, with
// padding: 240 px) with the colour bar's three in the full states a user meets: broken down with
// the curvature colours; the area kept, zoomed, playing, with the colours.
TEST(OverlayText, TheLinesFitTheBox) {
  const auto width = [](const std::string& line) {
    std::size_t chars = 0;
    for (const char c : line) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return chars;
  };
  overlay_facts broken = healthy();
  broken.mode = overlay_mode::stopped;
  broken.broken_down = true;
  broken.commands = 123456;
  broken.failed = 12345;
  broken.c3 = -0.123456789;
  broken.c5 = -0.987654321;
  broken.t = broken.breakdown_t = 0.123456789;
  broken.lifetime = 0.2345678901;
  broken.area = 1.23456789e-30;
  broken.roundness = 1.23456789e30;
  broken.k_min = -9.87654321e-12;
  broken.k_max = 9.87654321e12;
  broken.curvature_colours = true;
  overlay_facts kept = broken;
  kept.mode = overlay_mode::flowing;
  kept.broken_down = false;
  kept.failed = 0;
  kept.normalized = true;
  kept.t_real = 0.0123456789;
  kept.tau = 1.23456789e10;
  kept.zoom = true;
  kept.zoom_factor = 123.456;
  kept.playing = true;
  kept.commands_per_second = 61440;
  overlay_facts broken_kept = broken;
  broken_kept.normalized = true;
  broken_kept.t_real = 0.0123456789;
  broken_kept.tau = 1.23456789e10;
  for (const overlay_facts& f : {broken, kept, broken_kept}) {
    const std::vector<std::string> lines = overlay_lines(f);
    EXPECT_LE(lines.size() + 3, 14u) << joined(lines);
    for (const std::string& line : lines) EXPECT_LE(width(line), overlay_line_chars) << line;
  }
  // Numbers as long as they come, and the metric view's two lines: still no line too wide.
  overlay_facts extreme = kept;
  extreme.broken_down = true;
  extreme.commands = 123456789012;
  extreme.failed = 12345678901;
  extreme.t = extreme.t_real = -1.23456789e-300;
  extreme.tau = -1.23456789e300;
  extreme.lifetime = 1.23456789e-300;
  extreme.metric_view = true;
  extreme.note = "saved /a/rather/long/directory/of/pictures/quellform-0001.png";
  for (const std::string& line : overlay_lines(extreme)) {
    EXPECT_LE(width(line), overlay_line_chars) << line;
  }
  EXPECT_LE(width(first_minute_hint()), overlay_line_chars);
  EXPECT_LE(width(first_minute_hint(true)), overlay_line_chars);
}

TEST(OverlayText, BreakdownPercentageOnlyWhereItMeansSomething) {
  EXPECT_EQ(breakdown_lines(0.2132, 0.2132 / 0.91, false).front(),
            "broke down at t = 0.2132, 91 % of the lifetime:");
  for (const double lifetime : {0.0, -1.0, double(NAN), double(INFINITY)}) {
    EXPECT_EQ(breakdown_lines(0.25, lifetime, true).front().find('%'), std::string::npos)
        << lifetime;
  }
  EXPECT_EQ(breakdown_lines(-0.0084, 0.5, true).front(), "broke down at t = -0.0084:");
  EXPECT_EQ(breakdown_lines(0.2, 0.25, true).size(), 5u) << "the window says what to do";
  EXPECT_EQ(breakdown_lines(0.2, 0.25, false).size(), 3u) << "a picture does not";
}

// A breakdown is explained as what it is: forward, the shrinking to a point; backward, the
// backward heat equation's growing ripples, and that the down arrow is no undo. Each names a and
// Return in the window, a only while the area is not kept.
TEST(OverlayText, ABreakdownIsExplainedAsForwardOrBackward) {
  const auto text = [](bool area_kept, bool backward) {
    std::string all;
    for (const std::string& line : breakdown_lines(-0.0084, 0.5, true, area_kept, backward)) {
      EXPECT_EQ(wrapped({line}).size(), 1u) << "longer than a line: " << line;
      all += line + "\n";
    }
    return all;
  };
  struct case_ {
    bool area_kept;
    bool backward;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const case_ cases[] = {
      {false, false, {"shrinks to a point", "a: keep the area", "Return:"}, {"backward", "undo"}},
      {false,
       true,
       {"broke down running backward at t = -0.0084:", "ripples", "backward heat equation",
        "not an undo", "a: keep the area", "Return:"},
       {"shrinks to a point"}},
      {true, true, {"backward heat equation", "Return:"}, {"a: keep", "shrinks"}},
  };
  for (const case_& c : cases) {
    const std::string all = text(c.area_kept, c.backward);
    for (const std::string& p : c.present) {
      EXPECT_NE(all.find(p), std::string::npos)
          << "kept " << c.area_kept << ", backward " << c.backward << ": no \"" << p << "\" in\n"
          << all;
    }
    for (const std::string& a : c.absent) {
      EXPECT_EQ(all.find(a), std::string::npos)
          << "kept " << c.area_kept << ", backward " << c.backward << ": \"" << a << "\" in\n"
          << all;
    }
  }
}

// Fuller states than those have more lines than the corner holds at 14 px: a breakdown, zoomed,
// with a note, and with the area kept too, under the colour bar; and a caption of curvatures
// far from 1 is wider than a line. corner_block sets those smaller, so that the block (drawn
// text_block_margin_px from the corner) stays within 420 x 260 at 800 x 800, but never below
// 7 px; a block that fits keeps its size and its pixels.
TEST(OverlayText, FullerBlocksAreSetSmallerToStayInTheCorner) {
  overlay_facts broken = healthy();
  broken.mode = overlay_mode::stopped;
  broken.window = true;
  broken.broken_down = true;
  broken.commands = 123456;
  broken.failed = 12345;
  broken.t = broken.breakdown_t = 0.123456789;
  broken.lifetime = 0.2345678901;
  broken.curvature_colours = true;
  broken.zoom = true;
  broken.zoom_factor = 123.456;
  broken.note = "saved quellform-0001.png";
  overlay_facts broken_kept = broken;
  broken_kept.normalized = true;
  broken_kept.t_real = 0.0123456789;
  broken_kept.tau = 1.23456789e10;
  const curvature_scale usual_bar{1, -0.367703, 4.74218};
  const curvature_scale far_bar{1, -9.87654321e-12, 9.87654321e12};
  for (const overlay_facts& f : {broken, broken_kept}) {
    for (const curvature_scale* bar : {&usual_bar, &far_bar}) {
      const std::vector<std::string> lines = overlay_lines(f);
      const std::string what = std::to_string(lines.size()) + " lines:\n" + joined(lines);
      const text_block_image block = corner_block(lines, bar, 14, 800, 800);
      EXPECT_LE(block.width + text_block_margin_px, overlay_corner_width) << what;
      EXPECT_LE(block.height + text_block_margin_px, overlay_corner_height) << what;
      EXPECT_LT(block.height, overlay_image(lines, bar, 14).height) << what;
      // In a 400 x 400 window the text is at its least size already (7 px) and stays there.
      const text_block_image small = corner_block(lines, bar, 7, 400, 400);
      EXPECT_EQ(small.height, overlay_image(lines, bar, 7).height) << what;
    }
  }
  // A block that fits: the same image as at its own size.
  const std::vector<std::string> few = overlay_lines(healthy());
  const text_block_image own = overlay_image(few, &usual_bar, 14);
  const text_block_image kept = corner_block(few, &usual_bar, 14, 800, 800);
  EXPECT_EQ(kept.width, own.width);
  EXPECT_EQ(kept.height, own.height);
  EXPECT_TRUE(kept.pixels == own.pixels);
}

// The overlay's size follows the frame's shorter side, within 7 and 56 px: a window of no size
// or of the largest size an int gives (which the window system may report) included.
TEST(OverlayText, TheFontFollowsTheFrameWithinItsBounds) {
  const struct {
    int width, height;
    double font_px;
  } cases[] = {{800, 800, 14},         {400, 400, 7},    {401, 301, 7},
               {1600, 1200, 21},       {1200, 1600, 21}, {3200, 4000, 56},
               {INT_MAX, INT_MAX, 56}, {0, 0, 7},        {-5, 800, 7}};
  for (const auto& c : cases) {
    EXPECT_EQ(overlay_font_px(c.width, c.height), c.font_px) << c.width << " x " << c.height;
  }
}

// Every number the batch tool also prints reads back to the same bits from the overlay.
TEST(OverlayText, FullNumbersReadBackBitForBit) {
  const double values[] = {0,          -0.0,
                           1,          0.1,
                           4 * 0.0001, 12.566354384203219,
                           1e-300,     -2.5e-310,
                           1e300,      0.49999935422261321,
                           0.1 + 0.2,  -1.7,
                           5e-324};
  for (const double v : values) {
    const std::string text = full_number(v);
    char reference[40];
    std::snprintf(reference, sizeof reference, "%.17g", v);
    EXPECT_EQ(text, reference);
    const double back = std::strtod(text.c_str(), nullptr);
    EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
  }
  EXPECT_EQ(full_number(NAN), "nan");
  EXPECT_EQ(full_number(-NAN), "nan");
  EXPECT_EQ(full_number(INFINITY), "inf");
  EXPECT_EQ(full_number(-INFINITY), "-inf");
}

}  // namespace
}  // namespace qf
