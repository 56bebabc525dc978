// The Python module `quellform`: one Flow is one solver state (qf::solver_state) and the record of
// its run (qf::flow_record), started as the batch tool starts a run and flowed forward command by
// command. A row holds the run table's columns under the table's own names (run_columns); its
// numbers are the tool's, bit for bit, since they come from the same routines on the same state.
//
// Flows share nothing: each owns its state, so any number of them may be made and interleaved in
// one process. The module never touches the window's state.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "solver/flow_command.h"
#include "solver/flow_record.h"
#include "solver/measures.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "solver/stability.h"
#include "solver/start_check.h"
#include "solver/start_profile.h"
#include "solver/start_shape.h"
#include "tools/flow/numbers.h"
#include "tools/flow/run_columns.h"
#include "util/profile_file.h"
#include "util/quoted_word.h"

namespace py = pybind11;

namespace {

// What a row is made of: the command and what it did, and the state after it with its measures
// worked out once.
struct row_context {
  long long command;
  const char* direction;
  const char* outcome;
  double t;
  double area;
  qf::curvature_summary curvature;
  const qf::solver_state& s;
};

// The value of each of the table's columns, found by the column's name. The names and their
// order are the table's (run_columns); a column of the table with no value here is refused when
// the module is imported, so the two cannot drift apart unnoticed.
struct column_value {
  const char* name;
  py::object (*value)(const row_context& c);
};

const column_value column_values[] = {
    {"command", [](const row_context& c) -> py::object { return py::int_(c.command); }},
    {"direction", [](const row_context& c) -> py::object { return py::str(c.direction); }},
    {"outcome", [](const row_context& c) -> py::object { return py::str(c.outcome); }},
    {"tm", [](const row_context& c) -> py::object { return py::float_(c.s.tm); }},
    {"t", [](const row_context& c) -> py::object { return py::float_(c.t); }},
    {"still_ok", [](const row_context& c) -> py::object { return py::int_(c.s.still_ok); }},
    {"h", [](const row_context& c) -> py::object { return py::float_(c.s.h[c.s.equator]); }},
    {"area", [](const row_context& c) -> py::object { return py::float_(c.area); }},
    {"meridian", [](const row_context& c) -> py::object { return py::float_(qf::meridian(c.s)); }},
    {"k_min",
     [](const row_context& c) -> py::object { return py::float_(c.curvature.range.k_min); }},
    {"k_max",
     [](const row_context& c) -> py::object { return py::float_(c.curvature.range.k_max); }},
    {"roundness",
     [](const row_context& c) -> py::object {
       return py::float_(qf::roundness(c.curvature.range, c.area));
     }},
    {"t_extinct",
     [](const row_context& c) -> py::object {
       return py::float_(qf::state_extinction_time(c.s, c.t, c.area));
     }},
    {"t_real", [](const row_context& c) -> py::object { return py::float_(c.s.t_real); }},
    {"tau", [](const row_context& c) -> py::object { return py::float_(c.s.tau); }},
    {"log_scale", [](const row_context& c) -> py::object { return py::float_(c.s.log_scale); }},
    {"total_curvature",
     [](const row_context& c) -> py::object { return py::float_(c.curvature.total); }},
    // NaN where the table's field is empty (the entropy needs K > 0 everywhere).
    {"entropy", [](const row_context& c) -> py::object { return py::float_(c.curvature.entropy); }},
};

// The value routine of every column of the table, in the table's order: filled once at import.
std::vector<const column_value*> table_order;

void match_columns() {
  for (const qf::flow::run_column& column : qf::flow::run_columns) {
    const auto* found =
        std::find_if(std::begin(column_values), std::end(column_values),
                     [&](const column_value& v) { return std::strcmp(v.name, column.name) == 0; });
    if (found == std::end(column_values)) {
      throw std::runtime_error(std::string("the run table's column ") + column.name +
                               " has no value in the module");
    }
    table_order.push_back(found);
  }
}

// "c3=0.9, c5=0" and every higher mode that is not 0, as the tool names a shape.
std::string shape_text(const qf::family_modes& c) {
  std::string text = "c3=" + qf::flow::format_short(c[0]) + ", c5=" + qf::flow::format_short(c[1]);
  for (int i = 2; i < qf::n_family_modes; ++i) {
    if (c[i] != 0) {
      text += ", c" + std::to_string(3 + 2 * i) + "=" + qf::flow::format_short(c[i]);
    }
  }
  return text;
}

// The solver's words for the tool, with the tool's options named as the module's arguments:
// "use --grid 1601" becomes "use grid 1601".
std::string as_arguments(std::string text) {
  for (const char* option : {"--grid", "--dt", "--shape", "--profile"}) {
    for (std::size_t at = text.find(option); at != std::string::npos; at = text.find(option, at)) {
      text.erase(at, 2);
    }
  }
  return text;
}

std::string in_quotes(std::string_view text) {
  return qf::quoted_word(text, '\'');
}

std::vector<double> to_doubles(const py::handle& values) {
  std::vector<double> out;
  for (const py::handle item : py::iter(values)) {
    out.push_back(item.cast<double>());
  }
  return out;
}

py::array_t<double> copy_of(const qf::grid_vector& v) {
  py::array_t<double> out(static_cast<py::ssize_t>(v.size()));
  std::copy(v.data(), v.data() + v.size(), out.mutable_data());
  return out;
}

class flow {
 public:
  flow(double c3, double c5, const std::optional<std::string>& shape, const py::object& profile,
       bool normalized, int grid, double dt)
      : s_(checked_grid(grid), checked_dt(dt)) {
    // The tool's order of refusals: the curve or the modes as given, the step, whether the grid
    // resolves the start (a curve, or modes beyond c5), and only then whether a shape embeds.
    const bool from_curve = !profile.is_none();
    qf::family_modes modes{c3, c5};
    bool embeds = true;
    if (from_curve) {
      start_from_curve(profile);
    } else {
      if (shape) {
        if (const std::string error = qf::family_modes_from_text(*shape, modes); !error.empty()) {
          throw py::value_error("shape: " + error);
        }
      }
      embeds = qf::start_family(s_, modes);
    }
    if (grid != qf::default_grid_points || dt != qf::default_dt) {
      if (const double largest = qf::largest_stable_dt(s_); dt > largest) {
        throw py::value_error(
            "dt " + qf::flow::format_short(dt) + " is above " + qf::flow::format_short(largest) +
            ", the largest stable step of this start at grid " + std::to_string(grid));
      }
    }
    const bool higher_modes =
        std::any_of(modes.begin() + 2, modes.end(), [](double c) { return c != 0; });
    if (from_curve || higher_modes) {
      const qf::start_resolution r = from_curve
                                         ? qf::resolve_profile_start(grid, dt, curve_r_, curve_z_)
                                         : qf::resolve_family_start(grid, dt, modes);
      if (!qf::within_tolerance(r.measured)) {
        throw py::value_error(std::string(from_curve ? "profile" : "shape") + ": " +
                              as_arguments(qf::start_refusal(r, dt)));
      }
    }
    if (!embeds) {
      throw py::value_error("the starting shape " + shape_text(modes) + " cannot be embedded");
    }
    s_.normalized_flow = normalized ? 1 : 0;
    rec_.start(s_);
  }

  // One forward flow command; its row.
  py::object step() {
    forward();
    return row();
  }

  // n forward flow commands; each column of their rows as one array.
  py::dict run(long long n) {
    if (n < 0) {
      throw py::value_error("run: " + std::to_string(n) + " is not a count of commands");
    }
    std::vector<py::list> columns(table_order.size());
    for (long long i = 0; i < n; ++i) {
      forward();
      const row_context c = context();
      for (std::size_t j = 0; j < table_order.size(); ++j) {
        columns[j].append(table_order[j]->value(c));
      }
    }
    const py::module_ numpy = py::module_::import("numpy");
    py::dict out;
    for (std::size_t j = 0; j < table_order.size(); ++j) {
      py::object array = numpy.attr("asarray")(columns[j]);
      if (n == 0) {
        // No rows: an empty array of the column's kind all the same.
        array = numpy.attr("asarray")(columns[j], py::arg("dtype") = "float64");
      }
      out[table_order[j]->name] = array;
    }
    return out;
  }

  // The row of the state as it is: the start's row before any command, else the last command's.
  [[nodiscard]] py::object row() const {
    const row_context c = context();
    py::dict fields;
    for (const column_value* column : table_order) {
      fields[column->name] = column->value(c);
    }
    return py::module_::import("types").attr("SimpleNamespace")(**fields);
  }

  [[nodiscard]] const qf::solver_state& state() const { return s_; }
  [[nodiscard]] long long commands() const { return rec_.commands; }

 private:
  static int checked_grid(int grid) {
    if (!qf::valid_grid_points(grid)) {
      const std::string given = in_quotes(std::to_string(grid));
      throw py::value_error(grid % 2 == 0 && grid >= qf::grid_points_min &&
                                    grid <= qf::grid_points_max
                                ? "grid: " + given + " is even (the equator must be a grid point)"
                                : "grid: " + given + " is not a whole number from " +
                                      std::to_string(qf::grid_points_min) + " to " +
                                      std::to_string(qf::grid_points_max));
    }
    return grid;
  }
  static double checked_dt(double dt) {
    if (!(dt > 0) || dt == std::numeric_limits<double>::infinity()) {
      throw py::value_error("dt: " + in_quotes(qf::flow::format_short(dt)) +
                            " is not a positive number");
    }
    return dt;
  }

  // A path (str or os.PathLike) to a CSV curve file, or a pair (r, z) of sequences of numbers.
  void start_from_curve(const py::object& profile) {
    qf::profile_points points;
    std::string what;
    if (py::isinstance<py::str>(profile) || py::hasattr(profile, "__fspath__")) {
      const std::string path =
          py::module_::import("os").attr("fspath")(profile).cast<std::string>();
      what = "profile " + in_quotes(path) + ": ";
      points = qf::read_profile_file(path);
      if (!points.problem.empty()) {
        throw py::value_error(what + points.problem);
      }
    } else {
      what = "profile: ";
      const py::tuple pair = py::tuple(profile);
      if (pair.size() != 2) {
        throw py::value_error("profile: a path or a pair (r, z) of sequences of numbers");
      }
      points.r = to_doubles(pair[0]);
      points.z = to_doubles(pair[1]);
      if (points.r.size() != points.z.size()) {
        throw py::value_error("profile: r has " + std::to_string(points.r.size()) + " numbers, z " +
                              std::to_string(points.z.size()));
      }
      qf::tidy_profile_ends(points);
    }
    notes_ = points.notes;
    if (const qf::profile_problem problem = qf::start_profile(s_, points.r, points.z);
        problem != qf::profile_problem::none) {
      throw py::value_error(what + qf::refusal_text(problem, points.r, points.z, s_));
    }
    curve_r_ = std::move(points.r);
    curve_z_ = std::move(points.z);
  }

  // One forward command, recorded as the tool records it (a command after a fallback is the
  // fallback again, run_recorded_command).
  void forward() {
    const qf::flow_outcome outcome =
        qf::run_recorded_command(s_, rec_, qf::flow_direction::forward);
    direction_ = qf::to_string(qf::flow_direction::forward);
    outcome_ = qf::to_string(outcome);
  }

  [[nodiscard]] row_context context() const {
    const double area = qf::metric_area(s_);
    return row_context{
        rec_.commands, direction_, outcome_, rec_.t, area, qf::curvature_measures(s_, area), s_};
  }

 public:
  std::vector<std::string> notes_;

 private:
  qf::solver_state s_;
  qf::flow_record rec_;
  std::vector<double> curve_r_, curve_z_;  // the curve a flow from one started from
  const char* direction_ = "none";
  const char* outcome_ = "start";
};

}  // namespace

PYBIND11_MODULE(quellform, mod) {
  match_columns();
  mod.doc() = "The Ricci flow of a rotationally symmetric metric on the 2-sphere.";

  py::list names;
  for (const column_value* column : table_order) {
    names.append(column->name);
  }
  mod.attr("columns") = py::tuple(names);

  py::class_<flow>(mod, "Flow",
                   "A flow from the family (c3, c5), a list of modes (shape=\"c3=..,c5=..,c7=..\") "
                   "or a meridian curve (profile= a CSV path or a pair (r, z)).")
      .def(py::init<double, double, const std::optional<std::string>&, const py::object&, bool, int,
                    double>(),
           py::arg("c3") = 0.0, py::arg("c5") = 0.0, py::arg("shape") = py::none(),
           py::arg("profile") = py::none(), py::arg("normalized") = false,
           py::arg("grid") = qf::default_grid_points, py::arg("dt") = qf::default_dt)
      .def("step", &flow::step, "Runs one forward flow command and returns its row.")
      .def("run", &flow::run, py::arg("n"),
           "Runs n forward flow commands; a dict of arrays (length n) keyed by column name.")
      .def_property_readonly("row", &flow::row, "The row of the state as it is now.")
      .def_property_readonly("commands", &flow::commands)
      .def_property_readonly("notes", [](const flow& f) { return f.notes_; })
      .def_property_readonly("area", [](const flow& f) { return qf::metric_area(f.state()); })
      .def_property_readonly("h", [](const flow& f) { return copy_of(f.state().h); })
      .def_property_readonly("m", [](const flow& f) { return copy_of(f.state().m); })
      .def_property_readonly("x", [](const flow& f) { return copy_of(f.state().x); })
      .def_property_readonly("y", [](const flow& f) { return copy_of(f.state().y); });
}
