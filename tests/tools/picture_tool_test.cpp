// The pictures of quellform-flow, run as a program: bad requests refused before anything runs,
// the frames and the movie made on the schedule asked for (read back with cairo and ffprobe),
// thumbnails for the atlas members that embed, and honest failures when ffmpeg is missing or
// gives up, or when there is no EGL display.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/tools/tool_runner.h"

namespace qf {
namespace {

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

struct image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
};

image read_png(const std::string& path) {
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
      cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy);
  image result;
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return result;
  }
  result.width = cairo_image_surface_get_width(surface.get());
  result.height = cairo_image_surface_get_height(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  for (int y = 0; y < result.height; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < result.width; ++x) {
      result.pixels.push_back(row[x] & 0xffffffu);
    }
  }
  return result;
}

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
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"thumbs"}) << "no picture";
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
  ASSERT_EQ(lines.size(), 5u) << result.out;
  for (int member = 0; member < 4; ++member) {
    SCOPED_TRACE(member);
    EXPECT_EQ(test::split_fields(lines[member + 1])[6], "") << "no fallback when normalized";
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

}  // namespace
}  // namespace qf
