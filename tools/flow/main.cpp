// quellform-flow: the Ricci-flow solver of Quellform as a headless batch tool.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "headless/movie.h"
#include "solver/metric_state.h"
#include "tools/flow/atlas.h"
#include "tools/flow/chart.h"
#include "tools/flow/drawing_caches.h"
#include "tools/flow/exit_codes.h"
#include "tools/flow/files.h"
#include "tools/flow/numbers.h"
#include "tools/flow/options.h"
#include "tools/flow/single_run.h"
#include "tools/flow/stop.h"

#ifndef QUELLFORM_VERSION
#define QUELLFORM_VERSION "unknown"
#endif

namespace {

// QUELLFORM_FFMPEG_STALL_SECONDS, when set, replaces the seconds an ffmpeg may stall before its
// movie fails (headless::ffmpeg_stall_seconds): whole seconds from 1 to 86400.
std::string read_ffmpeg_stall_limit() {
  const char* text = std::getenv("QUELLFORM_FFMPEG_STALL_SECONDS");
  if (text == nullptr) {
    return {};
  }
  const auto seconds = qf::flow::parse_integer(text);
  if (!seconds || *seconds < 1 || *seconds > 86'400) {
    return std::string("QUELLFORM_FFMPEG_STALL_SECONDS: '") + text +
           "' is not a whole number of seconds from 1 to 86400";
  }
  qf::headless::ffmpeg_stall_seconds = static_cast<int>(*seconds);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qf::flow;
  const parse_result parsed = parse_options(argc, argv);
  if (!parsed.parsed) {
    std::fprintf(stderr, "quellform-flow: %s\n", parsed.error.c_str());
    return exit_bad_usage;
  }
  const options& opts = *parsed.parsed;
  switch (opts.mode) {
    case tool_mode::help:
      std::fputs(usage_text().c_str(), stdout);
      return std::fflush(stdout) == 0 ? exit_ok : exit_failed;
    case tool_mode::version:
      std::printf("quellform-flow %s\n", QUELLFORM_VERSION);
      return std::fflush(stdout) == 0 ? exit_ok : exit_failed;
    default:
      break;
  }
  if (const std::string error = check_paths(opts); !error.empty()) {
    remove_created_directories();
    std::fprintf(stderr, "quellform-flow: %s\n", error.c_str());
    return exit_bad_usage;
  }
  // NOTE: a reader that stops early (`| head -n 3`) must end the run through the failed write,
  // not through SIGPIPE: a process killed by the signal could not remove the temporary of a
  // movie in progress, nor tell ffmpeg to stop, and would leave both behind.
  std::signal(SIGPIPE, SIG_IGN);
  // Likewise a file that reaches the size limit (ulimit -f) must fail its write with EFBIG, which
  // every writer reports and after which it removes its temporary, instead of SIGXFSZ ending the
  // process silently with the temporaries left behind. Workers and ffmpeg inherit the setting.
  std::signal(SIGXFSZ, SIG_IGN);
  if (const std::string error = read_ffmpeg_stall_limit(); !error.empty()) {
    std::fprintf(stderr, "quellform-flow: %s\n", error.c_str());
    return exit_bad_usage;
  }
  if (opts.mode != tool_mode::chart) {
    catch_stop_signals();
  }
  if (opts.given_resolution) {
    // Every start of the run (and of the atlas's workers, which inherit it) is made at this
    // resolution.
    qf::window_state().resize(opts.grid, opts.dt);
  }
  int status = exit_ok;
  // NOTE: memory runs out in earnest under a limit (ulimit -v) or on a crowded machine; the run
  // then ends with one line and status 1 instead of std::terminate's abort; a movie's temporary
  // goes with its writer as the stack unwinds.
  try {
    switch (opts.mode) {
      case tool_mode::atlas:
        status = run_atlas(opts, stdout, stderr);
        break;
      case tool_mode::chart:
        status = run_chart(opts, stderr);
        break;
      default:
        status = run_single(opts, stdout, stderr);
        break;
    }
  } catch (const std::bad_alloc&) {
    std::fputs("quellform-flow: out of memory\n", stderr);
    return exit_failed;
  }
  if (opts.mode == tool_mode::chart || opts.plot_path) {
    release_drawing_caches();
  }
  return status;
}
