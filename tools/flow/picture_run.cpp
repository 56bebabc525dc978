#include "tools/flow/picture_run.h"

#include <cstdio>
#include <utility>

#include "output/png.h"
#include "render/overlay_facts.h"
#include "render/zoom.h"
#include "solver/metric_state.h"
#include "tools/flow/output_names.h"
#include "tools/flow/picture.h"
#include "tools/flow/provenance.h"

namespace qf::flow {

bool frame_due(long long command, long long every, long long steps) {
  return every > 0 && (command % every == 0 || command == steps);
}

std::string numbered_frame_path(const std::string& dir, long long frame) {
  return in_directory(dir, series_file_name(numbered_series::frames, frame));
}

std::string thumbnail_path(const std::string& dir, long long index, bool at_start) {
  return in_directory(dir, series_file_name(numbered_series::thumbnails, index, at_start));
}

namespace {

// The picture's own texts (the state it shows), then how the run was made.
std::vector<output::png_text> texts_of_run(const options& opts, const flow_record& record) {
  std::vector<output::png_text> texts = picture_texts_now(record);
  const std::vector<output::png_text> how = provenance_texts(provenance_of(opts));
  texts.insert(texts.end(), how.begin(), how.end());
  return texts;
}

}  // namespace

run_pictures::run_pictures(const options& opts) : opts_(opts) {}

const std::vector<std::string>* run_pictures::overlay_for(const view_description& view) {
  if (!opts_.picture.overlay) {
    return nullptr;
  }
  overlay_lines_ = picture_overlay_lines(record_, view, opts_.backward, opts_.picture.zoom_to_fit);
  return &overlay_lines_;
}

view_description run_pictures::view_now(bool choosing) const {
  view_description view = picture_view_description(opts_.picture, choosing);
  if (opts_.picture.zoom_to_fit && !view.metric) {
    view.picture_scale = zoom_factor(chosen_radius_, profile_radius(x, y));
  }
  return view;
}

bool run_pictures::wanted() const {
  return opts_.picture_path || opts_.frames_every > 0 || opts_.movie_path;
}

std::string start_run_drawing(const options& opts, headless::movie_writer& movie) {
  // NOTE: the canvas first, so that a machine without EGL says so before ffmpeg is started; and
  // first in a child, since short of memory Mesa crashes or aborts inside eglCreateContext rather
  // than failing it, which must end the run with a message, not this process with a signal.
  if (std::string error = probe_canvas_in_child(opts.picture.width, opts.picture.height);
      !error.empty()) {
    return error;
  }
  if (std::string error = prepare_canvas(opts.picture.width, opts.picture.height); !error.empty()) {
    return error;
  }
  if (opts.movie_path) {
    return headless::start_movie(movie, *opts.movie_path, opts.picture.width, opts.picture.height,
                                 opts.movie_fps);
  }
  return {};
}

std::string finish_run_movie(const options& opts, headless::movie_writer& movie,
                             output::output_batch& finals) {
  if (!opts.movie_path) {
    return {};
  }
  output::temporary_file file;
  std::string error = headless::finish_movie(movie, &file);
  if (error.empty()) {
    finals.adopt(std::move(file));
  }
  return error;
}

void abandon_run_drawing(headless::movie_writer& movie) {
  headless::abandon_movie(movie);
  close_canvas();
}

std::string run_pictures::start() {
  if (!wanted()) {
    return {};
  }
  std::string error = start_run_drawing(opts_, movie_);
  failed_ = !error.empty();
  return error;
}

std::string run_pictures::after_command(long long command, const flow_record& rec) {
  record_ = rec;
  if (command == 0) {
    chosen_radius_ = profile_radius(x, y);
  }
  if (failed_) {
    return {};
  }
  const bool frame = frame_due(command, opts_.frames_every, opts_.steps);
  const bool movie_frame = opts_.movie_path && frame_due(command, opts_.movie_every, opts_.steps);
  if (!frame && !movie_frame) {
    return {};
  }
  // Shape choosing ends with the first flow command: blue lines at the start.
  const view_description view = view_now(command == 0);
  std::string error = draw_picture(view, rgb_, overlay_for(view));
  if (error.empty() && frame) {
    error =
        output::write_png(numbered_frame_path(opts_.frames_dir, frames_written_), rgb_, view.width,
                          view.height, 3, texts_of_run(opts_, record_), output::link_rule::replace);
    ++frames_written_;
  }
  if (error.empty() && movie_frame) {
    error = headless::add_movie_frame(movie_, rgb_);
  }
  if (!error.empty()) {
    failed_ = true;
    headless::abandon_movie(movie_);
  }
  return error;
}

std::string run_pictures::finish(output::output_batch& finals) {
  if (failed_ || !wanted()) {
    return {};
  }
  // The movie first: it is the output most likely to fail at its end (ffmpeg writes its trailer
  // now); nothing else is written after it failed.
  std::string error = finish_run_movie(opts_, movie_, finals);
  if (error.empty() && opts_.picture_path) {
    const view_description view = view_now(opts_.steps == 0);
    error = write_picture(*opts_.picture_path, view, overlay_for(view),
                          texts_of_run(opts_, record_), output::link_rule::follow, &finals);
  }
  failed_ = !error.empty();
  close_canvas();
  return error;
}

void run_pictures::abandon() {
  if (!wanted() || failed_) {
    return;
  }
  failed_ = true;
  abandon_run_drawing(movie_);
}

std::string write_thumbnail(const options& opts, long long index, bool at_start,
                            long long accepted) {
  if (!opts.thumbnails_dir) {
    return {};
  }
  // The end picture shows the last accepted command, whose metric a fallback has restored: drawn
  // as it was then, with the flow healthy.
  view_description view = picture_view_description(opts.picture, at_start || accepted == 0);
  view.still_ok = 1;
  return write_picture(thumbnail_path(*opts.thumbnails_dir, index, at_start), view, nullptr, {},
                       output::link_rule::replace);
}

}  // namespace qf::flow
