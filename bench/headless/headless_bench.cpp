// Offscreen picture costs under Mesa llvmpipe, with no display:
//   build/release/bench/headless/headless_bench
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "headless/movie.h"
#include "headless/offscreen.h"
#include "render/text_block.h"
#include "solver/flow_command.h"
#include "solver/flow_record.h"
#include "solver/start_shape.h"
#include "tools/flow/options.h"
#include "tools/flow/picture.h"
#include "tools/flow/picture_run.h"

namespace {

constexpr int side = 800;

const std::vector<std::string> overlay = {
    "flowing   c3 = 0.300  c5 = -0.120", "commands 412   t = 0.1648 (70 % of lifetime)",
    "area 9.212   roundness 0.981", "k_min/k_max = 0.874", "playing, 16 commands a frame"};

bool open_or_skip(benchmark::State& state, int width, int height) {
  const std::string message = qf::headless::open_offscreen(width, height);
  if (!message.empty()) {
    state.SkipWithError(message.c_str());
    return false;
  }
  return true;
}

// Clearing, the text block and reading back 800x800: what a headless picture costs beyond the
// drawing of the surface itself.
void BM_ClearOverlayAndRead800(benchmark::State& state) {
  if (!open_or_skip(state, side, side)) {
    return;
  }
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(side) * side * 3);
  for (auto _ : state) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    qf::draw_text_block(overlay);
    if (!qf::headless::read_pixels_rgb(rgb).empty()) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(rgb.data());
  }
  qf::headless::close_offscreen();
}
BENCHMARK(BM_ClearOverlayAndRead800)->Unit(benchmark::kMillisecond);

void BM_TextBlockSetByCairo(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(qf::render_text_block(overlay));
  }
}
BENCHMARK(BM_TextBlockSetByCairo)->Unit(benchmark::kMicrosecond);

long resident_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) {
      return std::stol(line.substr(key.size()));
    }
  }
  return -1;
}

// A movie of state.range(0) offscreen frames (text block over a clear, read back, piped into
// ffmpeg as H.264): the resident size of this process after it, and its growth from the start.
void BM_Movie400(benchmark::State& state) {
  constexpr int movie_side = 400;
  if (!open_or_skip(state, movie_side, movie_side)) {
    return;
  }
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("headless-bench-" + std::to_string(getpid()) + ".mp4"))
                               .string();
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(movie_side) * movie_side * 3);
  const long start = resident_kib("VmRSS");
  for (auto _ : state) {
    qf::headless::movie_writer movie;
    if (!qf::headless::start_movie(movie, path, movie_side, movie_side, 30).empty()) {
      state.SkipWithError("ffmpeg did not start");
      break;
    }
    for (long k = 0; k < state.range(0); ++k) {
      const float shade = static_cast<float>(k % 60) / 60.0f;
      glClearColor(shade, 0.2f, 1.0f - shade, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      qf::draw_text_block(overlay);
      qf::headless::read_pixels_rgb(rgb);
      if (!qf::headless::add_movie_frame(movie, rgb).empty()) {
        state.SkipWithError("frame refused");
        break;
      }
    }
    if (!qf::headless::finish_movie(movie).empty()) {
      state.SkipWithError("movie not finished");
    }
  }
  state.counters["rss_kib"] = static_cast<double>(resident_kib("VmRSS"));
  state.counters["rss_growth_kib"] = static_cast<double>(resident_kib("VmRSS") - start);
  state.counters["peak_rss_kib"] = static_cast<double>(resident_kib("VmHWM"));
  std::filesystem::remove(path);
  qf::headless::close_offscreen();
}
BENCHMARK(BM_Movie400)->Arg(10)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// One picture of the batch tool at the window's size: the peanut c3 = 0.3, c5 = 0.1 after 20
// commands, surface view, drawn in the window's row order, resolved and read back.
void BM_SurfacePicture800(benchmark::State& state) {
  qf::start_shape(0.3, 0.1);
  for (int k = 0; k < 20; ++k) {
    qf::flow_command(qf::flow_direction::forward);
  }
  qf::flow::picture_options options;
  const qf::view_description view = qf::flow::picture_view_description(options, false);
  std::vector<std::uint8_t> rgb;
  if (const std::string message = qf::flow::prepare_canvas(side, side); !message.empty()) {
    state.SkipWithError(message.c_str());
    return;
  }
  for (auto _ : state) {
    if (!qf::flow::draw_picture(view, rgb).empty()) {
      state.SkipWithError("picture not drawn");
      break;
    }
    benchmark::DoNotOptimize(rgb.data());
  }
  qf::flow::close_canvas();
}
BENCHMARK(BM_SurfacePicture800)->Unit(benchmark::kMillisecond);

// The peanut c3 = 0.3, c5 = 0.1 flowed opts.steps commands with the pictures `opts` asks for,
// as the tool's single run makes them (the start, then every command): "" or the first error.
std::string peanut_picture_run(const qf::flow::options& opts) {
  qf::start_shape(0.3, 0.1);
  qf::flow::run_pictures pictures(opts);
  qf::flow_record rec;
  rec.start();
  std::string message = pictures.start();
  for (long long command = 0; command <= opts.steps && message.empty(); ++command) {
    if (command > 0) {
      qf::run_recorded_command(rec, qf::flow_direction::forward);
    }
    message = pictures.after_command(command, rec);
  }
  if (!message.empty()) {
    return message;
  }
  qf::output::output_batch finals;
  message = pictures.finish(finals);
  return message.empty() ? finals.commit() : message;
}

// The tool's --movie at 800x800 over state.range(0) commands, one frame each (with the start:
// one frame more), H.264: the flow, the drawing, the read-back and ffmpeg's pipe, with the
// process's resident size after it and at its peak. The peanut breaks down after about 550
// commands; later commands fall back and leave the surface as it is, still drawn every time.
void BM_FlowMovie800(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("headless-bench-flow-" + std::to_string(getpid()) + ".mp4"))
                               .string();
  qf::flow::options opts;
  opts.steps = state.range(0);
  opts.movie_path = path;
  const long start = resident_kib("VmRSS");
  for (auto _ : state) {
    const std::string message = peanut_picture_run(opts);
    if (!message.empty()) {
      state.SkipWithError(message.c_str());
      break;
    }
  }
  state.counters["rss_kib"] = static_cast<double>(resident_kib("VmRSS"));
  state.counters["rss_growth_kib"] = static_cast<double>(resident_kib("VmRSS") - start);
  state.counters["peak_rss_kib"] = static_cast<double>(resident_kib("VmHWM"));
  std::filesystem::remove(path);
}
BENCHMARK(BM_FlowMovie800)
    ->Arg(10)
    ->Arg(300)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The tool's --frames-every 1 at 800x800 over state.range(0) commands (with the start: one PNG
// file more): the flow and the drawing of BM_FlowMovie800, each frame encoded and written as a
// PNG file instead of piped into ffmpeg; the two side by side show what the files cost.
void BM_FlowFrames800(benchmark::State& state) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("headless-bench-frames-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  qf::flow::options opts;
  opts.steps = state.range(0);
  opts.frames_every = 1;
  opts.frames_dir = dir.string();
  for (auto _ : state) {
    const std::string message = peanut_picture_run(opts);
    if (!message.empty()) {
      state.SkipWithError(message.c_str());
      break;
    }
  }
  std::uintmax_t bytes = 0;
  long long files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    bytes += entry.file_size();
    ++files;
  }
  state.counters["bytes_per_frame"] = files > 0 ? static_cast<double>(bytes) / files : 0.0;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FlowFrames800)->Arg(10)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
