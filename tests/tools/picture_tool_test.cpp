// The pictures of quellform-flow, run as a program: bad requests refused before anything runs,
// the frames and the movie made on the schedule asked for (read back with cairo and ffprobe),
// thumbnails for the atlas members that embed, and honest failures when ffmpeg is missing or
// gives up, or when there is no EGL display.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "output/png.h"
#include "render/text_block.h"
#include "render/zoom.h"
#include "solver/flow_command.h"
#include "solver/start_shape.h"
#include "tests/tools/output_checks.h"
#include "tests/tools/tool_runner.h"
#include "tools/flow/picture.h"
#include "tools/flow/picture_run.h"

namespace qf {
namespace {

using test::image;
using test::read_png;
using test::run_tool;
using test::scratch_dir;
using test::split_lines;

// An environment variable set for the lifetime of the object (the tool inherits it).
class environment_variable {
 public:
  environment_variable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      old_ = old;
      had_ = true;
    }
    setenv(name, value.c_str(), 1);
  }
  ~environment_variable() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  environment_variable(const environment_variable&) = delete;
  environment_variable& operator=(const environment_variable&) = delete;

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// Pixels of the blue lines of shape choosing (more blue than red and green together) and of
// the dark green lines of a healthy flow.
int blue_pixels(const image& picture) {
  int n = 0;
  for (const std::uint32_t p : picture.pixels) {
    const int r = static_cast<int>(p >> 16 & 0xff);
    const int g = static_cast<int>(p >> 8 & 0xff);
    const int b = static_cast<int>(p & 0xff);
    n += b > r + g + 40 ? 1 : 0;
  }
  return n;
}
int green_pixels(const image& picture) {
  int n = 0;
  for (const std::uint32_t p : picture.pixels) {
    const int r = static_cast<int>(p >> 16 & 0xff);
    const int g = static_cast<int>(p >> 8 & 0xff);
    const int b = static_cast<int>(p & 0xff);
    n += g > 30 && r < g / 2 && b < g / 2 ? 1 : 0;
  }
  return n;
}

// Frames, width and height of the video stream of a movie, as ffprobe decodes it.
struct probed {
  long long frames = -1;
  int width = 0;
  int height = 0;
};
probed probe_movie(const std::string& path) {
  probed p;
  const std::string command =
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=nb_read_frames,width,height -of csv=p=0 '" +
      path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return p;
  }
  if (std::fscanf(pipe, "%d,%d,%lld", &p.width, &p.height, &p.frames) != 3) {
    p.frames = -1;
  }
  pclose(pipe);
  return p;
}

bool is_directory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string one_line(const test::tool_result& result) {
  return split_lines(result.err).size() == 1 && result.err.ends_with("\n") ? "" : result.err;
}

TEST(PictureTool, BadPictureRequestsAreRefusedBeforeAnythingRuns) {
  // "@" stands for the scratch directory, which must stay empty.
  const std::vector<std::vector<std::string>> cases = {
      {"--picture", "@/a.jpg"},
      {"--picture", "@/missing/a.png"},
      {"--picture", "@/a.png", "--size", "800"},
      {"--picture", "@/a.png", "--size", "0x10"},
      {"--picture", "@/a.png", "--size", "10x8193"},
      {"--picture", "@/a.png", "--size", "ax10"},
      {"--picture", "@/a.png", "--size", "10x10x"},
      {"--picture", "@/a.png", "--size", "-5x10"},
      {"--picture", "@/a.png", "--turn", "0.5"},
      {"--picture", "@/a.png", "--turn", "a,b"},
      {"--picture", "@/a.png", "--turn", "1,inf"},
      {"--picture", "@/a.png", "--turn", "1,2,3"},
      {"--picture", "@/a.png", "--spin", "x"},
      {"--picture", "@/a.png", "--spin", "nan"},
      {"--picture", "@/a.png", "--spotlight", "nan,1"},
      {"--picture", "@/a.png", "--spotlight", "30"},
      {"--picture", "@/a.png", "--view", "side"},
      {"--turn", "1,1"},
      {"--view", "metric"},
      {"--fps", "30"},
      {"--every", "2"},
      {"--movie", "@/m.avi"},
      {"--movie", "@/m"},
      {"--movie", "@/m.mp4", "--every", "0"},
      {"--movie", "@/m.mp4", "--fps", "0"},
      {"--movie", "@/m.mp4", "--fps", "241"},
      {"--movie", "@/m.mp4", "--size", "321x240"},
      {"--movie", "@/m.webm", "--size", "320x239"},
      {"--movie", "@/missing/m.gif"},
      {"--frames-every", "0", "@/frames"},
      {"--frames-every", "2"},
      {"--frames-every", "2", "@/frames", "--size", "1x"},
      {"--thumbnails", "@/thumbs"},
      {"--atlas", "0:0:1,0:0:1", "--view", "metric"},
      {"--atlas", "0:0:1,0:0:1", "--picture", "@/a.png"},
      {"--atlas", "0:0:1,0:0:1", "--thumbnails", "@/thumbs", "--size", "0x0"},
      {"--overlay"},
      {"--curvature"},
      {"--atlas", "0:0:1,0:0:1", "--curvature"},
      {"--atlas", "0:0:1,0:0:1", "--thumbnails", "@/thumbs", "--overlay"},
  };
  for (const auto& args : cases) {
    scratch_dir dir;
    std::vector<std::string> full = {"--steps", "3"};
    std::string shown;
    for (std::string a : args) {
      if (a.starts_with("@")) {
        a = dir.path() + a.substr(1);
      }
      shown += "'" + a + "' ";
      full.push_back(a);
    }
    const auto result = run_tool(full);
    EXPECT_EQ(result.status, 2) << shown << result.err;
    EXPECT_EQ(result.out, "") << shown;
    EXPECT_TRUE(result.err.starts_with("quellform-flow: ")) << shown << result.err;
    EXPECT_EQ(one_line(result), "") << shown;
    EXPECT_TRUE(dir.entries().empty()) << shown << "left " << dir.entries().front();
  }
}

TEST(PictureTool, FramesEveryKCommandsAndAfterTheLastInADirectoryMadeWithItsParents) {
  scratch_dir dir;
  const std::string frames = dir.file("a/b/frames");
  const auto result =
      run_tool({"--c3", "0.2", "--c5", "0.1", "--steps", "10", "--quiet", "--frames-every", "4",
                frames, "--size", "200x120", "--picture", dir.file("final.png")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  ASSERT_TRUE(is_directory(frames));
  // Commands 0 (the start), 4, 8 and 10 (the last).
  const std::vector<std::string> expected = {"frame-000000.png", "frame-000001.png",
                                             "frame-000002.png", "frame-000003.png"};
  std::vector<std::string> found;
  FILE* ls = popen(("ls -1 '" + frames + "'").c_str(), "r");
  ASSERT_NE(ls, nullptr);
  char line[256];
  while (std::fgets(line, sizeof line, ls) != nullptr) {
    std::string name = line;
    name.pop_back();
    found.push_back(name);
  }
  pclose(ls);
  EXPECT_EQ(found, expected);
  const image first = read_png(frames + "/frame-000000.png");
  const image last = read_png(frames + "/frame-000003.png");
  EXPECT_EQ(first.width, 200);
  EXPECT_EQ(first.height, 120);
  // The start is drawn while the shape is still being chosen (blue lines), the rest after the
  // flow began (dark green).
  EXPECT_GT(blue_pixels(first), 100);
  EXPECT_EQ(green_pixels(first), 0);
  EXPECT_EQ(blue_pixels(last), 0);
  EXPECT_GT(green_pixels(last), 100);
  // The final picture is the last frame.
  const image final_picture = read_png(dir.file("final.png"));
  EXPECT_EQ(final_picture.pixels, last.pixels);
}

TEST(PictureTool, MoviesHaveOneFramePerKCommandsAndTheSizeAskedFor) {
  struct case_ {
    const char* name;
    long long steps;
    long long every;
    long long frames;  // 0, every K, and after the last
  };
  for (const case_& c :
       {case_{"m.mp4", 10, 3, 5}, case_{"m.webm", 6, 2, 4}, case_{"m.GIF", 7, 1, 8}}) {
    scratch_dir dir;
    const auto result = run_tool({"--c3", "0.2", "--steps", std::to_string(c.steps), "--quiet",
                                  "--movie", dir.file(c.name), "--every", std::to_string(c.every),
                                  "--size", "96x64", "--fps", "12"});
    ASSERT_EQ(result.status, 0) << c.name << ": " << result.err;
    const probed p = probe_movie(dir.file(c.name));
    EXPECT_EQ(p.frames, c.frames) << c.name;
    EXPECT_EQ(p.width, 96) << c.name;
    EXPECT_EQ(p.height, 64) << c.name;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{c.name}) << "no temporary left";
  }
}

TEST(PictureTool, MissingFfmpegIsStatusTwoBeforeAnythingRuns) {
  scratch_dir dir;
  const environment_variable path("PATH", dir.path());
  const auto result = run_tool({"--steps", "3", "--movie", dir.file("m.mp4")});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "") << "no table: nothing ran";
  EXPECT_NE(result.err.find("ffmpeg"), std::string::npos) << result.err;
  EXPECT_EQ(one_line(result), "");
  EXPECT_TRUE(dir.entries().empty());
}

TEST(PictureTool, FfmpegGivingUpMidwayIsStatusOneWithItsWordsAndNoFile) {
  scratch_dir dir;
  // An ffmpeg that reads a little of the first frame and then fails.
  const std::string fake = dir.file("ffmpeg");
  FILE* script = std::fopen(fake.c_str(), "w");
  ASSERT_NE(script, nullptr);
  std::fputs("#!/bin/sh\nhead -c 1000 >/dev/null\necho 'encoder gave up at frame 1' >&2\nexit 1\n",
             script);
  std::fclose(script);
  ::chmod(fake.c_str(), 0755);
  const char* old_path = std::getenv("PATH");
  const environment_variable path("PATH", dir.path() + ":" + (old_path ? old_path : ""));
  const auto result =
      run_tool({"--steps", "50", "--quiet", "--movie", dir.file("m.mp4"), "--size", "320x240"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("encoder gave up at frame 1"), std::string::npos) << result.err;
  EXPECT_EQ(one_line(result), "");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"ffmpeg"}) << "no movie, no temporary";
}

TEST(PictureTool, NoEglDisplayIsOneLineAndStatusOneBeforeTheFirstCommand) {
  scratch_dir dir;
  const environment_variable vendor("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/vendor.json");
  const auto single = run_tool({"--steps", "3", "--picture", dir.file("a.png")});
  EXPECT_EQ(single.status, 1);
  EXPECT_EQ(single.out, "") << "no table: nothing ran";
  EXPECT_NE(single.err.find("cannot draw offscreen"), std::string::npos) << single.err;
  EXPECT_EQ(one_line(single), "");
  const auto atlas =
      run_tool({"--atlas", "0:0.2:2,0:0:1", "--steps", "3", "--thumbnails", dir.file("thumbs")});
  EXPECT_EQ(atlas.status, 1);
  EXPECT_EQ(atlas.out, "");
  EXPECT_NE(atlas.err.find("cannot draw offscreen"), std::string::npos) << atlas.err;
  EXPECT_EQ(one_line(atlas), "");
  // A run refused before it began leaves no directory of its making, nor its parents.
  const auto frames = run_tool({"--steps", "3", "--frames-every", "1", dir.file("new/frames"),
                                "--mesh-every", "1", dir.file("meshes")});
  EXPECT_EQ(frames.status, 1);
  EXPECT_NE(frames.err.find("cannot draw offscreen"), std::string::npos) << frames.err;
  EXPECT_TRUE(dir.entries().empty()) << "no picture, no directory: " << dir.entries().front();
}

TEST(PictureTool, ARefusedCommandLineLeavesNoDirectoryItMade) {
  scratch_dir dir;
  const std::string file = dir.file("a-file");
  std::fclose(std::fopen(file.c_str(), "w"));
  // The mesh directory (and its parent) is made before the frames directory is found impossible.
  const auto refused = run_tool({"--steps", "3", "--mesh-every", "1", dir.file("new/meshes"),
                                 "--frames-every", "1", file + "/frames"});
  EXPECT_EQ(refused.status, 2) << refused.err;
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"a-file"});
  // A directory that was there already stays, and so does what is in it.
  std::filesystem::create_directory(dir.file("kept"));
  EXPECT_EQ(run_tool({"--steps", "3", "--mesh-every", "1", dir.file("kept/meshes"),
                      "--frames-every", "1", file + "/frames"})
                .status,
            2);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a-file", "kept"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("kept")));
}

TEST(PictureTool, ThumbnailsForEveryMemberThatEmbedsAtItsStartAndEnd) {
  scratch_dir dir;
  // c5 = -0.3 does not embed; the other four members do.
  const auto result = run_tool({"--atlas", "0:0.4:2,-0.3:0.3:3", "--steps", "20", "--jobs", "3",
                                "--quiet", "--thumbnails", dir.file("thumbs")});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> expected = {
      "member-000000001-end.png",   "member-000000001-start.png", "member-000000002-end.png",
      "member-000000002-start.png", "member-000000004-end.png",   "member-000000004-start.png",
      "member-000000005-end.png",   "member-000000005-start.png"};
  FILE* ls = popen(("ls -1 '" + dir.file("thumbs") + "'").c_str(), "r");
  ASSERT_NE(ls, nullptr);
  std::vector<std::string> found;
  char line[256];
  while (std::fgets(line, sizeof line, ls) != nullptr) {
    std::string name = line;
    name.pop_back();
    found.push_back(name);
  }
  pclose(ls);
  EXPECT_EQ(found, expected);
  const image start = read_png(dir.file("thumbs/member-000000005-start.png"));
  const image end = read_png(dir.file("thumbs/member-000000005-end.png"));
  EXPECT_EQ(start.width, 160);
  EXPECT_EQ(start.height, 160);
  EXPECT_GT(blue_pixels(start), 20);
  EXPECT_GT(green_pixels(end), 20);
  EXPECT_NE(start.pixels, end.pixels) << "twenty commands change the shape";
}

// The normalized flow with pictures: the area held while the shape rounds, drawn at the end of
// every member (the sanitizer build runs this too, drawing in each worker process).
TEST(PictureTool, NormalizedAtlasDrawsEveryMemberRounder) {
  scratch_dir dir;
  const auto result = run_tool({"--atlas", "0.2:0.4:2,0:0.1:2", "--steps", "400", "--normalized",
                                "--jobs", "2", "--thumbnails", dir.path(), "--size", "64x64"});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto lines = split_lines(result.out);
  ASSERT_EQ(lines.size(), 6u) << result.out;  // what made it, the header, four rows
  for (int member = 0; member < 4; ++member) {
    SCOPED_TRACE(member);
    EXPECT_EQ(test::split_fields(lines[member + 2])[6], "") << "no fallback when normalized";
    char name[64];
    std::snprintf(name, sizeof name, "member-%09d-", member);
    const image start = read_png(dir.file(std::string(name) + "start.png"));
    const image end = read_png(dir.file(std::string(name) + "end.png"));
    ASSERT_EQ(start.width, 64);
    ASSERT_EQ(end.width, 64);
    EXPECT_GT(blue_pixels(start), 20);
    EXPECT_GT(green_pixels(end), 20);
    EXPECT_NE(start.pixels, end.pixels) << "400 commands change the shape";
  }
}

// The smallest rectangle holding every pixel where two pictures of one size differ.
struct rectangle {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
  long long pixels = 0;                            // how many differ
};
rectangle differences(const image& a, const image& b, int from_x = 0) {
  rectangle r{a.width, a.height, -1, -1, 0};
  for (int y = 0; y < a.height; ++y) {
    for (int x = from_x; x < a.width; ++x) {
      const std::size_t k = static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width) +
                            static_cast<std::size_t>(x);
      if (a.pixels[k] != b.pixels[k]) {
        r.left = std::min(r.left, x);
        r.top = std::min(r.top, y);
        r.right = std::max(r.right, x);
        r.bottom = std::max(r.bottom, y);
        ++r.pixels;
      }
    }
  }
  return r;
}

// The lines of the info overlay after `steps` forward commands of (c3, c5), found in this
// process as the tool's run finds them.
std::vector<std::string> overlay_after(double c3, double c5, long long steps,
                                       flow::picture_view view) {
  flow::options opts;
  opts.c3 = c3;
  opts.c5 = c5;
  opts.steps = steps;
  opts.picture.view = view;
  start_shape(c3, c5);
  flow_record rec;
  rec.start();
  for (long long k = 1; k <= steps; ++k) {
    run_recorded_command(rec, flow_direction::forward);
  }
  return flow::picture_overlay_lines(rec, flow::picture_view_description(opts.picture, steps == 0),
                                     false);
}

// --overlay changes the picture in the overlay's box at the top left and nowhere else: the box
// is the text block of the overlay's lines, text_block_margin_px in from the corner, and its
// translucent ground tints every pixel of it. In the metric view the value scale at the left
// edge comes with it, and nothing else.
TEST(PictureTool, TheOverlayChangesItsBoxAtTheTopLeftAndNothingElse) {
  scratch_dir dir;
  constexpr long long steps = 50;
  for (const bool metric : {false, true}) {
    const std::string view = metric ? "metric" : "surface";
    std::vector<std::string> args = {"--c3", "0.3",     "--c5",   "0.1", "--steps",
                                     "50",   "--quiet", "--view", view};
    const std::string plain_path = dir.file(view + "-plain.png");
    const std::string overlay_path = dir.file(view + "-overlay.png");
    std::vector<std::string> plain_args = args;
    plain_args.insert(plain_args.end(), {"--picture", plain_path});
    std::vector<std::string> overlay_args = args;
    overlay_args.insert(overlay_args.end(), {"--picture", overlay_path, "--overlay"});
    const auto plain_run = run_tool(plain_args);
    const auto overlay_run = run_tool(overlay_args);
    ASSERT_EQ(plain_run.status, 0) << plain_run.err;
    ASSERT_EQ(overlay_run.status, 0) << overlay_run.err;
    const image plain = read_png(plain_path);
    const image overlay = read_png(overlay_path);
    ASSERT_EQ(plain.pixels.size(), overlay.pixels.size()) << view;
    ASSERT_FALSE(plain.pixels.empty()) << view;

    const text_block_image block = render_text_block(overlay_after(
        0.3, 0.1, steps, metric ? flow::picture_view::metric : flow::picture_view::surface));
    ASSERT_GT(block.width, 300) << view;
    // The value scale's labels stand within the left 60 pixels; right of them only the box.
    const int past_scale = metric ? 60 : 0;
    const rectangle changed = differences(plain, overlay, past_scale);
    EXPECT_EQ(changed.left, metric ? past_scale : text_block_margin_px) << view;
    EXPECT_EQ(changed.top, text_block_margin_px) << view;
    EXPECT_EQ(changed.right, text_block_margin_px + block.width - 1) << view;
    EXPECT_EQ(changed.bottom, text_block_margin_px + block.height - 1) << view;
    const long long box_pixels =
        static_cast<long long>(block.width - (metric ? past_scale - text_block_margin_px : 0)) *
        block.height;
    EXPECT_GT(changed.pixels, box_pixels * 9 / 10) << view << ": the ground tints the box";
    if (metric) {
      // Left of x = 60, below the box: the labels of the value scale, and nothing lower than the
      // picture's foot.
      rectangle labels{plain.width, plain.height, -1, -1, 0};
      for (int y = text_block_margin_px + block.height; y < plain.height; ++y) {
        for (int x = 0; x < past_scale; ++x) {
          const std::size_t k = static_cast<std::size_t>(y) * plain.width + x;
          labels.pixels += plain.pixels[k] != overlay.pixels[k] ? 1 : 0;
        }
      }
      EXPECT_GT(labels.pixels, 200) << "the value scale is drawn";
    }
  }
}

// The shares of the pixels of rows [from, to) and columns [left, right) that the curvature
// colours turned red and blue: the colours replace the surface's white, so the lighting scales
// them alike, and against the plain picture a red pixel keeps its red and loses green and blue,
// a blue one keeps its blue and loses red and green.
struct hue_shares {
  double red = 0;
  double blue = 0;
};
// The shares of red and of blue (or violet, blue with some red) pixels in the rectangle of the
// coloured picture, told by their own channels: the colours are lit by a white light.
hue_shares shares(const image& coloured, int left, int right, int from, int to) {
  long long red = 0, blue = 0, all = 0;
  for (int y = from; y < to; ++y) {
    for (int x = left; x < right; ++x) {
      const std::uint32_t p = coloured.pixels[static_cast<std::size_t>(y) * coloured.width + x];
      const int r = static_cast<int>(p >> 16 & 0xff);
      const int g = static_cast<int>(p >> 8 & 0xff);
      const int b = static_cast<int>(p & 0xff);
      red += r > g + 40 && r > b + 40 ? 1 : 0;
      blue += b > g + 40 && b > r + 15 ? 1 : 0;
      ++all;
    }
  }
  return {static_cast<double>(red) / all, static_cast<double>(blue) / all};
}

// The share of the surface's pixels that are coloured: their channels more than 16 levels apart.
// The surface is where the plain picture is lit and not a line; the spotlight's green highlight
// and the lines (green or blue in the coloured picture too) are left out.
double coloured_share(const image& coloured, const image& plain, int from_y) {
  long long surface = 0, hued = 0;
  for (int y = from_y; y < plain.height; ++y) {
    for (int x = 0; x < plain.width; ++x) {
      const std::size_t k = static_cast<std::size_t>(y) * plain.width + x;
      const int pr = static_cast<int>(plain.pixels[k] >> 16 & 0xff);
      const int pg = static_cast<int>(plain.pixels[k] >> 8 & 0xff);
      const int pb = static_cast<int>(plain.pixels[k] & 0xff);
      if (pr + pg + pb < 60 || (pg > pr && pg > pb) || pb > pr + pg) continue;
      const int r = static_cast<int>(coloured.pixels[k] >> 16 & 0xff);
      const int g = static_cast<int>(coloured.pixels[k] >> 8 & 0xff);
      const int b = static_cast<int>(coloured.pixels[k] & 0xff);
      if ((g > r && g > b) || b > r + g) continue;
      ++surface;
      hued += std::max({r, g, b}) - std::min({r, g, b}) > 16 ? 1 : 0;
    }
  }
  return surface == 0 ? -1 : static_cast<double>(hued) / surface;
}

// --curvature colours the peanut c3 = 0.3, c5 = 0.1 as the window's k does: its ends, far more
// curved than the mean, red; its waist, saddle-shaped, blue. Measured in a band of columns on
// the lit side.
TEST(PictureTool, CurvatureColoursThePeanutRedAtItsEndsAndBlueAtItsWaist) {
  scratch_dir dir;
  const std::vector<std::string> args = {"--c3", "0.3", "--c5", "0.1", "--steps", "20", "--quiet"};
  std::vector<std::string> coloured_args = args;
  coloured_args.insert(coloured_args.end(), {"--picture", dir.file("k.png"), "--curvature"});
  std::vector<std::string> plain_args = args;
  plain_args.insert(plain_args.end(), {"--picture", dir.file("plain.png")});
  ASSERT_EQ(run_tool(coloured_args).status, 0);
  ASSERT_EQ(run_tool(plain_args).status, 0);
  const image coloured = read_png(dir.file("k.png"));
  const image plain = read_png(dir.file("plain.png"));
  ASSERT_EQ(coloured.width, 800);
  ASSERT_EQ(plain.width, 800);
  ASSERT_EQ(coloured.pixels.size(), plain.pixels.size());
  // The surface's extent down the middle column, below the colour bar's box.
  int top = -1, bottom = -1;
  for (int y = 80; y < plain.height; ++y) {
    const std::uint32_t p = plain.pixels[static_cast<std::size_t>(y) * plain.width + 400];
    if ((p >> 16 & 0xff) + (p >> 8 & 0xff) + (p & 0xff) > 60) {
      top = top < 0 ? y : top;
      bottom = y;
    }
  }
  ASSERT_GT(bottom - top, 400) << "the peanut stands upright in the middle";
  const int length = bottom - top;
  const int left = 430, right = 470;
  struct part {
    const char* name;
    int from, to;
    bool red;
  };
  for (const part& p : {part{"top end", top + length / 50, top + length / 10, true},
                        part{"waist", top + length * 35 / 100, top + length * 65 / 100, false},
                        part{"bottom end", bottom - length / 10, bottom - length / 50, true}}) {
    const hue_shares h = shares(coloured, left, right, p.from, p.to);
    EXPECT_GT(p.red ? h.red : h.blue, 0.5) << p.name << ": red " << h.red << ", blue " << h.blue;
    EXPECT_EQ(p.red ? h.blue : h.red, 0) << p.name << ": red " << h.red << ", blue " << h.blue;
  }
}

// One scale for every picture: a sphere round to 1e-3 (the area-keeping flow of c3 = 0.1 after
// 4200 commands: roundness 1.1e-3) comes out white, where a scale stretched to its own range of
// K would paint it red and blue; the peanut at its start is clearly coloured. The same scale in
// a movie: its first and last frames (the peanut, then nearly round) each as the lone picture.
TEST(PictureTool, TheCurvatureScaleIsFixed) {
  scratch_dir dir;
  const struct {
    const char* name;
    std::vector<std::string> shape;
    double least, most;
  } cases[] = {
      {"nearly round", {"--c3", "0.1", "--normalized", "--steps", "4200"}, 0, 0.01},
      {"peanut at start", {"--c3", "0.3"}, 0.5, 1},
      {"peanut with a waist", {"--c3", "0.3", "--c5", "0.1"}, 0.5, 1},
  };
  for (const auto& c : cases) {
    std::vector<std::string> coloured_args = c.shape;
    coloured_args.insert(coloured_args.end(),
                         {"--quiet", "--picture", dir.file("k.png"), "--curvature"});
    std::vector<std::string> plain_args = c.shape;
    plain_args.insert(plain_args.end(), {"--quiet", "--picture", dir.file("plain.png")});
    ASSERT_EQ(run_tool(coloured_args).status, 0) << c.name;
    ASSERT_EQ(run_tool(plain_args).status, 0) << c.name;
    const image coloured = read_png(dir.file("k.png"));
    const image plain = read_png(dir.file("plain.png"));
    ASSERT_EQ(coloured.pixels.size(), plain.pixels.size()) << c.name;
    // Below the colour bar's box at the top left.
    const double share = coloured_share(coloured, plain, 120);
    EXPECT_GE(share, c.least) << c.name;
    EXPECT_LE(share, c.most) << c.name;
  }
}

// The lit rows of the middle column of a picture: the height of the surface's silhouette.
int silhouette_height(const image& picture) {
  int top = -1, bottom = -1;
  for (int y = 0; y < picture.height; ++y) {
    const std::uint32_t p = picture.pixels[static_cast<std::size_t>(y) * picture.width +
                                           static_cast<std::size_t>(picture.width / 2)];
    if ((p >> 16 & 0xff) + (p >> 8 & 0xff) + (p & 0xff) > 60) {
      top = top < 0 ? y : top;
      bottom = y;
    }
  }
  return top < 0 ? 0 : bottom - top + 1;
}

// --zoom-to-fit keeps the shrinking surface at the size it had at the start, as the window's z
// does: the picture enlarged by the ratio of the silhouettes of the spheres that hold the surface
// then and now (zoom_factor, render/zoom.h); after 500 plain commands the peanut's silhouette has
// shrunk by more than a fifth, and zoomed it is the shrunk one times that ratio, within 1 %, close
// to its start height (rounder now, it is a little taller within the same sphere). In the metric
// view there is nothing to zoom.
TEST(PictureTool, ZoomToFitKeepsTheSurfacesSize) {
  scratch_dir dir;
  const auto picture = [&](const std::string& name, const std::vector<std::string>& extra) {
    std::vector<std::string> args{"--c3", "0.3", "--quiet", "--picture", dir.file(name)};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(run_tool(args).status, 0) << name;
    return read_png(dir.file(name));
  };
  const int start = silhouette_height(picture("start.png", {"--steps", "0"}));
  const int shrunk = silhouette_height(picture("shrunk.png", {"--steps", "500"}));
  const int zoomed = silhouette_height(picture("zoomed.png", {"--steps", "500", "--zoom-to-fit"}));
  ASSERT_GT(start, 400);
  EXPECT_LT(shrunk, 0.8 * start) << "the plain flow shrinks the surface";
  ASSERT_TRUE(start_shape(0.3, 0));
  const double radius_then = profile_radius(x, y);
  for (int k = 0; k < 500; ++k) flow_command(flow_direction::forward);
  const double ratio = zoom_factor(radius_then, profile_radius(x, y));
  EXPECT_NEAR(zoomed, shrunk * ratio, 0.01 * zoomed) << ratio;
  EXPECT_NEAR(zoomed, start, 0.05 * start);
  const image metric = picture("metric.png", {"--steps", "500", "--view", "metric"});
  const image metric_zoomed =
      picture("metric-zoomed.png", {"--steps", "500", "--view", "metric", "--zoom-to-fit"});
  EXPECT_EQ(metric.pixels, metric_zoomed.pixels);
}

// The overlay scales with --size: its box takes the same share of a small picture as of the
// default one (the text at 14 px in 800 x 800, 5.3 px there, held at 7 px), so at 401 x 301 it
// leaves most of the surface in view; at 800 x 800 it is the window's, within its 420 x 260.
TEST(PictureTool, TheOverlayScalesWithThePicture) {
  scratch_dir dir;
  const struct {
    const char* size;
    int width, height;
    double most_width_share, most_height_share;
  } cases[] = {{"800x800", 800, 800, 420.0 / 800, 260.0 / 800},
               {"401x301", 401, 301, 0.62, 0.5},
               {"1600x1200", 1600, 1200, 0.45, 0.35}};
  for (const auto& c : cases) {
    const std::vector<std::string> args{"--c3", "0.3",     "--c5",   "0.1",  "--steps",
                                        "540",  "--quiet", "--size", c.size, "--curvature"};
    std::vector<std::string> with = args;
    with.insert(with.end(), {"--picture", dir.file("with.png"), "--overlay"});
    std::vector<std::string> without = args;
    without.insert(without.end(), {"--picture", dir.file("without.png")});
    ASSERT_EQ(run_tool(with).status, 0) << c.size;
    ASSERT_EQ(run_tool(without).status, 0) << c.size;
    const rectangle box =
        differences(read_png(dir.file("with.png")), read_png(dir.file("without.png")));
    ASSERT_GE(box.right, box.left) << c.size << ": no overlay";
    EXPECT_LE(box.right + 1, c.most_width_share * c.width) << c.size;
    EXPECT_LE(box.bottom + 1, c.most_height_share * c.height) << c.size;
    EXPECT_GT(box.right + 1, 0.3 * c.width) << c.size << ": the text is still there to read";
  }
}

// Every picture of a run carries the run's parameters as text chunks, the numbers exactly as the
// table writes them: the final picture those of the last row, each frame those of its command.
TEST(PictureTool, PicturesCarryTheRunsParameters) {
  scratch_dir dir;
  const test::tool_result run =
      run_tool({"--c3", "0.3", "--c5", "0.1", "--steps", "540", "--normalized", "--picture",
                dir.file("end.png"), "--frames-every", "270", dir.file("frames")});
  ASSERT_EQ(run.status, 0) << run.err;
  // The rows of the table: command,direction,outcome,tm,t,...
  std::vector<std::vector<std::string>> rows;
  std::istringstream table(run.out);
  std::string line;
  std::getline(table, line);  // header
  while (std::getline(table, line)) {
    std::vector<std::string> cells;
    std::istringstream cells_of(line);
    std::string cell;
    while (std::getline(cells_of, cell, ',')) cells.push_back(cell);
    rows.push_back(cells);
  }
  ASSERT_EQ(rows.size(), 541u);
  const auto chunks_of = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    std::map<std::string, std::string> found;
    for (const output::png_text& t : output::text_chunks(bytes)) found[t.keyword] = t.text;
    return found;
  };
  const auto failed_by = [&](std::size_t command) {
    long long n = 0;
    for (std::size_t k = 1; k <= command; ++k) n += rows[k][2] == "fallback" ? 1 : 0;
    return std::to_string(n);
  };
  for (const auto& [path, command] :
       {std::pair{dir.file("end.png"), std::size_t{540}},
        std::pair{dir.file("frames") + "/frame-000000.png", std::size_t{0}},
        std::pair{dir.file("frames") + "/frame-000001.png", std::size_t{270}},
        std::pair{dir.file("frames") + "/frame-000002.png", std::size_t{540}}}) {
    const std::map<std::string, std::string> found = chunks_of(path);
    EXPECT_EQ(found.at("c3"), "0.29999999999999999") << path;
    EXPECT_EQ(found.at("c5"), "0.10000000000000001") << path;
    EXPECT_EQ(found.at("commands"), std::to_string(command)) << path;
    EXPECT_EQ(found.at("failed"), failed_by(command)) << path;
    EXPECT_EQ(found.at("t"), rows[command][4]) << path;
    EXPECT_EQ(found.at("flow"), "area-keeping") << path;
  }
}

}  // namespace
}  // namespace qf
