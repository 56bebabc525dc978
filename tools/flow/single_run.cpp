#include "tools/flow/single_run.h"

#include <cerrno>
#include <string>

#include "output/file.h"
#include "solver/flow_command.h"
#include "solver/flow_record.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "solver/start_profile.h"
#include "solver/start_shape.h"
#include "tools/flow/files.h"
#include "tools/flow/flow_table.h"
#include "tools/flow/mesh.h"
#include "tools/flow/numbers.h"
#include "tools/flow/output_names.h"
#include "tools/flow/picture_run.h"
#include "tools/flow/progress.h"
#include "tools/flow/provenance.h"
#include "tools/flow/report.h"
#include "tools/flow/stop.h"

namespace qf::flow {

namespace {

void put_line(std::FILE* out, const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), out);
  std::fputc('\n', out);
}

void message(std::FILE* err, const std::string& text) {
  std::fprintf(err, "quellform-flow: %s\n", text.c_str());
}

// Standard output could not be written (`error_number` the errno of the failed write, 0 if not
// known): status 1, with one line unless the reader simply stopped reading (`| head`), which is
// what the reader asked for and needs no message.
int standard_output_failed(std::FILE* out, std::FILE* err, int error_number) {
  if (!reader_has_gone(out)) {
    message(err, standard_output_message(error_number));
  }
  return exit_failed;
}

// Writes the state file if one was asked for into `finals` (standard output at once); false
// (after a message) if that failed.
bool write_state(const options& opts, double t, std::FILE* out, std::FILE* err,
                 output::output_batch& finals) {
  if (!opts.state_path) {
    return true;
  }
  const run_provenance how = provenance_of(opts);
  const std::string json = state_json(t, provenance_json(how));
  if (*opts.state_path == "-") {
    std::fwrite(json.data(), 1, json.size(), out);
    return true;
  }
  const std::string error = finals.add(*opts.state_path, json);
  if (!error.empty()) {
    message(err, error);
    return false;
  }
  return true;
}

// DIR/flow-00000042.ply: eight digits hold every step count the tool accepts, so the files
// sort by name in the order of the flow.
std::string numbered_mesh_path(const std::string& dir, long long command) {
  return in_directory(dir, series_file_name(numbered_series::meshes, command));
}

// DIR/state-00000042.json of --state-every when `command` is due (the start, every K commands,
// the last): "" or a one-line message.
std::string write_numbered_state(const options& opts, long long command, double t) {
  if (opts.state_every == 0 || (command % opts.state_every != 0 && command != opts.steps)) {
    return {};
  }
  const run_provenance how = provenance_of(opts);
  return output::write_file_atomically(
      in_directory(opts.state_dir, series_file_name(numbered_series::states, command)),
      state_json(t, provenance_json(how)), output::link_rule::replace);
}

// The family member of --c3, --c5 or --shape, or the curve of --profile (which the options
// already started once, so it embeds).
bool start_run_shape(const options& opts) {
  if (opts.profile_path) {
    return start_profile(opts.profile_r, opts.profile_z) == profile_problem::none;
  }
  return start_family(opts.shape ? *opts.shape : family_modes{opts.c3, opts.c5});
}

// "c3=0.9, c5=0" and every higher mode that is not 0: the shape as a message names it.
std::string shape_text(const options& opts) {
  const family_modes c = opts.shape ? *opts.shape : family_modes{opts.c3, opts.c5};
  std::string text = "c3=" + format_short(c[0]) + ", c5=" + format_short(c[1]);
  for (int i = 2; i < n_family_modes; ++i) {
    if (c[i] != 0) {
      text += ", c" + std::to_string(3 + 2 * i) + "=" + format_short(c[i]);
    }
  }
  return text;
}

}  // namespace

int run_single(const options& opts, std::FILE* out, std::FILE* err) {
  const bool table = !opts.quiet && !(opts.state_path && *opts.state_path == "-");

  // The pictures' drawing surface and movie before anything else: without them nothing runs.
  run_pictures pictures(opts);
  if (const std::string error = pictures.start(); !error.empty()) {
    remove_created_directories();  // the run never began: no frames directory of its making
    message(err, error);
    return exit_failed;
  }

  // The parameters, then the shape, then its profile: the one start every run shares.
  const bool embeds = start_run_shape(opts);
  // NOTE: the files of an earlier series go only now that the run is certain to start: its
  // drawing surface is made and its start embeds. A start that cannot be embedded leaves them.
  std::string cleaning_error;
  if (embeds) {
    cleaning_error = remove_stale_series_files(opts);
  }
  normalized_flow = opts.normalized ? 1 : 0;
  // The run's record: its commands and its flow time t (4 dt per command that did not fall back,
  // with the sign of dt, so backward commands count down), the table's, the overlay's and the
  // state file's alike. tm, the solver's own clock, is a different one (solver/flow_record.h).
  flow_record rec;
  bool table_broken = false;
  int table_errno = 0;  // why the table could not be written
  if (table && cleaning_error.empty()) {
    if (opts.profile_path) {
      put_line(out, curve_run_made_by(opts));
    }
    put_line(out, csv_header());
    put_line(out, csv_row(0, "none", "start", rec.t));
    table_broken = std::ferror(out) != 0;
    table_errno = errno;
  }

  int status = exit_ok;
  // NOTE: the final outputs (movie, picture, mesh, state) are written under temporary names and
  // renamed together, in that order, once every one of them is written: a run that fails at one
  // leaves all of an earlier run's as they were, and a crash between the renames leaves a state
  // file of the earlier run wherever any of the others is still the earlier run's
  // (output::output_batch).
  output::output_batch finals;
  // Writes the animation frame of `command` if one is due; false (after a message) on failure.
  auto frame = [&](long long command) {
    if (const std::string error = pictures.after_command(command, rec); !error.empty()) {
      // NOTE: Ctrl-C reaches ffmpeg too, which then fails the frame; the stop is what happened,
      // and the one line said is that.
      if (stop_signal == 0) {
        message(err, error);
      }
      return false;
    }
    if (const std::string error = write_numbered_state(opts, command, rec.t); !error.empty()) {
      message(err, error);
      return false;
    }
    if (opts.mesh_every == 0 || (command % opts.mesh_every != 0 && command != opts.steps)) {
      return true;
    }
    const std::string error =
        write_surface_mesh(numbered_mesh_path(opts.mesh_dir, command), output::link_rule::replace);
    if (!error.empty()) {
      message(err, error);
      return false;
    }
    return true;
  };
  if (!embeds) {
    message(err, "the starting shape " + shape_text(opts) + " cannot be embedded");
    status = exit_failed;
  } else if (!cleaning_error.empty()) {
    pictures.abandon();
    message(err, cleaning_error);
    status = exit_failed;
  } else {
    const flow_direction direction =
        opts.backward ? flow_direction::backward : flow_direction::forward;
    rec.start();
    progress_line progress(err, "commands", opts.steps);
    bool frames_ok = !table_broken && frame(0);
    // NOTE: once a command has fallen back, every further one (all go the same way) falls back
    // to the same state: the record runs none of them, and their rows differ from the first
    // fallback's only in the command number, so the rest of that row is kept and reused.
    std::string fallen_row_rest;
    for (long long command = 1; command <= opts.steps && frames_ok && stop_signal == 0; ++command) {
      const bool fallen_before = rec.fallen;
      const flow_outcome outcome = run_recorded_command(rec, direction);
      if (table) {
        std::string row;
        if (outcome == flow_outcome::fallback && fallen_before && !fallen_row_rest.empty()) {
          row = std::to_string(command) + fallen_row_rest;
        } else {
          row = csv_row(command, to_string(direction), to_string(outcome), rec.t);
          fallen_row_rest =
              outcome == flow_outcome::fallback ? row.substr(row.find(',')) : std::string();
        }
        put_line(out, row);
        if (std::ferror(out) != 0) {
          table_broken = true;
          table_errno = errno;
          break;
        }
      }
      progress.update(command);
      frames_ok = frame(command);
    }
    if (stop_signal != 0) {
      // Stopped on request: nothing of the unfinished run is written under a final name, and
      // the movie's temporary and its ffmpeg go with it.
      pictures.abandon();
      progress.finish();
      message(err, stopped_message());
      return stopped_status();
    }
    if (table_broken) {
      // NOTE: the table is the run's own record; without it the run is over. The state, mesh and
      // pictures would show a command that is not the last one asked for, under the names meant
      // for the last, so none of them is written and the movie's temporary is removed.
      pictures.abandon();
      progress.finish();
      return standard_output_failed(out, err, table_errno);
    }
    if (!frames_ok) {
      pictures.abandon();
      status = exit_failed;
    } else if (const std::string error = pictures.finish(finals); !error.empty()) {
      message(err, error);
      status = exit_failed;
    }
    // The final surface. make_xy() has just rebuilt x, y for the metric the last command left
    // (after a fallback: for the restored one), so the profile is complete.
    // NOTE: the final outputs only after a run that succeeded: a series or a movie that failed
    // part-way must not replace a good --mesh or --state of an earlier run with a state the
    // user did not ask for.
    if (status == exit_ok && opts.mesh_path) {
      if (const std::string error =
              write_surface_mesh(*opts.mesh_path, output::link_rule::follow, &finals);
          !error.empty()) {
        message(err, error);
        status = exit_failed;
      }
    }
  }

  // The start that cannot be embedded still gets its state file: it is the record of why the
  // run could not begin (its cut-off profile), and no command ran that it could misreport.
  if ((status == exit_ok || !embeds) && !write_state(opts, rec.t, out, err, finals)) {
    status = exit_failed;
  }
  if (status == exit_ok || !embeds) {
    if (const std::string error = finals.commit(); !error.empty()) {
      message(err, error);
      status = exit_failed;
    }
  }
  finals.discard();
  if (std::fflush(out) != 0 || std::ferror(out) != 0) {
    status = standard_output_failed(out, err, errno);
  }
  return status;
}

}  // namespace qf::flow
