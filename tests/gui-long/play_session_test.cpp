// A long session of play in the real window under Xvfb: the area-keeping flow on, play at its
// fastest (1,024 flow commands a frame) for a minute, then rounds of menu choices, drags and
// every key the window knows. At the end the program must still run, hold no more memory of its
// own (RssAnon, see session_measures.h) than 1 MiB beyond what it held after the warm-up, answer a
// key, and end with status 0 through "q".
//
// Why play is known to have run all the time: the info overlay is on, and its count of flow
// commands changes from one screenshot to the next; and why the area-keeping flow was on: the
// surface, the round sphere or a member next to it, keeps its size,
// where the plain flow would have shrunk it away within the first few frames (the round
// sphere's first fallback comes at command 1,203, and that would have ended play).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/gui-long/session_measures.h"
#include "tests/gui/picture.h"
#include "tests/gui/x_session.h"

namespace qf::gui {
namespace {

using clock_type = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Seconds of play at full speed.
constexpr int play_seconds = 60;
// Seconds of play in the warm-up.
constexpr int warm_up_seconds = 10;
// Rounds of menus, drags and keys after the minute of play.
constexpr int rounds = 3;
// Doublings from 4 commands per frame to 1,024.
constexpr int doublings = 8;

// Entries of the main menu and of its View submenu, top to bottom.
constexpr int main_entries = 8;
constexpr int menu_new_shape = 0, menu_flow = 1, menu_spotlight = 2, menu_quit = 3, menu_view = 4,
              menu_play = 5, menu_save = 6;
constexpr int view_entries = 6;  // Info, Help, Curvature colours, Zoom to fit, Reset view, Area

// The top left corner, where the info overlay is drawn.
bool overlay_moved(const screenshot& a, const screenshot& b) {
  return differing_pixels(a, b, 0, 0, 300, 200) > 0;
}

// "W x H" of a complete PNG file (its signature, the size in its IHDR chunk, IEND at the very
// end), or what is wrong with it.
std::string png_size(const std::string& path) {
  const std::string bytes = file_text(path);
  static const std::string signature = "\x89PNG\r\n\x1a\n";
  static const std::string end("\0\0\0\0IEND\xae\x42\x60\x82", 12);
  if (bytes.size() < 45 || bytes.compare(0, 8, signature) != 0 ||
      bytes.compare(bytes.size() - 12, 12, end) != 0) {
    return "not a complete PNG file (" + std::to_string(bytes.size()) + " bytes)";
  }
  auto big_endian = [&](std::size_t at) {
    unsigned v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      v = (v << 8) | static_cast<unsigned char>(bytes[at + k]);
    }
    return v;
  };
  return std::to_string(big_endian(16)) + " x " + std::to_string(big_endian(20));
}

class PlaySession : public testing::Test {
 protected:
  void SetUp() override {
    // Pictures ("p", "Save picture") land in the program's working directory: one of its own.
    char pattern[] = "/tmp/quellform-play-session-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    pictures = pattern;
    old_directory = fs::current_path();
    fs::current_path(pictures);
    const bool started = window.start({}, artefact_path("play-session-stdout.txt"),
                                      artefact_path("play-session-stderr.txt"));
    fs::current_path(old_directory);
    ASSERT_TRUE(started) << window.error();
  }
  void TearDown() override {
    window.stop();
    if (!pictures.empty()) {
      fs::remove_all(pictures);
    }
  }

  void save(const screenshot& s, const char* name) {
    const std::string path = artefact_path(name);
    s.save(path);
    std::cerr << "screenshot: " << path << "\n";
  }

  // Both menus with each of their entries that changes only the view, twice, so that the view
  // ends as it began; the spotlight off and on.
  ::testing::AssertionResult every_menu() {
    for (int entry = 0; entry < 5; ++entry) {
      for (int twice = 0; twice < 2; ++twice) {
        if (!window.choose_from_menu(100, 100, menu_view, main_entries, entry, view_entries)) {
          return ::testing::AssertionFailure() << window.error();
        }
      }
    }
    if (!window.choose_from_menu(100, 100, menu_spotlight, main_entries, 0, 2) ||
        !window.choose_from_menu(100, 100, menu_spotlight, main_entries, 1, 2) ||
        !window.choose_from_menu(100, 100, menu_save, main_entries)) {
      return ::testing::AssertionFailure() << window.error();
    }
    return ::testing::AssertionSuccess();
  }

  // Menus, drags and every key: a shape chosen by a drag, flowed by the arrows, played in both
  // directions, the overlays, colours, zoom and reset, pictures, the speed down and up, the
  // area-keeping flow off and on, a new shape; play paused at the end, and every switch as it
  // was (each toggled twice).
  ::testing::AssertionResult every_input(int round) {
    if (!window.choose_from_menu(100, 100, menu_new_shape, main_entries)) {
      return ::testing::AssertionFailure() << window.error();
    }
    window.drag(1, 400, 400, 430 + 10 * round, 420, 15);
    if (!window.choose_from_menu(100, 100, menu_flow, main_entries)) {
      return ::testing::AssertionFailure() << window.error();
    }
    window.drag(1, 300, 300, 520, 360, 15);
    window.drag(2, 400, 400, 300, 520, 15);
    if (::testing::AssertionResult menus = every_menu(); !menus) {
      return menus;
    }
    if (!window.choose_from_menu(100, 100, menu_play, main_entries)) {
      return ::testing::AssertionFailure() << window.error();
    }
    window.key("Up", 5);  // stops play
    window.key("space");
    window.key("Down");
    window.key("space");
    window.key("i h k z r p minus plus a m s Right Left question i k z a n f");
    window.key("space");
    window.key("space");
    // Back to the shape near the round sphere the round started from, healthy again, with the
    // direction of play forward.
    if (!window.choose_from_menu(100, 100, menu_new_shape, main_entries)) {
      return ::testing::AssertionFailure() << window.error();
    }
    window.drag(1, 430 + 10 * round, 420, 400, 400, 15);
    if (!window.choose_from_menu(100, 100, menu_flow, main_entries)) {
      return ::testing::AssertionFailure() << window.error();
    }
    window.key("Up");
    if (!window.running()) {
      return ::testing::AssertionFailure() << "the program ended";
    }
    return ::testing::AssertionSuccess();
  }

  program_window window;
  std::string pictures;
  fs::path old_directory;
};

TEST_F(PlaySession, AMinuteOfFastAreaKeepingPlayThenMenusDragsAndKeysLeaveTheProgramSound) {
  const pid_t pid = window.pid();

  // Warm-up, before the minute that is measured: one round of every input below (every kind of
  // frame and window the session shows: the menus, the overlays, the colours, zoom, the metric
  // view, saved pictures, other shapes), then play for a while, so that Mesa's pipelines, GLUT's
  // menu windows, Cairo's and fontconfig's caches and the heap have settled (see
  // long_session_test.cpp).
  ASSERT_TRUE(every_input(rounds));
  window.key("h");
  window.key("h");
  window.key("k");
  window.key("z");
  window.key("i");
  window.key("m");
  window.key("s");
  window.key("p");
  window.key("a");  // the area-keeping flow on
  for (int k = 0; k < doublings; ++k) {
    window.key("plus");
  }
  window.key("space");
  std::this_thread::sleep_for(std::chrono::seconds(warm_up_seconds));
  window.key("space");
  const long rss_after_warm_up = private_kb_at_rest(window);
  ASSERT_GT(rss_after_warm_up, 0) << "the window did not come to rest";
  window.key("space");

  // The minute of play.
  const clock_type::time_point start = clock_type::now();
  std::this_thread::sleep_until(start + std::chrono::seconds(1));
  const long rss_first_second = private_kb(pid);
  ASSERT_GT(rss_first_second, 0);
  screenshot earlier = window.shot();
  const double radius_at_start = silhouette_radius(earlier);
  for (int second = 2; second <= play_seconds; second += 10) {
    std::this_thread::sleep_until(start + std::chrono::seconds(second));
    ASSERT_TRUE(window.running()) << "the program ended " << second << " s into play";
    const screenshot now = window.shot();
    if (!overlay_moved(earlier, now)) {
      save(now, "play-session-stopped.png");
    }
    ASSERT_TRUE(overlay_moved(earlier, now))
        << second << " s into play the info overlay stands still: play has stopped";
    EXPECT_NEAR(silhouette_radius(now), radius_at_start, 3)
        << "the surface changed its size: the area-keeping flow is off";
    earlier = now;
  }
  std::this_thread::sleep_until(start + std::chrono::seconds(play_seconds));
  window.key("space");  // pause
  const long rss_after_play = private_kb_at_rest(window);

  for (int round = 0; round < rounds; ++round) {
    ASSERT_TRUE(every_input(round)) << "round " << round;
    std::cerr << "memory after round " << round + 1 << ": " << memory_line(pid) << "\n";
  }

  ASSERT_TRUE(window.running());
  const long rss_end = private_kb_at_rest(window);
  std::cerr << "the program's own memory (RssAnon) at rest: " << rss_after_warm_up
            << " kB after the warm-up, " << rss_after_play << " kB after the minute of play, "
            << rss_end << " kB at the end (" << rss_first_second << " kB one second into play)\n";
  EXPECT_LE(std::labs(rss_after_play - rss_after_warm_up), rss_tolerance_kb);
  EXPECT_LE(std::labs(rss_end - rss_after_warm_up), rss_tolerance_kb);

  // Still answering: "m" brings the metric view, far from the surface view.
  bool settled = false;
  const screenshot before = screenshot_at_rest(window, settled);
  window.key("m");
  bool answered = false;
  const screenshot metric_view = window.wait_for(
      [&](const screenshot& s) { return differing_pixels(s, before) > 1000; }, answered);
  if (!answered) {
    save(metric_view, "play-session-no-answer.png");
  }
  EXPECT_TRUE(answered) << "the key m changed nothing on screen";

  window.key("q");
  EXPECT_EQ(window.wait_for_exit(answer_timeout), 0);

  // Every picture asked for was saved, complete, and none failed.
  const std::string errors = file_text(artefact_path("play-session-stderr.txt"));
  EXPECT_EQ(errors.find("quellform:"), std::string::npos) << errors;
  std::istringstream saved(file_text(artefact_path("play-session-stdout.txt")));
  int count = 0;
  for (std::string path; std::getline(saved, path); ++count) {
    EXPECT_EQ(png_size(path), "800 x 800") << path;
  }
  // Two in each round and in the warm-up's round (the menu's "Save picture" and the key p), one
  // more in the warm-up.
  EXPECT_EQ(count, 1 + 2 * (rounds + 1)) << "pictures saved";
}

}  // namespace
}  // namespace qf::gui
