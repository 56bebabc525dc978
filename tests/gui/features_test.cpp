// The real window's words, play, zoom, colours, pictures and keys, under Xvfb.
//
// The text overlays are drawn at the top left, 10 px in from the corner: light text on a
// translucent dark box. Over the black background the box lifts black to a level of about 9 and
// the text reaches 200 and more, so both can be told from the background in a screenshot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/gui/picture.h"
#include "tests/gui/window_fixture.h"
#include "tests/gui/x_session.h"

namespace qf::gui {
namespace {

int level(const std::array<int, 3>& p) {
  return (p[0] + p[1] + p[2]) / 3;
}

// The rectangle of pixels that differ between two screenshots of the same size; empty (x1 < x0)
// when none do. Also the number that differ.
struct changed_region {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  long count = 0;
  bool empty() const { return x1 < x0; }
  long area() const { return empty() ? 0 : long(x1 - x0 + 1) * (y1 - y0 + 1); }
};

changed_region difference(const screenshot& a, const screenshot& b) {
  changed_region r;
  for (int y = 0; y < std::min(a.height, b.height); ++y) {
    for (int x = 0; x < std::min(a.width, b.width); ++x) {
      if (a.at(x, y) != b.at(x, y)) {
        r.x0 = std::min(r.x0, x);
        r.y0 = std::min(r.y0, y);
        r.x1 = std::max(r.x1, x);
        r.y1 = std::max(r.y1, y);
        ++r.count;
      }
    }
  }
  return r;
}

// Text at the top left: bright pixels in the first 60 rows, within 500 px of the left edge,
// over the black corner that the round sphere leaves free.
int text_pixels(const screenshot& s) {
  int n = 0;
  for (int y = 10; y < 60; ++y) {
    for (int x = 10; x < 500; ++x) {
      n += level(s.at(x, y)) > 180 ? 1 : 0;
    }
  }
  return n;
}
bool shows_text(const screenshot& s) {
  return text_pixels(s) > 40;
}

bool has_blue_lines(const screenshot& s) {
  return count(s, blue_line) > 2000;
}
bool has_green_lines(const screenshot& s) {
  return count(s, green_line) > 2000;
}
bool has_black_lines(const screenshot& s) {
  return count(s, green_line) < 50 && count(s, blue_line) < 50;
}

// Half-widths of the silhouette through the window's centre, right and up, pixels.
double silhouette_right(const screenshot& s) {
  return extent(s, s.width / 2, s.height / 2, 1, 0);
}

using Features = Window;

TEST_F(Features, InfoOverlayShowsTextInTheCornerAndChangesNothingElse) {
  const screenshot before = expect_frame("blue lines", has_blue_lines);
  EXPECT_FALSE(shows_text(before));
  window.key("i");
  const screenshot with_info = expect_frame("text at the top left", shows_text);
  const changed_region r = difference(before, with_info);
  ASSERT_FALSE(r.empty());
  // The box starts at the margin, stays in the upper left part, and is a whole box: nearly every
  // pixel inside the rectangle of changes changed (the box dims or lifts each one).
  EXPECT_NEAR(r.x0, 10, 1);
  EXPECT_NEAR(r.y0, 10, 1);
  EXPECT_LT(r.x1, 790);
  EXPECT_LT(r.y1, 400);
  EXPECT_GT(double(r.count) / double(r.area()), 0.99) << r.count << " of " << r.area();
  // Off again: the picture is exactly as before.
  window.key("i");
  const screenshot after =
      expect_frame("the text gone", [](const screenshot& s) { return !shows_text(s); });
  EXPECT_TRUE(difference(before, after).empty());
}

class StartedWithInfo : public Window {
 protected:
  std::vector<std::string> arguments() override { return {"--info"}; }
};

TEST_F(StartedWithInfo, TheOverlayIsOnAndTheViewMenuTurnsItOff) {
  expect_frame("text at the top left from the start", shows_text);
  // Main menu entry 4 of 7, "View"; its entry 0 of 5, "Info".
  ASSERT_TRUE(window.choose_from_menu(600, 600, 4, 8, 0, 5)) << window.error();
  expect_frame("the text gone", [](const screenshot& s) { return !shows_text(s); });
}

TEST_F(Features, HelpOverlayListsTheKeys) {
  const screenshot before = expect_frame("blue lines", has_blue_lines);
  window.key("h");
  const screenshot help = expect_frame("the help", shows_text);
  const changed_region r = difference(before, help);
  // Every key, button and menu entry: a tall block, taller than the info overlay's.
  EXPECT_GT(r.y1 - r.y0, 400);
  window.key("question");
  expect_frame("the help gone", [&](const screenshot& s) { return difference(before, s).empty(); });
}

class SavedPictures : public Window {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quellform-gui-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);  // the program saves in its working directory
    Window::SetUp();
  }
  void TearDown() override {
    Window::TearDown();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
  }
  std::string output_file() override { return dir + "/.out"; }
  std::string error_file() override { return dir + "/.err"; }

  std::string dir;
  std::filesystem::path previous;
};

TEST_F(SavedPictures, PWritesThePictureAsShownAndPrintsItsPath) {
  window.key("f");
  window.key("Right", 20);
  expect_frame("green lines", has_green_lines);
  const screenshot shown = settled();
  window.key("p");
  bool saved = false;
  for (int k = 0; k < 300 && !saved; ++k) {
    saved = file_text(dir + "/.out") == dir + "/quellform-0001.png\n";
    usleep(100000);
  }
  ASSERT_TRUE(saved) << "standard output: \"" << file_text(dir + "/.out") << "\"";
  const screenshot png = read_picture(dir + "/quellform-0001.png");
  ASSERT_EQ(png.width, shown.width);
  ASSERT_EQ(png.height, shown.height);
  const changed_region r = difference(png, shown);
  if (!r.empty()) {
    shown.save(artefact_path("saved-picture-screen.png"));
    png.save(artefact_path("saved-picture-file.png"));
  }
  EXPECT_TRUE(r.empty()) << r.count << " pixels differ, within (" << r.x0 << ", " << r.y0 << ") - ("
                         << r.x1 << ", " << r.y1 << ")";
  // With the info overlay on, the next picture holds the overlay too, under the next number.
  window.key("i");
  expect_frame("the info overlay", shows_text);
  const screenshot with_info = settled();
  window.key("p");
  const std::string both = dir + "/quellform-0001.png\n" + dir + "/quellform-0002.png\n";
  for (int k = 0; k < 300 && file_text(dir + "/.out") != both; ++k) usleep(100000);
  ASSERT_EQ(file_text(dir + "/.out"), both);
  const screenshot png2 = read_picture(dir + "/quellform-0002.png");
  EXPECT_TRUE(shows_text(png2));
  EXPECT_TRUE(difference(png2, with_info).empty()) << difference(png2, with_info).count;
  EXPECT_TRUE(difference(read_picture(dir + "/quellform-0001.png"), shown).empty())
      << "the first picture is kept";
  EXPECT_EQ(file_text(dir + "/.err"), "");
}

TEST_F(SavedPictures, APictureThatCannotBeWrittenIsReportedAndNothingElseChanges) {
  const screenshot before = expect_frame("blue lines", has_blue_lines);
  std::filesystem::path gone = dir + "/gone";
  std::filesystem::create_directory(gone);
  // The program keeps its working directory; take it away from under it.
  window.stop();
  std::filesystem::current_path(gone);
  ASSERT_TRUE(window.start({}, dir + "/.out", dir + "/.err")) << window.error();
  std::filesystem::current_path(dir);
  std::filesystem::remove(gone);
  window.key("p");
  const screenshot s = expect_frame("the message in the corner", shows_text);
  for (int k = 0; k < 100 && file_text(dir + "/.err").empty(); ++k) usleep(100000);
  const std::string err = file_text(dir + "/.err");
  EXPECT_TRUE(err.starts_with("quellform: cannot ")) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(file_text(dir + "/.out"), "");
  EXPECT_TRUE(window.running());
  // The next key clears the message; the picture is as before.
  window.key("s");
  expect_frame("the picture as before",
               [&](const screenshot& now) { return difference(before, now).empty(); });
}

TEST_F(Features, SpacePlaysUntilTheBreakdownAndSaysSo) {
  expect_frame("blue lines", has_blue_lines);
  window.key("plus plus");  // 16 commands per frame
  window.key("space");
  expect_frame("green lines while playing", has_green_lines);
  // The round sphere's forward flow breaks down after about 1200 commands: the lines turn
  // black and the words appear, though the info overlay is off.
  const screenshot s = expect_frame(
      "black lines and the breakdown in words",
      [](const screenshot& s) { return has_black_lines(s) && shows_text(s); }, 90);
  EXPECT_LT(silhouette_right(s), 0.45 * sphere_silhouette) << "shrunk to about a third";
  // Stopped by itself: nothing moves any more.
  usleep(500000);
  const screenshot later = window.shot();
  EXPECT_TRUE(difference(s, later).empty());
}

TEST_F(Features, ZoomToFitKeepsTheSilhouettesSize) {
  expect_frame("blue lines", has_blue_lines);
  window.key("plus plus plus");  // 32 commands per frame
  window.key("space");
  // Shrink to below two thirds of the start, then pause.
  expect_frame(
      "a shrunk sphere",
      [](const screenshot& s) { return silhouette_right(s) < 0.65 * sphere_silhouette; }, 60);
  window.key("space");
  usleep(300000);
  const double shrunk = silhouette_right(window.shot());
  window.key("z");
  const screenshot zoomed = expect_frame("the sphere back at its size", [](const screenshot& s) {
    return std::abs(silhouette_right(s) - sphere_silhouette) < 4;
  });
  for (const auto& [dx, dy] :
       {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
    EXPECT_NEAR(extent(zoomed, dx > 0 ? 400 : 399, dy > 0 ? 400 : 399, dx, dy), sphere_silhouette,
                4)
        << "direction " << dx << ", " << dy;
  }
  window.key("z");
  expect_frame("the shrunk size again",
               [&](const screenshot& s) { return std::abs(silhouette_right(s) - shrunk) < 2; });
}

TEST_F(Features, TheAreaKeepingFlowKeepsTheSilhouettesSizeWhileItPlays) {
  expect_frame("blue lines", has_blue_lines);
  window.key("a");
  window.key("plus plus plus");  // 32 commands per frame
  window.key("space");
  expect_frame("green lines while playing", has_green_lines);
  // Plain, the sphere would be below two thirds of its size within 750 commands and break down
  // after about 1200; kept at its area it stays the size it was, healthy, frame after frame.
  for (int k = 0; k < 6; ++k) {
    usleep(500000);
    const screenshot s = window.shot();
    EXPECT_NEAR(silhouette_right(s), sphere_silhouette, 3) << "after " << 0.5 * (k + 1) << " s";
    EXPECT_TRUE(has_green_lines(s)) << "after " << 0.5 * (k + 1) << " s";
  }
  // Switched off while playing: the plain flow shrinks it.
  window.key("a");
  expect_frame(
      "a shrunk sphere",
      [](const screenshot& s) { return silhouette_right(s) < 0.8 * sphere_silhouette; }, 60);
  window.key("space");
}

TEST_F(Features, CurvatureColoursARedEndsAndABlueWaistOnAPeanut) {
  expect_frame("blue lines", has_blue_lines);
  // c3 = 0.3 (300 px right), then c5 = 0.1 (100 px down), in steps of 10 px.
  window.drag(1, 100, 300, 400, 300, 30);
  window.drag(1, 400, 300, 400, 400, 10);
  // The spotlight towards the viewer (180 px left), so the front is lit in white.
  window.drag(2, 500, 400, 320, 400, 3);
  window.key("f");
  const screenshot grey = expect_frame("green lines", has_green_lines);
  window.key("k");
  const screenshot coloured =
      expect_frame("colours", [&](const screenshot& s) { return !difference(grey, s).empty(); });
  // The waist at the centre of the picture (negative curvature there): blue. The ends, along the
  // axis above and below it: red.
  const double top = extent(coloured, 400, 399, 0, -1);
  const double bottom = extent(coloured, 400, 400, 0, 1);
  auto median_colour = [&](int x, int y) {
    std::vector<int> r, b;
    for (int dy = -4; dy <= 4; ++dy) {
      for (int dx = -4; dx <= 4; ++dx) {
        const std::array<int, 3> p = coloured.at(x + dx, y + dy);
        if (green_line(p)) continue;
        r.push_back(p[0]);
        b.push_back(p[2]);
      }
    }
    std::nth_element(r.begin(), r.begin() + r.size() / 2, r.end());
    std::nth_element(b.begin(), b.begin() + b.size() / 2, b.end());
    return std::pair{r[r.size() / 2], b[b.size() / 2]};
  };
  const auto [waist_r, waist_b] = median_colour(400, 400);
  EXPECT_GT(waist_b, waist_r + 40) << "waist red " << waist_r << ", blue " << waist_b;
  for (const int y : {int(400 - 0.8 * top), int(400 + 0.8 * bottom)}) {
    const auto [end_r, end_b] = median_colour(400, y);
    EXPECT_GT(end_r, end_b + 40) << "end at y " << y << ": red " << end_r << ", blue " << end_b;
  }
  EXPECT_TRUE(has_green_lines(coloured)) << "the lines keep their colour";
}

TEST_F(Features, ResetViewUndoesTrackballSpinAndSpotlight) {
  window.key("f");
  const screenshot start = expect_frame("green lines", has_green_lines);
  window.drag(1, 400, 400, 520, 310, 4);
  window.key("Right", 30);
  window.drag(2, 500, 400, 320, 400, 3);
  expect_frame("a turned picture", [](const screenshot& s) {
    return !lines_match(s, identity_rotation(), green_line);
  });
  window.key("r");
  const screenshot reset = expect_frame(
      "the picture as at start", [&](const screenshot& s) { return difference(start, s).empty(); });
  EXPECT_TRUE(lines_match(reset, identity_rotation(), green_line));
}

TEST_F(Features, QAndEscapeQuitWithStatusZero) {
  expect_frame("blue lines", has_blue_lines);
  window.key("q");
  EXPECT_EQ(window.wait_for_exit(answer_timeout), 0);
  ASSERT_TRUE(window.start()) << window.error();
  window.key("Escape");
  EXPECT_EQ(window.wait_for_exit(answer_timeout), 0);
}

TEST_F(Features, ANarrowWindowShowsTheWholeSphere) {
  expect_frame("blue lines", has_blue_lines);
  run_command("xdotool search --onlyvisible --name '^Quellform$' windowsize %@ 400 800");
  // Scaled by the smaller side: the picture of a 400 x 400 window, centred.
  const double radius = sphere_silhouette / 2;
  const screenshot s = expect_frame("the whole sphere in 400 x 800", [&](const screenshot& s) {
    return s.width == 400 && std::abs(extent(s, 200, 400, 1, 0) - radius) < 3;
  });
  EXPECT_NEAR(extent(s, 200, 400, 1, 0), radius, 3);
  EXPECT_NEAR(extent(s, 199, 400, -1, 0), radius, 3);
  EXPECT_NEAR(extent(s, 200, 400, 0, 1), radius, 3);
  EXPECT_NEAR(extent(s, 200, 399, 0, -1), radius, 3);
}

TEST(CommandLineWithoutADisplay, HelpVersionAndUnknownOptions) {
  int status = -1;
  const std::string help =
      run_command("env -u DISPLAY '" + program_path() + "' --help 2>/dev/null", &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(help.starts_with("Usage: quellform")) << help;
  EXPECT_NE(help.find("space"), std::string::npos);
  const std::string version =
      run_command("env -u DISPLAY '" + program_path() + "' --version 2>/dev/null", &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(version.starts_with("quellform ")) << version;
  const std::string bad =
      run_command("env -u DISPLAY '" + program_path() + "' --frobnicate 2>&1 >/dev/null", &status);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(std::count(bad.begin(), bad.end(), '\n'), 1) << bad;
  EXPECT_NE(bad.find("--frobnicate"), std::string::npos) << bad;
}

}  // namespace
}  // namespace qf::gui
