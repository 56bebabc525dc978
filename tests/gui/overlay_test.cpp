// The real window's overlays under Xvfb: the info overlay and the help at the top left.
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
#include <vector>

#include "tests/gui/picture.h"
#include "tests/gui/screen_checks.h"
#include "tests/gui/window_fixture.h"
#include "tests/gui/x_session.h"

namespace qf::gui {
namespace {

// The overlays as they are drawn with the guidance off: over the frame, which they leave as it is.
class Overlays : public Window {
 protected:
  std::vector<std::string> arguments() override { return {"--no-guidance"}; }
};

TEST_F(Overlays, InfoOverlayShowsTextInTheCornerAndChangesNothingElse) {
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

TEST_F(Overlays, HelpOverlayListsTheKeys) {
  const screenshot before = expect_frame("blue lines", has_blue_lines);
  window.key("h");
  const screenshot help = expect_frame("the help", shows_text);
  const changed_region r = difference(before, help);
  // Every key, button and menu entry: a tall block, taller than the info overlay's.
  EXPECT_GT(r.y1 - r.y0, 400);
  window.key("question");
  expect_frame("the help gone", [&](const screenshot& s) { return difference(before, s).empty(); });
}

}  // namespace
}  // namespace qf::gui
