// The JSON state of a run in dimension 3: the record the run keeps of its flow (the whole, the
// cuts of the surgery and the pieces that end) and the one text written from it, by the tool's
// --state and by the Python module's state() alike.
#pragma once

#include <string>
#include <vector>

#include "solver/three_sphere.h"
#include "tools/flow/options.h"

namespace qf::flow {

// What one piece of the flow (the whole, or one side after surgery) ended with.
struct piece_end {
  three_sphere_end end;
  double t_end = 0;               // the end predicted from its last state
  double t_last = 0;              // the flow's clock (t_real) at its last state
  double start_volume = 0;        // its volume when it began
  double start_length = 0;        // and its length
  std::vector<double> start_psi;  // and psi at its nodes
};

// One cut of the surgery.
struct cut_record {
  double t = 0;        // when
  double neck = 0;     // the neck's radius at the cut
  double neck_at = 0;  // its place on the state cut, a fraction of that state's length from north
  double volume = 0;   // the volume of the state cut
  double length = 0;   // and its length
};

// The record of a run for the state file.
struct run_record {
  const three_sphere* final_state = nullptr;
  three_sphere_measures start;
  double first_step = 0;
  piece_end whole;                // without surgery: the run's end; with it: the first cut
  std::vector<cut_record> cuts;   // with surgery, in the order made (the first is the whole's)
  std::vector<piece_end> pieces;  // after surgery, the pieces that were not cut again, north first
  // false for a flow on its way (the module's state() before the end): "ending" is then null,
  // "t_end" the end its state predicts now and whole.end.steps the steps taken so far.
  bool ended = true;
};

// The state of `run` as one JSON object, ending with a line end: `more_keys` first, as it stands
// (the provenance lines of tools/flow/provenance.h, "  \"key\": value,\n" each), then dimension,
// the start (c3, c5, higher_modes, lopsided from `opts`' shape or curve), grid, dt (the first
// step), pinch_below, start_volume, start_largest, ending, t_end, carried_round (those of the
// last piece to end after surgery), the whole's end (bulbs, volume, neck, neck_at, rm_max, steps),
// t, normalized (with t_real, tau, log_scale when 1) and length of run.final_state; with surgery
// (run.pieces not empty) surgery, t_surgery, cuts and pieces; and psi of run.final_state at its
// nodes 0 .. N-1. Numbers with 17 significant digits, non-finite ones as null. Reads
// opts.shape, c3, c5, profile_path, pinch_below, normalized, surgery; run.final_state must be set.
std::string three_sphere_state_json(const options& opts, const run_record& run,
                                    const std::string& more_keys = {});

}  // namespace qf::flow
