// The real window followed as its words say, under Xvfb: the way on after a breakdown (a, then
// space, to the round sphere), a backward breakdown told with the overlay off, Escape with the
// help open, the notes that answer each switch and fade, a curve's start, and a refused drag.
// The words themselves are checked in-process (tests/app/guidance_test.cpp); here the keys they
// name are pressed and the screen must show what they promise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/gui/picture.h"
#include "tests/gui/window_fixture.h"
#include "tests/gui/x_session.h"
#include "tests/solver/shape_curves.h"

namespace qf::gui {
namespace {

bool has_blue_lines(const screenshot& s) {
  return count(s, blue_line) > 2000;
}
bool has_green_lines(const screenshot& s) {
  return count(s, green_line) > 500;
}
bool has_black_lines(const screenshot& s) {
  return count(s, green_line) < 50 && count(s, blue_line) < 50;
}

// Text in the top left corner: bright pixels over the black corner the surface leaves free.
bool shows_text(const screenshot& s) {
  int n = 0;
  for (int y = 10; y < 60 && y < s.height; ++y) {
    for (int x = 10; x < 300 && x < s.width; ++x) {
      const std::array<int, 3> p = s.at(x, y);
      n += (p[0] + p[1] + p[2]) / 3 > 180 ? 1 : 0;
    }
  }
  return n > 40;
}

// The help's box: the grey of the translucent block over the black background, in the left
// columns of the lower half of the window.
bool shows_help(const screenshot& s) {
  int box = 0;
  for (int y = s.height / 2; y < s.height / 2 + 40; ++y) {
    for (int x = 0; x < 60; ++x) {
      const std::array<int, 3> p = s.at(x, y);
      box += p[0] > 3 && p[0] < 40 && p[0] == p[1] && p[1] == p[2] ? 1 : 0;
    }
  }
  return box > 600;
}

class Peanut : public Window {
 protected:
  std::vector<std::string> arguments() override { return {"--shape", "c3=0.3,c5=0.1"}; }
};

// The plain flow played into its breakdown; the words name a: pressed, the lines turn healthy
// again at once, and space then plays to the round sphere, where play stops by itself (before,
// a left the flow broken and space refused to play).
TEST_F(Peanut, AfterABreakdownAThenSpacePlaysToTheRoundSphere) {
  expect_frame("blue lines", has_blue_lines);
  window.key("f");
  window.key("plus", 9);
  window.key("space");
  expect_frame(
      "black lines and the words of the breakdown",
      [](const screenshot& s) { return has_black_lines(s) && shows_text(s); }, 120);
  window.key("a");
  expect_frame("green lines after a", has_green_lines);
  window.key("space");
  // Play stops round: the picture holds still with green lines.
  usleep(2000000);
  screenshot a = settled();
  for (int k = 0; k < 60; ++k) {
    usleep(1000000);
    const screenshot b = window.shot();
    if (b.rgb == a.rgb) break;
    a = b;
  }
  const screenshot b = window.shot();
  EXPECT_EQ(a.rgb, b.rgb) << "the surface still changes: play did not stop";
  EXPECT_TRUE(has_green_lines(b)) << "it stopped round, not broken down";
}

// A breakdown reached with the arrow keys and the overlay off is told in the corner too.
TEST_F(Window, ABackwardBreakdownByKeysIsToldWithTheOverlayOff) {
  expect_frame("blue lines", has_blue_lines);
  window.key("f");
  window.key("Down", 100);
  expect_frame("black lines and words in the corner",
               [](const screenshot& s) { return has_black_lines(s) && shows_text(s); });
}

// Escape with the help shown closes the help, and the program runs on; then Escape quits.
TEST_F(Window, EscapeWithTheHelpOpenClosesIt) {
  expect_frame("blue lines", has_blue_lines);
  window.key("h");
  expect_frame("the help", shows_help);
  window.key("Escape");
  expect_frame("the help closed",
               [](const screenshot& s) { return !shows_help(s) && has_blue_lines(s); });
  EXPECT_TRUE(window.running()) << "Escape with the help open ended the program";
  window.key("Escape");
  EXPECT_EQ(window.wait_for_exit(answer_timeout), 0);
}

// The bottom of the corner's block, the last row in the left 60 columns that the block's
// translucent grey lifts over the black background; -1 for none.
int block_bottom(const screenshot& s) {
  for (int y = s.height - 1; y >= 0; --y) {
    int box = 0;
    for (int x = 0; x < 60 && x < s.width; ++x) {
      const std::array<int, 3> p = s.at(x, y);
      box += p[0] > 3 && p[0] < 40 && p[0] == p[1] && p[1] == p[2] ? 1 : 0;
    }
    if (box > 30) return y;
  }
  return -1;
}

// Each switch answers in the corner with the info overlay off (the block grows by its note), and
// the note goes again after about two seconds (the block is as the switch leaves it: none, or
// the colour bar of k).
TEST_F(Window, EverySwitchAnswersWithANoteThatFades) {
  expect_frame("blue lines", has_blue_lines);
  for (const char* key : {"a", "plus", "minus", "z", "k", "g"}) {
    const int before = block_bottom(settled());
    window.key(key);
    const screenshot noted = expect_frame(
        (std::string("the note of ") + key).c_str(),
        [&](const screenshot& s) { return block_bottom(s) > before + 8 && shows_text(s); });
    const int with_note = block_bottom(noted);
    expect_frame((std::string("the note of ") + key + " faded").c_str(),
                 [&](const screenshot& s) { return block_bottom(s) < with_note - 8; }, 10);
  }
}

// A picture saved with the overlay off says its file's name in the corner, and the note fades.
using SavedNote = WindowInScratchDirectory;

TEST_F(SavedNote, PSaysTheFilesNameAndTheNoteFades) {
  const screenshot before = expect_frame("blue lines", has_blue_lines);
  ASSERT_FALSE(shows_text(before));
  window.key("p");
  expect_frame("the note of p", shows_text);
  EXPECT_TRUE(std::filesystem::exists(dir + "/quellform-0001.png"));
  const screenshot saved = read_picture(dir + "/quellform-0001.png");
  EXPECT_FALSE(shows_text(saved)) << "the picture is the frame before its note";
  expect_frame(
      "the note faded", [](const screenshot& s) { return !shows_text(s); }, 10);
}

// The egg, distance 1 + 0.3 cos u from its centre at the polar angle u, as an r,z file.
std::string write_egg(const std::string& path) {
  return testing_support::write_curve_file(path, testing_support::egg_curve(400)) ? path : "";
}

class CurveStart : public Window {
 protected:
  std::vector<std::string> arguments() override {
    return {"--profile", write_egg("/tmp/quellform-gui-egg-" + std::to_string(getpid()) + ".csv")};
  }
  bool keep_first_hint() override { return true; }
  void TearDown() override {
    Window::TearDown();
    std::filesystem::remove("/tmp/quellform-gui-egg-" + std::to_string(getpid()) + ".csv");
  }
};

// A curve's start greets in the corner, and a left drag turns the surface (the hint goes).
TEST_F(CurveStart, TheHintShowsAndADragTurnsTheSurface) {
  const screenshot start = expect_frame("the hint in the corner", [](const screenshot& s) {
    return shows_text(s) && has_blue_lines(s);
  });
  window.drag(1, 400, 400, 480, 400, 4);
  const screenshot turned =
      expect_frame("the hint gone", [](const screenshot& s) { return !shows_text(s); });
  int changed = 0;
  for (int y = 100; y < turned.height; y += 3) {
    for (int x = 0; x < turned.width; x += 3) changed += start.at(x, y) != turned.at(x, y);
  }
  EXPECT_GT(changed, 500) << "the drag did not turn the surface";
}

// A drag toward a shape that cannot be drawn (the waist's radius below 0.05 at c3 = 0.83) is
// refused in words; the shape stays.
TEST_F(Window, ARefusedDragSaysWhy) {
  expect_frame("blue lines", has_blue_lines);
  window.drag(1, 100, 400, 515, 400, 5);  // c3 = 0.415
  const screenshot accepted = settled();
  ASSERT_FALSE(shows_text(accepted));
  window.drag(1, 100, 400, 515, 400, 1);  // c3 = 0.83 in one step: refused
  const screenshot refused = expect_frame("the words of the refusal", shows_text);
  for (int y = 100; y < refused.height; y += 5) {
    for (int x = 0; x < refused.width; x += 5) {
      ASSERT_EQ(refused.at(x, y), accepted.at(x, y)) << "the shape changed at " << x << ", " << y;
    }
  }
}

// The right edge of the corner's block: one past the last column of the block's grey in the row
// just above its bottom; 0 for none.
int block_right(const screenshot& s, int bottom) {
  int right = 0;
  for (int x = 0; x < s.width && bottom > 2; ++x) {
    const std::array<int, 3> p = s.at(x, bottom - 2);
    if (p[0] > 3 && p[0] < 40 && p[0] == p[1] && p[1] == p[2]) right = x + 1;
  }
  return right;
}

// With the info overlay and the curvature colours on, the block and the surface share no pixel
// in the default window and in a small one: the surface's dark green lines all lie outside the
// block's box, and the surface is still there to see.
TEST_F(Window, TheInfoBlockAndTheSurfaceAreDisjoint) {
  for (const char* geometry : {"800x800", "400x400"}) {
    window.stop();
    ASSERT_TRUE(window.start({"--shape", "c3=0.3,c5=0.1", "-geometry", geometry}))
        << window.error();
    window.key("f");
    window.key("i");
    window.key("k");
    const screenshot s = expect_frame("the block and green lines", [](const screenshot& s) {
      return block_bottom(s) > 40 && count(s, green_line) > 300;
    });
    const int bottom = block_bottom(s);
    const int right = block_right(s, bottom);
    ASSERT_GT(right, 100) << geometry;
    int inside = 0;
    int lines = 0;
    int top_of_lines = s.height;
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        if (!green_line(s.at(x, y))) continue;
        ++lines;
        top_of_lines = std::min(top_of_lines, y);
        inside += x < right && y <= bottom ? 1 : 0;
      }
    }
    EXPECT_EQ(inside, 0) << geometry << ": line pixels under the block (" << right << " x "
                         << bottom << "), the surface's top at " << top_of_lines;
    EXPECT_GT(lines, 300) << geometry;
  }
}

}  // namespace
}  // namespace qf::gui
