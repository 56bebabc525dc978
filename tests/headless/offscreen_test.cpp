// The offscreen context: what is drawn is what is read back, top row first, multisampled and
// depth-tested as the window is; bad requests get a message; and it needs no X display.
#include "headless/offscreen.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace {

using qf::headless::close_offscreen;
using qf::headless::open_offscreen;
using qf::headless::read_pixels_rgb;

struct rgb {
  int r, g, b;
};

rgb pixel(const std::vector<std::uint8_t>& image, int width, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
  return {image[i], image[i + 1], image[i + 2]};
}

std::vector<std::uint8_t> read_back(int width, int height) {
  std::vector<std::uint8_t> image(static_cast<std::size_t>(width) * height * 3);
  EXPECT_EQ(read_pixels_rgb(image), "");
  return image;
}

class Offscreen : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(open_offscreen(width, height), ""); }
  void TearDown() override { close_offscreen(); }

  // Window coordinates: x right, y up, one unit a pixel, as OpenGL's own.
  void pixel_projection() const {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }

  static constexpr int width = 40;
  static constexpr int height = 30;
};

TEST_F(Offscreen, ReadsRowsTopFirstAndColumnsLeftFirst) {
  pixel_projection();
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // Red over OpenGL's top half (y >= 15), green over the right quarter of the bottom half.
  glBegin(GL_QUADS);
  glColor3f(1, 0, 0);
  glVertex2f(0, 15);
  glVertex2f(40, 15);
  glVertex2f(40, 30);
  glVertex2f(0, 30);
  glColor3f(0, 1, 0);
  glVertex2f(30, 0);
  glVertex2f(40, 0);
  glVertex2f(40, 15);
  glVertex2f(30, 15);
  glEnd();
  const std::vector<std::uint8_t> image = read_back(width, height);
  struct expectation {
    int x, y;  // image coordinates: row 0 at the top
    rgb colour;
  };
  for (const expectation& e :
       {expectation{0, 0, {255, 0, 0}}, expectation{39, 14, {255, 0, 0}},
        expectation{0, 29, {0, 0, 255}}, expectation{29, 29, {0, 0, 255}},
        expectation{30, 29, {0, 255, 0}}, expectation{39, 15, {0, 255, 0}}}) {
    const rgb got = pixel(image, width, e.x, e.y);
    EXPECT_TRUE(got.r == e.colour.r && got.g == e.colour.g && got.b == e.colour.b)
        << "pixel (" << e.x << ", " << e.y << ") is " << got.r << " " << got.g << " " << got.b;
  }
}

TEST_F(Offscreen, IsMultisampledWithACompatibilityProfileAndADepthBuffer) {
  GLint samples = 0;
  GLint depth_bits = 0;
  GLint profile = 0;
  glGetIntegerv(GL_SAMPLES, &samples);
  glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  EXPECT_EQ(samples, qf::headless::offscreen_samples);
  EXPECT_GE(depth_bits, 24);
  EXPECT_NE(profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT, 0) << "profile mask " << profile;
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], width);
  EXPECT_EQ(viewport[3], height);
}

TEST_F(Offscreen, EdgesAreAveragedOverTheSamples) {
  // A white triangle on black: with one sample per pixel every pixel would be 0 or 255; the
  // resolved multisampled buffer has partly covered pixels in between along the slanted edge.
  pixel_projection();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1, 1, 1);
  glBegin(GL_TRIANGLES);
  glVertex2f(0, 0);
  glVertex2f(40, 0);
  glVertex2f(0, 30.0f * 0.97f);
  glEnd();
  const std::vector<std::uint8_t> image = read_back(width, height);
  int between = 0;
  for (std::size_t i = 0; i < image.size(); i += 3) {
    between += image[i] > 20 && image[i] < 235;
  }
  EXPECT_GE(between, 10) << "partly covered pixels along the edge";
}

TEST_F(Offscreen, DepthTestKeepsTheNearerSurface) {
  pixel_projection();
  glEnable(GL_DEPTH_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The near green square first, then a far red square over all of it: red must stay hidden.
  // (glOrtho's near plane is z = 1, so a larger z is nearer.)
  glBegin(GL_QUADS);
  glColor3f(0, 1, 0);
  glVertex3f(0, 0, 0.5f);
  glVertex3f(20, 0, 0.5f);
  glVertex3f(20, 30, 0.5f);
  glVertex3f(0, 30, 0.5f);
  glColor3f(1, 0, 0);
  glVertex3f(0, 0, -0.5f);
  glVertex3f(40, 0, -0.5f);
  glVertex3f(40, 30, -0.5f);
  glVertex3f(0, 30, -0.5f);
  glEnd();
  glDisable(GL_DEPTH_TEST);
  const std::vector<std::uint8_t> image = read_back(width, height);
  const rgb near = pixel(image, width, 5, 10);
  const rgb far = pixel(image, width, 35, 10);
  EXPECT_TRUE(near.r == 0 && near.g == 255) << near.r << " " << near.g;
  EXPECT_TRUE(far.r == 255 && far.g == 0) << far.r << " " << far.g;
}

// A red band over OpenGL's top third and a white triangle with a slanted edge below it, then,
// once the frame is finished, one blue pixel placed in window coordinates at the top left.
std::vector<std::uint8_t> band_edge_and_marker(bool window_order) {
  constexpr int w = 40;
  constexpr int h = 30;
  if (window_order) {
    EXPECT_EQ(qf::headless::begin_window_order_frame(), "");
  }
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, w, 0, h, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glBegin(GL_QUADS);
  glColor3f(1, 0, 0);
  glVertex2f(0, 20);
  glVertex2f(40, 20);
  glVertex2f(40, 30);
  glVertex2f(0, 30);
  glEnd();
  glBegin(GL_TRIANGLES);
  glColor3f(1, 1, 1);
  glVertex2f(0, 0);
  glVertex2f(40, 0);
  glVertex2f(0, 18.3f);
  glEnd();
  if (window_order) {
    EXPECT_EQ(qf::headless::end_window_order_frame(), "");
  }
  const std::uint8_t blue[4] = {0, 0, 255, 255};
  glWindowPos2i(0, h - 1);
  glDrawPixels(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, blue);
  return read_back(w, h);
}

TEST_F(Offscreen, WindowOrderFrameIsUprightWithTheSamplesMirrored) {
  const std::vector<std::uint8_t> plain = band_edge_and_marker(false);
  const std::vector<std::uint8_t> window = band_edge_and_marker(true);
  // Both upright: red band at the top, the triangle's wide side at the bottom, the marker drawn
  // after the frame in the top left corner.
  for (const auto* image : {&plain, &window}) {
    const rgb marker = pixel(*image, width, 0, 0);
    const rgb band = pixel(*image, width, 20, 4);
    const rgb base = pixel(*image, width, 2, 28);
    EXPECT_TRUE(marker.r == 0 && marker.b == 255) << marker.r << " " << marker.b;
    EXPECT_TRUE(band.r == 255 && band.g == 0) << band.r << " " << band.g;
    EXPECT_TRUE(base.r == 255 && base.g == 255) << base.r << " " << base.g;
  }
  // The four samples sit mirrored top to bottom between the two, so along the slanted edge
  // some partly covered pixels get another share; away from the edge nothing changes.
  int edge_changes = 0;
  int other_changes = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const rgb a = pixel(plain, width, x, y);
      const rgb b = pixel(window, width, x, y);
      const bool partly = (a.r > 0 && a.r < 255) || (b.r > 0 && b.r < 255);
      if (a.r != b.r) {
        (partly ? edge_changes : other_changes) += 1;
      }
    }
  }
  EXPECT_GT(edge_changes, 0);
  EXPECT_EQ(other_changes, 0);
  // Reading leaves the ordinary multisampled frame current again.
  const std::vector<std::uint8_t> again = band_edge_and_marker(false);
  EXPECT_EQ(again, plain);
}

TEST_F(Offscreen, ReadingTwiceAndReopeningAtAnotherSizeWork) {
  glClearColor(1, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const std::vector<std::uint8_t> first = read_back(width, height);
  // Reading must leave the multisampled buffer bound: a clear after it is seen by the next read.
  glClearColor(0, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const std::vector<std::uint8_t> second = read_back(width, height);
  EXPECT_EQ(pixel(first, width, 3, 3).b, 0);
  EXPECT_EQ(pixel(second, width, 3, 3).r, 0);
  EXPECT_EQ(pixel(second, width, 3, 3).b, 255);

  ASSERT_EQ(open_offscreen(13, 7), "");
  EXPECT_EQ(qf::headless::offscreen_width(), 13);
  EXPECT_EQ(qf::headless::offscreen_height(), 7);
  glClearColor(1, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const std::vector<std::uint8_t> small = read_back(13, 7);
  const rgb corner = pixel(small, 13, 12, 6);
  EXPECT_TRUE(corner.r == 255 && corner.g == 0 && corner.b == 255);
}

TEST(OffscreenRequests, BadSizesAndBuffersGetAMessage) {
  for (const std::array<int, 2> size :
       {std::array<int, 2>{0, 10}, std::array<int, 2>{10, -1},
        std::array<int, 2>{qf::headless::offscreen_max_side + 1, 8}}) {
    const std::string message = open_offscreen(size[0], size[1]);
    EXPECT_NE(message.find(std::to_string(size[0]) + "x" + std::to_string(size[1])),
              std::string::npos)
        << message;
    EXPECT_FALSE(qf::headless::offscreen_is_open());
  }
  std::vector<std::uint8_t> buffer(12);
  EXPECT_NE(read_pixels_rgb(buffer).find("no offscreen context"), std::string::npos);
  ASSERT_EQ(open_offscreen(2, 2), "");
  EXPECT_NE(read_pixels_rgb(std::span<std::uint8_t>(buffer).first(11)).find("11 bytes"),
            std::string::npos);
  close_offscreen();
  EXPECT_FALSE(qf::headless::offscreen_is_open());
  EXPECT_NE(read_pixels_rgb(buffer), "");
}

struct probe_result {
  int status;
  std::string out;
  std::string err;
};

// Runs the probe under `environment` (an env(1) prefix), capturing both streams.
probe_result run_probe(const std::string& environment, const std::string& arguments) {
  char err_name[] = "/tmp/offscreen_probe_err.XXXXXX";
  const int fd = mkstemp(err_name);
  EXPECT_GE(fd, 0);
  close(fd);
  const std::string command =
      "env " + environment + " '" QF_OFFSCREEN_PROBE_PATH "' " + arguments + " 2>" + err_name;
  probe_result result{-1, {}, {}};
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    result.out += buffer;
  }
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  FILE* err = std::fopen(err_name, "r");
  while (err != nullptr && std::fgets(buffer, sizeof buffer, err) != nullptr) {
    result.err += buffer;
  }
  if (err != nullptr) {
    std::fclose(err);
  }
  std::remove(err_name);
  return result;
}

TEST(OffscreenProcess, DrawsWithNoXDisplayAtAll) {
  const probe_result result =
      run_probe("-u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY", "8 6 1 0.5 0");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("8x6 samples 4 first 255 128 0"), std::string::npos) << result.out;
  EXPECT_EQ(result.err, "");
}

TEST(OffscreenProcess, NoEglVendorGivesOneLineAndStatusOne) {
  // With the EGL loader pointed at a vendor list that does not exist, no EGL display can be had.
  const probe_result result =
      run_probe("-u DISPLAY __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/vendor.json", "8 8 0 0 0");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err.rfind("cannot draw offscreen: ", 0), 0u) << result.err;
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
}

}  // namespace
