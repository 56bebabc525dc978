// The text block: set by Cairo to fit its lines, drawn into the offscreen framebuffer at the top
// left of the viewport, darkening what is behind the box and lighting the text, and leaving every
// piece of GL state as it found it.
#include "render/text_block.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <cmath>
#include <vector>

#include "headless/offscreen.h"

namespace {

using qf::draw_text_block;
using qf::render_text_block;
using qf::text_block_image;

int alpha(std::uint32_t word) {
  return static_cast<int>(word >> 24);
}
int red(std::uint32_t word) {
  return static_cast<int>((word >> 16) & 255);
}

// The text is set in the pinned file with fixed rendering options, whatever fontconfig would give
// for "monospace" on this machine: the family, and the whole-pixel metrics that DejaVu Sans
// Mono's hinted metrics give (advance 1233 / 2048 of the size, line height its ascent, descent and
// gap, each rounded; another monospace font, Noto Sans Mono say, has lines of 19 px at 14 px),
// so that every block, the help's pages among them, has the same size on every machine.
TEST(TextBlockImage, TheFontIsThePinnedOneAtItsOwnSize) {
  EXPECT_EQ(qf::text_block_font_family(), "DejaVu Sans Mono");
  const struct {
    double px;
    double advance;
    int line_height;
  } sizes[] = {{11, 7, 13}, {12, 7, 14}, {14, 8, 16}};
  for (const auto& size : sizes) {
    const qf::text_metrics m = qf::text_block_metrics(size.px);
    EXPECT_NEAR(m.advance, size.advance, 0.05) << size.px;
    EXPECT_EQ(m.line_height, size.line_height) << size.px;
    const text_block_image three = render_text_block({"0123456789", "a", "b"}, size.px);
    EXPECT_EQ(three.height, 3 * size.line_height + 2 * qf::text_block_padding_px) << size.px;
    EXPECT_NEAR(three.width, 10 * size.advance + 2 * qf::text_block_padding_px, 1) << size.px;
  }
}

// The browser places its glyphs by pinned_font_metrics_at, computed from the font file's own
// numbers: at every size the overlay and the help take (7 to 28 px in half pixels), those are
// Cairo's hinted advance, line height and ascent (the baseline), and the blocks come out the
// same size.
TEST(TextBlockImage, ThePinnedMetricsAreCairos) {
  for (double px = 7; px <= 28; px += 0.5) {
    const qf::pinned_font_metrics pinned = qf::pinned_font_metrics_at(px);
    const qf::text_metrics cairo = qf::text_block_metrics(px);
    EXPECT_NEAR(pinned.advance, cairo.advance, 1e-6) << px;
    EXPECT_EQ(pinned.line_height, cairo.line_height) << px;
    const text_block_image two = render_text_block({"area 5.46176, roundness", "K"}, px);
    EXPECT_EQ(two.width, 23 * pinned.advance + 2 * qf::text_block_padding_px) << px;
    EXPECT_EQ(two.height, 2 * pinned.line_height + 2 * qf::text_block_padding_px) << px;
    EXPECT_NEAR(pinned.ascent, cairo.ascent, 1e-6) << px;
  }
}

// A block set while the process has no file descriptor free (a picture being saved at the
// descriptor limit): Cairo cannot reach the font file or fontconfig's caches for a size it has
// not set before, and reports a font in error with metrics of 0. The metrics are then the pinned
// font's own, never 0 (the help and the colour bar divide by the advance), and the block still
// has its size.
TEST(TextBlockImage, MetricsHoldWithNoDescriptorFree) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit none = saved;
  none.rlim_cur = 0;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
  const double unusual_px = 23.25;  // set nowhere else in this process
  const qf::text_metrics metrics = qf::text_block_metrics(unusual_px);
  const text_block_image block = render_text_block({"area 5.46176"}, unusual_px + 0.5);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  const qf::pinned_font_metrics pinned = qf::pinned_font_metrics_at(unusual_px);
  EXPECT_NEAR(metrics.advance, pinned.advance, 1e-6);
  EXPECT_EQ(metrics.line_height, pinned.line_height);
  EXPECT_EQ(block.width, 12 * qf::pinned_font_metrics_at(unusual_px + 0.5).advance +
                             2 * qf::text_block_padding_px);
  EXPECT_EQ(block.height, qf::pinned_font_metrics_at(unusual_px + 0.5).line_height +
                              2 * qf::text_block_padding_px);
  // With descriptors free again the same size is set with its text: the light pixels of the
  // letters are there.
  const text_block_image again = render_text_block({"area 5.46176"}, unusual_px + 0.5);
  int lit = 0;
  for (const std::uint32_t word : again.pixels) lit += red(word) > 200 ? 1 : 0;
  EXPECT_GT(lit, 50) << "the font stays broken after the descriptors came back";
}

TEST(TextBlockImage, FitsItsLines) {
  EXPECT_EQ(render_text_block({}).width, 0);
  EXPECT_TRUE(render_text_block({}).pixels.empty());
  const text_block_image one = render_text_block({"t = 0.2132"});
  const text_block_image two = render_text_block({"t = 0.2132", "flowing"});
  const text_block_image wide = render_text_block({"t = 0.2132 (91 % of its predicted lifetime)"});
  ASSERT_GT(one.width, 2 * qf::text_block_padding_px);
  EXPECT_EQ(one.pixels.size(), static_cast<std::size_t>(one.width) * one.height);
  EXPECT_EQ(two.width, one.width) << "the second line is shorter than the first";
  EXPECT_GT(two.height, one.height + qf::text_block_font_px * 0.9);
  EXPECT_GT(wide.width, 3 * one.width);
  EXPECT_EQ(wide.height, one.height);
  // Non-ASCII UTF-8 is set as characters, not bytes: "κ·π" (6 bytes) is 3 glyphs wide, as wide
  // as three ASCII letters in a monospace font, not six.
  const int greek = render_text_block({"\xce\xba\xc2\xb7\xcf\x80"}).width;
  EXPECT_NEAR(greek, render_text_block({"abc"}).width, 2) << "a glyph may overhang by a pixel";
  EXPECT_LT(greek, render_text_block({"abcdef"}).width - 10);
}

TEST(TextBlockImage, IsATranslucentDarkBoxWithLightText) {
  const text_block_image image = render_text_block({"W M 0123", "W M 0123"});
  const int box_alpha = static_cast<int>(std::lround(qf::text_block_box_alpha * 255));
  // Inside the padding, away from the rounded corners: the box alone.
  const std::uint32_t box =
      image.pixels[static_cast<std::size_t>(image.height / 2) * image.width + 3];
  EXPECT_NEAR(alpha(box), box_alpha, 1);
  EXPECT_LE(red(box), 30);
  int text = 0;
  for (const std::uint32_t word : image.pixels) {
    text += alpha(word) == 255 && red(word) >= 200;
  }
  EXPECT_GE(text, 40) << "opaque light pixels of the glyphs";
  // Outside the rounded corner nothing is drawn.
  EXPECT_EQ(image.pixels[0], 0u);
}

class TextBlockDrawn : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(qf::headless::open_offscreen(width, height), ""); }
  void TearDown() override { qf::headless::close_offscreen(); }

  std::vector<std::uint8_t> read() const {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    EXPECT_EQ(qf::headless::read_pixels_rgb(rgb), "");
    return rgb;
  }
  static std::array<int, 3> at(const std::vector<std::uint8_t>& rgb, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }

  static constexpr int width = 240;
  static constexpr int height = 120;
  const std::vector<std::string> lines = {"flowing  c3 = 0.30", "t = 0.2132 (91 %)"};
};

TEST_F(TextBlockDrawn, DarkensTheBackgroundAndLightsTheText) {
  const text_block_image image = render_text_block(lines);
  const int m = qf::text_block_margin_px;
  struct background {
    float r, g, b;
  };
  // Black, and a bright yellow like the lit surface's highlight.
  for (const background bg : {background{0, 0, 0}, background{0.95f, 0.85f, 0.35f}}) {
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    draw_text_block(image);
    const std::vector<std::uint8_t> rgb = read();
    const std::array<int, 3> plain = {static_cast<int>(std::lround(bg.r * 255)),
                                      static_cast<int>(std::lround(bg.g * 255)),
                                      static_cast<int>(std::lround(bg.b * 255))};
    // Outside the box: untouched. Just above and left of it, and right of and below it.
    for (const std::array<int, 2> p : {std::array<int, 2>{m - 2, m - 2},
                                       {m + 2, m - 2},
                                       {m - 2, m + 4},
                                       {m + image.width + 1, m + 4},
                                       {m + 4, m + image.height + 1},
                                       {width - 1, height - 1}}) {
      EXPECT_EQ(at(rgb, p[0], p[1]), plain) << "pixel (" << p[0] << ", " << p[1] << ")";
    }
    // The box's padding: darker than the background, by the box's opacity.
    const std::array<int, 3> box = at(rgb, m + 3, m + image.height / 2);
    const double keep = 1.0 - qf::text_block_box_alpha;
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(box[c],
                  plain[c] * keep + 255 * qf::text_block_box_alpha * qf::text_block_box_grey, 3)
          << "channel " << c;
    }
    // The glyphs: light on either background, lighter than the box around them.
    int light = 0;
    for (int y = m; y < m + image.height; ++y) {
      for (int x = m; x < m + image.width; ++x) {
        const std::array<int, 3> p = at(rgb, x, y);
        light += p[0] >= 200 && p[1] >= 200 && p[2] >= 200;
      }
    }
    EXPECT_GE(light, 60) << "light text pixels over background " << bg.r;
  }
}

TEST_F(TextBlockDrawn, FollowsTheViewportsTopLeftCorner) {
  glClearColor(0.5f, 0.5f, 0.5f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // A viewport 30 pixels in from the left and 20 from the top (OpenGL's y counts from below).
  glViewport(30, 0, 200, height - 20);
  draw_text_block(lines);
  const std::vector<std::uint8_t> rgb = read();
  const int m = qf::text_block_margin_px;
  EXPECT_EQ(at(rgb, 30 + m - 2, 20 + m + 12)[0], 128) << "left of the box, in the viewport";
  EXPECT_LT(at(rgb, 30 + m + 3, 20 + m + 12)[0], 80) << "box inside the viewport's corner";
  EXPECT_EQ(at(rgb, m + 3, m + 12)[0], 128) << "where the block would be for the full frame";
  EXPECT_EQ(at(rgb, 30 + m + 3, 20 + m - 2)[0], 128) << "above the box";
}

TEST_F(TextBlockDrawn, PutsBackEveryStateItChanges) {
  // A state as a frame of the surface leaves it, and then some.
  glEnable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_FOG);
  glDisable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glPixelZoom(2.0f, 3.0f);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 5);
  glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-2, 2, -1, 1, -3, 3);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(30, 0, 0, 1);
  glRasterPos3f(0.1f, 0.2f, 0.3f);

  auto snapshot = [] {
    std::vector<double> values;
    for (const GLenum enable : {GL_LIGHTING, GL_DEPTH_TEST, GL_TEXTURE_2D, GL_FOG, GL_BLEND,
                                GL_ALPHA_TEST, GL_STENCIL_TEST}) {
      values.push_back(glIsEnabled(enable));
    }
    for (const GLenum integer : {GL_BLEND_SRC, GL_BLEND_DST, GL_UNPACK_ALIGNMENT,
                                 GL_UNPACK_ROW_LENGTH, GL_MATRIX_MODE, GL_BLEND_EQUATION}) {
      GLint v = 0;
      glGetIntegerv(integer, &v);
      values.push_back(v);
    }
    for (const GLenum floats : {GL_ZOOM_X, GL_ZOOM_Y}) {
      GLfloat v = 0;
      glGetFloatv(floats, &v);
      values.push_back(v);
    }
    for (const GLenum block : {GL_CURRENT_COLOR, GL_CURRENT_RASTER_POSITION}) {
      GLfloat v[4] = {};
      glGetFloatv(block, v);
      values.insert(values.end(), v, v + 4);
    }
    for (const GLenum matrix : {GL_MODELVIEW_MATRIX, GL_PROJECTION_MATRIX}) {
      GLfloat v[16] = {};
      glGetFloatv(matrix, v);
      values.insert(values.end(), v, v + 16);
    }
    return values;
  };
  const std::vector<double> before = snapshot();
  draw_text_block(lines);
  const std::vector<double> after = snapshot();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i], before[i]) << "state value [" << i << "]";
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
