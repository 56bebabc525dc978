// Reading atlas tables back: every row checked as the tool writes it, the grid recovered from the
// members (or taken from the tables' first line), shards joined into one grid.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

#include "solver/measures.h"
#include "tools/flow/atlas_table.h"
#include "tools/flow/csv.h"
#include "tools/flow/numbers.h"
#include "util/quoted_word.h"

namespace qf::flow {

namespace {

// One row of an atlas table read back, with the file it came from (an index into the paths).
struct atlas_table_row {
  double c3 = 0;
  double c5 = 0;
  std::size_t file = 0;
  atlas_result result;
};

// Recovers one axis of the grid from values of that coordinate (any order, repeats allowed):
// the evenly spaced axis from the least to the greatest value on which every value lies.
// NOTE: the step is the greatest common divisor of the gaps between neighbouring values, found
// by Euclid's algorithm with a tolerance, not the smallest gap: a shard of a job array, or some
// of its shards, may hold members two and three steps apart and none one step apart. Values of
// one grid always pass; values of grids whose steps are not commensurate give a step so small
// that the axis has more members than allowed, and fail.
bool recover_axis(std::vector<double> values, grid_axis& axis) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  if (values.size() == 1) {
    axis = {values.front(), values.front(), 1};
    return true;
  }
  const double range = values.back() - values.front();
  // NOTE: axis_value rounds each member to 15 significant digits, which moves it by up to
  // 5e-15 of its own size (and a denormal by half of the smallest double more), so the gap
  // between two members by up to 1e-14 of it: along an axis far from 0 for its width
  // (-2.35e-185 to -2.3500007e-185) that is more than a billionth of the range, and the members
  // the tool wrote would not lie on its own grid. Four times that still lies far below any step
  // of an axis whose members the rounding leaves evenly spaced (a step of 1e-12 of the axis's
  // size and more).
  const double scale = std::fmax(std::fabs(values.front()), std::fabs(values.back()));
  const double tolerance =
      std::fmax(1e-9 * range, 4e-14 * scale + 4 * std::numeric_limits<double>::denorm_min());
  double step = 0;
  for (std::size_t i = 1; i < values.size(); ++i) {
    double a = values[i] - values[i - 1];
    double b = step;
    while (b > tolerance) {
      const double r = std::fmod(a, b);
      a = b;
      b = r > b - tolerance ? 0 : r;  // a remainder within the tolerance of b is no remainder
    }
    step = a;
    if (step < range / max_axis_count) {
      return false;
    }
  }
  const double count = std::round(range / step) + 1;
  if (!(count <= max_axis_count)) {
    return false;
  }
  axis = {values.front(), values.back(), static_cast<int>(count)};
  for (const double v : values) {
    const double i = std::round((v - axis.min) / step);
    if (std::fabs(axis_value(axis, static_cast<int>(i)) - v) > tolerance) {
      return false;
    }
  }
  return true;
}

bool recover_grid(const std::vector<atlas_table_row>& rows, grid_axis& c3_axis,
                  grid_axis& c5_axis) {
  std::vector<double> c3s;
  std::vector<double> c5s;
  for (const auto& r : rows) {
    c3s.push_back(r.c3);
    c5s.push_back(r.c5);
  }
  return recover_axis(c3s, c3_axis) && recover_axis(c5s, c5_axis);
}

// Position of a value on a recovered axis.
int axis_index(const grid_axis& axis, double value) {
  // The fraction of the way first: (value - min) times count - 1 could overflow a double.
  return axis.count > 1 ? static_cast<int>(std::round((value - axis.min) / (axis.max - axis.min) *
                                                      (axis.count - 1)))
                        : 0;
}

std::string quoted_path(const std::string& path) {
  return quoted_word(path, '\'');
}

std::string two_files(const std::vector<std::string>& paths, std::size_t a, std::size_t b) {
  return quoted_path(paths[a]) + " and " + quoted_path(paths[b]);
}

// A number field as the tool writes it (format_double: 17 significant digits, so that every
// double survives the trip), or nothing: a number cut short, or written otherwise by hand, is no
// field of the tool's.
std::optional<double> written_double(const std::string& text) {
  // The tool writes a value that is not finite in words ("inf", "-inf", "nan"), as a ratio whose
  // t_extinct0 is 0 comes out.
  for (const double special : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
    if (text == format_double(special)) {
      return special;
    }
  }
  const auto value = parse_double(text);
  if (!value || format_double(*value) != text) {
    return std::nullopt;
  }
  return value;
}

std::optional<long long> written_integer(const std::string& text) {
  const auto value = parse_integer(text);
  if (!value || std::to_string(*value) != text) {
    return std::nullopt;
  }
  return value;
}

// The fields of one row read into `r`: "" or what is wrong with them. `normalized`: the row has
// the three columns of the normalized flow. Fields are empty exactly where atlas_row() leaves
// them empty.
// NOTE: the tool writes 17 significant digits less trailing zeros, and the 17th digit of a double
// is noise of a few units: a number cut to fewer digits reads back as itself about one time in
// five. What the row says twice catches that: t_extinct0 is area0 / (8 pi), ratio is t_fail /
// t_extinct0, both as the tool computes and writes them; commands is first_fallback after a
// fallback and the commands allowed (`origin`, when known) without one. A cut in tau_round,
// t_real_round or commands_to_round of the normalized flow, which nothing repeats, can pass.
std::string parse_atlas_row(const std::vector<std::string>& split, bool normalized,
                            const std::optional<atlas_origin>& origin, atlas_table_row& r) {
  auto f = [&split](atlas_column column) -> const std::string& {
    return split[static_cast<std::size_t>(column)];
  };
  const auto bad = [&](atlas_column column) {
    return "its " + std::string(atlas_column_name(column)) + " " +
           quoted_word(split[static_cast<std::size_t>(column)], '\'') +
           " is not a number as quellform-flow writes it (17 significant digits; a number cut "
           "short is not)";
  };
  const auto c3_value = written_double(f(atlas_column::c3));
  if (!c3_value) {
    return bad(atlas_column::c3);
  }
  const auto c5_value = written_double(f(atlas_column::c5));
  if (!c5_value) {
    return bad(atlas_column::c5);
  }
  if (f(atlas_column::embeds) != "0" && f(atlas_column::embeds) != "1") {
    return "its embeds is neither 0 nor 1";
  }
  r.c3 = *c3_value;
  r.c5 = *c5_value;
  r.result.embeds = f(atlas_column::embeds) == "1" ? 1 : 0;
  const auto all_empty = [&](std::initializer_list<atlas_column> columns) {
    return std::all_of(columns.begin(), columns.end(),
                       [&](atlas_column c) { return f(c).empty(); });
  };
  const std::size_t fields = normalized ? normalized_atlas_columns : plain_atlas_columns;
  if (r.result.embeds == 0) {
    for (std::size_t i = static_cast<std::size_t>(atlas_column::area0); i < fields; ++i) {
      if (!split[i].empty()) {
        return "a member that does not embed has a " +
               std::string(atlas_column_name(static_cast<atlas_column>(i)));
      }
    }
    return {};
  }
  const auto area = written_double(f(atlas_column::area0));
  if (!area) {
    return bad(atlas_column::area0);
  }
  const auto extinct = written_double(f(atlas_column::t_extinct0));
  if (!extinct) {
    return bad(atlas_column::t_extinct0);
  }
  const auto commands = written_integer(f(atlas_column::commands));
  if (!commands || *commands < 0) {
    return bad(atlas_column::commands);
  }
  if (format_double(extinction_time(0, *area)) != f(atlas_column::t_extinct0)) {
    return "its t_extinct0 is not area0 / (8 pi): one of them was cut short or changed";
  }
  r.result.area0 = *area;
  r.result.t_extinct0 = *extinct;
  r.result.commands = *commands;
  if (origin && *commands > origin->steps) {
    return "its commands " + f(atlas_column::commands) + " are more than the " +
           std::to_string(origin->steps) + " allowed";
  }
  if (!all_empty({atlas_column::first_fallback, atlas_column::t_fail, atlas_column::ratio})) {
    const auto first_fallback = written_integer(f(atlas_column::first_fallback));
    if (!first_fallback || *first_fallback < 1) {
      return bad(atlas_column::first_fallback);
    }
    const auto t_fail = written_double(f(atlas_column::t_fail));
    if (!t_fail) {
      return bad(atlas_column::t_fail);
    }
    if (!written_double(f(atlas_column::ratio))) {
      return bad(atlas_column::ratio);
    }
    r.result.failed = 1;
    r.result.first_fallback = *first_fallback;
    r.result.t_fail = *t_fail;
    if (format_double(atlas_ratio(r.result)) != f(atlas_column::ratio)) {
      return "its ratio is not t_fail / t_extinct0: one of them was cut short or changed";
    }
    if (*first_fallback != *commands) {
      return "its commands are not its first_fallback, the command that fell back";
    }
  } else if (origin && !origin->until_round && *commands != origin->steps) {
    return "its commands " + f(atlas_column::commands) + " are not the " +
           std::to_string(origin->steps) + " a member that never fell back runs";
  }
  // commands_to_round, tau_round, t_real_round: all three, or empty when not round.
  if (normalized && !all_empty({atlas_column::commands_to_round, atlas_column::tau_round,
                                atlas_column::t_real_round})) {
    const auto to_round = written_integer(f(atlas_column::commands_to_round));
    if (!to_round || *to_round < 0) {
      return bad(atlas_column::commands_to_round);
    }
    const auto tau_then = written_double(f(atlas_column::tau_round));
    if (!tau_then) {
      return bad(atlas_column::tau_round);
    }
    const auto t_real_then = written_double(f(atlas_column::t_real_round));
    if (!t_real_then) {
      return bad(atlas_column::t_real_round);
    }
    r.result.commands_to_round = *to_round;
    r.result.tau_round = *tau_then;
    r.result.t_real_round = *t_real_then;
  }
  return {};
}

// Why the rows of `paths` lie on no common grid: the first file whose rows, added to those before
// it, leave none, and an earlier file that it does not share a grid with (the first one, if it
// fits each alone).
std::string no_common_grid(const std::vector<std::string>& paths,
                           const std::vector<atlas_table_row>& rows) {
  const std::string different_grids = " hold members of different grids";
  grid_axis c3_axis;
  grid_axis c5_axis;
  std::vector<atlas_table_row> so_far;
  for (std::size_t file = 0; file < paths.size(); ++file) {
    std::vector<atlas_table_row> own;
    for (const auto& r : rows) {
      if (r.file == file) {
        own.push_back(r);
      }
    }
    so_far.insert(so_far.end(), own.begin(), own.end());
    if (recover_grid(so_far, c3_axis, c5_axis)) {
      continue;
    }
    if (file == 0) {
      return "--chart: the rows of " + quoted_path(paths[0]) +
             " do not lie on one evenly spaced grid";
    }
    for (std::size_t other = 0; other < file; ++other) {
      std::vector<atlas_table_row> pair = own;
      for (const auto& r : rows) {
        if (r.file == other) {
          pair.push_back(r);
        }
      }
      if (!recover_grid(pair, c3_axis, c5_axis)) {
        return "--chart: " + two_files(paths, other, file) + different_grids;
      }
    }
    return "--chart: " + two_files(paths, 0, file) + different_grids;
  }
  return "--chart: the atlas rows do not lie on one evenly spaced grid";
}

}  // namespace

std::string read_atlas_row_tail(const std::vector<std::string>& tail, bool normalized,
                                long long steps, bool until_round, atlas_result& result) {
  // The row's checks as they stand, with a member (0, 0) in front: they read c3 and c5 first.
  std::vector<std::string> split = {"0", "0"};
  split.insert(split.end(), tail.begin(), tail.end());
  std::optional<atlas_origin> origin;
  if (steps > 0) {
    origin = atlas_origin{};
    origin->steps = steps;
    origin->until_round = until_round;
  }
  atlas_table_row r{};
  std::string problem = parse_atlas_row(split, normalized, origin, r);
  result = r.result;
  return problem;
}

std::string read_atlas_tables(const std::vector<std::string>& paths, atlas_grid& grid) {
  std::vector<atlas_table_row> rows;
  // Per file: the commands allowed, as shown by a member that never fell back (0: not shown).
  std::vector<long long> steps_of(paths.size(), 0);
  // Whether the tables were written with --normalized (three more columns), as the first says.
  bool normalized = false;
  // The first line of each file that says what made it ("" for a table without one).
  std::vector<std::string> made_by(paths.size());
  std::optional<atlas_origin> origin;
  for (std::size_t file = 0; file < paths.size(); ++file) {
    const std::string& path = paths[file];
    for (std::size_t other = 0; other < file; ++other) {
      if (paths[other] == path) {
        return "--chart: " + quoted_path(path) + " is given twice";
      }
    }
    std::ifstream in(path);
    std::string line;
    if (!in) {
      return "--chart: cannot read " + quoted_path(path);
    }
    const table_line first = read_table_line(in, line);
    if (first == table_line::end) {
      return "--chart: " + quoted_path(path) + " is empty";
    }
    long long line_number = 1;
    if (line.starts_with('#')) {
      const auto this_origin = read_atlas_made_by(line);
      if (!this_origin) {
        return "--chart: " + quoted_path(path) + " is not an atlas table written by quellform-flow";
      }
      made_by[file] = line;
      if (file == 0) {
        origin = this_origin;
      }
      const table_line header = read_table_line(in, line);
      if (header == table_line::end) {
        return "--chart: " + quoted_path(path) + " has no header";
      }
      if (header == table_line::too_long) {
        return "--chart: " + quoted_path(path) + " is not an atlas table written by quellform-flow";
      }
      ++line_number;
    }
    if (made_by[file] != made_by[0]) {
      const auto said = [&](std::size_t f) {
        return made_by[f].empty() ? std::string("no first line") : quoted_word(made_by[f], '\'');
      };
      return "--chart: " + two_files(paths, 0, file) + " come from different runs (" + said(0) +
             " and " + said(file) + ")";
    }
    if (line != atlas_header(false) && line != atlas_header(true)) {
      return "--chart: " + quoted_path(path) + " is not an atlas table written by quellform-flow";
    }
    // NOTE: the two kinds colour their cells by different quantities (ratio, tau_round), and a
    // picture of both would show neither; so they are refused together, as different grids are.
    const bool file_normalized = line == atlas_header(true);
    if (file == 0) {
      normalized = file_normalized;
    } else if (file_normalized != normalized) {
      return "--chart: " + two_files(paths, 0, file) + " are atlas tables of " +
             (normalized ? "the normalized and the plain flow"
                         : "the plain and the normalized flow");
    }
    const std::size_t fields = file_normalized ? normalized_atlas_columns : plain_atlas_columns;
    for (table_line got; (got = read_table_line(in, line)) != table_line::end;) {
      ++line_number;
      const std::string where = "line " + std::to_string(line_number) + " of " + quoted_path(path);
      if (got == table_line::too_long) {
        return "--chart: " + where + " is longer than " + std::to_string(max_table_line_bytes) +
               " bytes, which no atlas row is";
      }
      // Every row is a member of the picture: past what one picture shows, reading on would only
      // fill memory for a chart that is refused anyway.
      if (rows.size() >= static_cast<std::size_t>(max_plot_members)) {
        return "--chart: the atlas tables have more than " + std::to_string(max_plot_members) +
               " rows, more members than one picture shows";
      }
      const auto split = split_csv(line);
      if (split.size() != fields) {
        return "--chart: " + where + " does not have the " + std::to_string(fields) +
               " fields of " + (file_normalized ? "a normalized" : "an") + " atlas row";
      }
      if (got == table_line::read && in.eof()) {
        return "--chart: " + where + " has no line end: the table was cut short";
      }
      atlas_table_row r{};
      r.file = file;
      if (const std::string problem = parse_atlas_row(split, file_normalized, origin, r);
          !problem.empty()) {
        return "--chart: " + where + " is not an atlas row: " + problem;
      }
      // On the grid the first line names, when it names one: exactly one of its members.
      if (origin) {
        if (member_index(origin->c3_axis, r.c3) < 0 || member_index(origin->c5_axis, r.c5) < 0) {
          return "--chart: " + where + " holds c3=" + format_double(r.c3) +
                 ", c5=" + format_double(r.c5) + ", no member of the grid its first line names";
        }
      }
      if (r.result.embeds != 0 && r.result.failed == 0) {
        // A member that never fell back ran all the commands there were.
        steps_of[file] = std::max<long long>(steps_of[file], r.result.commands);
      }
      rows.push_back(r);
    }
  }
  if (rows.empty()) {
    return "--chart: the atlas tables have no rows";
  }

  // NOTE: tables of different atlases drawn together would give a picture of no atlas at all,
  // so they are refused, naming two files that do not belong together. Three signs show it: one
  // member in two rows (a shard given twice, or the joined table with its own shards), members
  // of different grids, and different command limits.
  {
    std::map<std::pair<double, double>, std::size_t> seen;
    for (const auto& r : rows) {
      const auto [at, fresh] = seen.emplace(std::pair{r.c3, r.c5}, r.file);
      if (!fresh) {
        const std::string member =
            "the member c3=" + format_double(r.c3) + ", c5=" + format_double(r.c5);
        return "--chart: " + (at->second == r.file
                                  ? quoted_path(paths[r.file]) + " holds " + member + " twice"
                                  : two_files(paths, at->second, r.file) + " both hold " + member);
      }
    }
  }
  // Tables that say what made them have been compared by that; an until-round run ends members
  // short of the commands allowed, so their counts say nothing of it.
  for (std::size_t file = 0; !origin && file < paths.size(); ++file) {
    for (std::size_t other = 0; other < file; ++other) {
      if (steps_of[file] != 0 && steps_of[other] != 0 && steps_of[file] != steps_of[other]) {
        return "--chart: " + two_files(paths, other, file) + " come from atlases of " +
               std::to_string(steps_of[other]) + " and " + std::to_string(steps_of[file]) +
               " commands";
      }
    }
  }
  grid_axis c3_axis;
  grid_axis c5_axis;
  const std::string different_grids = " hold members of different grids";
  if (origin) {
    // The grid the run was made on, whole: members no table holds are missing from it.
    c3_axis = origin->c3_axis;
    c5_axis = origin->c5_axis;
  } else if (!recover_grid(rows, c3_axis, c5_axis)) {
    return no_common_grid(paths, rows);
  }
  const long long members = static_cast<long long>(c3_axis.count) * c5_axis.count;
  if (members > max_plot_members) {
    return "--chart: the atlas has more members than one picture shows";
  }
  for (auto& r : rows) {
    r.result.index = static_cast<std::int64_t>(axis_index(c3_axis, r.c3)) * c5_axis.count +
                     axis_index(c5_axis, r.c5);
  }
  // NOTE: rows a hair apart (c3 = 0.27 and 0.270000000001, an edited table) are different rows
  // above but one member of the grid, which takes its value from the nearest point: the cell
  // would show whichever came last, with what the first had left in it.
  {
    std::map<std::int64_t, const atlas_table_row*> on_point;
    for (const auto& r : rows) {
      const auto [at, fresh] = on_point.emplace(r.result.index, &r);
      if (!fresh) {
        const atlas_table_row& first = *at->second;
        const std::string both = "the rows of c3=" + format_double(first.c3) +
                                 ", c5=" + format_double(first.c5) +
                                 " and of c3=" + format_double(r.c3) +
                                 ", c5=" + format_double(r.c5) + ", one member of the grid";
        return "--chart: " + (first.file == r.file
                                  ? quoted_path(paths[r.file]) + " holds " + both
                                  : two_files(paths, first.file, r.file) + " hold " + both);
      }
    }
  }
  // When the tables cover the grid completely, it is the grid they were run on, and each file,
  // written by one run of --atlas (whole or --shard I/K), holds the members I, I + K, I + 2K, ...
  // to the end of the grid, in that order. A file of another grid whose members happen to fill
  // the gaps of this one breaks that pattern.
  if (static_cast<long long>(rows.size()) == members && paths.size() > 1) {
    for (std::size_t file = 0; file < paths.size(); ++file) {
      std::vector<std::int64_t> own;
      for (const auto& r : rows) {
        if (r.file == file) {
          own.push_back(r.result.index);
        }
      }
      bool shard = true;
      if (own.size() > 1) {
        const std::int64_t stride = own[1] - own[0];
        shard = stride > 0 && own[0] < stride && own.back() + stride >= members;
        for (std::size_t k = 1; shard && k < own.size(); ++k) {
          shard = own[k] - own[k - 1] == stride;
        }
      }
      if (!shard) {
        return "--chart: " + two_files(paths, file == 0 ? 1 : 0, file) + different_grids;
      }
    }
  }
  if (origin) {
    grid = atlas_grid(c3_axis, c5_axis, origin->steps, normalized, origin->round_below);
    grid.until_round = origin->until_round;
    grid.base = base_modes_text(origin->base);
  } else {
    grid = atlas_grid(c3_axis, c5_axis, *std::max_element(steps_of.begin(), steps_of.end()),
                      normalized);
  }
  for (const auto& r : rows) {
    grid.set(r.result);
  }
  return {};
}

}  // namespace qf::flow
