// Movies through ffmpeg: the frames arrive (counted and measured by ffprobe), the file name is
// taken literally, and a missing or failing ffmpeg gives its message and leaves no file.
#include "headless/movie.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/support/scratch_directory.h"

namespace {

using qf::headless::add_movie_frame;
using qf::headless::finish_movie;
using qf::headless::movie_format;
using qf::headless::movie_writer;
using qf::headless::start_movie;

// A frame that changes from one to the next: a bright bar that moves right over a gradient.
std::vector<std::uint8_t> frame(int width, int height, int k) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      const bool bar = (x - 3 * k) % width >= 0 && (x - 3 * k + width) % width < 6;
      p[0] = bar ? 250 : static_cast<std::uint8_t>(255 * x / width);
      p[1] = bar ? 250 : static_cast<std::uint8_t>(255 * y / height);
      p[2] = bar ? 250 : 60;
    }
  }
  return rgb;
}

// Frames counted by decoding, and the size, as "frames width height" ("" when unreadable).
std::string probe(const std::string& path) {
  const std::string command =
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=nb_read_frames,width,height -of default=noprint_wrappers=1 '" +
      path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    text += buffer;
  }
  pclose(pipe);
  std::istringstream lines(text);
  std::string line;
  std::string width, height, frames;
  while (std::getline(lines, line)) {
    if (line.rfind("width=", 0) == 0) width = line.substr(6);
    if (line.rfind("height=", 0) == 0) height = line.substr(7);
    if (line.rfind("nb_read_frames=", 0) == 0) frames = line.substr(15);
  }
  return frames + " " + width + " " + height;
}

// PATH replaced for the length of one test.
class MovieOnPath : public ScratchDirectory {
 protected:
  void SetUp() override {
    ScratchDirectory::SetUp();
    const char* path = std::getenv("PATH");
    saved_path = path != nullptr ? path : "";
  }
  void TearDown() override {
    setenv("PATH", saved_path.c_str(), 1);
    ScratchDirectory::TearDown();
  }
  // A stand-in ffmpeg: a shell script in its own directory, which alone is put on PATH.
  void fake_ffmpeg(const std::string& script) {
    const std::filesystem::path bin = directory / "bin";
    std::filesystem::create_directory(bin);
    {
      std::ofstream out(bin / "ffmpeg");
      out << "#!/bin/sh\nPATH=/usr/bin:/bin\n" << script << "\n";
    }
    ::chmod((bin / "ffmpeg").c_str(), 0755);
    setenv("PATH", bin.c_str(), 1);
  }
  std::string saved_path;
};

using Movie = MovieOnPath;

TEST(MovieRequest, FormatsAndChecks) {
  EXPECT_EQ(qf::headless::movie_format_for("a/b.mp4"), movie_format::mp4);
  EXPECT_EQ(qf::headless::movie_format_for("CLIP.WebM"), movie_format::webm);
  EXPECT_EQ(qf::headless::movie_format_for("x.gif"), movie_format::gif);
  for (const char* none : {"x.avi", "x", "dir.mp4/x", "mp4", "x.mp4.tmp"}) {
    EXPECT_FALSE(qf::headless::movie_format_for(none).has_value()) << none;
  }
  struct request {
    std::string path;
    int width, height, fps;
    std::string says;  // "" for a request that is fine
  };
  for (const request& r :
       {request{"m.mp4", 800, 800, 30, ""}, request{"m.gif", 161, 99, 30, ""},
        request{"m.webm", 2, 2, 240, ""},
        request{"m.mov", 800, 800, 30, ".mp4 (H.264), .webm (VP9) or .gif"},
        request{"m.mp4", 801, 800, 30, "even width and height, not 801x800"},
        request{"m.webm", 800, 7, 30, "VP9"}, request{"m.gif", 0, 10, 30, "0x10"},
        request{"m.mp4", 64, 64, 0, "rate of 0"}, request{"m.mp4", 64, 64, 241, "rate of 241"}}) {
    const std::string message = qf::headless::check_movie_request(r.path, r.width, r.height, r.fps);
    if (r.says.empty()) {
      EXPECT_EQ(message, "") << r.path;
    } else {
      EXPECT_NE(message.find(r.says), std::string::npos) << message;
      EXPECT_NE(message.find(r.path), std::string::npos) << message;
    }
  }
}

TEST_F(Movie, EachFormatHoldsEveryFrameAtItsSize) {
  struct movie_case {
    std::string name;
    int width, height;
  };
  for (const movie_case& c : {movie_case{"clip.mp4", 64, 48}, movie_case{"clip.webm", 48, 32},
                              movie_case{"clip.gif", 41, 29}}) {
    movie_writer movie;
    ASSERT_EQ(start_movie(movie, at(c.name), c.width, c.height, 25), "") << c.name;
    for (int k = 0; k < 17; ++k) {
      ASSERT_EQ(add_movie_frame(movie, frame(c.width, c.height, k)), "") << c.name << " " << k;
    }
    ASSERT_EQ(finish_movie(movie), "") << c.name;
    EXPECT_EQ(probe(at(c.name)), "17 " + std::to_string(c.width) + " " + std::to_string(c.height))
        << c.name;
  }
  EXPECT_EQ(entries(), (std::vector<std::string>{"clip.gif", "clip.mp4", "clip.webm"}));
}

TEST_F(Movie, TheFileNameIsTakenLiterally) {
  // A leading dash, a colon (ffmpeg's protocol separator), spaces and a quote.
  const std::string name = "-y odd: 'name'.gif";
  movie_writer movie;
  ASSERT_EQ(start_movie(movie, at(name), 16, 16, 10), "");
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(add_movie_frame(movie, frame(16, 16, k)), "");
  }
  ASSERT_EQ(finish_movie(movie), "");
  EXPECT_EQ(entries(), std::vector<std::string>{name});
}

TEST_F(Movie, AFrameOfTheWrongSizeIsRefused) {
  movie_writer movie;
  ASSERT_EQ(start_movie(movie, at("w.gif"), 8, 8, 10), "");
  const std::string message = add_movie_frame(movie, frame(8, 7, 0));
  EXPECT_NE(message.find("168 bytes given for a frame of 192"), std::string::npos) << message;
  ASSERT_EQ(add_movie_frame(movie, frame(8, 8, 0)), "");
  ASSERT_EQ(finish_movie(movie), "");
  EXPECT_EQ(probe(at("w.gif")), "1 8 8");
}

TEST_F(Movie, MissingFfmpegIsFoundBeforeAnythingRuns) {
  std::filesystem::create_directory(directory / "empty");
  setenv("PATH", (directory / "empty").c_str(), 1);
  const std::string message = qf::headless::check_ffmpeg_on_path();
  EXPECT_NE(message.find("ffmpeg is not on PATH"), std::string::npos) << message;
  EXPECT_EQ(message.find('\n'), std::string::npos);
  movie_writer movie;
  EXPECT_NE(start_movie(movie, at("m.mp4"), 8, 8, 10).find("cannot start ffmpeg"),
            std::string::npos);
  EXPECT_EQ(entries(), std::vector<std::string>{"empty"});

  setenv("PATH", saved_path.c_str(), 1);
  EXPECT_EQ(qf::headless::check_ffmpeg_on_path(), "");
}

TEST_F(Movie, FfmpegStoppingEarlyGivesItsMessageAndNoFile) {
  // Reads a little, complains and exits: later frames meet a pipe with no reader (EPIPE, and a
  // SIGPIPE that must not end this process).
  fake_ffmpeg("head -c 100 >/dev/null\necho 'Unknown encoder: nothing here' >&2\nexit 1");
  movie_writer movie;
  ASSERT_EQ(start_movie(movie, at("early.mp4"), 64, 64, 30), "");
  std::string message;
  for (int k = 0; k < 1000 && message.empty(); ++k) {
    message = add_movie_frame(movie, frame(64, 64, k));
  }
  EXPECT_NE(message.find("ffmpeg: Unknown encoder: nothing here"), std::string::npos) << message;
  EXPECT_NE(message.find(at("early.mp4")), std::string::npos) << message;
  EXPECT_EQ(finish_movie(movie), message);
  EXPECT_EQ(add_movie_frame(movie, frame(64, 64, 0)), message);
  EXPECT_EQ(entries(), std::vector<std::string>{"bin"});
}

TEST_F(Movie, FfmpegFailingAtTheEndGivesItsMessageAndNoFile) {
  // Takes every frame, writes something into the output file, then fails.
  fake_ffmpeg(
      "cat >/dev/null\nfor last; do :; done\necho partial > \"${last#file:}\"\n"
      "echo 'first line' >&2\necho 'Conversion failed!' >&2\nexit 3");
  movie_writer movie;
  ASSERT_EQ(start_movie(movie, at("late.webm"), 16, 16, 30), "");
  for (int k = 0; k < 5; ++k) {
    ASSERT_EQ(add_movie_frame(movie, frame(16, 16, k)), "");
  }
  const std::string message = finish_movie(movie);
  EXPECT_NE(message.find("ffmpeg: first line; Conversion failed!"), std::string::npos) << message;
  EXPECT_EQ(entries(), std::vector<std::string>{"bin"});
}

TEST_F(Movie, FfmpegKilledOrSilentSaysHowItEnded) {
  fake_ffmpeg("cat >/dev/null\nexit 7");
  movie_writer movie;
  ASSERT_EQ(start_movie(movie, at("quiet.gif"), 4, 4, 30), "");
  ASSERT_EQ(add_movie_frame(movie, frame(4, 4, 0)), "");
  EXPECT_NE(finish_movie(movie).find("ffmpeg ended with status 7"), std::string::npos);
  EXPECT_EQ(entries(), std::vector<std::string>{"bin"});
}

TEST_F(Movie, AnAbandonedMovieLeavesNothing) {
  {
    movie_writer movie;
    ASSERT_EQ(start_movie(movie, at("gone.mp4"), 32, 32, 30), "");
    ASSERT_EQ(add_movie_frame(movie, frame(32, 32, 0)), "");
    // Leaves scope unfinished, as when the run it belongs to fails.
  }
  EXPECT_TRUE(entries().empty());
}

TEST_F(Movie, AnUnwritableDirectoryIsReportedAtTheStart) {
  movie_writer movie;
  const std::string message = start_movie(movie, at("no/such/dir/m.mp4"), 8, 8, 10);
  EXPECT_NE(message.find("cannot create a file beside"), std::string::npos) << message;
  EXPECT_TRUE(entries().empty());
}

// Resident size of this process in KiB, from /proc.
long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::stol(line.substr(6));
    }
  }
  return -1;
}

TEST_F(Movie, MemoryStaysFlatOverAThousandFrames) {
  // Frames go down the pipe as they come: after the first few, this process must not grow with
  // the frame count. Tolerance: 1 MiB over 990 frames of 28 KiB each (27 MiB if kept).
  movie_writer movie;
  ASSERT_EQ(start_movie(movie, at("long.mp4"), 96, 96, 30), "");
  const std::vector<std::uint8_t> a = frame(96, 96, 0);
  const std::vector<std::uint8_t> b = frame(96, 96, 7);
  long after_ten = 0;
  for (int k = 0; k < 1000; ++k) {
    ASSERT_EQ(add_movie_frame(movie, k % 2 == 0 ? a : b), "");
    if (k == 9) {
      after_ten = resident_kib();
    }
  }
  const long after_thousand = resident_kib();
  ASSERT_EQ(finish_movie(movie), "");
  EXPECT_LE(after_thousand - after_ten, 1024) << after_ten << " KiB then " << after_thousand;
  EXPECT_EQ(probe(at("long.mp4")), "1000 96 96");
}

}  // namespace
