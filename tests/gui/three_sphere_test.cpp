// The real window under Xvfb with --dimension 3: a thin dumbbell played to the pinch of its neck,
// with the words and the neck's figures; c cuts it and both pieces vanish; and --dimension 2 the
// window it always was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output/png.h"
#include "tests/gui/picture.h"
#include "tests/gui/screen_checks.h"
#include "tests/gui/window_fixture.h"
#include "tests/gui/x_session.h"

namespace qf::gui {
namespace {

// Pixels of the surface in row y: lit or lined, between x = 200 and 600 (the dumbbell stands in
// the middle, clear of the corner's text).
int row_width(const screenshot& s, int y) {
  int n = 0;
  for (int x = 200; x < 600; ++x) n += level(s.at(x, y)) > 12 ? 1 : 0;
  return n;
}

// The widest row of the surface between rows y0 and y1, and the narrowest.
int widest(const screenshot& s, int y0, int y1) {
  int w = 0;
  for (int y = y0; y < y1; ++y) w = std::max(w, row_width(s, y));
  return w;
}
int narrowest(const screenshot& s, int y0, int y1) {
  int w = 1 << 30;
  for (int y = y0; y < y1; ++y) w = std::min(w, row_width(s, y));
  return w;
}

// Rows of the top half with text in the corner's first 300 columns (bright letters).
int corner_text_rows(const screenshot& s) {
  int rows = 0;
  for (int y = 0; y < s.height / 2; ++y) {
    bool text = false;
    for (int x = 5; x < 300 && !text; ++x) text = level(s.at(x, y)) > 180;
    rows += text ? 1 : 0;
  }
  return rows;
}

// A window of the program in a directory of its own, so that its pictures (p) can be read.
class ThreeSphere : public WindowInScratchDirectory {
 protected:
  std::vector<std::string> arguments() override {
    // The info overlay's numbers change in every frame of play, so a picture that stays is play
    // stopped.
    return {"--dimension", "3", "--shape", "c3=0.4", "--info"};
  }

  // Saves the picture shown with p and returns its text chunks (empty when none came).
  std::vector<output::png_text> picture_texts() {
    ++pictures;
    char name[32];
    std::snprintf(name, sizeof name, "/quellform-%04d.png", pictures);
    const std::string path = dir + name;
    window.key("p");
    for (int k = 0; k < 300 && !std::filesystem::exists(path + ""); ++k) usleep(100000);
    // The name is taken first and the whole file replaces it: wait for its end.
    std::vector<std::uint8_t> bytes;
    for (int k = 0; k < 100; ++k) {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
      if (bytes.size() > 8) break;
      usleep(100000);
    }
    return output::text_chunks(bytes);
  }

  static std::string text_of(const std::vector<output::png_text>& texts, const std::string& key) {
    for (const output::png_text& t : texts) {
      if (t.keyword == key) return t.text;
    }
    return "(missing)";
  }
  // The number a chunk starts with; NaN for one that is missing or no number.
  static double number_of(const std::vector<output::png_text>& texts, const std::string& key) {
    const std::string text = text_of(texts, key);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end == text.c_str() ? std::nan("") : value;
  }

  // Waits until play has stopped by itself: two screenshots 1 s apart are the same.
  screenshot stopped(int timeout) {
    screenshot last = window.shot();
    for (int waited = 0; waited < timeout; ++waited) {
      sleep(1);
      screenshot now = window.shot();
      if (!now.empty() && now.rgb == last.rgb) return now;
      last = std::move(now);
    }
    ADD_FAILURE() << "play did not stop within " << timeout << " s";
    return last;
  }

  int pictures = 0;
};

TEST_F(ThreeSphere, ADumbbellPinchesOnScreenWithTheWordsAndTheNecksFigures) {
  // The start: a dumbbell, its neck at the middle row narrower than its bulbs.
  window.key("i");
  const screenshot start = settled();
  const int bulbs = widest(start, 100, 700);
  EXPECT_GT(bulbs, 150) << "no dumbbell on screen";
  EXPECT_LT(narrowest(start, 380, 420), 0.8 * bulbs) << "no neck at the middle";
  window.key("i");
  window.key("plus plus plus");  // eight times the start pace: the pinch in some 300 frames
  window.key("space");
  const screenshot end = stopped(90);
  const std::vector<output::png_text> texts = picture_texts();
  EXPECT_EQ(text_of(texts, "dimension"), "3");
  EXPECT_EQ(text_of(texts, "endings").rfind("pinched/", 0), 0u) << text_of(texts, "endings");
  // The bulbs stay large while the neck closes to a hundredth of them and less.
  const double bulb = number_of(texts, "bulbs");
  const double neck = number_of(texts, "neck");
  EXPECT_GT(bulb, 0.1) << text_of(texts, "bulbs");
  EXPECT_LT(neck, 0.01 * bulb) << "the neck at the pinch";
  EXPECT_NEAR(number_of(texts, "neck_at"), 0.5, 0.01) << "a symmetric dumbbell";
  EXPECT_GT(number_of(texts, "rm_max"), 0.5 / (neck * neck)) << "|Rm| = 1 / neck^2 at the pinch";

  // Without the info overlay the guidance's words at the pinch are all the corner shows; the
  // neck has closed to nothing on screen while the bulbs stay.
  window.key("i");
  const screenshot words = settled();
  EXPECT_TRUE(shows_text(words)) << "no words at the pinch";
  EXPECT_GT(corner_text_rows(end), corner_text_rows(words) + 40)
      << "the info overlay adds the neck's figures";
  EXPECT_LE(narrowest(words, 390, 410), 4) << "the neck did not close on screen";
  EXPECT_GT(widest(words, 100, 700), 0.5 * bulbs) << "the bulbs went with the neck";
}

TEST_F(ThreeSphere, CutGivesTwoPiecesThatEachVanish) {
  window.key("plus plus plus");
  window.key("space");
  stopped(90);
  window.key("c");
  window.key("i");  // the surface drawn whole, the corner's words only
  const screenshot cut_frame = settled();
  window.key("i");
  // Two pieces, one above the other with a gap between them at the middle.
  EXPECT_EQ(narrowest(cut_frame, 380, 420), 0) << "no gap between the pieces";
  EXPECT_GT(widest(cut_frame, 100, 380), 50) << "no north piece";
  EXPECT_GT(widest(cut_frame, 420, 700), 50) << "no south piece";
  std::vector<output::png_text> texts = picture_texts();
  EXPECT_EQ(text_of(texts, "pieces"), "2");
  EXPECT_EQ(text_of(texts, "endings"), "flowing,flowing");
  window.key("space");
  stopped(120);
  texts = picture_texts();
  const std::string after = text_of(texts, "endings");
  EXPECT_EQ(after.rfind("extinct/", 0), 0u) << "the north piece: " << after;
  EXPECT_NE(after.find(",extinct/"), std::string::npos) << "the south piece: " << after;
  window.key("i");
  const screenshot gone = settled();
  EXPECT_LT(widest(gone, 100, 700), 10) << "a piece is still on screen";
  EXPECT_TRUE(shows_text(gone)) << "the vanishing is not said in words";
}

// --dimension 2 is the window without it, pixel for pixel.
class DimensionTwo : public Window {
 protected:
  std::vector<std::string> arguments() override { return {"--dimension", "2"}; }
};

TEST_F(DimensionTwo, IsTheWindowWithoutTheOption) {
  window.key("f");
  window.key("Up", 20);
  const screenshot with = settled();
  window.stop();
  program_window plain;
  ASSERT_TRUE(plain.start({}, "", "")) << plain.error();
  plain.key("r");
  plain.key("f");
  plain.key("Up", 20);
  usleep(1500000);
  const screenshot without = plain.shot();
  plain.stop();
  EXPECT_TRUE(difference(with, without).empty());
}

}  // namespace
}  // namespace qf::gui
