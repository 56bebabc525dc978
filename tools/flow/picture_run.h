// The pictures of a single run and the thumbnails of an atlas member: when they are due, what
// they are called, and the movie they feed. Drawn with tools/flow/picture.h in this process.
#pragma once

#include <string>
#include <vector>

#include "headless/movie.h"
#include "output/file.h"
#include "solver/flow_record.h"
#include "tools/flow/options.h"

namespace qf::flow {

// True when a frame of a series taken every `every` commands is due after command `command`
// (0 is the start) of a run of `steps`: at the start, at every multiple of `every`, and after
// the last command.
bool frame_due(long long command, long long every, long long steps);

// DIR/frame-000042.png: the 43rd frame of --frames-every (counted from 0 at the start).
std::string numbered_frame_path(const std::string& dir, long long frame);

// DIR/member-000000042-start.png or -end.png for member `index` of the atlas grid.
std::string thumbnail_path(const std::string& dir, long long index, bool at_start);

// The drawing of a run's pictures, whichever sphere it draws: opens the offscreen canvas of the
// pictures' size (tried first in a child) and starts the movie of --movie into `movie`. Returns ""
// or a one-line message; then nothing was started and the run must not begin.
std::string start_run_drawing(const options& opts, headless::movie_writer& movie);
// The end of the movie of --movie (when asked for), added to `finals`. Returns "" or a one-line
// message (then nothing is under the movie's name).
std::string finish_run_movie(const options& opts, headless::movie_writer& movie,
                             output::output_batch& finals);
// A run cut short: the movie abandoned (nothing under its name) and the canvas closed.
void abandon_run_drawing(headless::movie_writer& movie);

// The pictures of one single run. Made before the first command, fed after every command (and
// at the start) with the run's flow record, which the info overlay reports.
class run_pictures {
 public:
  explicit run_pictures(const options& opts);
  run_pictures(const run_pictures&) = delete;
  run_pictures& operator=(const run_pictures&) = delete;

  // True when the options ask for any picture (--picture, --frames-every, --movie).
  bool wanted() const;

  // Opens the offscreen canvas and starts the movie. Returns "" or a one-line message; then
  // nothing was started and the run must not begin (no EGL display: exit status 1).
  std::string start();

  // The state after command `command` (0: the start, before any command), whose flow the run
  // has kept in `rec` (started at 0, each command's outcome recorded), is drawn into the frames
  // and the movie when due; `rec` is kept for the info overlay of the --picture file. Returns ""
  // or a one-line message; after a failure no more frames are made and the movie is abandoned
  // (nothing under its name).
  std::string after_command(long long command, const flow_record& rec);

  // The flow record last fed in.
  const flow_record& record() const { return record_; }

  // After the last command: the end of the movie, then (when that succeeded) the --picture file,
  // both added to `finals` (renamed when the run commits its final outputs together). Returns ""
  // or a one-line message (then neither is in `finals`, and nothing is under their names).
  std::string finish(output::output_batch& finals);

  // Ends a run cut short: the movie is abandoned (nothing under its name), no --picture is drawn
  // and later calls do nothing.
  void abandon();

 private:
  // The info overlay's lines for the state now in `view`, or null without --overlay.
  const std::vector<std::string>* overlay_for(const view_description& view);
  // The view of the state now (picture_view_description), enlarged to fit with --zoom-to-fit.
  view_description view_now(bool choosing) const;

  const options& opts_;
  flow_record record_;
  std::vector<std::string> overlay_lines_;
  headless::movie_writer movie_;
  std::vector<std::uint8_t> rgb_;
  long long frames_written_ = 0;
  // Radius of the sphere about the origin that holds the surface at the start of the run
  // (profile_radius, render/zoom.h): the size that zoom to fit keeps. Set at command 0.
  double chosen_radius_ = 0;
  bool failed_ = false;
};

// Writes the thumbnail of atlas member `index` now into opts.thumbnails_dir: its start when
// `at_start`, else its last accepted command, `accepted` commands into the flow (blue lines for
// 0: a shape not yet flowed is still being chosen). Opens the canvas in this process on first use.
// Returns "" or a one-line message.
std::string write_thumbnail(const options& opts, long long index, bool at_start,
                            long long accepted);

}  // namespace qf::flow
