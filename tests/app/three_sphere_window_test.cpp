// The window's 3-sphere driven through its real callbacks (keys, play ticks, the command line):
// play paced in flow time, the pinch and its words, surgery with c and with --surgery, the
// volume-keeping flow, the pictures' text chunks; and the 2-sphere left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/callbacks.h"
#include "app/command_line.h"
#include "app/display.h"
#include "app/play.h"
#include "app/seam_counter.h"
#include "app/three_sphere_window.h"
#include "app/window_state.h"
#include "geometry/three_sphere_profile.h"
#include "tests/app/app_fixture.h"
#include "util/number_text.h"

namespace qf {
namespace {

// The command line read and its start opened, as main does.
command_line open_with(std::vector<std::string> words) {
  words.insert(words.begin(), "quellform");
  static std::vector<std::string> storage;
  storage = words;
  std::vector<char*> argv;
  argv.reserve(storage.size() + 1);
  for (std::string& w : storage) argv.push_back(w.data());
  argv.push_back(nullptr);
  command_line line = read_command_line(static_cast<int>(storage.size()), argv.data());
  if (line.action == start_action::run) {
    start_command_line_shape(line);
  }
  return line;
}

bool has_line(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

// Play ticks (one frame each, no clock) until play stops by itself; the frames it took.
long long play_until_stopped(long long most_frames) {
  long long frames = 0;
  while (playing == 1 && frames < most_frames) {
    play_tick();
    ++frames;
  }
  return frames;
}

using ThreeSphereWindow = AppTest;

TEST_F(ThreeSphereWindow, CommandLineRefusalsInTheToolsWords) {
  struct case_ {
    std::vector<std::string> words;
    const char* message_part;
  };
  const case_ cases[] = {
      {{"--dimension", "4"}, "--dimension: \"4\" is not a whole number from 2 to 3"},
      {{"--dimension", "2.5"}, "--dimension: \"2.5\" is not a whole number from 2 to 3"},
      {{"--dimension"}, "--dimension needs a value"},
      {{"--surgery", "0.01"}, "--surgery needs --dimension 3"},
      {{"--dimension", "3", "--surgery", "0"}, "--surgery: \"0\" is not a radius above 0"},
      {{"--dimension", "3", "--surgery", "inf"}, "--surgery: \"inf\" is not a radius above 0"},
      {{"--dimension", "3", "--grid", "401"}, "cannot be used with --dimension 3"},
      // Positive between the poles, but near a pole psi_s = 1 - (1 + 27 c3) / (1 + 3 c3) phi^2 /
      // 2 + ... climbs above 1 for c3 < -1/27.
      {{"--dimension", "3", "--shape", "c3=-0.1"}, "cannot be drawn in space"},
      // Negative near the equator: no 3-sphere of revolution at all.
      {{"--dimension", "3", "--shape", "c3=-0.5"}, "not positive between the poles"},
  };
  for (const case_& c : cases) {
    reset_program_state();
    const command_line line = open_with(c.words);
    EXPECT_EQ(line.action, start_action::error) << joined(c.words);
    EXPECT_NE(line.message.find(c.message_part), std::string::npos)
        << joined(c.words) << "gave: " << line.message;
    EXPECT_EQ(window_dimension, 2) << joined(c.words);
  }
}

TEST_F(ThreeSphereWindow, OpensOnTheFamilyMemberAsTheToolStartsIt) {
  const command_line line = open_with({"--dimension", "3", "--shape", "c3=0.4"});
  ASSERT_EQ(line.action, start_action::run) << line.message;
  ASSERT_EQ(window_dimension, 3);
  ASSERT_EQ(sphere_pieces.size(), 1u);
  const std::optional<three_sphere> tool = three_sphere::family(std::vector<double>{0.4});
  ASSERT_TRUE(tool);
  const auto mine = sphere_pieces.front().state.radius();
  ASSERT_EQ(mine.size(), tool->radius().size());
  for (std::size_t k = 0; k < mine.size(); ++k) {
    ASSERT_EQ(mine[k], tool->radius()[k]) << "node " << k;
  }
  EXPECT_EQ(sphere_rule.start_largest, tool->measure().largest);
}

// The last 1 % of the neck's radius (from 1e-2 of the start's largest radius to the pinch at
// 1e-3 of it) takes at least 5 s of frames at 60 a second at the start pace, and the whole pinch
// can still be watched in under a minute.
TEST_F(ThreeSphereWindow, PlaySlowsItsClockAsTheNeckCloses) {
  for (const char* shape : {"c3=0.4", "c3=0.3"}) {
    reset_program_state();
    ASSERT_EQ(open_with({"--dimension", "3", "--shape", shape}).action, start_action::run);
    keyboard(' ', 0, 0);
    ASSERT_EQ(playing, 1);
    const double r0 = sphere_rule.start_largest;
    long long frames = 0;
    long long last_percent_frames = 0;
    std::optional<double> ratio_at_one_percent;
    while (playing == 1 && frames < 60 * 60) {
      play_tick();
      ++frames;
      if (sphere_pieces.front().state.neck_radius() < 0.01 * r0) {
        if (last_percent_frames++ == 0) ratio_at_one_percent = pinch_ratio_now();
      }
    }
    // psi_min^2 / (T - t) on its slow way to 2: 2 (1 - 1 / (2 |ln(T - t)|)) is about 1.9 at a
    // neck of 1 % of r0 (T - t ~ 5e-5); 5 % either way for the estimate's own error.
    ASSERT_TRUE(ratio_at_one_percent) << shape;
    EXPECT_NEAR(*ratio_at_one_percent, 1.9, 0.1) << shape;
    ASSERT_EQ(sphere_pieces.front().ending, three_sphere_ending::pinched) << shape;
    EXPECT_GE(last_percent_frames, 5 * play_frames_per_second) << shape;
    EXPECT_LT(frames, 60 * 60) << shape << ": the pinch takes more than a minute to play";
  }
}

TEST_F(ThreeSphereWindow, FrameFlowTimeIsAShareOfTheTimeLeft) {
  struct case_ {
    double left, pace, expected;
  };
  const case_ cases[] = {
      {0.05, start_play_pace, 0.05 * sphere_frame_share},
      {0.05, 2 * start_play_pace, 0.05 * 2 * sphere_frame_share},
      {0.05, most_commands_per_frame, 0.05 * sphere_most_frame_share},
      {0, start_play_pace, 0},
      {-1, start_play_pace, 0},
      {std::nan(""), start_play_pace, 0},
      {INFINITY, start_play_pace, 0},
  };
  for (const case_& c : cases) {
    EXPECT_DOUBLE_EQ(frame_flow_time(c.left, c.pace), c.expected)
        << "left " << c.left << ", pace " << c.pace;
  }
}

TEST_F(ThreeSphereWindow, UpArrowStepsTowardsThePinchAndDownArrowRefuses) {
  ASSERT_EQ(open_with({"--dimension", "3", "--shape", "c3=0.4"}).action, start_action::run);
  const double t0 = sphere_pieces.front().state.t();
  const double left0 = sphere_time_left();
  special(key_up, 0, 0);
  const double t1 = sphere_pieces.front().state.t();
  // One frame of play at the start pace, within one solver step.
  EXPECT_NEAR(t1 - t0, frame_flow_time(left0, start_play_pace),
              sphere_pieces.front().state.next_step());
  EXPECT_GT(t1, t0);
  EXPECT_EQ(choose_surface, 0);
  const int before = redisplay_requests;
  special(key_down, 0, 0);
  EXPECT_EQ(sphere_pieces.front().state.t(), t1) << "the down arrow changed the flow";
  EXPECT_GT(redisplay_requests, before);
  EXPECT_NE(window_note.find("forward only"), std::string::npos) << window_note;
}

TEST_F(ThreeSphereWindow, PinchWordsThenCutGivesTwoPiecesThatEachVanish) {
  ASSERT_EQ(open_with({"--dimension", "3", "--shape", "c3=0.4", "--info"}).action,
            start_action::run);
  keyboard(' ', 0, 0);
  play_until_stopped(60 * 60);
  ASSERT_EQ(sphere_pieces.size(), 1u);
  const sphere_piece& whole = sphere_pieces.front();
  ASSERT_EQ(whole.ending, three_sphere_ending::pinched);
  const std::vector<std::string> words = three_sphere_guidance_lines();
  EXPECT_TRUE(has_line(words, "the neck pinched at t = " + screen_number(whole.t_end) +
                                  ": the flow of the whole 3-sphere stops here; c cuts it"))
      << joined(words);
  show_info = 1;
  const std::vector<std::string> info = three_sphere_info_lines();
  for (const char* part :
       {"neck: radius", "time to the pinch", "ψ_min²/(T − t)", "|Rm| max", "bulbs:", "volume"}) {
    EXPECT_TRUE(has_line(info, part)) << part << " missing from\n" << joined(info);
  }
  // psi_min^2 / (T - t) tends to 2 (slowly: 2 (1 - 1 / (2 |ln(T - t)|))) on the way.
  keyboard(' ', 0, 0);
  EXPECT_EQ(playing, 0) << "play started after the pinch";

  keyboard('c', 0, 0);
  ASSERT_EQ(sphere_pieces.size(), 2u) << window_note;
  EXPECT_NE(window_note.find("cut at the neck of radius"), std::string::npos) << window_note;
  // North first: the north piece lies between the north pole and the neck, so at the default
  // dumbbell both are the halves of a symmetric shape.
  for (const sphere_piece& p : sphere_pieces) {
    EXPECT_FALSE(p.ending);
    EXPECT_EQ(p.state.t_real(), sphere_cut_t);
    EXPECT_TRUE(three_sphere_embeds(p.state));
  }
  keyboard('c', 0, 0);
  EXPECT_EQ(sphere_pieces.size(), 2u);
  EXPECT_NE(window_note.find("already cut"), std::string::npos) << window_note;

  keyboard(' ', 0, 0);
  ASSERT_EQ(playing, 1);
  const long long frames = play_until_stopped(60 * 60);
  EXPECT_LT(frames, 60 * 60);
  for (std::size_t i = 0; i < 2; ++i) {
    const sphere_piece& p = sphere_pieces[i];
    EXPECT_EQ(p.ending, three_sphere_ending::extinct) << "piece " << i;
    EXPECT_GT(p.t_end, sphere_cut_t) << "piece " << i;
  }
  const std::vector<std::string> after = three_sphere_guidance_lines();
  EXPECT_TRUE(has_line(after, "the north piece vanished at t = ")) << joined(after);
  EXPECT_TRUE(has_line(after, "the south piece vanished at t = ")) << joined(after);
  EXPECT_TRUE(has_line(after, "both pieces have vanished")) << joined(after);

  keyboard('\r', 0, 0);
  ASSERT_EQ(sphere_pieces.size(), 1u);
  EXPECT_EQ(sphere_pieces.front().state.t(), 0);
}

// A wide neck (c3 = 0.15: the equator a local minimum of the radius, far from the threshold near
// 0.27) opens as it flows, and the words say that the shape rounds; c then has no neck to cut.
TEST_F(ThreeSphereWindow, AWideNeckOpensAndTheWordsSaySoAndNothingIsCut) {
  ASSERT_EQ(open_with({"--dimension", "3", "--shape", "c3=0.15"}).action, start_action::run);
  ASSERT_TRUE(sphere_pieces.front().state.measure().neck) << "the start has a neck";
  EXPECT_TRUE(three_sphere_guidance_lines().empty()) << joined(three_sphere_guidance_lines());
  keyboard(' ', 0, 0);
  long long frames = 0;
  while (sphere_pieces.front().state.measure().neck && playing == 1 && frames < 3600) {
    play_tick();
    ++frames;
  }
  ASSERT_FALSE(sphere_pieces.front().state.measure().neck) << "the neck did not open";
  EXPECT_EQ(playing, 1) << "play stopped where the neck opened";
  const std::vector<std::string> words = three_sphere_guidance_lines();
  EXPECT_TRUE(has_line(words, "the neck has opened: this shape rounds")) << joined(words);
  EXPECT_EQ(sphere_forecast_now().ending, three_sphere_ending::extinct);
  EXPECT_FALSE(pinch_ratio_now()) << "no pinch, no psi_min^2 / (T - t)";
  keyboard('c', 0, 0);
  EXPECT_EQ(sphere_pieces.size(), 1u);
  EXPECT_NE(window_note.find("no neck to cut"), std::string::npos) << window_note;
}

TEST_F(ThreeSphereWindow, SurgeryRadiusCutsByItselfAtThatNeck) {
  const double rho = 0.05;
  ASSERT_EQ(open_with({"--dimension", "3", "--shape", "c3=0.4", "--surgery", "0.05"}).action,
            start_action::run);
  keyboard(' ', 0, 0);
  long long frames = 0;
  while (sphere_pieces.size() == 1 && playing == 1 && frames < 3600) {
    play_tick();
    ++frames;
  }
  ASSERT_EQ(sphere_pieces.size(), 2u);
  EXPECT_LE(sphere_cut_radius, rho);
  // Cut within one step of reaching rho: a step closes the neck by a small fraction of itself.
  EXPECT_GT(sphere_cut_radius, 0.99 * rho);
  // Play pauses there, the pieces as the cut left them, and the words say what was done.
  EXPECT_EQ(playing, 0);
  EXPECT_NE(window_note.find("cut at the neck of radius"), std::string::npos) << window_note;
  keyboard(' ', 0, 0);
  EXPECT_EQ(playing, 1) << "space plays the pieces on";
}

TEST_F(ThreeSphereWindow, VolumeKeepingFlowKeepsTheVolume) {
  ASSERT_EQ(open_with({"--dimension", "3", "--shape", "c3=0.1"}).action, start_action::run);
  const double volume = sphere_pieces.front().state.measure().volume;
  keyboard('a', 0, 0);
  EXPECT_EQ(sphere_rule.keep_volume, volume);
  keyboard(' ', 0, 0);
  for (int k = 0; k < 200 && playing == 1; ++k) {
    play_tick();
    const double v = sphere_pieces.front().state.measure().volume;
    ASSERT_NEAR(v / volume, 1, 1e-3) << "frame " << k;
  }
  EXPECT_GT(sphere_pieces.front().state.tau(), 0);
  keyboard('c', 0, 0);
  EXPECT_EQ(sphere_pieces.size(), 1u) << "cut under the volume-keeping flow";
  keyboard('a', 0, 0);
  EXPECT_EQ(sphere_rule.keep_volume, 0);
}

TEST_F(ThreeSphereWindow, PictureTextsCarryTheDimensionAndTheNeck) {
  ASSERT_EQ(open_with({"--dimension", "3", "--shape", "c3=0.4"}).action, start_action::run);
  special(key_up, 0, 0);
  const three_sphere_measures m = sphere_pieces.front().state.measure();
  ASSERT_TRUE(m.neck);
  const std::vector<output::png_text> texts = three_sphere_window_picture_texts();
  auto text_of = [&](const std::string& key) {
    for (const output::png_text& t : texts) {
      if (t.keyword == key) return t.text;
    }
    return std::string("(missing)");
  };
  EXPECT_EQ(text_of("dimension"), "3");
  EXPECT_EQ(text_of("c3"), full_number(0.4));
  EXPECT_EQ(text_of("neck"), full_number(*m.neck));
  EXPECT_EQ(text_of("neck_at"), full_number(m.neck_at));
  EXPECT_EQ(text_of("rm_max"), full_number(m.rm_max));
  EXPECT_EQ(text_of("volume"), full_number(m.volume));
  EXPECT_EQ(text_of("t"), full_number(sphere_pieces.front().state.t_real()));
  EXPECT_EQ(text_of("endings"), "flowing");
  keyboard(' ', 0, 0);
  play_until_stopped(60 * 60);
  keyboard('c', 0, 0);
  ASSERT_EQ(sphere_pieces.size(), 2u);
  const std::vector<output::png_text> cut = three_sphere_window_picture_texts();
  auto cut_text_of = [&](const std::string& key) {
    for (const output::png_text& t : cut) {
      if (t.keyword == key) return t.text;
    }
    return std::string("(missing)");
  };
  EXPECT_EQ(cut_text_of("t_cut"), full_number(sphere_cut_t));
  EXPECT_EQ(cut_text_of("pieces"), "2");
  EXPECT_EQ(cut_text_of("endings"), "flowing,flowing");
}

// k colours the 3-sphere by R on the round S^3's scale, and the bar is named and ranged so: the
// round 3-sphere is white throughout (R / R_V = 1), a dumbbell's neck is far above.
TEST_F(ThreeSphereWindow, CurvatureColoursAreTheScalarCurvatureOnItsFixedScale) {
  struct case_ {
    const char* shape;
    double least_max, most_min;
  };
  const case_ cases[] = {{"c3=0", 1 - 1e-3, 1 + 1e-3}, {"c3=0.4", 2, 1}};
  for (const case_& c : cases) {
    reset_program_state();
    ASSERT_EQ(open_with({"--dimension", "3", "--shape", c.shape}).action, start_action::run);
    keyboard('k', 0, 0);
    const view_description view = current_view();
    ASSERT_EQ(view.profiles.size(), 1u) << c.shape;
    EXPECT_FALSE(view.profiles.front().colour_units.empty()) << c.shape;
    EXPECT_STREQ(view.curvature.units_name, scalar_curvature_units_name) << c.shape;
    EXPECT_EQ(view.curvature.mean, 1) << c.shape;
    EXPECT_GE(view.curvature.k_max, c.least_max) << c.shape;
    EXPECT_LE(view.curvature.k_min, c.most_min) << c.shape;
    if (std::string(c.shape) == "c3=0") {
      EXPECT_NEAR(view.curvature.k_min, 1, 1e-3) << "the round 3-sphere is round";
      EXPECT_NEAR(view.curvature.k_max, 1, 1e-3) << "the round 3-sphere is round";
    }
  }
}

TEST_F(ThreeSphereWindow, DimensionTwoIsLeftAlone) {
  ASSERT_EQ(open_with({}).action, start_action::run);
  EXPECT_EQ(window_dimension, 2);
  const metric_snapshot before = metric_snapshot::take();
  keyboard('c', 0, 0);
  EXPECT_TRUE(unchanged_since(before));
  EXPECT_TRUE(sphere_pieces.empty());
  EXPECT_EQ(redisplay_requests, 0) << "c is ignored in dimension 2, as before";
  EXPECT_TRUE(window_note.empty()) << window_note;
  special(key_up, 0, 0);
  EXPECT_TRUE(sphere_pieces.empty());
  EXPECT_NE(tm, 0);
}

TEST_F(ThreeSphereWindow, ShapeDragMovesThroughTheFamilyWithTheVerdict) {
  ASSERT_EQ(open_with({"--dimension", "3"}).action, start_action::run);
  mouse(left_button, button_down, 100, 100);
  motion(200, 100);  // c3 from 0 to 0.1
  ASSERT_TRUE(sphere_start_modes);
  EXPECT_NEAR((*sphere_start_modes)[0], 0.1, 1e-12);
  EXPECT_EQ(sphere_pieces.front().state.radius()[400],
            three_sphere::family(std::vector<double>{(*sphere_start_modes)[0]})->radius()[400]);
  motion(0, 100);  // c3 = -0.1: |psi_s| > 1 next to the poles, refused
  EXPECT_NEAR((*sphere_start_modes)[0], 0.1, 1e-12);
  EXPECT_EQ(note_alert, 1);
  EXPECT_NE(window_note.find("|ψ_s| > 1"), std::string::npos) << window_note;
}

}  // namespace
}  // namespace qf
