#include "tools/flow/run.h"

#include <string>

#include "solver/flow_command.h"
#include "solver/metric_state.h"
#include "tools/flow/files.h"
#include "tools/flow/numbers.h"
#include "tools/flow/progress.h"
#include "tools/flow/report.h"

namespace qf::flow {

namespace {

void put_line(std::FILE* out, const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), out);
  std::fputc('\n', out);
}

void message(std::FILE* err, const std::string& text) {
  std::fprintf(err, "quellform-flow: %s\n", text.c_str());
}

// Writes the state file if one was asked for; false (after a message) if that failed.
bool write_state(const options& opts, double t, std::FILE* out, std::FILE* err) {
  if (!opts.state_path) {
    return true;
  }
  const std::string json = state_json(t);
  if (*opts.state_path == "-") {
    std::fwrite(json.data(), 1, json.size(), out);
    return true;
  }
  const std::string error = write_file_atomically(*opts.state_path, json);
  if (!error.empty()) {
    message(err, error);
    return false;
  }
  return true;
}

}  // namespace

int run_single(const options& opts, std::FILE* out, std::FILE* err) {
  const bool table = !opts.quiet && !(opts.state_path && *opts.state_path == "-");

  // Start exactly as the window program does: parameters, then the shape, then its profile.
  set_solver_parameters();
  c3 = opts.c3;
  c5 = opts.c5;
  init();
  const bool embeds = make_xy() == 1;

  // Flow time of the run: 4 dt per successful command (one step is four substeps of dt), with
  // the sign of dt, so backward commands count down. tm, the solver's own clock, instead grows by
  // dt per accepted forward command only, as the window program keeps it.
  double t = 0;
  if (table) {
    put_line(out, csv_header());
    put_line(out, csv_row(0, "none", "start", t));
  }

  int status = exit_ok;
  if (!embeds) {
    // This message alone carries no program-name prefix: scripts match it word for word.
    std::fprintf(err, "the starting shape c3=%s, c5=%s cannot be embedded\n",
                 format_short(opts.c3).c_str(), format_short(opts.c5).c_str());
    status = exit_failed;
  } else {
    const flow_direction direction =
        opts.backward ? flow_direction::backward : flow_direction::forward;
    progress_line progress(err, "commands", opts.steps);
    for (long long command = 1; command <= opts.steps; ++command) {
      const flow_outcome outcome = flow_command(direction);
      if (outcome != flow_outcome::fallback) {
        t += 4 * dt;
      }
      if (table) {
        put_line(out, csv_row(command, to_string(direction), to_string(outcome), t));
      }
      progress.update(command);
    }
  }

  if (!write_state(opts, t, out, err)) {
    status = exit_failed;
  }
  if (std::fflush(out) != 0 || std::ferror(out) != 0) {
    message(err, "cannot write standard output");
    status = exit_failed;
  }
  return status;
}

}  // namespace qf::flow

namespace qf::flow {

int run_tool(const options& opts, std::FILE* out, std::FILE* err) {
  switch (opts.mode) {
    case tool_mode::run:
      return run_single(opts, out, err);
    default:
      std::fputs("quellform-flow: this mode is not available in this build\n", err);
      return exit_bad_usage;
  }
}

}  // namespace qf::flow
