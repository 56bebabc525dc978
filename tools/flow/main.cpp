// quellform-flow: the Ricci-flow solver of Quellform as a headless batch tool.
#include <csignal>
#include <cstdio>
#include <string>

#include "tools/flow/atlas.h"
#include "tools/flow/chart.h"
#include "tools/flow/drawing_caches.h"
#include "tools/flow/exit_codes.h"
#include "tools/flow/options.h"
#include "tools/flow/single_run.h"
#include "tools/flow/stop.h"

#ifndef QUELLFORM_VERSION
#define QUELLFORM_VERSION "unknown"
#endif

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
    std::fprintf(stderr, "quellform-flow: %s\n", error.c_str());
    return exit_bad_usage;
  }
  // NOTE: a reader that stops early (`| head -n 3`) must end the run through the failed write,
  // not through SIGPIPE: a process killed by the signal could not remove the temporary of a
  // movie in progress, nor tell ffmpeg to stop, and would leave both behind.
  std::signal(SIGPIPE, SIG_IGN);
  if (opts.mode != tool_mode::chart) {
    catch_stop_signals();
  }
  int status = exit_ok;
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
  if (opts.mode == tool_mode::chart || opts.plot_path) {
    release_drawing_caches();
  }
  return status;
}
