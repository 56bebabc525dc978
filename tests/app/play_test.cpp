// Play through the seam: the ticks the window would run between frames, run here by hand.
#include <gtest/gtest.h>

#include <vector>

#include "app/flow_record.h"
#include "app/play.h"
#include "app/window_seam.h"
#include "app/window_state.h"
#include "tests/app/app_fixture.h"

namespace qf {
namespace {

class Play : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    set_play_ticks(false);
  }
  // Runs ticks while the window would (at most `limit`); how many ran.
  int run_ticks(int limit) {
    int ticks = 0;
    while (play_ticks_registered == 1 && ticks < limit) {
      play_tick();
      ++ticks;
    }
    return ticks;
  }
};

// The outcomes of `n` flow commands in `direction` from the start state, run directly.
std::vector<flow_outcome> reference_run(flow_direction direction, int n) {
  reset_program_state();
  std::vector<flow_outcome> outcomes;
  for (int k = 0; k < n; ++k) {
    outcomes.push_back(flow_command(direction));
  }
  return outcomes;
}

TEST_F(Play, EachTickRunsTheCommandsPerFrameAsTheArrowWould) {
  // Reference: 12 forward commands by hand, and the flow time the batch tool sums.
  reference_run(flow_direction::forward, 12);
  const metric_snapshot expected = metric_snapshot::take();
  double t = 0;
  for (int k = 0; k < 12; ++k) t += 4 * dt;
  reset_program_state();
  reset_seam_counts();

  toggle_play();
  EXPECT_EQ(playing, 1);
  EXPECT_EQ(play_ticks_registered, 1);
  EXPECT_EQ(choose_surface, 0) << "playing ends shape choosing, as a flow command does";
  EXPECT_EQ(redisplay_requests, 1);
  for (int tick = 0; tick < 3; ++tick) play_tick();  // 3 ticks of 4 commands
  EXPECT_TRUE(unchanged_since(expected));
  EXPECT_EQ(shape_record.commands, 12);
  EXPECT_TRUE(same_bits(shape_record.t, t)) << shape_record.t << " vs " << t;
  EXPECT_EQ(redisplay_requests, 4) << "one redraw per tick";

  toggle_play();
  EXPECT_EQ(playing, 0);
  EXPECT_EQ(play_ticks_registered, 0) << "no ticks while paused";
  EXPECT_EQ(redisplay_requests, 5);
}

TEST_F(Play, PlayingStopsByItselfAtTheFirstFallback) {
  // The round sphere's backward flow breaks down within 85 commands.
  const std::vector<flow_outcome> outcomes = reference_run(flow_direction::backward, 100);
  int first_fallback = 0;
  while (outcomes[first_fallback] != flow_outcome::fallback) ++first_fallback;
  reset_program_state();
  double t = 0;
  for (int k = 0; k < first_fallback; ++k) t -= 4 * 0.0001;

  for (const int per_frame : {1, 4, 16, 1024}) {
    reset_program_state();
    commands_per_frame = per_frame;
    note_arrow(flow_direction::backward);
    toggle_play();
    const int ticks = run_ticks(1000);
    EXPECT_EQ(playing, 0) << per_frame;
    EXPECT_EQ(play_ticks_registered, 0) << per_frame;
    EXPECT_EQ(still_ok, 0) << per_frame;
    EXPECT_EQ(shape_record.commands, first_fallback + 1) << per_frame << ": stops at the first";
    EXPECT_EQ(ticks, first_fallback / per_frame + 1) << per_frame;
    EXPECT_NEAR(shape_record.t, t, 1e-15) << per_frame;
    EXPECT_TRUE(same_bits(shape_record.breakdown_t, shape_record.t)) << per_frame;
  }
  // Once broken down, play refuses to start and says why.
  reset_seam_counts();
  toggle_play();
  EXPECT_EQ(playing, 0);
  EXPECT_EQ(play_ticks_registered, 0);
  EXPECT_NE(window_note.find("broken down"), std::string::npos) << window_note;
  EXPECT_EQ(redisplay_requests, 1);
}

TEST_F(Play, SpeedDoublesAndHalvesWithinItsBounds) {
  EXPECT_EQ(commands_per_frame, 4);
  const int up[] = {8, 16, 32, 64, 128, 256, 512, 1024, 1024, 1024};
  for (const int expected : up) {
    play_faster();
    EXPECT_EQ(commands_per_frame, expected);
  }
  for (const int expected : {512, 256, 128, 64, 32, 16, 8, 4, 2, 1, 1, 1}) {
    play_slower();
    EXPECT_EQ(commands_per_frame, expected);
  }
  EXPECT_EQ(redisplay_requests, 22);
  EXPECT_EQ(playing, 0) << "the speed keys do not start play";
}

TEST_F(Play, StopPlayingAndStrayTicks) {
  toggle_play();
  stop_playing();
  EXPECT_EQ(playing, 0);
  EXPECT_EQ(play_ticks_registered, 0);
  // A tick that GLUT delivers after the stop changes nothing.
  const metric_snapshot before = metric_snapshot::take();
  set_play_ticks(true);
  reset_seam_counts();
  play_tick();
  EXPECT_TRUE(unchanged_since(before));
  EXPECT_EQ(play_ticks_registered, 0);
  EXPECT_EQ(redisplay_requests, 0);
  EXPECT_EQ(shape_record.commands, 0);
}

}  // namespace
}  // namespace qf
