// The Python module `quellform`: one Flow is one solver state (qf::solver_state) and the record of
// its run (qf::flow_record), started as the batch tool starts a run and flowed forward command by
// command. A row holds the run table's columns under the table's own names (run_columns); its
// numbers are the tool's, bit for bit, since they come from the same routines on the same state.
//
// Flows share nothing: each owns its state, so any number of them may be made and interleaved in
// one process. Only picture() uses the program-wide state (window_state()), which the drawing
// reads: it loads it with the flow's state before each picture, and no flow reads it back.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "geometry/three_sphere_profile.h"
#include "headless/offscreen.h"
#include "render/overlay_facts.h"
#include "render/zoom.h"
#include "solver/flow_command.h"
#include "solver/flow_record.h"
#include "solver/measures.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "solver/stability.h"
#include "solver/start_check.h"
#include "solver/start_profile.h"
#include "solver/start_shape.h"
#include "solver/three_sphere.h"
#include "tools/flow/mesh.h"
#include "tools/flow/numbers.h"
#include "tools/flow/option_table.h"
#include "tools/flow/options.h"
#include "tools/flow/picture.h"
#include "tools/flow/provenance.h"
#include "tools/flow/report.h"
#include "tools/flow/run_columns.h"
#include "tools/flow/three_sphere_run.h"
#include "tools/flow/three_sphere_state.h"
#include "util/profile_file.h"
#include "util/quoted_word.h"
#include "util/sha256.h"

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

// A curve as the module was given it: a path (str or os.PathLike) to a CSV curve file, read as
// the tool reads --profile, or a pair (r, z) of sequences of numbers, whose ends are tidied as a
// file's are. `what` starts a refusal ("profile 'egg.csv': "), `path` is the file's as given.
struct given_curve {
  qf::profile_points points;
  std::string what;
  std::optional<std::string> path;
};

given_curve read_curve(const py::object& profile) {
  given_curve curve;
  if (py::isinstance<py::str>(profile) || py::hasattr(profile, "__fspath__")) {
    const std::string path = py::module_::import("os").attr("fspath")(profile).cast<std::string>();
    curve.what = "profile " + in_quotes(path) + ": ";
    curve.points = qf::read_profile_file(path);
    if (!curve.points.problem.empty()) {
      throw py::value_error(curve.what + curve.points.problem);
    }
    curve.path = path;
    return curve;
  }
  curve.what = "profile: ";
  const py::tuple pair = py::tuple(profile);
  if (pair.size() != 2) {
    throw py::value_error("profile: a path or a pair (r, z) of sequences of numbers");
  }
  curve.points.r = to_doubles(pair[0]);
  curve.points.z = to_doubles(pair[1]);
  if (curve.points.r.size() != curve.points.z.size()) {
    throw py::value_error("profile: r has " + std::to_string(curve.points.r.size()) +
                          " numbers, z " + std::to_string(curve.points.z.size()));
  }
  qf::tidy_profile_ends(curve.points);
  return curve;
}

// The modes of c3, c5 or of a shape list ("c3=0.2,c7=0.01"), refused in the tool's words.
qf::family_modes modes_of(double c3, double c5, const std::optional<std::string>& shape) {
  qf::family_modes modes{c3, c5};
  if (shape) {
    if (const std::string error = qf::family_modes_from_text(*shape, modes); !error.empty()) {
      throw py::value_error("shape: " + error);
    }
  }
  return modes;
}

// A mesh file's name refused as the tool refuses --mesh FILE.
void check_mesh_name(const std::string& path) {
  if (!qf::flow::mesh_format_of(path)) {
    throw py::value_error("mesh: " + in_quotes(path) + " does not end in .ply, .obj or .stl");
  }
}

// A flow of the 2-sphere.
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
      modes = modes_of(c3, c5, shape);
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
      if (qf::refused_for_resolution(r)) {
        throw py::value_error(std::string(from_curve ? "profile" : "shape") + ": " +
                              as_arguments(qf::start_refusal(r, dt)));
      }
    }
    if (!embeds) {
      throw py::value_error("the starting shape " + shape_text(modes) + " cannot be embedded");
    }
    s_.normalized_flow = normalized ? 1 : 0;
    how_.area_keeping = normalized;
    rec_.start(s_);
    chosen_radius_ = qf::profile_radius(s_.x, s_.y);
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

  // K at every grid point, as the table's k_min and k_max take it (gaussian_curvature at the
  // points 1 .. N-2, the poles included); NaN at the two ghost points 0 and N-1, so that k[i]
  // belongs to h[i], m[i], x[i], y[i].
  [[nodiscard]] py::array_t<double> curvature() const {
    py::array_t<double> out(static_cast<py::ssize_t>(s_.points));
    double* k = out.mutable_data();
    k[0] = k[s_.points - 1] = std::numeric_limits<double>::quiet_NaN();
    for (int i = qf::north_pole; i <= s_.south_pole; ++i) {
      k[i] = qf::gaussian_curvature(s_, i);
    }
    return out;
  }

  // The state file's text, as the tool writes it after as many commands (its provenance the
  // module's call).
  [[nodiscard]] std::string state_text() const {
    return qf::flow::state_json(s_, rec_.t, qf::flow::provenance_json(how_));
  }

  // The tool's --mesh FILE of the state now.
  void mesh(const std::string& path) const {
    check_mesh_name(path);
    if (const std::string error = qf::flow::write_surface_mesh(s_, path); !error.empty()) {
      throw std::runtime_error(error);
    }
  }

  // The tool's --picture FILE of the state now, drawn as the tool draws it at the end of a run of
  // as many commands, with `picture` its --view, --size, ... The drawing reads the program-wide
  // state (window_state(), which no flow of the module uses otherwise): it is made this flow's
  // state first. Returns "" or the tool's one-line message.
  [[nodiscard]] std::string picture(const std::string& path,
                                    const qf::flow::picture_options& picture) const {
    // NOTE: as the tool does, the first canvas of the process is tried in a child first, where
    // a Mesa short of memory may crash; never once one is open, since a child of a process that
    // holds a context cannot open one of its own.
    if (!qf::headless::offscreen_is_open()) {
      if (std::string error = qf::flow::probe_canvas_in_child(picture.width, picture.height);
          !error.empty()) {
        return error;
      }
    }
    if (std::string error = qf::flow::prepare_canvas(picture.width, picture.height);
        !error.empty()) {
      return error;
    }
    qf::window_state() = s_;
    qf::view_description view = qf::flow::picture_view_description(picture, rec_.commands == 0);
    if (picture.zoom_to_fit && !view.metric) {
      view.picture_scale = qf::zoom_factor(chosen_radius_, qf::profile_radius(s_.x, s_.y));
    }
    std::vector<std::string> overlay;
    if (picture.overlay) {
      overlay = qf::flow::picture_overlay_lines(rec_, view, false, picture.zoom_to_fit);
    }
    // The picture's own texts (the state it shows), then how the state was made.
    std::vector<qf::output::png_text> texts = qf::picture_texts_now(rec_);
    const std::vector<qf::output::png_text> how = qf::flow::provenance_texts(how_);
    texts.insert(texts.end(), how.begin(), how.end());
    return qf::flow::write_picture(path, view, picture.overlay ? &overlay : nullptr, texts);
  }

  // How the state was made: the call that made it (the state file's command_line).
  void set_call(const std::string& call) { how_.command_line = {call}; }

  [[nodiscard]] const qf::solver_state& state() const { return s_; }
  [[nodiscard]] long long commands() const { return rec_.commands; }
  [[nodiscard]] const std::vector<std::string>& notes() const { return notes_; }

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

  void start_from_curve(const py::object& profile) {
    given_curve curve = read_curve(profile);
    notes_ = qf::curve_notes(curve.points.r, curve.points.z, curve.points.notes, s_.step);
    if (const qf::profile_problem problem = qf::start_profile(s_, curve.points.r, curve.points.z);
        problem != qf::profile_problem::none) {
      throw py::value_error(curve.what +
                            qf::refusal_text(problem, curve.points.r, curve.points.z, s_));
    }
    how_.curve_file = curve.path;
    if (curve.path) {
      how_.curve_sha256 = qf::sha256_of_file(*curve.path).value_or("");
    }
    curve_r_ = std::move(curve.points.r);
    curve_z_ = std::move(curve.points.z);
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

  qf::solver_state s_;
  qf::flow_record rec_;
  qf::flow::run_provenance how_;
  std::vector<std::string> notes_;
  std::vector<double> curve_r_, curve_z_;  // the curve a flow from one started from
  double chosen_radius_ = 0;  // the start's size, which zoom to fit keeps (render/zoom.h)
  const char* direction_ = "none";
  const char* outcome_ = "start";
};

// A picture's settings as the tool reads them: each of the module's keyword arguments given as
// the text of the tool's option (size=(400, 300) as --size 400x300, turn=(0.3, 0.1) as
// --turn 0.3,0.1, numbers in Python's shortest exact form) and read by the tool's own reader,
// so that the same values are taken and refused in the same words, the option named as the
// argument ("--size" as "size").
qf::flow::picture_options picture_settings(const std::string& path, const py::kwargs& settings) {
  qf::flow::options opts;
  auto read = [&](const std::string& option, const std::vector<std::string>& given) {
    const auto entry =
        std::find_if(qf::flow::option_table.begin(), qf::flow::option_table.end(),
                     [&](const qf::flow::option_entry& e) { return option == e.name; });
    if (entry == qf::flow::option_table.end() || entry->read == nullptr) {
      throw std::logic_error("the tool has no option " + option);
    }
    if (std::string error = entry->read(option.c_str(), given, opts); !error.empty()) {
      throw py::value_error(as_arguments(error.replace(0, option.size(), option.substr(2))));
    }
  };
  read("--picture", {path});
  auto text = [](const py::handle& value) { return py::str(value).cast<std::string>(); };
  auto pair = [&](const py::handle& value, const char* between) {
    const py::tuple two = py::tuple(py::reinterpret_borrow<py::object>(value));
    if (two.size() != 2) {
      throw py::value_error("a pair of numbers, not " + py::repr(value).cast<std::string>());
    }
    return text(two[0]) + between + text(two[1]);
  };
  for (const auto& [key, value] : settings) {
    const std::string name = key.cast<std::string>();
    if (name == "view") {
      read("--view", {text(value)});
    } else if (name == "size") {
      read("--size", {pair(value, "x")});
    } else if (name == "turn" || name == "spotlight") {
      read("--" + name, {pair(value, ",")});
    } else if (name == "spin") {
      read("--spin", {text(py::float_(py::reinterpret_borrow<py::object>(value)))});
    } else if (name == "curvature" || name == "overlay" || name == "zoom_to_fit") {
      if (value.cast<bool>()) {
        std::string option = "--" + name;
        std::replace(option.begin(), option.end(), '_', '-');
        read(option, {});
      }
    } else {
      throw py::type_error("picture() got an unexpected keyword argument '" + name + "'");
    }
  }
  return opts.picture;
}

// The 3-sphere's table: its header's names, and a row of its text as Python values (an integer
// command and still_ok, the words as strings, every other field a float, NaN where it is empty).
// The row's text is the tool's (three_sphere_csv_row), so the numbers are its own: 17 significant
// digits read back give the same double.
std::vector<std::string> split_fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (std::size_t at = line.find(','); at != std::string::npos; at = line.find(',', from)) {
    fields.push_back(line.substr(from, at - from));
    from = at + 1;
  }
  fields.push_back(line.substr(from));
  return fields;
}

const std::vector<std::string>& three_sphere_columns() {
  static const std::vector<std::string> names = split_fields(qf::flow::three_sphere_csv_header());
  return names;
}

py::object field_value(const std::string& name, const std::string& text) {
  if (name == "direction" || name == "outcome") {
    return py::str(text);
  }
  if (name == "command" || name == "still_ok") {
    return py::int_(std::stoll(text));
  }
  if (text.empty()) {
    return py::float_(std::numeric_limits<double>::quiet_NaN());
  }
  return py::float_(std::strtod(text.c_str(), nullptr));
}

// A flow of the 3-sphere, step by step as the tool's --dimension 3 takes it, to the end the
// tool's end rule finds (pinched or extinct).
class three_flow {
 public:
  explicit three_flow(const qf::flow::options& opts, bool normalized)
      : opts_(opts), state_(start_of(opts)), normalized_(normalized) {
    start_ = state_.measure();
    first_step_ = state_.next_step();
    rule_ = qf::three_sphere_end_rule{start_.largest, opts.pinch_below};
    if (normalized) {
      rule_.keep_volume = start_.volume;
    }
    last_ = start_;
    check_end();
  }

  // One step (a normalized one under the volume-keeping flow); its row. Refused once the flow
  // has ended.
  py::object step() {
    advance();
    return row();
  }

  // Up to n steps, fewer when the flow ends on the way: each column of their rows as one array.
  py::dict run(long long n) {
    if (n < 0) {
      throw py::value_error("run: " + std::to_string(n) + " is not a count of steps");
    }
    const std::vector<std::string>& names = three_sphere_columns();
    std::vector<py::list> columns(names.size());
    for (long long i = 0; i < n && !ending_; ++i) {
      advance();
      const std::vector<std::string> fields = row_fields();
      for (std::size_t j = 0; j < names.size(); ++j) {
        columns[j].append(field_value(names[j], fields[j]));
      }
    }
    const py::module_ numpy = py::module_::import("numpy");
    py::dict out;
    for (std::size_t j = 0; j < names.size(); ++j) {
      out[py::str(names[j])] = columns[j].empty()
                                   ? numpy.attr("asarray")(columns[j], py::arg("dtype") = "float64")
                                   : numpy.attr("asarray")(columns[j]);
    }
    return out;
  }

  [[nodiscard]] py::object row() const {
    const std::vector<std::string>& names = three_sphere_columns();
    const std::vector<std::string> fields = row_fields();
    py::dict values;
    for (std::size_t j = 0; j < names.size(); ++j) {
      values[py::str(names[j])] = field_value(names[j], fields[j]);
    }
    return py::module_::import("types").attr("SimpleNamespace")(**values);
  }

  // The state file's text of the flow as it is, as the tool writes it at the end of the same flow
  // (its provenance the module's call). Before the end the same keys describe the state now:
  // "ending" null, "t_end" the end it predicts, "steps" those taken, the measures and psi its own.
  [[nodiscard]] std::string state_text() const {
    qf::flow::run_record run;
    run.final_state = &state_;
    run.start = start_;
    run.first_step = first_step_;
    run.ended = ending_.has_value();
    run.whole.end.ending = ending_.value_or(qf::three_sphere_ending::failed);
    run.whole.end.last = last_;
    run.whole.end.steps = steps_;
    run.whole.end.carried =
        ending_ == qf::three_sphere_ending::extinct && qf::carried_round(last_, rule_);
    run.whole.t_end = last_.t_end_estimate;
    run.whole.t_last = state_.t_real();
    return qf::flow::three_sphere_state_json(opts_, run, qf::flow::provenance_json(how_));
  }

  // How the state was made: the call that made it (the state file's command_line) and the curve
  // file it read, if any (none for a curve of arrays).
  void set_call(const std::string& call, const std::optional<std::string>& curve_file) {
    how_ = qf::flow::provenance_of(opts_);
    how_.command_line = {call};
    how_.curve_file = curve_file;
    how_.curve_sha256 = curve_file ? qf::sha256_of_file(*curve_file).value_or("") : "";
  }

  // The tool's --mesh FILE of the state now: its slice through the axis, drawn as the pictures
  // draw it, revolved (at the end, the tool's file of the same flow without --surgery).
  void mesh(const std::string& path) const {
    check_mesh_name(path);
    const qf::flow::surface_mesh surface = qf::flow::build_revolved_mesh(
        qf::side_by_side({qf::drawn_profile(qf::profile_of(state_))}));
    if (const std::string error = qf::flow::write_mesh_file(path, surface); !error.empty()) {
      throw std::runtime_error(error);
    }
  }

  [[nodiscard]] long long steps() const { return steps_; }
  [[nodiscard]] const qf::three_sphere& state() const { return state_; }
  [[nodiscard]] py::object ending() const {
    return ending_ ? py::object(py::str(qf::to_string(*ending_))) : py::object(py::none());
  }

 private:
  static qf::three_sphere start_of(const qf::flow::options& opts) {
    std::optional<qf::three_sphere> start = qf::flow::three_sphere_start(opts);
    if (!start) {
      throw py::value_error(
          "the starting shape's radius is not positive between the poles: it is no 3-sphere of "
          "revolution");
    }
    return std::move(*start);
  }

  void advance() {
    if (ending_) {
      throw std::runtime_error(std::string("the flow has ended (") + qf::to_string(*ending_) +
                               ") after " + std::to_string(steps_) + " steps");
    }
    if (rule_.keep_volume > 0) {
      state_.normalized_step(rule_.keep_volume);
    } else {
      state_.step();
    }
    ++steps_;
    last_ = state_.measure();
    check_end();
  }

  // The tool's end rule at the tool's moments (qf::flow_to_end): the whole measure every 16
  // steps, the neck after every step.
  void check_end() {
    if (steps_ % 16 == 0 || state_.neck_radius() < rule_.pinch_fraction * rule_.start_largest) {
      ending_ = qf::ending_of(last_, rule_);
    }
  }

  [[nodiscard]] std::vector<std::string> row_fields() const {
    return split_fields(qf::flow::three_sphere_csv_row(steps_, state_, last_, normalized_));
  }

  qf::flow::options opts_;  // the start and the end rule as the tool's options name them
  qf::flow::run_provenance how_;
  qf::three_sphere state_;
  bool normalized_;
  qf::three_sphere_measures start_;
  double first_step_ = 0;
  qf::three_sphere_end_rule rule_;
  qf::three_sphere_measures last_;
  long long steps_ = 0;
  std::optional<qf::three_sphere_ending> ending_;
};

// What the module's Flow is: a flow of the 2-sphere or of the 3-sphere, and the call that made it.
class any_flow {
 public:
  any_flow(double c3, double c5, const std::optional<std::string>& shape, const py::object& profile,
           bool normalized, int grid, const std::optional<double>& dt, int dimension,
           const std::optional<double>& pinch_below) {
    if (dimension != 2 && dimension != 3) {
      throw py::value_error("dimension: " + in_quotes(std::to_string(dimension)) +
                            " is not a whole number from 2 to 3");
    }
    if (pinch_below && !(*pinch_below > 0 && *pinch_below < 0.5)) {
      throw py::value_error("pinch_below: " + in_quotes(qf::flow::format_short(*pinch_below)) +
                            " is not between 0 and 0.5");
    }
    if (dimension == 2) {
      if (pinch_below) {
        throw py::value_error("pinch_below needs dimension 3");
      }
      two_ = std::make_unique<flow>(c3, c5, shape, profile, normalized, grid,
                                    dt.value_or(qf::default_dt));
      two_->set_call(
          call_text(c3, c5, shape, profile, normalized, grid, dt, dimension, pinch_below));
      return;
    }
    if (dt) {
      throw py::value_error("dt cannot be used with dimension 3");
    }
    if (grid < qf::three_sphere_min_points || grid > qf::three_sphere_max_points) {
      throw py::value_error("grid: " + in_quotes(std::to_string(grid)) +
                            " is not a whole number from " +
                            std::to_string(qf::three_sphere_min_points) + " to " +
                            std::to_string(qf::three_sphere_max_points));
    }
    qf::flow::options opts;
    opts.dimension = 3;
    opts.grid = grid;
    opts.normalized = normalized;
    if (pinch_below) {
      opts.pinch_below = *pinch_below;
    }
    std::optional<std::string> curve_file;
    if (!profile.is_none()) {
      given_curve curve = read_curve(profile);
      // NOTE: counted in the 2-sphere's commands at its default step, as the tool counts them.
      notes_ = qf::curve_notes(curve.points.r, curve.points.z, curve.points.notes, qf::default_dt);
      // A curve of arrays has no file; the start reads the points, and a path (any) says that
      // there is a curve.
      opts.profile_path = curve.path.value_or("");
      curve_file = curve.path;
      opts.profile_r = std::move(curve.points.r);
      opts.profile_z = std::move(curve.points.z);
    } else {
      opts.shape = modes_of(c3, c5, shape);
    }
    three_ = std::make_unique<three_flow>(opts, normalized);
    three_->set_call(
        call_text(c3, c5, shape, profile, normalized, grid, dt, dimension, pinch_below),
        curve_file);
  }

  [[nodiscard]] int dimension() const { return two_ ? 2 : 3; }
  flow& two(const char* what) const {
    if (!two_) {
      throw py::attribute_error(std::string(what) + " is the 2-sphere's (dimension 2)");
    }
    return *two_;
  }
  three_flow& three(const char* what) const {
    if (!three_) {
      throw py::attribute_error(std::string(what) + " is the 3-sphere's (dimension 3)");
    }
    return *three_;
  }
  py::object step() { return two_ ? two_->step() : three_->step(); }
  py::dict run(long long n) { return two_ ? two_->run(n) : three_->run(n); }
  [[nodiscard]] py::object row() const { return two_ ? two_->row() : three_->row(); }
  [[nodiscard]] long long commands() const { return two_ ? two_->commands() : three_->steps(); }
  [[nodiscard]] std::vector<std::string> notes() const { return two_ ? two_->notes() : notes_; }

 private:
  // The call as it was made, every argument that is not its default in the order of the
  // signature: the state file's command_line.
  static std::string call_text(double c3, double c5, const std::optional<std::string>& shape,
                               const py::object& profile, bool normalized, int grid,
                               const std::optional<double>& dt, int dimension,
                               const std::optional<double>& pinch_below) {
    std::vector<std::string> args;
    auto add = [&](const char* name, const py::object& value) {
      args.push_back(std::string(name) + "=" + py::repr(value).cast<std::string>());
    };
    if (c3 != 0) {
      add("c3", py::float_(c3));
    }
    if (c5 != 0) {
      add("c5", py::float_(c5));
    }
    if (shape) {
      add("shape", py::str(*shape));
    }
    if (py::isinstance<py::str>(profile) || py::hasattr(profile, "__fspath__")) {
      add("profile", py::module_::import("os").attr("fspath")(profile));
    } else if (!profile.is_none()) {
      args.emplace_back("profile=(r, z)");
    }
    if (normalized) {
      args.emplace_back("normalized=True");
    }
    if (grid != qf::default_grid_points) {
      add("grid", py::int_(grid));
    }
    if (dt) {
      add("dt", py::float_(*dt));
    }
    if (dimension != 2) {
      add("dimension", py::int_(dimension));
    }
    if (pinch_below) {
      add("pinch_below", py::float_(*pinch_below));
    }
    std::string text = "quellform.Flow(";
    for (std::size_t i = 0; i < args.size(); ++i) {
      text += (i > 0 ? ", " : "") + args[i];
    }
    return text + ")";
  }

  std::unique_ptr<flow> two_;
  std::unique_ptr<three_flow> three_;
  std::vector<std::string> notes_;  // a 3-sphere's curve notes
};

py::array_t<double> copy_of(std::span<const double> v) {
  py::array_t<double> out(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), out.mutable_data());
  return out;
}

py::array_t<double> copy_of(const qf::grid_vector& v) {
  return copy_of(std::span<const double>(v.data(), v.size()));
}

}  // namespace

PYBIND11_MODULE(quellform, mod) {
  match_columns();
  mod.doc() =
      "The Ricci flow of a rotationally symmetric metric on the 2-sphere (and the 3-sphere).";

  py::list names;
  for (const column_value* column : table_order) {
    names.append(column->name);
  }
  mod.attr("columns") = py::tuple(names);
  py::list three_names;
  for (const std::string& name : three_sphere_columns()) {
    three_names.append(name);
  }
  mod.attr("three_sphere_columns") = py::tuple(three_names);

  py::class_<any_flow>(
      mod, "Flow",
      "A flow from the family (c3, c5), a list of modes (shape=\"c3=..,c5=..,c7=..\") or a "
      "meridian curve (profile= a CSV path or a pair (r, z)); of the 3-sphere with dimension=3.")
      .def(py::init<double, double, const std::optional<std::string>&, const py::object&, bool, int,
                    const std::optional<double>&, int, const std::optional<double>&>(),
           py::arg("c3") = 0.0, py::arg("c5") = 0.0, py::arg("shape") = py::none(),
           py::arg("profile") = py::none(), py::arg("normalized") = false,
           py::arg("grid") = qf::default_grid_points, py::arg("dt") = py::none(),
           py::arg("dimension") = 2, py::arg("pinch_below") = py::none())
      .def("step", &any_flow::step,
           "Runs one forward flow command (a step of the 3-sphere) and returns its row.")
      .def("run", &any_flow::run, py::arg("n"),
           "Runs n forward flow commands; a dict of arrays (length n) keyed by column name. "
           "A 3-sphere stops at its end: its arrays are then shorter.")
      .def_property_readonly("row", &any_flow::row, "The row of the state as it is now.")
      .def_property_readonly("commands", &any_flow::commands)
      .def_property_readonly("dimension", &any_flow::dimension)
      .def_property_readonly("notes", &any_flow::notes)
      .def_property_readonly(
          "area", [](const any_flow& f) { return qf::metric_area(f.two("area").state()); })
      .def_property_readonly("h",
                             [](const any_flow& f) -> py::array_t<double> {
                               if (f.dimension() == 3) {
                                 const qf::three_sphere& s = f.three("h").state();
                                 const double root = s.length() / qf::pi;
                                 std::vector<double> h(static_cast<std::size_t>(s.points()),
                                                       root * root);
                                 return copy_of(h);
                               }
                               return copy_of(f.two("h").state().h);
                             })
      .def_property_readonly("m",
                             [](const any_flow& f) -> py::array_t<double> {
                               if (f.dimension() == 3) {
                                 std::vector<double> m;
                                 for (const double psi : f.three("m").state().radius()) {
                                   m.push_back(psi * psi);
                                 }
                                 return copy_of(m);
                               }
                               return copy_of(f.two("m").state().m);
                             })
      .def_property_readonly(
          "radius", [](const any_flow& f) { return copy_of(f.three("radius").state().radius()); })
      .def_property_readonly("ending", [](const any_flow& f) { return f.three("ending").ending(); })
      .def_property_readonly("x", [](const any_flow& f) { return copy_of(f.two("x").state().x); })
      .def_property_readonly("y", [](const any_flow& f) { return copy_of(f.two("y").state().y); })
      .def_property_readonly("k", [](const any_flow& f) { return f.two("k").curvature(); })
      .def(
          "state",
          [](const any_flow& f) {
            return py::module_::import("json").attr("loads")(f.dimension() == 3
                                                                 ? f.three("state()").state_text()
                                                                 : f.two("state()").state_text());
          },
          "The JSON state as a dict, as quellform-flow --state writes it.")
      .def(
          "picture",
          [](const any_flow& f, const std::string& path, const py::kwargs& settings) {
            const flow& two = f.two("picture()");
            const qf::flow::picture_options picture = picture_settings(path, settings);
            if (const std::string error = two.picture(path, picture); !error.empty()) {
              throw std::runtime_error(error);
            }
          },
          py::arg("path"),
          "Draws the state as quellform-flow --picture does; view=\"surface\"|\"metric\", "
          "size=(w, h), turn=(x, y), spin=a, spotlight=(a, b), curvature=, overlay=, "
          "zoom_to_fit= as its options.")
      .def(
          "mesh",
          [](const any_flow& f, const std::string& path) {
            if (f.dimension() == 3) {
              f.three("mesh()").mesh(path);
            } else {
              f.two("mesh()").mesh(path);
            }
          },
          py::arg("path"),
          "Writes the surface as quellform-flow --mesh does (PLY, OBJ or STL by the name's end); "
          "of the 3-sphere, its slice through the axis revolved.");
}
