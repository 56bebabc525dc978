#include "tools/flow/three_sphere_run.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <deque>
#include <numbers>
#include <span>
#include <vector>

#include "geometry/three_sphere_profile.h"
#include "output/file.h"
#include "solver/metric_state.h"
#include "solver/start_profile.h"
#include "tools/flow/exit_codes.h"
#include "tools/flow/files.h"
#include "tools/flow/mesh.h"
#include "tools/flow/numbers.h"
#include "tools/flow/output_names.h"
#include "tools/flow/progress.h"
#include "tools/flow/provenance.h"
#include "tools/flow/report.h"
#include "tools/flow/stop.h"
#include "tools/flow/three_sphere_pictures.h"
#include "tools/flow/three_sphere_state.h"

namespace qf::flow {

namespace {

constexpr double pi = std::numbers::pi;

// A row is written every `row_check` steps at most, when the flow has moved on by 1/256 of the
// start's predicted life or the predicted time left has fallen by 5 % since the last row: some
// hundreds of rows for a whole run, spaced so that the last moments before the end are seen.
constexpr long long row_check = 16;
constexpr double row_life_fraction = 1.0 / 256;
constexpr double row_left_fraction = 0.95;
// The moments (tools/flow/three_sphere_pictures.h) are looked for every `moment_check` steps: a
// state's measures cost some three steps, and near a pinch a step shortens the time left by about
// 1 %, so a frame comes at most some 4 % of the time left after its mark, 0.4 of the spacing of
// the marks.
constexpr long long moment_check = 4;

void message(std::FILE* err, const std::string& text) {
  std::fprintf(err, "quellform-flow: %s\n", text.c_str());
}

// The most cuts one run makes: each cut adds a piece to flow on the whole grid, so the bound keeps
// a shape with very many necks (or pieces that keep forming them) from multiplying the run's work
// without end. A piece that would need a cut beyond it flows on to its own end (its pinch).
constexpr std::size_t max_cuts = 32;

// When a state under surgery is cut: at a neck of radius `rho` or less, except near a pole that a
// cut made (spare_north, spare_south). There the piece has a neck of its own: the cap's join rises
// from the cut neck's psi (psi_ss > 0) to a cap whose equator, of the same radius, is a maximum,
// so psi has a local minimum at the cut and dips a little below it further on. That dip is the
// cut's, not the flow's: it smooths out within a few hundredths of rho^2 (measured: 25 steps of a
// dumbbell's piece at 401 points), and cutting it would only chop cap after cap off the piece.
struct cut_watch {
  double rho = 0;
  bool spare_north = false;
  bool spare_south = false;
};

// Within this many neck radii of a pole a cut made, a neck is the cap's own: twice the length
// the join (one radius) and half the round cap (pi / 2 radii) add.
constexpr double cap_margin = 2 * (1 + pi / 2);

bool cut_due(const three_sphere& state, const cut_watch& watch) {
  if (!(state.neck_radius() <= watch.rho)) {
    return false;
  }
  if (!watch.spare_north && !watch.spare_south) {
    return true;
  }
  const three_sphere_measures m = state.measure();
  const double from_north = m.neck_at * state.length();
  const double margin = cap_margin * watch.rho;
  return (!watch.spare_north || from_north > margin) &&
         (!watch.spare_south || state.length() - from_north > margin);
}

// The cut of `state` at its neck into the record, or nothing when the grid cannot hold the caps.
std::optional<std::pair<three_sphere, three_sphere>> cut_recorded(const three_sphere& state,
                                                                  const three_sphere_measures& m,
                                                                  run_record& run) {
  auto pieces = three_sphere::cut_at_neck(state);
  if (pieces) {
    run.cuts.push_back({state.t(), m.neck.value_or(0), m.neck_at, m.volume, state.length()});
  }
  return pieces;
}

std::string too_thin_message(double neck) {
  return "--surgery: the neck of radius " + format_short(neck) +
         " is too thin for the grid to hold its caps; use a larger RHO";
}

// Surgery past the first cut: the pieces `first`, north first, each flowed by `flow(piece,
// watch)` to its end or until cut_due(piece, watch) (when `watch` is set); a piece that is due is
// cut again (up to max_cuts in all) and its two pieces take its place, so that run.pieces, the
// pieces that end, stay in their order from north to south. Stops early on a stop signal. Returns
// "" or the message of a cut the grid could not make.
template <class Flow>
std::string flow_pieces(std::pair<three_sphere, three_sphere> first, double rho, Flow&& flow,
                        run_record& run) {
  struct waiting_piece {
    three_sphere state;
    cut_watch watch;
  };
  std::deque<waiting_piece> waiting;
  // The first cut made the north piece's south pole and the south piece's north pole.
  waiting.push_back({std::move(first.first), {rho, false, true}});
  waiting.push_back({std::move(first.second), {rho, true, false}});
  while (!waiting.empty() && stop_signal == 0) {
    three_sphere piece = std::move(waiting.front().state);
    const cut_watch watch = waiting.front().watch;
    waiting.pop_front();
    const double volume = piece.measure().volume;
    const double length = piece.length();
    std::vector<double> psi(piece.radius().begin(), piece.radius().end());
    const bool may_cut = run.cuts.size() < max_cuts;
    piece_end p = flow(piece, may_cut ? std::optional<cut_watch>(watch) : std::nullopt);
    if (may_cut && stop_signal == 0 && cut_due(piece, watch)) {
      const three_sphere_measures m = piece.measure();
      auto halves = cut_recorded(piece, m, run);
      if (!halves) {
        return too_thin_message(m.neck.value_or(0));
      }
      waiting.push_front({std::move(halves->second), {rho, true, watch.spare_south}});
      waiting.push_front({std::move(halves->first), {rho, watch.spare_north, true}});
      continue;
    }
    p.start_volume = volume;
    p.start_length = length;
    p.start_psi = std::move(psi);
    run.pieces.push_back(std::move(p));
  }
  return "";
}

}  // namespace

std::string three_sphere_csv_header() {
  return csv_header() + ",neck,neck_at,rm_max,volume,t_end_estimate";
}

std::string three_sphere_csv_row(long long step, const three_sphere& state,
                                 const three_sphere_measures& m, bool normalized) {
  const double length = state.length();
  std::string row = std::to_string(step) + ",forward,accepted," + format_double(state.t()) + "," +
                    format_double(state.t()) + ",1," +
                    format_double((length / pi) * (length / pi)) + ",," + format_double(length) +
                    "," + format_double(m.k_min) + "," + format_double(m.k_max) + "," +
                    format_double(m.roundness);
  row += ",";  // t_extinct
  if (normalized) {
    for (const double value : {state.t_real(), state.tau(), state.log_scale()}) {
      row += "," + format_double(value);
    }
  } else {
    row += ",,,";
  }
  row += ",,";  // total_curvature, entropy
  row += ",";
  if (m.neck) {
    row += format_double(*m.neck) + "," + format_double(m.neck_at);
  } else {
    row += ",";
  }
  for (const double value : {m.rm_max, m.volume, m.t_end_estimate}) {
    row += "," + format_double(value);
  }
  return row;
}

std::optional<three_sphere> three_sphere_start(const options& opts) {
  three_sphere_grid grid;
  grid.points = opts.grid;
  if (!opts.profile_path) {
    const family_modes c = opts.shape ? *opts.shape : family_modes{opts.c3, opts.c5};
    return three_sphere::family(c, grid);
  }
  // The curve's smooth interpolant at equal steps of its arc length, as the 2-sphere's start
  // reads it (resample_profile); its north pole, the curve's end of smaller z, stays north.
  // A state of its own, so that the 2-sphere's state is left alone, with two ghost points beyond
  // the poles: its nodes pole to pole are the grid's, and the curve is sampled at them directly.
  solver_state curve(opts.grid + 2);
  resample_profile(curve, opts.profile_r, opts.profile_z);
  std::vector<double> psi(static_cast<std::size_t>(curve.south_pole - north_pole + 1));
  for (std::size_t j = 0; j < psi.size(); ++j) {
    psi[j] = curve.sm[static_cast<std::size_t>(north_pole) + j];
  }
  psi.front() = 0;
  psi.back() = 0;
  return three_sphere::from_radius(psi, pi * std::sqrt(curve.h[north_pole]), grid);
}

namespace {

// The moments after a cut (tools/flow/three_sphere_pictures.h): the pieces flowed again from the
// cut, `first` and `second` (north first) as they were then, through the steps that the run's
// own flow of each took (`ends`), and drawn together at the moments of the time left to the end
// of the piece that ends next. Returns "" or the pictures' message.
std::string draw_pieces_on(three_sphere_pictures& pictures, three_sphere first, three_sphere second,
                           const std::vector<piece_end>& ends) {
  std::vector<three_sphere*> pieces{&first, &second};
  std::vector<long long> done{0, 0};
  const std::vector<double> centres =
      piece_centres({drawn_profile(profile_of(first)), drawn_profile(profile_of(second))});
  // The piece that ends first, then the other.
  std::vector<std::size_t> order{0, 1};
  if (ends[1].t_last < ends[0].t_last) {
    std::swap(order[0], order[1]);
  }
  auto live = [&](std::size_t i) { return done[i] < ends[i].end.steps; };
  // Both pieces flowed on to time `t`, or each to its end; then the live ones drawn (a piece is
  // drawn at its last state, and vanishes after).
  auto moment_at = [&](double t, bool last) {
    std::vector<const three_sphere*> shown;
    std::vector<double> at;
    for (std::size_t i = 0; i < 2; ++i) {
      while (live(i) && pieces[i]->t_real() < t) {
        pieces[i]->step();
        ++done[i];
      }
      if (pieces[i]->t_real() >= t) {
        shown.push_back(pieces[i]);
        at.push_back(centres[i]);
      }
    }
    return shown.empty() ? std::string() : pictures.moment(shown, at, last);
  };
  // The pieces as the cut made them.
  if (std::string error = moment_at(first.t_real(), false); !error.empty()) {
    return error;
  }
  double from = first.t_real();
  for (std::size_t n = 0; n < 2; ++n) {
    const piece_end& end = ends[order[n]];
    const double t_end = std::max(end.t_end, end.t_last);
    // The marks of the time left to this piece's end, from the stretch's start to its last state.
    const double left = t_end - from;
    const double ratio = moment_ratio();
    for (long long k = 1;; ++k) {
      const double t = t_end - left / std::pow(ratio, static_cast<double>(k));
      if (!(t < end.t_last) || stop_signal != 0) {
        break;
      }
      if (std::string error = moment_at(t, false); !error.empty()) {
        return error;
      }
    }
    if (std::string error = moment_at(end.t_last, n == 1); !error.empty()) {
      return error;
    }
    from = end.t_last;
  }
  return {};
}

}  // namespace

int run_three_sphere(const options& opts, std::FILE* out, std::FILE* err) {
  const bool table = !opts.quiet && !(opts.state_path && *opts.state_path == "-");
  // The drawing surface and the movie before anything else: without them nothing runs.
  three_sphere_pictures pictures(opts);
  if (const std::string error = pictures.start(); !error.empty()) {
    remove_created_directories();
    message(err, error);
    return exit_failed;
  }
  std::optional<three_sphere> state = three_sphere_start(opts);
  if (!state) {
    pictures.abandon();
    remove_created_directories();  // the run never began: no frames directory of its making
    message(err,
            "the starting shape's radius is not positive between the poles: it is no "
            "3-sphere of revolution");
    return exit_failed;
  }
  if (pictures.wanted()) {
    if (const std::string error = remove_stale_series_files(opts); !error.empty()) {
      pictures.abandon();
      message(err, error);
      return exit_failed;
    }
  }
  run_record run;
  run.start = state->measure();
  run.first_step = state->next_step();
  three_sphere_end_rule rule{run.start.largest, opts.pinch_below};
  if (opts.normalized) {
    rule.keep_volume = run.start.volume;
  }
  bool table_broken = false;
  int table_errno = 0;
  auto put = [&](const std::string& line) {
    if (!table || table_broken) {
      return;
    }
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
    if (std::ferror(out) != 0) {
      table_broken = true;
      table_errno = errno;
    }
  };
  put(three_sphere_csv_header());
  put(three_sphere_csv_row(0, *state, run.start, opts.normalized));
  std::string picture_error = pictures.moment({&*state}, {}, false);
  // The end that --picture and --mesh show: the state at its end, or the pieces of the cut.
  std::optional<surface_mesh> final_mesh;
  auto keep_end = [&](const std::vector<const three_sphere*>& end) {
    pictures.keep_final(end);
    if (opts.mesh_path) {
      std::vector<revolved_profile> profiles;
      profiles.reserve(end.size());
      for (const three_sphere* s : end) {
        profiles.push_back(drawn_profile(profile_of(*s)));
      }
      final_mesh = build_revolved_mesh(side_by_side(std::move(profiles)));
    }
  };

  // The flow of one 3-sphere to its end (or, with `cut_at`, until a cut is due), rows on the way
  // when `rows`, and its moments drawn when `frames`.
  auto flow = [&](three_sphere& s, std::optional<cut_watch> cut_at, bool rows, bool frames) {
    const double life = s.measure().t_end_estimate - s.t_real();
    double t_row = s.t_real();
    double left_row = life;
    long long steps = 0;
    long long last_row = 0;
    piece_end result;
    moment_marks marks(life);
    frames = frames && pictures.wants_moments();
    // On a terminal: how far the flow is on its way, on the scale on which its steps go, the
    // logarithm of the time left, from the start's to that at which the end rule will stop it
    // (about (R r0)^2 / 4: a round S^3 of that radius, or a neck of it).
    progress_line progress(err, "thousandths of the way", 1000);
    const double scale = rule.pinch_fraction * rule.start_largest;
    const double log_span = std::log(life / (scale * scale / 4));
    result.end = flow_to_end(s, rule, 100'000'000, [&](const three_sphere& now) {
      ++steps;
      if (stop_signal != 0 || table_broken || !picture_error.empty()) {
        return false;
      }
      if (cut_at && cut_due(now, *cut_at)) {
        return false;
      }
      if (frames && steps % moment_check == 0) {
        const three_sphere_measures m = now.measure();
        if (marks.due(m.t_end_estimate - now.t_real())) {
          picture_error = pictures.moment({&now}, {}, false);
        }
      }
      if (steps % row_check == 0) {
        const three_sphere_measures m = now.measure();
        const double left = m.t_end_estimate - now.t_real();
        if (left > 0 && log_span > 0) {
          progress.update(static_cast<long long>(
              std::clamp(1000 * std::log(life / left) / log_span, 0.0, 999.0)));
        }
        if (rows && (now.t_real() - t_row >= row_life_fraction * life ||
                     left <= row_left_fraction * left_row)) {
          put(three_sphere_csv_row(steps, now, m, opts.normalized));
          t_row = now.t_real();
          left_row = left;
          last_row = steps;
        }
      }
      return true;
    });
    progress.finish();
    if (rows && result.end.steps != last_row) {
      put(three_sphere_csv_row(result.end.steps, s, result.end.last, opts.normalized));
    }
    result.t_end = result.end.last.t_end_estimate;
    result.t_last = s.t_real();
    return result;
  };

  run.whole =
      flow(*state, opts.surgery ? std::optional<cut_watch>(cut_watch{*opts.surgery}) : std::nullopt,
           true, true);
  run.final_state = &*state;
  const bool going = stop_signal == 0 && !table_broken && picture_error.empty();
  if (going && opts.surgery && run.whole.end.last.neck &&
      *run.whole.end.last.neck <= *opts.surgery) {
    auto pieces = cut_recorded(*state, run.whole.end.last, run);
    if (!pieces) {
      pictures.abandon();
      message(err, too_thin_message(*run.whole.end.last.neck));
      return exit_failed;
    }
    // The moments go on with the pieces; the picture shows them as the cut left them.
    const std::vector<const three_sphere*> cut{&pieces->first, &pieces->second};
    picture_error = pictures.moment({&*state}, {}, false);
    keep_end(cut);
    std::optional<std::pair<three_sphere, three_sphere>> at_cut;
    if (pictures.wants_moments()) {
      at_cut = *pieces;
    }
    const std::string problem = flow_pieces(
        std::move(*pieces), *opts.surgery,
        [&](three_sphere& piece, std::optional<cut_watch> cut_at) {
          return flow(piece, cut_at, false, false);
        },
        run);
    if (!problem.empty()) {
      pictures.abandon();
      message(err, problem);
      return exit_failed;
    }
    // (The frames after the cut follow the two pieces of the one cut; where a piece was cut
    // again, they end at the first cut.)
    if (at_cut && stop_signal == 0 && picture_error.empty() && run.cuts.size() == 1) {
      picture_error = draw_pieces_on(pictures, at_cut->first, at_cut->second, run.pieces);
    }
  } else if (going) {
    picture_error = pictures.moment({&*state}, {}, true);
    keep_end({&*state});
  }
  if (stop_signal != 0) {
    pictures.abandon();
    message(err, stopped_message());
    return stopped_status();
  }
  if (table_broken) {
    pictures.abandon();
    if (!reader_has_gone(out)) {
      message(err, standard_output_message(table_errno));
    }
    return exit_failed;
  }
  if (!picture_error.empty()) {
    pictures.abandon();
    message(err, picture_error);
    return exit_failed;
  }
  int status = exit_ok;
  if (run.whole.end.ending == three_sphere_ending::failed && run.pieces.empty()) {
    message(err, "the flow failed before its end (a state that is not finite)");
    status = exit_failed;
  }
  output::output_batch finals;
  if (status == exit_ok) {
    if (const std::string error = pictures.finish(finals); !error.empty()) {
      message(err, error);
      status = exit_failed;
    } else if (final_mesh) {
      if (const std::string mesh_error =
              write_mesh_file(*opts.mesh_path, *final_mesh, output::link_rule::follow, &finals);
          !mesh_error.empty()) {
        message(err, mesh_error);
        status = exit_failed;
      }
    }
  } else {
    pictures.abandon();
  }
  if (status == exit_ok) {
    if (const std::string error = finals.commit(); !error.empty()) {
      message(err, error);
      status = exit_failed;
    }
  } else {
    finals.discard();
  }
  if (opts.state_path) {
    const std::string json =
        three_sphere_state_json(opts, run, provenance_json(provenance_of(opts)));
    if (*opts.state_path == "-") {
      std::fwrite(json.data(), 1, json.size(), out);
    } else if (const std::string error = output::write_file_atomically(*opts.state_path, json);
               !error.empty()) {
      message(err, error);
      status = exit_failed;
    }
  }
  if (std::fflush(out) != 0 || std::ferror(out) != 0) {
    if (!reader_has_gone(out)) {
      message(err, standard_output_message(errno));
    }
    status = exit_failed;
  }
  return status;
}

}  // namespace qf::flow
