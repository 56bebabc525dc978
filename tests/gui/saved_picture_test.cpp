// The real window's saved pictures under Xvfb: "p" writes the frame as shown, and a picture that
// cannot be written is reported.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>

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

class SavedPictures : public WindowInScratchDirectory {
 protected:
  std::string error_file() override { return dir + "/.err"; }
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

// A saved picture carries the run's parameters as text chunks: the shape, the commands (those
// that failed too), t and the kind of flow, exact, so that the batch tool can make it again.
TEST_F(SavedPictures, APictureCarriesTheRunsParameters) {
  window.drag(1, 300, 400, 400, 400);  // one motion event of 100 px: c3 = 0.001 x 100
  window.key("Up", 12);
  window.key("a");
  window.key("Up", 3);
  settled();
  window.key("p");
  bool saved = false;
  for (int k = 0; k < 300 && !saved; ++k) {
    saved = file_text(dir + "/.out") == dir + "/quellform-0001.png\n";
    usleep(100000);
  }
  ASSERT_TRUE(saved) << "standard output: \"" << file_text(dir + "/.out") << "\"";
  const std::string said = run_command("identify -verbose '" + dir + "/quellform-0001.png' 2>&1");
  // t summed command by command, 4 dt each, as the window and the batch tool sum it.
  double t = 0;
  for (int k = 0; k < 15; ++k) t += 4 * 0.0001;
  char c3_text[40];
  char t_text[40];
  std::snprintf(c3_text, sizeof c3_text, "%.17g", 0 + 0.001 * 100);
  std::snprintf(t_text, sizeof t_text, "%.17g", t);
  for (const std::string& line :
       {"c3: " + std::string(c3_text), std::string("c5: 0"), std::string("commands: 15"),
        std::string("failed: 0"), "t: " + std::string(t_text), std::string("flow: area-keeping")}) {
    EXPECT_NE(said.find(line + "\n"), std::string::npos) << line << "\n" << said;
  }
  EXPECT_EQ(said.find("CRC"), std::string::npos) << said;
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

}  // namespace
}  // namespace qf::gui
