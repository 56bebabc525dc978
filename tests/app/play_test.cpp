// Play through the seam: the ticks the window would run between frames, run here by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/flow_record.h"
#include "app/play.h"
#include "app/window_seam.h"
#include "app/window_state.h"
#include "solver/measures.h"
#include "solver/normalize.h"
#include "solver/start_shape.h"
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
  outcomes.reserve(static_cast<std::size_t>(n));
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

  play_pace = 4;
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

  for (const double per_frame : {0.125, 1.0, 4.0, 16.0, 1024.0}) {
    reset_program_state();
    play_pace = per_frame;
    note_arrow(flow_direction::backward);
    toggle_play();
    const int ticks = run_ticks(1000);
    EXPECT_EQ(playing, 0) << per_frame;
    EXPECT_EQ(play_ticks_registered, 0) << per_frame;
    EXPECT_EQ(still_ok, 0) << per_frame;
    EXPECT_EQ(shape_record.commands, first_fallback + 1) << per_frame << ": stops at the first";
    EXPECT_EQ(ticks, static_cast<int>(std::ceil((first_fallback + 1) / per_frame))) << per_frame;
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
  // The start pace: the round sphere's 1203 commands in about 10 s.
  EXPECT_EQ(play_pace, 2);
  EXPECT_NEAR(1203 / play_commands_per_second(), 10, 0.05);
  const double up[] = {4, 8, 16, 32, 64, 128, 256, 512, 1024, 1024, 1024};
  for (const double expected : up) {
    play_faster();
    EXPECT_EQ(play_pace, expected);
  }
  for (const double expected :
       {512.0, 256.0, 128.0, 64.0, 32.0, 16.0, 8.0, 4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 0.125}) {
    play_slower();
    EXPECT_EQ(play_pace, expected);
  }
  EXPECT_EQ(play_commands_per_second(), 7.5) << "one command every eight frames";
  EXPECT_EQ(redisplay_requests, 25);
  EXPECT_EQ(playing, 0) << "the speed keys do not start play";
}

// Ticks at the steady clock's `times`, seconds, from a fresh play at `pace` on the round sphere;
// the commands they ran.
long long commands_by_the_clock(double pace, const std::vector<double>& times) {
  reset_program_state();
  play_pace = pace;
  toggle_play();
  for (const double t : times) {
    play_tick_at(t);
  }
  stop_playing();
  return shape_record.commands;
}

// `n` ticks `every` seconds apart, from `from`.
std::vector<double> ticks(int n, double every, double from = 1000) {
  std::vector<double> t;
  t.reserve(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    t.push_back(from + k * every);
  }
  return t;
}

TEST_F(Play, ThePaceIsKeptByTheClockNotByTheFrames) {
  // One second of ticks at 60, 30 and 50 per second: the same commands at each rate, within the
  // one command that the credit carries past the end (the first tick counts one frame, so n
  // ticks span n - 1 intervals and one frame more).
  struct case_ {
    const char* name;
    double pace;
    std::vector<double> times;
    long long least, most;
  };
  std::vector<double> stall = ticks(10, 1.0 / 60);
  stall.push_back(stall.back() + 5);  // five seconds late: the machine was busy
  const std::vector<double> still(20, 1000.0);
  const case_ cases[] = {
      {"60 ticks a second at the start pace", 2, ticks(61, 1.0 / 60), 121, 122},
      {"30 ticks a second", 2, ticks(31, 1.0 / 30), 121, 122},
      {"50 ticks a second", 2, ticks(51, 1.0 / 50), 121, 122},
      {"one command every eight frames", 0.125, ticks(61, 1.0 / 60), 7, 8},
      {"64 per frame, ten frames", 64, ticks(10, 1.0 / 60), 639, 640},
      // A late tick earns two frames, not the stall's 300: play slows down, it does not jump.
      {"a stall is not made up", 2, stall, 23, 24},
      // The first tick earns one frame, and a clock that stands still nothing more.
      {"a clock standing still", 2, still, 2, 2},
  };
  for (const case_& c : cases) {
    const long long n = commands_by_the_clock(c.pace, c.times);
    EXPECT_GE(n, c.least) << c.name;
    EXPECT_LE(n, c.most) << c.name;
  }
}

TEST_F(Play, TheAreaKeepingPlayEndsOnceRoundAndSaysSo) {
  // Reference: the first command after which the area-keeping flow of c3 = 0.3 is round.
  ASSERT_TRUE(start_shape(0.3, 0));
  set_normalized_flow(true);
  long long first_round = 0;
  for (long long k = 1; k <= 20000 && first_round == 0; ++k) {
    ASSERT_NE(flow_command(flow_direction::forward), flow_outcome::fallback) << k;
    if (roundness(curvature_extremes(), metric_area()) < round_enough) first_round = k;
  }
  ASSERT_GT(first_round, 0);

  reset_program_state();
  ASSERT_TRUE(start_shape(0.3, 0));
  note_shape_chosen();
  set_normalized_flow(true);
  play_pace = 1;
  toggle_play();
  const int ran = run_ticks(30000);
  EXPECT_EQ(playing, 0);
  EXPECT_EQ(play_ticks_registered, 0);
  EXPECT_EQ(shape_record.commands, first_round) << "stops at the first round command";
  EXPECT_EQ(ran, first_round);
  EXPECT_EQ(window_note.rfind("round: roundness ", 0), 0u) << window_note;
  EXPECT_NE(window_note.find("after τ = "), std::string::npos) << window_note;
  EXPECT_EQ(note_alert, 1) << "told with the info overlay off too";

  // Played again, the round surface runs on: the stop is for reaching round, not for being it.
  clear_news();
  toggle_play();
  EXPECT_EQ(run_ticks(50), 50);
  EXPECT_EQ(playing, 1);
  EXPECT_EQ(shape_record.commands, first_round + 50);
  stop_playing();

  // Without the area kept, the plain flow of the same shape plays past the same roundness.
  reset_program_state();
  ASSERT_TRUE(start_shape(0.3, 0));
  note_shape_chosen();
  play_pace = 1024;
  toggle_play();
  run_ticks(30000);
  EXPECT_EQ(show_breakdown, 1) << "the plain flow ends in its breakdown, not as round";
  EXPECT_EQ(window_note, "");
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
