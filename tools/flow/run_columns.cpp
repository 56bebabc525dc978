/*
 * Defines the single-run table as data: each entry pairs a column's name and meaning with a small
 * function that appends its field to a row. Some fields come from the facts the caller has
 * measured, others straight from the program-wide solver state. A row is therefore consistent only
 * if it is written before another command changes that state. Separators are the caller's job.
 */
#include "tools/flow/run_columns.h"

#include <cmath>

#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "tools/flow/numbers.h"

namespace qf::flow {

namespace {

void put(std::string& row, double value) {
  row += format_double(value);
}

// The lambdas capture nothing, which lets them convert to the plain function pointer in
// run_column. An entry's position matters too: run_column_index holds fixed indices into this
// array, so a new entry belongs at the end.
const run_column columns[] = {
    {"command", "the command's number, 0 for the start",
     [](const row_facts& f, std::string& row) { row += std::to_string(f.command); }},
    {"direction", "none (the start), forward or backward",
     [](const row_facts& f, std::string& row) { row += f.direction; }},
    {"outcome", "start, accepted (first attempt), retried (second attempt) or fallback",
     [](const row_facts& f, std::string& row) { row += f.outcome; }},
    {"tm", "the solver's own clock, dt per accepted forward command",
     [](const row_facts&, std::string& row) { put(row, tm); }},
    {"t", "the flow time, 4 dt per successful command",
     [](const row_facts& f, std::string& row) { put(row, f.t); }},
    {"still_ok", "1 until a command falls back, then 0",
     [](const row_facts&, std::string& row) { row += std::to_string(still_ok); }},
    {"h", "h at the equator (grid index (N - 1) / 2, 400 on the default grid)",
     [](const row_facts&, std::string& row) { put(row, h[window_state().equator]); }},
    {"area", "the surface's area, the trapezoid rule on the grid",
     [](const row_facts& f, std::string& row) { put(row, f.area); }},
    {"meridian", "the meridian's length, the trapezoid rule on the grid",
     [](const row_facts&, std::string& row) { put(row, meridian()); }},
    {"k_min", "the least Gaussian curvature",
     [](const row_facts& f, std::string& row) { put(row, f.curvature.range.k_min); }},
    {"k_max", "the greatest Gaussian curvature",
     [](const row_facts& f, std::string& row) { put(row, f.curvature.range.k_max); }},
    {"roundness", "(k_max - k_min) area / (4 pi)",
     [](const row_facts& f, std::string& row) { put(row, roundness(f.curvature.range, f.area)); }},
    {"t_extinct", "t + area / (8 pi), the extinction time Gauss-Bonnet predicts",
     [](const row_facts& f, std::string& row) { put(row, state_extinction_time(f.t, f.area)); }},
    {"t_real", "the flow time of the unnormalized flow the state stands for",
     [](const row_facts&, std::string& row) { put(row, t_real); }},
    {"tau", "the normalized flow's time",
     [](const row_facts&, std::string& row) { put(row, tau); }},
    {"log_scale", "the logarithm of the normalized flow's scale factor so far",
     [](const row_facts&, std::string& row) { put(row, log_scale); }},
    {"total_curvature", "the integral of K dA, 4 pi by Gauss-Bonnet",
     [](const row_facts& f, std::string& row) { put(row, f.curvature.total); }},
    // The entropy has no value unless K > 0 everywhere: an empty field then.
    {"entropy", "Hamilton's integral of R log(R A) dA, empty unless K > 0 everywhere",
     [](const row_facts& f, std::string& row) {
       // Entropy is NaN where it has no value. Writing nothing keeps the field count: as the last
       // of 18 columns, it then leaves the row ending in the comma before it.
       if (!std::isnan(f.curvature.entropy)) {
         put(row, f.curvature.entropy);
       }
     }},
};

}  // namespace

// The span takes its length from the array, so an added entry reaches the header and the rows
// without a count to update.
const std::span<const run_column> run_columns = columns;

// The enumerator's value is the array index: t is 4, after command, direction, outcome and tm at 0
// to 3. An entry inserted before it would make this return "tm" with no compile error.
const char* run_column_name(run_column_index column) {
  return columns[static_cast<std::size_t>(column)].name;
}

}  // namespace qf::flow
