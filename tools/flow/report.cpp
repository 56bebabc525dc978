/*
 * Turns the solver's state into text, as CSV rows or as one JSON object. The CSV side walks the
 * shared column table for the header and for every row, so both agree in the order and number of
 * fields. The JSON side is built key by key through small append helpers that place the quotes and
 * commas. Callers get strings and do the output themselves.
 */
#include "tools/flow/report.h"

#include <cmath>

#include "solver/measures.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "tools/flow/numbers.h"
#include "tools/flow/run_columns.h"

namespace qf::flow {

std::string csv_header() {
  std::string header;
  for (const run_column& column : run_columns) {
    // An empty header marks the first column; this works because the first name, "command", is not
    // empty.
    header += header.empty() ? "" : ",";
    header += column.name;
  }
  return header;
}

std::string csv_row(long long command, const char* direction, const char* outcome, double t) {
  row_facts facts;
  facts.command = command;
  facts.direction = direction;
  facts.outcome = outcome;
  facts.t = t;
  // The area is measured once, passed to the curvature measures and reused by the area, roundness
  // and t_extinct columns.
  facts.area = metric_area();
  facts.curvature = curvature_measures(facts.area);
  std::string row;
  row.reserve(256);
  for (std::size_t i = 0; i < run_columns.size(); ++i) {
    if (i > 0) {
      row += ',';
    }
    // The comma is already in place, so a column that appends nothing still leaves an empty field.
    run_columns[i].write(facts, row);
  }
  return row;
}

namespace {

void append_number(std::string& out, double value) {
  out += std::isfinite(value) ? format_double(value) : "null";
}

template <typename Array>
void append_array(std::string& out, const char* key, const Array& values, bool last = false) {
  out += "  \"";
  out += key;
  out += "\": [";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) {
      out += ',';
    }
    append_number(out, values[i]);
  }
  out += last ? "]\n" : "],\n";
}

// The line always ends in a comma, so a scalar cannot be the object's last key.
void append_scalar(std::string& out, const char* key, double value) {
  out += "  \"";
  out += key;
  out += "\": ";
  append_number(out, value);
  out += ",\n";
}

}  // namespace

std::string state_json(const solver_state& s, double t, const std::string& more_keys) {
  std::string out;
  out.reserve(static_cast<std::size_t>(8 * s.points * 20));
  out += "{\n";
  out += more_keys;
  append_scalar(out, "c3", s.c3);
  append_scalar(out, "c5", s.c5);
  append_array(out, "higher_modes", s.higher_modes);
  out += "  \"lopsided\": " + std::to_string(s.lopsided) + ",\n";
  out += "  \"grid\": " + std::to_string(s.points) + ",\n";
  append_scalar(out, "dt", s.dt);
  append_scalar(out, "tm", s.tm);
  append_scalar(out, "t", t);
  out += "  \"still_ok\": " + std::to_string(s.still_ok) + ",\n";
  append_scalar(out, "t_real", s.t_real);
  append_scalar(out, "tau", s.tau);
  append_scalar(out, "log_scale", s.log_scale);
  append_scalar(out, "total_curvature", total_curvature(s));
  append_scalar(out, "entropy", entropy(s, metric_area(s)));
  append_array(out, "h", s.h);
  append_array(out, "m", s.m);
  append_array(out, "sm", s.sm);
  append_array(out, "x", s.x);
  append_array(out, "y", s.y);
  append_array(out, "para_i", s.para_i);
  // JSON allows no comma before the closing brace, so this key has to stay last and new ones go
  // above it.
  append_array(out, "para_l", s.para_l, true);
  out += "}\n";
  return out;
}

std::string state_json(double t, const std::string& more_keys) {
  return state_json(window_state(), t, more_keys);
}

}  // namespace qf::flow
