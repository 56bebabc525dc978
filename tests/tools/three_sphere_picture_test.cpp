// The pictures of quellform-flow --dimension 3, run as a program and read back: a pinching
// dumbbell drawn with its neck narrower than its bulbs and red on the scalar curvature's scale,
// the pieces of a surgery apart along the axis, and the frames and movie frames of a run taken at
// the moments of the time left before the end (tools/flow/three_sphere_pictures.h).
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "output/png.h"
#include "tests/tools/output_checks.h"
#include "tests/tools/tool_runner.h"
#include "tools/flow/three_sphere_pictures.h"
#include "util/number_text.h"

namespace qf {
namespace {

using test::image;
using test::read_png;
using test::run_tool;
using test::scratch_dir;

std::map<std::string, std::string> texts_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  std::map<std::string, std::string> found;
  for (const output::png_text& t : output::text_chunks(bytes)) {
    found[t.keyword] = t.text;
  }
  return found;
}

// frame-000042.png: frame 42 of --frames-every.
std::string frame_name(int k) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06d.png", k);
  return name;
}

nlohmann::json state_file(const std::string& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in);
}

// The rows that show something, top to bottom, in the columns about the axis (clear of the
// colour bar at the top left): the first and last drawn row.
std::pair<int, int> drawn_rows(const image& p) {
  int top = -1;
  int bottom = -1;
  for (int y = 0; y < p.height; ++y) {
    bool any = false;
    for (int x = p.width / 2 - p.width / 20; x < p.width / 2 + p.width / 20 && !any; ++x) {
      any = p.drawn(x, y);
    }
    if (any) {
      top = top < 0 ? y : top;
      bottom = y;
    }
  }
  return {top, bottom};
}

// Pixels of row y that are red on the colour map (the curvature well above the round one's) out
// of those drawn, apart from the lines.
double red_share(const image& p, int y) {
  int drawn = 0;
  int red = 0;
  for (int x = 0; x < p.width; ++x) {
    if (!p.drawn(x, y)) {
      continue;
    }
    ++drawn;
    red += p.r(x, y) > p.g(x, y) + 25 && p.r(x, y) > p.b(x, y) + 25 ? 1 : 0;
  }
  return drawn > 0 ? static_cast<double>(red) / drawn : 0;
}

TEST(ThreeSpherePictures, APinchingDumbbellIsDrawnWithItsNeckNarrowAndRed) {
  const scratch_dir dir;
  const std::string picture = dir.file("pinch.png");
  const auto run = run_tool({"--dimension", "3", "--c3", "0.4", "--grid", "201", "--quiet",
                             "--picture", picture, "--curvature", "--state", dir.file("s.json")});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json state = state_file(dir.file("s.json"));
  ASSERT_EQ(state["ending"], "pinched");
  const image p = read_png(picture);
  ASSERT_EQ(p.width, 800);
  const auto [top, bottom] = drawn_rows(p);
  ASSERT_GT(bottom - top, p.height / 3);
  // The neck lies halfway along the meridian of this symmetric dumbbell: at the middle row.
  const int middle = (top + bottom) / 2;
  int neck_row = middle;
  int widest = 0;
  for (int y = top; y <= bottom; ++y) {
    widest = std::max(widest, p.drawn_width(y));
    if (y > top + (bottom - top) / 4 && y < bottom - (bottom - top) / 4 &&
        p.drawn_width(y) < p.drawn_width(neck_row)) {
      neck_row = y;
    }
  }
  EXPECT_NEAR(neck_row, middle, (bottom - top) / 50 + 2);
  // A neck of a thousandth of the start's radius is a few pixels of lines; the bulbs stay large.
  EXPECT_LE(p.drawn_width(neck_row), 6);
  EXPECT_GE(widest, 80);
  // Near the neck (a tenth of the height either side) the scalar curvature is far above the
  // round 3-sphere's of equal volume, red; about the bulbs' middles (three tenths out) it is near
  // it, white.
  const int tenth = (bottom - top) / 10;
  const double neck_red = 0.5 * (red_share(p, middle - tenth) + red_share(p, middle + tenth));
  const double bulb_red =
      0.5 * (red_share(p, middle - 3 * tenth) + red_share(p, middle + 3 * tenth));
  EXPECT_GT(neck_red, 0.4);
  EXPECT_LT(bulb_red, 0.1);
  // The info overlay changes its box at the top left and nothing else.
  const auto with_overlay =
      run_tool({"--dimension", "3", "--c3", "0.4", "--grid", "201", "--quiet", "--picture",
                dir.file("overlay.png"), "--curvature", "--overlay"});
  ASSERT_EQ(with_overlay.status, 0) << with_overlay.err;
  const image o = read_png(dir.file("overlay.png"));
  int changed = 0;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      if (o.at(x, y) != p.at(x, y)) {
        ++changed;
        ASSERT_TRUE(x < 420 && y < 260) << "pixel " << x << "," << y << " outside the box";
      }
    }
  }
  EXPECT_GT(changed, 1000);
  // The text chunks: the dimension and the neck's figures, those of the state file.
  const auto texts = texts_of(picture);
  EXPECT_EQ(texts.at("dimension"), "3");
  EXPECT_EQ(texts.at("pieces"), "1");
  EXPECT_EQ(texts.at("neck"), full_number(state["neck"].get<double>()));
  EXPECT_EQ(texts.at("neck_at"), full_number(state["neck_at"].get<double>()));
  EXPECT_EQ(texts.at("t"), full_number(state["t"].get<double>()));
  EXPECT_EQ(texts.at("bulbs"), full_number(state["bulbs"][0].get<double>()) + "/" +
                                   full_number(state["bulbs"][1].get<double>()));
}

TEST(ThreeSpherePictures, SurgeryShowsBothPiecesApartAlongTheAxis) {
  const scratch_dir dir;
  const std::string picture = dir.file("cut.png");
  const std::string frames = dir.file("frames");
  const auto run = run_tool({"--dimension", "3", "--c3", "0.4", "--grid", "201", "--quiet",
                             "--surgery", "0.05", "--picture", picture, "--frames-every", "8",
                             frames, "--state", dir.file("s.json")});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json state = state_file(dir.file("s.json"));
  ASSERT_EQ(state["pieces"].size(), 2u);
  const image p = read_png(picture);
  const auto [top, bottom] = drawn_rows(p);
  // Down the rows: a piece, a gap of empty rows, a piece; each piece as wide as a bulb.
  std::vector<int> runs;  // lengths of the alternating drawn and empty stretches from the top
  bool drawn = true;
  int length = 0;
  for (int y = top; y <= bottom; ++y) {
    const bool now = p.drawn_width(y) > 0;
    if (now != drawn) {
      runs.push_back(length);
      drawn = now;
      length = 0;
    }
    ++length;
  }
  runs.push_back(length);
  ASSERT_EQ(runs.size(), 3u) << "expected piece, gap, piece";
  EXPECT_GE(runs[1], 5);
  EXPECT_NEAR(runs[0], runs[2], 4);  // the dumbbell is symmetric
  EXPECT_EQ(texts_of(picture).at("pieces"), "2");
  // The frames go on after the cut with both pieces, to the end of the last one.
  int two = 0;
  double t = -1;
  std::string last;
  for (int k = 0; std::filesystem::exists(frames + "/" + frame_name(k)); ++k) {
    last = frames + "/" + frame_name(k);
    const auto texts = texts_of(last);
    const double now = std::stod(texts.at("t"));
    ASSERT_GT(now, t) << last;
    t = now;
    two += texts.at("pieces") == "2" ? 1 : 0;
  }
  EXPECT_GE(two, 5);
  const double t_end = std::max(state["pieces"][0]["t_end"].get<double>(),
                                state["pieces"][1]["t_end"].get<double>());
  // The last frame shows the piece that ends last (both, when they end together) at its end.
  const std::string ends = texts_of(last).at("t_end_estimate");
  EXPECT_EQ(ends.substr(ends.rfind(',') + 1), full_number(t_end));
}

// Frames of the video stream of a movie, as ffprobe decodes them; -1 when it cannot.
long long movie_frames(const std::string& path) {
  const std::string command =
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
      "-of csv=p=0 '" +
      path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return -1;
  }
  long long frames = -1;
  if (std::fscanf(pipe, "%lld", &frames) != 1) {
    frames = -1;
  }
  pclose(pipe);
  return frames;
}

// The time left that frame k's state predicts, T - t, from its text chunks (one piece).
double time_left(const std::map<std::string, std::string>& texts) {
  return std::stod(texts.at("t_end_estimate")) - std::stod(texts.at("t"));
}

TEST(ThreeSpherePictures, FramesAreTakenAtEqualStepsOfTheLogarithmOfTheTimeLeft) {
  const scratch_dir dir;
  const double ratio = flow::moment_ratio();
  EXPECT_NEAR(std::log10(ratio), 1.0 / flow::moments_per_decade, 1e-15);
  long long moments_every_one = 0;
  for (const int every : {1, 5}) {
    SCOPED_TRACE(testing::Message() << "--frames-every " << every);
    const std::string frames = dir.file("frames-" + std::to_string(every));
    const auto run =
        run_tool({"--dimension", "3", "--c3", "0.4", "--grid", "201", "--quiet", "--frames-every",
                  std::to_string(every), frames, "--movie", dir.file("m.mp4"), "--every",
                  std::to_string(every), "--size", "160x160", "--state", dir.file("s.json")});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json state = state_file(dir.file("s.json"));
    std::vector<std::map<std::string, std::string>> texts;
    while (std::filesystem::exists(frames + "/" + frame_name(static_cast<int>(texts.size())))) {
      texts.push_back(texts_of(frames + "/" + frame_name(static_cast<int>(texts.size()))));
    }
    ASSERT_GE(texts.size(), 3u);
    const double left0 = time_left(texts.front());
    EXPECT_EQ(texts.front().at("t"), "0");
    // Frame j, but the last, is moment every * j: its state is the first whose time left is at
    // or below left0 / ratio^(every j). Steps are far finer than a mark, so it lies within one
    // mark below it.
    for (std::size_t j = 1; j + 1 < texts.size(); ++j) {
      const double k = static_cast<double>(every * static_cast<long long>(j));
      const double marks = std::log(left0 / time_left(texts[j])) / std::log(ratio);
      ASSERT_GE(marks, k - 1e-9) << "frame " << j;
      ASSERT_LT(marks, k + 1) << "frame " << j;
    }
    // The movie's frames are the same moments.
    EXPECT_EQ(movie_frames(dir.file("m.mp4")), static_cast<long long>(texts.size()));
    // The last is the end: the state the run ended on.
    EXPECT_EQ(texts.back().at("neck"), full_number(state["neck"].get<double>()));
    EXPECT_EQ(texts.back().at("t"), full_number(state["t"].get<double>()));
    if (every == 1) {
      moments_every_one = static_cast<long long>(texts.size());
      // The pinch is seen: the last thousandth of the flow's time holds frames of two decades
      // of the time left and more.
      const double t_end = state["t_end"].get<double>();
      int late = 0;
      for (const auto& f : texts) {
        late += std::stod(f.at("t")) > 0.999 * t_end ? 1 : 0;
      }
      EXPECT_GE(late, 2 * flow::moments_per_decade);
    } else {
      // Every fifth moment, and the end.
      EXPECT_EQ(static_cast<long long>(texts.size()), (moments_every_one - 2) / every + 2);
    }
  }
}

}  // namespace
}  // namespace qf
