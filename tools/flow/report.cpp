#include "tools/flow/report.h"

#include <cmath>

#include "solver/measures.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "tools/flow/numbers.h"

namespace qf::flow {

std::string csv_header() {
  return "command,direction,outcome,tm,t,still_ok,h,area,meridian,k_min,k_max,roundness,"
         "t_extinct,t_real,tau,log_scale,total_curvature,entropy";
}

std::string csv_row(long long command, const char* direction, const char* outcome, double t) {
  const double a = metric_area();
  const curvature_summary curvature = curvature_measures(a);
  const curvature_range k = curvature.range;
  std::string row;
  row.reserve(256);
  row += std::to_string(command);
  row += ',';
  row += direction;
  row += ',';
  row += outcome;
  for (const double value : {tm, t}) {
    row += ',';
    row += format_double(value);
  }
  row += ',';
  row += std::to_string(still_ok);
  for (const double value :
       {h[window_state().equator], a, meridian(), k.k_min, k.k_max, roundness(k, a),
        state_extinction_time(t, a), t_real, tau, log_scale, curvature.total}) {
    row += ',';
    row += format_double(value);
  }
  // The entropy has no value unless K > 0 everywhere: an empty field then.
  row += ',';
  if (!std::isnan(curvature.entropy)) {
    row += format_double(curvature.entropy);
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

void append_scalar(std::string& out, const char* key, double value) {
  out += "  \"";
  out += key;
  out += "\": ";
  append_number(out, value);
  out += ",\n";
}

}  // namespace

std::string state_json(double t) {
  std::string out;
  out.reserve(static_cast<std::size_t>(8 * window_state().points * 20));
  out += "{\n";
  append_scalar(out, "c3", c3);
  append_scalar(out, "c5", c5);
  append_array(out, "higher_modes", higher_modes);
  out += "  \"lopsided\": " + std::to_string(lopsided) + ",\n";
  out += "  \"grid\": " + std::to_string(window_state().points) + ",\n";
  append_scalar(out, "dt", dt);
  append_scalar(out, "tm", tm);
  append_scalar(out, "t", t);
  out += "  \"still_ok\": " + std::to_string(still_ok) + ",\n";
  append_scalar(out, "t_real", t_real);
  append_scalar(out, "tau", tau);
  append_scalar(out, "log_scale", log_scale);
  append_scalar(out, "total_curvature", total_curvature());
  append_scalar(out, "entropy", entropy(metric_area()));
  append_array(out, "h", h);
  append_array(out, "m", m);
  append_array(out, "sm", sm);
  append_array(out, "x", x);
  append_array(out, "y", y);
  append_array(out, "para_i", para_i);
  append_array(out, "para_l", para_l, true);
  out += "}\n";
  return out;
}

}  // namespace qf::flow
