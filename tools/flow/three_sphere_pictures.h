// The pictures and movies of a 3-sphere's run (tools/flow/three_sphere_run.h): the profile of
// the state revolved (geometry/three_sphere_profile.h) and drawn through the same frame as the
// 2-sphere's pictures (render/compose.h), into --picture, --frames-every and --movie.
//
// When frames are taken. A 3-sphere's flow has no commands; its pinch happens in the last
// fraction of a percent of its life, so frames at equal steps of flow time would show nothing
// of it. The run's moments are spaced instead at equal steps of the logarithm of the time left,
// T - t with T the end the state predicts (three_sphere_measures::t_end_estimate): moment 0 is
// the start, and a state is the next moment when its time left has fallen to or below the start's
// divided by moment_ratio^k (k = 1, 2, ...; a state that passes several such marks at once is one
// moment, the marks below it taken as passed). The run looks at every fourth step (a state's
// measures cost some three steps; near a pinch a step shortens the time left by about 1 %).
// moments_per_decade moments for each factor 10 by which the time left shrinks: the first decade
// is 90 % of the flow's time, the next 9 %, and the pinch, in the last thousandth, still has as
// many frames as the start. The time left follows the neck's own law near a pinch, so the frames
// of the last decades show the neck narrowing by equal factors (about 10^(1/48) each, the neck's
// radius going as the square root of the time left). A moment stands for a command of the
// 2-sphere's options: --frames-every K draws every K-th moment and --every K (the movie)
// likewise, counted from 0, and the end is always drawn.
//
// With --surgery the moments go on after the cut with the pieces side by side along the axis
// (each shrinking about where it lay at the cut): the time left is then that to the end of the
// piece that ends next, and the marks start afresh from the time left at the cut and again at
// the first piece's end. The pieces are flowed on one after the other by the run; for the frames
// each is flowed again from the cut in the same steps, so that both are drawn at the same time.
//
// --picture draws the end of the run: the state at the pinch (or at extinction), or with
// --surgery the pieces just after the cut.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "headless/movie.h"
#include "output/file.h"
#include "solver/three_sphere.h"
#include "tools/flow/options.h"

namespace qf::flow {

inline constexpr int moments_per_decade = 24;

// The factor by which the time left falls from one moment to the next: 10^(1/24).
double moment_ratio();

// The marks of the moments of one stretch of a flow (the whole run, or the pieces' flow between
// the cut and an end).
class moment_marks {
 public:
  // The stretch begins with time left `left` (> 0) at its first moment.
  explicit moment_marks(double left);
  // Whether a state with time left `left` is a moment: true when left is at or below the next
  // mark, which then moves to the first mark below `left`. A left that is not a number, or not
  // positive, is a moment only the first time.
  bool due(double left);

 private:
  double start_;
  long long passed_ = 0;  // the marks start_ / ratio^1 ... ^passed_ are behind
  bool ended_ = false;
};

// Whether moment `moment` (0 the start) is drawn into a series taken every `every` moments (0:
// no series): every multiple of `every`, and the run's last moment.
bool moment_drawn(long long moment, long long every, bool last);

class three_sphere_pictures {
 public:
  explicit three_sphere_pictures(const options& opts);
  three_sphere_pictures(const three_sphere_pictures&) = delete;
  three_sphere_pictures& operator=(const three_sphere_pictures&) = delete;

  // True when the options ask for any picture (--picture, --frames-every, --movie).
  bool wanted() const;
  // Whether moments are drawn (a series or a movie).
  bool wants_moments() const;

  // Opens the offscreen canvas (probed in a child first) and starts the movie. Returns "" or a
  // one-line message; then nothing was started and the run must not begin.
  std::string start();

  // The next moment of the run: `pieces` (one state, or the pieces of a cut, north first) drawn
  // into the series and the movie when due; the pieces placed at `centres` along the axis when
  // given (one per piece, piece_centres of geometry/three_sphere_profile.h), else laid out
  // side_by_side. `last`: the run's end. Returns "" or a one-line message; after a failure no
  // more frames are drawn and the movie is abandoned.
  std::string moment(const std::vector<const three_sphere*>& pieces,
                     const std::vector<double>& centres, bool last);
  // The moments drawn so far.
  long long moments() const { return moment_; }

  // Keeps the picture of `pieces` (laid out side_by_side) that --picture will write.
  void keep_final(const std::vector<const three_sphere*>& pieces);

  // After the run: the end of the movie, then the --picture file, both added to `finals`.
  // Returns "" or a one-line message.
  std::string finish(output::output_batch& finals);

  // Ends a run cut short: the movie is abandoned, no --picture is drawn.
  void abandon();

 private:
  struct drawing;
  drawing draw(const std::vector<const three_sphere*>& pieces, const std::vector<double>& centres,
               bool choosing);

  const options& opts_;
  headless::movie_writer movie_;
  std::vector<std::uint8_t> rgb_;
  long long moment_ = 0;
  long long frames_written_ = 0;
  // The radius of the sphere about the origin that held the drawing at the start: the size that
  // --zoom-to-fit keeps.
  double chosen_radius_ = 0;
  bool failed_ = false;
  bool have_final_ = false;
  std::string final_error_;
  std::vector<std::uint8_t> final_rgb_;
  std::vector<output::png_text> final_texts_;
};

}  // namespace qf::flow
