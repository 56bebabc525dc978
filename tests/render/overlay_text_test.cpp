// The words and numbers of the info overlay, over a table of states.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
  stopped.t = stopped.breakdown_t = 0.2132;
  stopped.lifetime = 0.2132 / 0.91;
  overlay_facts playing = healthy();
  playing.playing = true;
  playing.commands_per_frame = 16;
  overlay_facts backwards = healthy();
  backwards.play_forward = false;
  backwards.t = -0.0004;
  overlay_facts views = healthy();
  views.zoom = true;
  views.zoom_factor = 2.5;
  views.curvature_colours = true;
  views.note = "saved /tmp/quellform-0003.png";
  overlay_facts metric = healthy();
  metric.metric_view = true;
  metric.curvature_colours = true;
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
       {"flowing: ↑ / ↓ one step, space plays\n", "c3 = 0.09, c5 = 0.045\n",
        "20 commands since the shape was chosen, t = 0.0080000000000000002\n",
        "t is 2.0 % of the predicted lifetime 0.40000000000000002 = area(0)/(8π)\n",
        "area 10.053000000000001, roundness 0.25\n", "k_min 1.125, k_max 1.375\n",
        "paused: space plays forwards, 4 commands per frame\n"},
       {"broke down", "zoom", "curvature colours", "metric view", "c7", "curve"}},
      {"many modes, total curvature and entropy",
       many_modes,
       {"c3 = 0.09, c5 = 0.045, c9 = 0.05, c21 = -0.001\n",
        "total curvature 12.5 (4π = 12.566370614359172), entropy 81.25\n"},
       {"c7", "c11", "none"}},
      {"a shape from a curve, no entropy",
       curve,
       {"a shape from a curve: drags leave it as it is; f or ↑ to flow\n",
        "shape from a curve file (r,z), flowed on the general path; n returns to it\n",
        "entropy none (K ≤ 0 somewhere)\n"},
       {"c3 =", "drag with the left button"}},
      {"choosing",
       choosing,
       {"choosing a shape: drag with the left button; f or ↑ to flow\n",
        "0 commands since the shape was chosen, t = 0\n", "t is 0.0 % of"},
       {"broke down"}},
      {"stopped after a fallback",
       stopped,
       {"flow stopped\n",
        "\nthe flow broke down at t = 0.2132 (91 % of its predicted lifetime):\ndrag with the left "
        "button to choose a shape and start again\n"},
       {"flowing"}},
      {"playing",
       playing,
       {"playing forwards, 16 commands per frame (space pauses, + / - speed)\n"},
       {"paused"}},
      {"backwards",
       backwards,
       {"paused: space plays backwards", "predicted lifetime area(0)/(8π) = 0.40000000000000002\n",
        "t = -0.00040000000000000002\n"},
       {"% of"}},
      {"zoom, colours and a note",
       views,
       {"zoom to fit: the picture enlarged 2.5 times (the numbers are not)\n",
        "curvature colours: white at the mean 4π/area = 1.25\n", "saved /tmp/quellform-0003.png\n"},
       {"metric view"}},
      {"metric view",
       metric,
       {"metric view: m blue, h green, drawn at height 10 v - 8 for a value v\n",
        "white: the outline of the surface seen from the side, crossed by the 16 parallels\n"},
       {"curvature colours"}},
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
  EXPECT_NE(text.find("k_min -inf, k_max nan\n"), std::string::npos) << text;
  EXPECT_NE(text.find("t = nan\n"), std::string::npos) << text;
  EXPECT_NE(text.find("predicted lifetime area(0)/(8π) = inf\n"), std::string::npos) << text;
  EXPECT_NE(text.find("the flow broke down at t = nan:\ndrag"), std::string::npos) << text;
}

TEST(OverlayText, BreakdownPercentageOnlyWhereItMeansSomething) {
  EXPECT_EQ(breakdown_sentence(0.2132, 0.2132 / 0.91),
            "the flow broke down at t = 0.2132 (91 % of its predicted lifetime): drag with the "
            "left button to choose a shape and start again");
  for (const double lifetime : {0.0, -1.0, double(NAN), double(INFINITY)}) {
    EXPECT_EQ(breakdown_sentence(0.25, lifetime).find('%'), std::string::npos) << lifetime;
  }
  EXPECT_EQ(breakdown_sentence(-0.0084, 0.5).find('%'), std::string::npos);
  EXPECT_NE(breakdown_sentence(-0.0084, 0.5).find("t = -0.0084:"), std::string::npos);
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
