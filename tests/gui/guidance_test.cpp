// The real window under Xvfb for what a new user meets first: the menus (drawn whole when they
// first open, labelled with keys and states, closed by Escape under a window manager), the way
// back after a breakdown (Return), and the help in windows of every size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "tests/gui/picture.h"
#include "tests/gui/window_fixture.h"
#include "tests/gui/x_session.h"

namespace qf::gui {
namespace {

bool has_blue_lines(const screenshot& s) {
  return count(s, blue_line) > 2000;
}
bool has_green_lines(const screenshot& s) {
  return count(s, green_line) > 2000;
}
bool has_black_lines(const screenshot& s) {
  return count(s, green_line) < 50 && count(s, blue_line) < 50;
}

// The menu's own grey: freeglut fills a menu with a light grey and sets black text on it.
bool menu_grey(const std::array<int, 3>& p) {
  return p[0] > 120 && p[0] < 235 && p[0] == p[1] && p[1] == p[2];
}

// A menu drawn whole is mostly its grey: the text covers about a tenth of it. A menu drawn into
// the viewport of a different size is a black box with the entries at the bottom, about 60 %
// black.
bool drawn_whole(const screenshot& s) {
  if (s.empty()) return false;
  long grey = 0;
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) grey += menu_grey(s.at(x, y)) ? 1 : 0;
  }
  // The bottom rows too: a menu pushed down is cut off there, its last entry not grey.
  long bottom = 0;
  for (int x = 0; x < s.width; ++x) bottom += menu_grey(s.at(x, s.height - 2)) ? 1 : 0;
  return grey > 0.7 * s.width * s.height && bottom > 0.9 * s.width;
}

using Guidance = Window;

// The first menu, and its first submenu, come out whole without the pointer moving over them.
TEST_F(Guidance, TheFirstMenuAndSubmenuAreDrawnWhole) {
  expect_frame("blue lines", has_blue_lines);
  int width = 0;
  int height = 0;
  ASSERT_TRUE(window.open_menu(200, 200, width, height)) << window.error();
  bool whole = false;
  screenshot menu = window.wait_for_menu(drawn_whole, whole, 10);
  if (!whole) menu.save(artefact_path("first-menu.png"));
  EXPECT_TRUE(whole) << "the first menu is not drawn whole; see first-menu.png";
  // The submenu View (entry 4 of 8), also opened for the first time.
  ASSERT_TRUE(window.open_submenu(4, 8, width, height)) << window.error();
  menu = window.wait_for_menu(drawn_whole, whole, 10);
  if (!whole) menu.save(artefact_path("first-submenu.png"));
  EXPECT_TRUE(whole) << "the first submenu is not drawn whole; see first-submenu.png";
}

// The labels follow the state: the View submenu's widest entries end in ": off" and, once both
// switches are on, in ": on", so the submenu narrows (by 2 px in freeglut's Helvetica: "off" is
// one narrow letter longer than "on").
TEST_F(Guidance, MenuLabelsFollowTheSwitches) {
  expect_frame("blue lines", has_blue_lines);
  int width = 0;
  int off_width = 0;
  int height = 0;
  ASSERT_TRUE(window.open_menu(200, 200, width, height)) << window.error();
  ASSERT_TRUE(window.open_submenu(4, 8, off_width, height)) << window.error();
  // Closed by a click outside both menus, on the black background at the bottom left.
  run_command("xdotool mousemove 60 780 click 1");
  for (int k = 0; k < 100 && window.menus_shown() > 0; ++k) usleep(100000);
  ASSERT_EQ(window.menus_shown(), 0);
  window.key("k");
  window.key("a");
  settled();
  int on_width = 0;
  ASSERT_TRUE(window.open_menu(200, 200, width, height)) << window.error();
  ASSERT_TRUE(window.open_submenu(4, 8, on_width, height)) << window.error();
  EXPECT_LT(on_width, off_width) << "the labels did not change with k and a";
}

// Under a window manager the keyboard focus stays on the main window while a menu is open, so
// Escape arrives at the program: it closes the menu, and the program runs on.
TEST_F(Guidance, EscapeClosesAnOpenMenuUnderAWindowManager) {
  window_manager manager;
  ASSERT_TRUE(manager.running()) << "openbox did not start";
  // The program was started before the manager; it now manages the window and gives it the focus.
  run_command(
      "xdotool search --onlyvisible --name '^Quellform$' windowactivate --sync 2>/dev/null");
  expect_frame("blue lines", has_blue_lines);
  int width = 0;
  int height = 0;
  ASSERT_TRUE(window.open_menu(300, 300, width, height)) << window.error();
  window.key("Escape");
  for (int k = 0; k < 100 && window.menus_shown() > 0; ++k) usleep(100000);
  EXPECT_EQ(window.menus_shown(), 0) << "Escape did not close the menu";
  usleep(500000);
  EXPECT_TRUE(window.running()) << "Escape with a menu open ended the program";
  // Nothing else happened, and with the menu closed, Escape quits as before.
  expect_frame("blue lines still", has_blue_lines);
  window.key("Escape");
  EXPECT_EQ(window.wait_for_exit(answer_timeout), 0);
}

// After a breakdown Return starts the shape again: the lines leave black at once, and the next
// step and play work, where n left the flow broken.
TEST_F(Guidance, ReturnStartsTheShapeAgainAfterABreakdown) {
  expect_frame("blue lines", has_blue_lines);
  window.key("f");
  expect_frame("green lines", has_green_lines);
  // The backward flow of the round sphere breaks down within 85 steps.
  window.key("Down", 100);
  expect_frame("black lines after the breakdown", has_black_lines);
  window.key("n");
  expect_frame("blue lines after n", has_blue_lines);
  window.key("Up");
  expect_frame("black lines: after n the flow is still broken", has_black_lines);
  window.key("Return");
  expect_frame("green lines after Return", has_green_lines);
  window.key("Up");
  usleep(300000);
  expect_frame("green lines after a step", has_green_lines);
  window.key("space");
  usleep(1000000);
  const screenshot s = expect_frame("green lines while it plays", has_green_lines);
  EXPECT_TRUE(has_green_lines(s));
}

// Text in the top left corner: bright pixels over the black corner the sphere leaves free.
bool shows_text(const screenshot& s) {
  int n = 0;
  for (int y = 10; y < 60; ++y) {
    for (int x = 10; x < 300; ++x) {
      const std::array<int, 3> p = s.at(x, y);
      n += (p[0] + p[1] + p[2]) / 3 > 180 ? 1 : 0;
    }
  }
  return n > 40;
}

// Seconds of wall time from `start` until the window shows black lines: the round sphere's plain
// flow played to its breakdown.
double seconds_to_breakdown(program_window& window, std::chrono::steady_clock::time_point start,
                            double timeout) {
  bool ok = false;
  window.wait_for(has_black_lines, ok, timeout);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return ok ? seconds : -1;
}

// Play is paced by the clock: the round sphere's whole life, 1203 commands before the breakdown,
// takes 10 s at the start pace (120 commands a second of wall time), and 8 times less at 8
// times the pace. A machine that draws faster than 60 frames a second changes nothing; a loaded
// one can only be slower, so each pace is held to "never faster" closely and to "not much
// slower" loosely.
TEST_F(Guidance, PlayKeepsItsPaceByTheClock) {
  expect_frame("blue lines", has_blue_lines);
  struct case_ {
    int faster;  // presses of +
    double commands_per_second;
  };
  for (const case_ c : {case_{0, 120}, case_{3, 960}}) {
    window.key("Return");
    window.key("f");
    expect_frame("green lines", has_green_lines);
    if (c.faster > 0) window.key("plus", c.faster);
    const auto start = std::chrono::steady_clock::now();
    window.key("space");
    const double seconds = seconds_to_breakdown(window, start, 120);
    ASSERT_GT(seconds, 0) << "no breakdown within 120 s at " << c.commands_per_second;
    const double measured = 1203 / seconds;
    std::printf("%g commands per second asked, %.1f measured (%.2f s)\n", c.commands_per_second,
                measured, seconds);
    EXPECT_LE(measured, 1.1 * c.commands_per_second) << seconds << " s";
    EXPECT_GE(measured, 0.25 * c.commands_per_second) << seconds << " s";
    if (c.faster > 0) window.key("minus", c.faster);
  }
}

// The area-keeping play ends by itself once the surface is round, and says so in the corner
// with the info overlay off.
TEST_F(Guidance, TheAreaKeepingPlayEndsOnceRound) {
  expect_frame("blue lines", has_blue_lines);
  window.drag(1, 300, 400, 400, 400);  // c3 = 0.1: round after about 6400 commands
  window.key("a");
  window.key("plus", 9);  // 1024 commands a frame
  window.key("space");
  const screenshot told = expect_frame("the words in the corner", shows_text, 120);
  EXPECT_TRUE(shows_text(told));
  // Play has stopped: the picture holds still.
  const screenshot a = settled();
  usleep(1000000);
  const screenshot b = window.shot();
  EXPECT_EQ(a.rgb, b.rgb) << "the surface still changes: play did not stop";
  EXPECT_TRUE(has_green_lines(b)) << "it stopped round, not broken down";
}

// The bottom of the help's box, the last row in the left 300 columns that is lifted by the box
// over the black background (the round sphere leaves the corner black), -1 for none.
int help_bottom(const screenshot& s) {
  for (int y = s.height - 1; y >= 0; --y) {
    int box = 0;
    for (int x = 0; x < std::min(60, s.width); ++x) {
      const std::array<int, 3> p = s.at(x, y);
      box += p[0] > 3 && p[0] < 40 && p[0] == p[1] && p[1] == p[2] ? 1 : 0;
    }
    if (box > 30) return y;
  }
  return -1;
}

class FirstMinute : public Window {
 protected:
  bool keep_first_hint() override { return true; }
};

// At the start the corner says what to do first, in one line; the first key takes it away, and
// so does a first drag. Nothing else of the picture changes with it.
TEST_F(FirstMinute, TheHintShowsUntilTheFirstAction) {
  const screenshot start = expect_frame("the hint in the corner", shows_text);
  const int bottom = help_bottom(start);
  EXPECT_GT(bottom, 20);
  EXPECT_LT(bottom, 50) << "one line";
  window.key("r");
  const screenshot after = expect_frame(
      "the hint gone", [](const screenshot& s) { return !shows_text(s) && has_blue_lines(s); });
  // Only the corner changed.
  for (int y = 60; y < after.height; y += 7) {
    for (int x = 0; x < after.width; x += 7) {
      ASSERT_EQ(start.at(x, y), after.at(x, y)) << x << ", " << y;
    }
  }
  // Started again: a drag takes it away too.
  window.stop();
  ASSERT_TRUE(window.start()) << window.error();
  expect_frame("the hint again", shows_text);
  window.drag(1, 600, 600, 610, 600);
  expect_frame("the hint gone after a drag", [](const screenshot& s) { return !shows_text(s); });
}

class SmallWindow : public Window {
 protected:
  std::vector<std::string> arguments() override { return {"-geometry", "400x400"}; }
};

// In a 400 x 400 window the help comes in pages that fit it; h turns them and closes the help
// after the last.
TEST_F(SmallWindow, TheHelpFitsInPagesThatHTurns) {
  const screenshot before = expect_frame("blue lines", has_blue_lines);
  ASSERT_EQ(before.width, 400);
  window.key("h");
  screenshot page =
      expect_frame("the help's box", [](const screenshot& s) { return help_bottom(s) > 200; });
  std::vector<screenshot> pages;
  for (int k = 0; k < 8 && help_bottom(page) > 0; ++k) {
    EXPECT_LE(help_bottom(page), 400 - 10) << "page " << k << " runs off the window";
    pages.push_back(page);
    window.key("h");
    page = settled();
  }
  EXPECT_GE(pages.size(), 2u) << "the help does not fit one page at 400 x 400";
  EXPECT_LE(pages.size(), 4u);
  for (std::size_t k = 1; k < pages.size(); ++k) {
    EXPECT_NE(pages[k].rgb, pages[k - 1].rgb) << "page " << k << " is the one before it";
  }
  EXPECT_EQ(help_bottom(page), -1) << "the help did not close after its last page";
}

// The bounding box of the pixels that differ between two screenshots of one size: {right, bottom}
// as one past the last column and row, {0, 0} for none.
std::array<int, 2> changed_extent(const screenshot& a, const screenshot& b) {
  std::array<int, 2> extent{0, 0};
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (a.at(x, y) != b.at(x, y)) {
        extent[0] = std::max(extent[0], x + 1);
        extent[1] = std::max(extent[1], y + 1);
      }
    }
  }
  return extent;
}

class SmallWindowWithoutGuidance : public Window {
 protected:
  std::vector<std::string> arguments() override {
    return {"-geometry", "400x400", "--no-guidance"};
  }
};

// With the guidance off, in a 400 x 400 window the info overlay is set at half its size, so it
// covers the same share of the window as the default window's box of at most 420 x 260 (a few
// pixels more for the margins, which keep their size), and is still text to read.
TEST_F(SmallWindowWithoutGuidance, TheInfoOverlayKeepsItsShareOfTheWindow) {
  const screenshot before = expect_frame("blue lines", has_blue_lines);
  ASSERT_EQ(before.width, 400);
  window.key("i");
  const screenshot after = expect_frame(
      "the info overlay", [&](const screenshot& s) { return changed_extent(before, s)[1] > 40; });
  const std::array<int, 2> box = changed_extent(before, after);
  EXPECT_LE(box[0], 420 / 2 + 10) << "the box is " << box[0] << " px wide";
  EXPECT_LE(box[1], 260 / 2 + 10) << "the box is " << box[1] << " px tall";
  EXPECT_GT(box[0], 400 * 0.3) << "the text is still there to read";
}

// In the default window the whole help is one page, inside the window with its margin.
TEST_F(Guidance, TheWholeHelpFitsTheDefaultWindow) {
  expect_frame("blue lines", has_blue_lines);
  window.key("h");
  const screenshot s =
      expect_frame("the help's box", [](const screenshot& s) { return help_bottom(s) > 400; });
  EXPECT_LE(help_bottom(s), 800 - 10);
  window.key("h");
  expect_frame("the help closed", [](const screenshot& s) { return help_bottom(s) == -1; });
}

}  // namespace
}  // namespace qf::gui
