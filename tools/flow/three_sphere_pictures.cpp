/*
 * Turns the states of a 3-sphere's flow into revolved profiles and draws them into a numbered PNG
 * series, a movie and one final picture. start() must come first; each moment() call then counts
 * one moment and renders it once for whichever outputs are due. keep_final() renders the end
 * picture into a buffer of its own, and finish() ends the movie before writing that picture.
 * failed_ links the stages: once set, later calls return without drawing.
 */
#include "tools/flow/three_sphere_pictures.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "geometry/three_sphere_profile.h"
#include "output/png.h"
#include "render/three_sphere_facts.h"
#include "render/zoom.h"
#include "tools/flow/output_names.h"
#include "tools/flow/picture.h"
#include "tools/flow/picture_run.h"
#include "tools/flow/provenance.h"
#include "util/number_text.h"

namespace qf::flow {

// About 1.10, so the time left falls by some 9 % from one mark to the next.
double moment_ratio() {
  return std::pow(10.0, 1.0 / moments_per_decade);
}

moment_marks::moment_marks(double left) : start_(left) {}

bool moment_marks::due(double left) {
  // The negated comparisons also catch NaN, which fails every comparison. ended_ lets such a state
  // through once, so the end of a stretch yields one moment and not one per call.
  if (!(left > 0) || !std::isfinite(left) || !(start_ > 0)) {
    const bool first = !ended_;
    ended_ = true;
    return first;
  }
  // The mark k lies at start / ratio^k; the state is a moment once it is at or below mark
  // passed + 1, and then every mark above it is passed.
  const double below = std::log(start_ / left) / std::log(moment_ratio());
  // NOTE: the marks are compared in the logarithm, with a hair of slack for the rounding of the
  // division and the logarithms, so that a state exactly at a mark counts as reaching it.
  const auto reached = static_cast<long long>(std::floor(below + 1e-12));
  // With start_ 1 and left 0.5, below is 24 * log10(2) = 7.22, so marks 1 to 7 pass as one moment
  // and the next is due at 10^(-8/24), about 0.464. The start itself reaches mark 0 and is not
  // due, so the caller draws it. A time left that grows again gives no moment.
  if (reached <= passed_) {
    return false;
  }
  passed_ = reached;
  return true;
}

// Testing `every` first keeps the remainder from dividing by zero. With every = 10 and a last
// moment 23, moments 0, 10, 20 and 23 are drawn.
bool moment_drawn(long long moment, long long every, bool last) {
  return every > 0 && (moment % every == 0 || last);
}

namespace {

std::vector<output::png_text> texts_of(const options& opts,
                                       const std::vector<const three_sphere*>& pieces) {
  std::vector<output::png_text> texts = three_sphere_picture_texts(pieces, opts.normalized);
  const std::vector<output::png_text> how = provenance_texts(provenance_of(opts));
  texts.insert(texts.end(), how.begin(), how.end());
  return texts;
}

// The start as the overlay names it, in the 2-sphere overlay's words.
std::string start_words(const options& opts) {
  if (opts.profile_path) {
    return "from a curve file (r,z)";
  }
  const family_modes c = opts.shape ? *opts.shape : family_modes{opts.c3, opts.c5};
  std::string words = "c3 = " + coefficient_number(c[0]) + ", c5 = " + coefficient_number(c[1]);
  // Entry i is the coefficient c(3 + 2i), so i = 2 is c7. Zeros are left out here, while c3 and c5
  // are named even when zero.
  for (int i = 2; i < n_family_modes; ++i) {
    if (c[static_cast<std::size_t>(i)] != 0) {
      words += ", c" + std::to_string(3 + 2 * i) + " = " +
               coefficient_number(c[static_cast<std::size_t>(i)]);
    }
  }
  return words;
}

}  // namespace

struct three_sphere_pictures::drawing {
  view_description view;
  std::vector<output::png_text> texts;
  std::vector<std::string> lines;  // the overlay's, with --overlay
};

// Only a reference is kept, so the options must outlive this object.
three_sphere_pictures::three_sphere_pictures(const options& opts) : opts_(opts) {}

bool three_sphere_pictures::wanted() const {
  return opts_.picture_path || wants_moments();
}

bool three_sphere_pictures::wants_moments() const {
  return opts_.frames_every > 0 || opts_.movie_path.has_value();
}

std::string three_sphere_pictures::start() {
  if (!wanted()) {
    return {};
  }
  std::string error = start_run_drawing(opts_, movie_);
  failed_ = !error.empty();
  return error;
}

three_sphere_pictures::drawing three_sphere_pictures::draw(
    const std::vector<const three_sphere*>& pieces, const std::vector<double>& centres,
    bool choosing) {
  const bool colours = opts_.picture.curvature;
  std::vector<revolved_profile> profiles;
  // The range starts inverted, so the first value sets both ends. It spans all the pieces, which
  // therefore share one colour scale.
  double u_min = std::numeric_limits<double>::infinity();
  double u_max = -u_min;
  for (const three_sphere* s : pieces) {
    std::vector<double> units;
    if (colours) {
      units = scalar_curvature_units(*s);
      for (const double u : units) {
        u_min = std::min(u_min, u);
        u_max = std::max(u_max, u);
      }
    }
    profiles.push_back(drawn_profile(profile_of(*s), units));
  }
  // An empty list of centres, as keep_final passes, falls through to the side-by-side layout.
  if (centres.size() == profiles.size()) {
    for (std::size_t i = 0; i < profiles.size(); ++i) {
      centre_at(profiles[i], centres[i]);
    }
  } else {
    profiles = side_by_side(std::move(profiles));
  }
  drawing d;
  d.view = picture_view_description(opts_.picture, choosing);
  // The window's 2-sphere state has no part in this picture: the lines are those of a healthy
  // flow, and the colours those of the 3-sphere's scalar curvature on its own scale.
  d.view.still_ok = true;
  d.view.curvature_colours = colours;
  d.view.curvature = curvature_scale{1, u_min, u_max, scalar_curvature_units_name};
  const double radius = revolved_radius(profiles);
  // Zero means not yet chosen: the first drawing made fixes the reference size for the later ones.
  // When no moment was drawn, that is the final picture itself.
  if (chosen_radius_ == 0) {
    chosen_radius_ = radius;
  }
  if (opts_.picture.zoom_to_fit) {
    d.view.picture_scale = zoom_factor(chosen_radius_, radius);
  }
  d.view.profiles = std::move(profiles);
  d.texts = texts_of(opts_, pieces);
  if (opts_.picture.overlay) {
    d.lines = three_sphere_overlay_lines(pieces, opts_.normalized, start_words(opts_));
  }
  return d;
}

std::string three_sphere_pictures::moment(const std::vector<const three_sphere*>& pieces,
                                          const std::vector<double>& centres, bool last) {
  // Counted even when nothing is drawn, so that `every` goes by a moment's place in the run.
  const long long now = moment_++;
  if (failed_ || !wants_moments()) {
    return {};
  }
  const bool frame = moment_drawn(now, opts_.frames_every, last);
  const bool movie_frame = opts_.movie_path && moment_drawn(now, opts_.movie_every, last);
  if (!frame && !movie_frame) {
    return {};
  }
  const drawing d = draw(pieces, centres, now == 0);
  std::string error = draw_picture(d.view, rgb_, opts_.picture.overlay ? &d.lines : nullptr);
  if (error.empty() && frame) {
    // Files are numbered by frames written, not by moment: with every = 10, moments 0, 10 and 20
    // become frames 0, 1 and 2.
    error = output::write_png(numbered_frame_path(opts_.frames_dir, frames_written_), rgb_,
                              d.view.width, d.view.height, 3, d.texts, output::link_rule::replace);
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

// The pixels go to final_rgb_ because moments drawn after a cut overwrite rgb_.
void three_sphere_pictures::keep_final(const std::vector<const three_sphere*>& pieces) {
  if (!opts_.picture_path || failed_) {
    return;
  }
  const drawing d = draw(pieces, {}, false);
  if (const std::string error =
          draw_picture(d.view, final_rgb_, opts_.picture.overlay ? &d.lines : nullptr);
      !error.empty()) {
    // Held back until finish() reports it, so a failure here does not stop the series or the
    // movie.
    final_error_ = error;
    return;
  }
  final_texts_ = d.texts;
  have_final_ = true;
}

std::string three_sphere_pictures::finish(output::output_batch& finals) {
  if (failed_ || !wanted()) {
    return {};
  }
  // The movie first, as the 2-sphere's (run_pictures::finish).
  std::string error = finish_run_movie(opts_, movie_, finals);
  // Reached only when the movie ended without error. A kept drawing error takes precedence, and a
  // picture that was never kept is itself an error.
  if (error.empty() && opts_.picture_path) {
    error = !final_error_.empty() ? final_error_
            : have_final_ ? output::write_png(*opts_.picture_path, final_rgb_, opts_.picture.width,
                                              opts_.picture.height, 3, final_texts_,
                                              output::link_rule::follow, &finals)
                          : "no picture of the run's end was drawn";
  }
  failed_ = !error.empty();
  close_canvas();
  return error;
}

void three_sphere_pictures::abandon() {
  if (!wanted() || failed_) {
    return;
  }
  failed_ = true;
  abandon_run_drawing(movie_);
}

}  // namespace qf::flow
