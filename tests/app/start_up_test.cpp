// The window's start: the display mode asked of GLUT, with multisampling only where the display
// offers it, and the display that is opened.
#include "app/start_up.h"

#include <gtest/gtest.h>

#include <vector>

namespace qf {
namespace {

// The display modes handed to the fake glutInitDisplayMode, and what the fake
// glutGet(GLUT_DISPLAY_MODE_POSSIBLE) answers for the mode set last.
std::vector<unsigned> modes_set;
bool multisampling_offered = true;

void record_mode(unsigned mode) {
  modes_set.push_back(mode);
}
int mode_offered() {
  return (modes_set.back() & mode_multisample) == 0 || multisampling_offered ? 1 : 0;
}

TEST(StartUp, MultisamplingIsAskedForOnlyWhereTheDisplayOffersIt) {
  const unsigned full = mode_rgb | mode_double | mode_depth | mode_multisample;
  const unsigned plain = mode_rgb | mode_double | mode_depth;
  EXPECT_EQ(window_display_mode(true), full);
  EXPECT_EQ(window_display_mode(false), plain);

  modes_set.clear();
  multisampling_offered = true;
  EXPECT_EQ(choose_display_mode(record_mode, mode_offered), full);
  EXPECT_EQ(modes_set, std::vector<unsigned>{full});

  // A display without a multisampled visual: the window opens without multisampling.
  modes_set.clear();
  multisampling_offered = false;
  EXPECT_EQ(choose_display_mode(record_mode, mode_offered), plain);
  EXPECT_EQ(modes_set, (std::vector<unsigned>{full, plain}));
}

TEST(StartUp, TheDisplayToOpenIsTheOneGlutWouldOpen) {
  struct display_case {
    std::vector<const char*> argv;
    const char* environment;
    const char* expected;
  };
  const display_case cases[] = {
      {{"quellform"}, ":7", ":7"},
      {{"quellform"}, nullptr, ""},
      {{"quellform", "-display", "other:3"}, ":7", "other:3"},
      {{"quellform", "-geometry", "400x400", "-display", ":4"}, nullptr, ":4"},
      {{"quellform", "-display"}, ":7", ":7"},  // no name after it: GLUT falls back too
  };
  for (const display_case& c : cases) {
    EXPECT_EQ(display_to_open(static_cast<int>(c.argv.size()), c.argv.data(), c.environment),
              c.expected);
  }
  EXPECT_EQ(no_display_message(":7"), "quellform: cannot open X display \":7\"");
  EXPECT_EQ(no_display_message(""), "quellform: cannot open X display \"\" (DISPLAY is not set)");
}

}  // namespace
}  // namespace qf
