// A long session in the real window under Xvfb: the up arrow held down for over a minute with the
// X server's key repeat, then rounds of drags and menu choices. At the end the program must still
// run, hold no more memory of its own at rest than 1 MiB beyond what it held at rest after its
// warm-up (see session_measures.h for what is measured and why), answer a key with a new
// picture, and end with status 0 through "Quit".
//
// Why the held key is known to have repeated: the round sphere shrinks as h = 1 - 2t, t = 0.0004
// per flow command, so its silhouette radius falls as sqrt(1 - 0.0008 n) from 263.9 px. Below
// half of that (h < 0.25) takes more than 937 commands, which one press of a key cannot give;
// the hold of 62 s at Xvfb's 25 repeats per second gives about 1,530, well past the first
// fallback (command 1,203), after which every command falls back and the sphere stays put.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "solver/metric_state.h"
#include "tests/gui-long/session_measures.h"
#include "tests/gui/picture.h"
#include "tests/gui/x_session.h"

namespace qf::gui {
namespace {

using clock_type = std::chrono::steady_clock;

// Seconds the up arrow is held.
constexpr int hold_seconds = 62;
// Seconds of the spin key held in the warm-up.
constexpr int warm_up_seconds = 15;
// Rounds of drags and menu choices after the hold.
constexpr int rounds = 5;
// Rounds of the warm-up: at least, and at most before its memory must have settled.
constexpr int least_warm_up_rounds = 3;
constexpr int most_warm_up_rounds = 8;

void sleep_until(clock_type::time_point t) {
  std::this_thread::sleep_until(t);
}

class LongSession : public testing::Test {
 protected:
  void SetUp() override {
    // The X server repeats a held key only with auto repeat on (Xvfb starts with it on; make
    // sure, since the whole test rests on it).
    int status = 0;
    run_command("xset r on", &status);
    ASSERT_EQ(status, 0) << "xset r on failed";
    const std::string settings = run_command("xset q");
    ASSERT_NE(settings.find("auto repeat:  on"), std::string::npos) << settings;
    ASSERT_TRUE(window.start()) << window.error();
  }
  void TearDown() override {
    run_command("xdotool keyup Up");
    run_command("xdotool keyup Right");
    window.stop();
  }

  void save(const screenshot& s, const char* name) {
    const std::string path = artefact_path(name);
    s.save(path);
    std::cerr << "screenshot: " << path << "\n";
  }

  // One round: a shape chosen by a drag out and the same drag back (the sum of the two steps
  // is the shape it started from, to rounding), with the drag's frames in the shape-choosing
  // colours; flow mode, a trackball and a spotlight drag, the spotlight off and on, both views,
  // a few flow commands and spin steps.
  ::testing::AssertionResult one_round(int round) {
    if (!window.choose_from_menu(100, 100, 0, 8)) {  // "New shape"
      return ::testing::AssertionFailure() << window.error();
    }
    window.drag(1, 400, 400, 430 + 10 * round, 420, 15);
    if (!window.choose_from_menu(100, 100, 0, 8)) {
      return ::testing::AssertionFailure() << window.error();
    }
    window.drag(1, 430 + 10 * round, 420, 400, 400, 15);
    if (!window.choose_from_menu(100, 100, 1, 8)) {  // "Flow"
      return ::testing::AssertionFailure() << window.error();
    }
    window.drag(1, 300, 300, 520, 360, 15);
    window.drag(2, 400, 400, 300, 520, 15);
    if (!window.choose_from_menu(100, 100, 2, 8, 0, 2) ||  // "Turn off"
        !window.choose_from_menu(100, 100, 2, 8, 1, 2)) {  // "Turn on"
      return ::testing::AssertionFailure() << window.error();
    }
    window.key("m");
    window.key("Up", 10);
    window.key("s");
    window.key("Right", 5);
    if (!window.running()) {
      return ::testing::AssertionFailure() << "the program ended in round " << round;
    }
    return ::testing::AssertionSuccess();
  }

  program_window window;
};

TEST_F(LongSession, HeldKeyThenDragsAndMenusLeaveTheProgramSound) {
  const pid_t pid = window.pid();

  // Warm-up, before the session that is measured: every kind of frame and window the session
  // shows, the flow's fallback, then rounds like those measured until the memory has settled.
  // What fills once, measured (RssAnon and /proc/PID/smaps at rest, before and after each step):
  // Mesa's software rasteriser compiles a pipeline variant the first time a combination of GL
  // state is drawn (the spotlight off, the unlit metric view, the shape-choosing colours), GLUT
  // gives a menu window its buffers the first time it is shown (1.8 MiB for the main menu, 3.9
  // MiB for the submenu, about 1 MiB for the other variants); the first fallback of the flow
  // touches 364 kB of the program's static arrays that nothing before did; the first round of
  // drags and menus took 1.1 MiB more in one run of four, none in the others (the pipeline
  // variants and menu windows above, compiled and given when first needed). None of this changes
  // the metric: the backward flow's fallback is mended by the shape chosen in the first round,
  // and each round's shape drag is undone by the next, so the held up arrow below still starts
  // from the round sphere (to rounding).
  ASSERT_TRUE(window.choose_from_menu(100, 100, 2, 8, 0, 2)) << window.error();  // "Turn off"
  window.key("m");
  ASSERT_TRUE(window.choose_from_menu(100, 100, 2, 8, 1, 2)) << window.error();  // "Turn on"
  window.key("s");
  window.drag(2, 400, 400, 420, 420, 4);
  window.drag(2, 420, 420, 400, 400, 4);
  run_command("xdotool keydown Right");
  std::this_thread::sleep_for(std::chrono::seconds(warm_up_seconds));
  run_command("xdotool keyup Right");
  // The round sphere flowed backward falls back at its 84th command.
  window.key("Down", 90);
  // The words the corner shows, set once in their font: the info overlay's (which the forward
  // breakdown's share), the help's and the backward breakdown's above; the font's glyphs are
  // cached the first time each is set.
  window.key("i", 2);
  window.key("h", 2);
  // Rounds until the readings at rest have stopped rising (readings_settled).
  std::vector<long> warm_up_readings;
  bool settled = false;
  for (int round = 0; round < most_warm_up_rounds && !settled; ++round) {
    ASSERT_TRUE(one_round(round));
    const long kb = private_kb_at_rest(window);
    ASSERT_GT(kb, 0) << "the window did not come to rest in warm-up round " << round + 1;
    warm_up_readings.push_back(kb);
    std::cerr << "warm-up round " << round + 1 << ": " << memory_line(pid) << "\n";
    settled = round + 1 >= least_warm_up_rounds && readings_settled(warm_up_readings);
  }
  ASSERT_TRUE(settled) << "the program's own memory still grew after " << most_warm_up_rounds
                       << " warm-up rounds: " << readings_text(warm_up_readings);
  const long level_after_warm_up = memory_level(warm_up_readings);

  // The up arrow held: one press, then the server's repeats.
  const clock_type::time_point start = clock_type::now();
  run_command("xdotool keydown Up");
  sleep_until(start + std::chrono::seconds(hold_seconds));
  run_command("xdotool keyup Up");
  ASSERT_TRUE(window.running()) << "the program ended while the key was held";

  // Every repeat is a flow command; the queue may still be draining.
  bool shrunk = false;
  const screenshot after_hold = window.wait_for(
      [](const screenshot& s) { return silhouette_radius(s) < 0.5 * sphere_silhouette; }, shrunk,
      60);
  if (!shrunk) {
    save(after_hold, "long-session-after-hold.png");
  }
  ASSERT_TRUE(shrunk) << "silhouette radius " << silhouette_radius(after_hold)
                      << " px: the held key did not repeat into enough flow commands";
  std::vector<long> after_hold_readings{private_kb_at_rest(window)};
  std::cerr << "after the hold: " << memory_line(pid) << "\n";

  // Rounds of drags and menu switches, as in the warm-up (the first shape drag also mends the
  // health the failed flow commands took): the reading after the hold and those after the first
  // two rounds tell what the hold kept, those after the last three what the session kept.
  std::vector<long> end_readings;
  for (int round = 0; round < rounds; ++round) {
    ASSERT_TRUE(one_round(round));
    const long kb = private_kb_at_rest(window);
    ASSERT_GT(kb, 0) << "the window did not come to rest in round " << round + 1;
    (round < 2 ? after_hold_readings : end_readings).push_back(kb);
    std::cerr << "round " << round + 1 << ": " << memory_line(pid) << "\n";
  }

  // Still there, and no bigger.
  ASSERT_TRUE(window.running());
  const long level_after_hold = memory_level(after_hold_readings);
  const long level_end = memory_level(end_readings);
  std::cerr << "the program's own memory at rest (RssAnon), middle of three readings: "
            << level_after_warm_up << " kB after the warm-up (" << readings_text(warm_up_readings)
            << "), " << level_after_hold << " kB after the hold ("
            << readings_text(after_hold_readings) << "), " << level_end << " kB at the end ("
            << readings_text(end_readings) << ")\n";
  EXPECT_LE(level_after_hold - level_after_warm_up, private_tolerance_kb)
      << "the hold of the up arrow kept memory";
  EXPECT_LE(level_end - level_after_warm_up, private_tolerance_kb)
      << "the session kept memory";

  // Still answering: "m" brings the metric view, which differs from the surface view in far
  // more than a thousand pixels.
  const screenshot before = screenshot_at_rest(window, settled);
  window.key("m");
  bool answered = false;
  const screenshot metric_view = window.wait_for(
      [&](const screenshot& s) { return differing_pixels(s, before) > 1000; }, answered);
  if (!answered) {
    save(metric_view, "long-session-no-answer.png");
  }
  EXPECT_TRUE(answered) << "the key m changed nothing on screen";

  ASSERT_TRUE(window.choose_from_menu(100, 100, 3, 8)) << window.error();  // "Quit"
  EXPECT_EQ(window.wait_for_exit(answer_timeout), 0);
}

}  // namespace
}  // namespace qf::gui
