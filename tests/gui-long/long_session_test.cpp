// A long session in the real window under Xvfb: the up arrow held down for over a minute with the
// X server's key repeat, then rounds of drags and menu choices. At the end the program must still
// run, hold no more resident memory at rest than 1 MiB beyond what it held at rest after its
// warm-up, answer a key with a new picture, and end with status 0 through "Quit".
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
constexpr int rounds = 6;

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

  program_window window;
};

TEST_F(LongSession, HeldKeyThenDragsAndMenusLeaveTheProgramSound) {
  const pid_t pid = window.pid();

  // Warm-up, before the session that is measured: every kind of frame and window the session
  // shows, then frames in a quick succession for a while. Mesa's software rasteriser compiles a
  // pipeline variant the first time a combination of GL state is drawn (the spotlight off, the
  // unlit metric view), GLUT gives a menu window its buffers the first time it is shown, and
  // the memory allocator's heap settles over the frames that follow: measured, 1.8 MiB for the
  // main menu, 3.9 MiB for the submenu, about 1 MiB for the other variants, and 0.6 MiB over
  // the next 10 seconds of frames, after which the resident size stays flat. None of this
  // changes the metric, so the held up arrow below still starts from the round sphere.
  ASSERT_TRUE(window.choose_from_menu(100, 100, 2, 8, 0, 2)) << window.error();  // "Turn off"
  window.key("m");
  ASSERT_TRUE(window.choose_from_menu(100, 100, 2, 8, 1, 2)) << window.error();  // "Turn on"
  window.key("s");
  window.drag(2, 400, 400, 420, 420, 4);
  window.drag(2, 420, 420, 400, 400, 4);
  run_command("xdotool keydown Right");
  std::this_thread::sleep_for(std::chrono::seconds(warm_up_seconds));
  run_command("xdotool keyup Right");
  const long rss_after_warm_up = resident_kb_at_rest(window);
  ASSERT_GT(rss_after_warm_up, 0) << "the window did not come to rest after the warm-up";

  // The up arrow held: one press, then the server's repeats.
  const clock_type::time_point start = clock_type::now();
  run_command("xdotool keydown Up");
  sleep_until(start + std::chrono::seconds(1));
  const long rss_first_second = resident_kb(pid);
  ASSERT_GT(rss_first_second, 0);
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
  const long rss_after_hold = resident_kb_at_rest(window);

  // Drags and menu switches: a new shape chosen by a drag (which also mends the health the
  // failed flow commands took), flow mode, a trackball and a spotlight drag, the spotlight off
  // and on, both views, a few flow commands.
  for (int round = 0; round < rounds; ++round) {
    ASSERT_TRUE(window.choose_from_menu(100, 100, 0, 8)) << window.error();  // "New shape"
    window.drag(1, 400, 400, 430 + 10 * round, 420, 15);
    ASSERT_TRUE(window.choose_from_menu(100, 100, 1, 8)) << window.error();  // "Flow"
    window.drag(1, 300, 300, 520, 360, 15);
    window.drag(2, 400, 400, 300, 520, 15);
    ASSERT_TRUE(window.choose_from_menu(100, 100, 2, 8, 0, 2)) << window.error();  // "Turn off"
    ASSERT_TRUE(window.choose_from_menu(100, 100, 2, 8, 1, 2)) << window.error();  // "Turn on"
    window.key("m");
    window.key("Up", 10);
    window.key("s");
    window.key("Right", 5);
    ASSERT_TRUE(window.running()) << "the program ended in round " << round;
    std::cerr << "resident memory after round " << round + 1 << ": " << resident_kb(pid) << " kB\n";
  }

  // Still there, and no bigger.
  ASSERT_TRUE(window.running());
  const long rss_end = resident_kb_at_rest(window);
  std::cerr << "resident memory at rest: " << rss_after_warm_up << " kB after the warm-up, "
            << rss_after_hold << " kB after the hold, " << rss_end << " kB at the end ("
            << rss_first_second << " kB one second into the hold)\n";
  EXPECT_LE(std::labs(rss_after_hold - rss_after_warm_up), rss_tolerance_kb);
  EXPECT_LE(std::labs(rss_end - rss_after_warm_up), rss_tolerance_kb);

  // Still answering: "m" brings the metric view, which differs from the surface view in far
  // more than a thousand pixels.
  bool settled = false;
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
