/*
 * Builds the text of one JSON object from the record of a run, appending to a single string in a
 * fixed key order. The start, the whole flow's last measures and the final state come from
 * separate parts of the record, and the surgery keys appear only when it holds pieces. The final
 * state is reached through a plain pointer, so it must outlive the call.
 */
#include "tools/flow/three_sphere_state.h"

#include <cmath>
#include <span>
#include <utility>

#include "tools/flow/numbers.h"

namespace qf::flow {

namespace {

std::string number_or_null(double value) {
  // JSON has no token for NaN or infinity, and a bare nan would make the whole file unreadable to
  // a strict parser.
  return std::isfinite(value) ? format_double(value) : "null";
}

std::string number_list(std::span<const double> values) {
  std::string text = "[";
  for (std::size_t k = 0; k < values.size(); ++k) {
    // The comma goes before each element but the first, so no values give "[]" and two NaNs give
    // "[null,null]".
    text += (k > 0 ? "," : "") + number_or_null(values[k]);
  }
  return text + "]";
}

}  // namespace

std::string three_sphere_state_json(const options& opts, const run_record& run,
                                    const std::string& more_keys) {
  std::string out = "{\n" + more_keys;
  auto scalar = [&](const char* key, const std::string& value) {
    // The value goes in raw, so a string must bring its own quotes. The comma is unconditional,
    // which is valid only because psi follows as the last key.
    out += "  \"";
    out += key;
    out += "\": ";
    out += value;
    out += ",\n";
  };
  // Called on the spot: gives the modes together with the list of those from index 2 on, as the
  // first two have keys of their own. A shape takes precedence over c3 and c5.
  auto modes = [&]() {
    const family_modes c = opts.shape ? *opts.shape : family_modes{opts.c3, opts.c5};
    std::string text = "[";
    for (int i = 2; i < n_family_modes; ++i) {
      text += (i > 2 ? "," : "") + format_double(c[static_cast<std::size_t>(i)]);
    }
    return std::make_pair(c, text + "]");
  }();
  scalar("dimension", "3");
  scalar("c3", format_double(modes.first[0]));
  scalar("c5", format_double(modes.first[1]));
  scalar("higher_modes", modes.second);
  scalar("lopsided", opts.profile_path ? "1" : "0");
  scalar("grid", std::to_string(run.final_state->points()));
  scalar("dt", format_double(run.first_step));
  scalar("pinch_below", format_double(opts.pinch_below));
  scalar("start_volume", number_or_null(run.start.volume));
  scalar("start_largest", number_or_null(run.start.largest));
  const bool cut = !run.pieces.empty();
  // The run's ending and end: without surgery the flow's own; with it, the last piece's.
  const piece_end* last = &run.whole;
  for (const piece_end& p : run.pieces) {
    // The first piece always displaces the whole, even with an earlier end; after that the latest
    // end wins, and a tie goes to the later piece. Ends 0.3, 0.5, 0.5 select the third.
    if (p.t_end >= last->t_end || last == &run.whole) {
      last = &p;
    }
  }
  scalar("ending", run.ended ? std::string("\"") + to_string(last->end.ending) + "\"" : "null");
  scalar("t_end", number_or_null(last->t_end));
  scalar("carried_round", last->end.carried ? "1" : "0");
  // These stay the whole flow's measures even after surgery, unlike ending and t_end above.
  const three_sphere_measures& w = run.whole.end.last;
  if (w.neck) {
    scalar("bulbs", "[" + format_double(w.bulb_north) + "," + format_double(w.bulb_south) + "]");
  } else {
    scalar("bulbs", "null");
  }
  scalar("volume", number_or_null(w.volume));
  scalar("neck", w.neck ? format_double(*w.neck) : "null");
  scalar("neck_at", w.neck ? format_double(w.neck_at) : "null");
  scalar("rm_max", number_or_null(w.rm_max));
  scalar("steps", std::to_string(run.whole.end.steps));
  scalar("t", format_double(run.final_state->t()));
  scalar("normalized", opts.normalized ? "1" : "0");
  if (opts.normalized) {
    scalar("t_real", format_double(run.final_state->t_real()));
    scalar("tau", format_double(run.final_state->tau()));
    scalar("log_scale", format_double(run.final_state->log_scale()));
  }
  scalar("length", format_double(run.final_state->length()));
  if (cut) {
    // Pieces in the record require opts.surgery to hold a value, as it is dereferenced here
    // unchecked.
    scalar("surgery", format_double(*opts.surgery));
    scalar("t_surgery", format_double(run.final_state->t()));
    std::string cuts = "[";
    for (std::size_t i = 0; i < run.cuts.size(); ++i) {
      const cut_record& c = run.cuts[i];
      cuts += (i > 0 ? ", " : "") + std::string("{\"t\": ") + format_double(c.t) +
              ", \"neck\": " + format_double(c.neck) +
              ", \"neck_at\": " + format_double(c.neck_at) +
              ", \"volume\": " + number_or_null(c.volume) +
              ", \"length\": " + format_double(c.length) + "}";
    }
    scalar("cuts", cuts + "]");
    std::string list = "[";
    for (std::size_t i = 0; i < run.pieces.size(); ++i) {
      const piece_end& p = run.pieces[i];
      list += i > 0 ? ", " : "";
      list += "{\"ending\": \"" + std::string(to_string(p.end.ending)) +
              "\", \"t_end\": " + number_or_null(p.t_end) +
              ", \"carried_round\": " + (p.end.carried ? "1" : "0") +
              ", \"start_volume\": " + number_or_null(p.start_volume) +
              ", \"steps\": " + std::to_string(p.end.steps) +
              ", \"start_length\": " + number_or_null(p.start_length) +
              ", \"start_psi\": " + number_list(p.start_psi) + "}";
    }
    scalar("pieces", list + "]");
  }
  // psi of the state the run ended on (without surgery) or was cut at, nodes 0 .. N-1.
  out += "  \"psi\": " + number_list(run.final_state->radius()) + "\n}\n";
  return out;
}

}  // namespace qf::flow
