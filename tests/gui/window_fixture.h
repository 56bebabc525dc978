// Shared by the real-window tests: one program window per test, the round sphere's profile for
// the predictions, and a wait for a frame that saves the last screenshot when it times out.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "solver/metric_state.h"
#include "tests/gui/picture.h"
#include "tests/gui/x_session.h"

namespace qf::gui {

// Radius of the round sphere's silhouette in an 800-pixel high window, pixels.
inline const double sphere_silhouette =
    400 * std::tan(std::asin(7.0035 / 30)) / std::tan(20 * pi / 180);

// Lines of `is_line` lie where the prediction for `r` puts them: at least 90 % of the predicted
// visible points have a line pixel within 2 px, and at least 85 % of the line pixels lie within
// 2 px of the prediction (the rest sit at the outline, which the prediction leaves out). The
// right prediction scores about 0.98 and 0.95 here; a picture turned by 0.3 radian more or
// less, or the other way, scores about 0.5 and 0.45.
inline testing::AssertionResult lines_match(const screenshot& s, const rotation& r,
                                            bool (*is_line)(const std::array<int, 3>&)) {
  const std::vector<screen_point> points = visible_line_points(r);
  const double found = fraction_found(s, points, is_line, 2);
  const double explained = fraction_explained(s, points, is_line, 2);
  if (found >= 0.9 && explained >= 0.85) {
    return testing::AssertionSuccess() << "found " << found << ", explained " << explained;
  }
  return testing::AssertionFailure()
         << "predicted line points found " << found << " (needs 0.9), line pixels explained "
         << explained << " (needs 0.85)";
}

class Window : public testing::Test {
 protected:
  void SetUp() override {
    // The sanitizer build's leak checker would report the GL driver's and GLUT's allocations
    // that are still held at exit(0) and turn the exit status into a failure.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    ASSERT_TRUE(window.start(arguments(), output_file(), error_file())) << window.error();
    if (!keep_first_hint()) {
      // The first key takes the first-minute hint away from the corner; r changes nothing at
      // the start, so the picture is the start's without it.
      window.key("r");
      settled();
    }
    // The solver's profile of the round unit sphere, for the predictions.
    set_solver_parameters();
    init();
    make_xy();
  }
  void TearDown() override { window.stop(); }

  // What a test class gives the program: extra arguments, files for its standard output and
  // standard error ("" keeps the test's own).
  virtual std::vector<std::string> arguments() { return {}; }
  // True: the test sees the window as it starts, with the first-minute hint in the corner.
  virtual bool keep_first_hint() { return false; }
  virtual std::string output_file() { return ""; }
  virtual std::string error_file() { return ""; }

  // Waits for `condition`; on a timeout saves the last screenshot and fails the test.
  screenshot expect_frame(const char* what, const std::function<bool(const screenshot&)>& cond,
                          double timeout = answer_timeout) {
    bool ok = false;
    screenshot s = window.wait_for(cond, ok, timeout);
    if (!ok) {
      const std::string path = artefact_path(
          std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".png");
      s.save(path);
      ADD_FAILURE() << "no frame showed " << what << " within " << timeout
                    << " s; last screenshot: " << path;
    }
    return s;
  }

  // Waits until the window shows the same picture in two screenshots 0.3 s apart (the events
  // sent so far have all been drawn); the last screenshot.
  screenshot settled() {
    screenshot last = window.shot();
    for (int k = 0; k < 100; ++k) {
      usleep(300000);
      screenshot now = window.shot();
      if (!now.empty() && now.width == last.width && now.height == last.height &&
          now.rgb == last.rgb) {
        return now;
      }
      last = std::move(now);
    }
    ADD_FAILURE() << "the picture did not settle";
    return last;
  }

  program_window window;
};

// A window of the program started in a scratch directory of its own (the program saves its
// pictures in its working directory), its standard output in that directory's .out; the directory
// is removed after the test.
class WindowInScratchDirectory : public Window {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quellform-gui-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    Window::SetUp();
  }
  void TearDown() override {
    Window::TearDown();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
  }
  std::string output_file() override { return dir + "/.out"; }

  std::string dir;
  std::filesystem::path previous;
};

}  // namespace qf::gui
