#include "tools/flow/atlas_table.h"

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
#include <string_view>
#include <utility>

#include "solver/measures.h"
#include "tools/flow/csv.h"
#include "tools/flow/numbers.h"
#include "util/quoted_word.h"

namespace qf::flow {

double axis_value(const grid_axis& axis, int i) {
  if (axis.count == 1) {
    return axis.min;
  }
  if (i == 0) {
    return axis.min;
  }
  if (i == axis.count - 1) {
    return axis.max;
  }
  // NOTE: the weighted mean of the two ends, not MIN + i * step accumulated, so that no error
  // builds up along the axis. It is then rounded to 15 significant digits: the bounds a user
  // types are decimals (0:0.6:4), and 0.6 / 3 is 0.19999999999999998 in binary, while the user
  // means 0.2 and will type 0.2 to rerun that member alone. The rounding moves a value by less
  // than 1e-15 of itself, far below any effect on the flow's outcome.
  const int n = axis.count - 1;
  const double value = ((n - i) * axis.min + i * axis.max) / n;
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  const double rounded = std::strtod(text, nullptr);
  // NOTE: a point that the user's decimals put at 0 (the middle of -0.3:0.9:5) comes out of the
  // mean as a rounding error of the ends, 2.8e-17, which the relative rounding above keeps. At 15
  // digits of the axis's own scale it is 0, the value the user will type to rerun it.
  const double scale = std::fmax(std::fabs(axis.min), std::fabs(axis.max));
  return std::fabs(rounded) < 1e-15 * scale ? 0.0 : rounded;
}

long long atlas_member_count(const options& opts) {
  if (opts.atlas_files_path) {
    return static_cast<long long>(opts.atlas_files.size());
  }
  return static_cast<long long>(opts.c3_axis.count) * opts.c5_axis.count;
}

bool has_base_modes(const options& opts) {
  return opts.shape &&
         std::any_of(opts.shape->begin() + 2, opts.shape->end(), [](double c) { return c != 0; });
}

std::string base_modes_text(const family_modes& modes) {
  std::string text;
  for (int i = 2; i < n_family_modes; ++i) {
    if (modes[i] != 0) {
      text +=
          (text.empty() ? "c" : ",c") + std::to_string(3 + 2 * i) + "=" + format_short(modes[i]);
    }
  }
  return text;
}

grid_point atlas_member(const options& opts, std::int64_t index) {
  const auto i3 = static_cast<int>(index / opts.c5_axis.count);
  const auto i5 = static_cast<int>(index % opts.c5_axis.count);
  return {axis_value(opts.c3_axis, i3), axis_value(opts.c5_axis, i5)};
}

namespace {

// The columns in the order of atlas_column.
constexpr std::array<atlas_column_entry, normalized_atlas_columns> columns = {{
    {"c3", "the coefficient of sin 3phi"},
    {"c5", "the coefficient of sin 5phi"},
    {"embeds", "1 when the starting shape embeds, else 0"},
    {"area0", "the area of the starting shape"},
    {"t_extinct0", "area0 / (8 pi), the extinction time Gauss-Bonnet predicts"},
    {"commands", "the commands run: up to the first fallback (included) or N"},
    {"first_fallback", "the number of the first command that fell back"},
    {"t_fail", "the flow time t when the first fallback came"},
    {"ratio", "t_fail / t_extinct0"},
    {"commands_to_round", "the first command (0: the start) with roundness below R"},
    {"tau_round", "tau at that command"},
    {"t_real_round", "t_real at that command"},
}};

// The columns that name a member of an atlas over curve files, in place of c3 and c5.
constexpr std::array<atlas_column_entry, file_id_columns> file_columns = {{
    {"member", "the file's place in the list, from 0 (its thumbnails' number)"},
    {"file", "the file's path as its line of the list writes it"},
    {"sha256", "the SHA-256 of the file's bytes as read"},
}};

// The fields of a row from embeds on, as atlas_row() writes them.
std::string row_tail(const atlas_result& result, bool normalized) {
  std::string row = std::to_string(result.embeds) + ',';
  if (result.embeds != 0) {
    row += format_double(result.area0) + ',' + format_double(result.t_extinct0) + ',' +
           std::to_string(result.commands);
  } else {
    row += ",,";
  }
  row += ',';
  if (result.embeds != 0 && result.failed != 0) {
    row += std::to_string(result.first_fallback) + ',' + format_double(result.t_fail) + ',' +
           format_double(atlas_ratio(result));
  } else {
    row += ",,";
  }
  if (normalized) {
    row += ',';
    if (result.embeds != 0 && result.commands_to_round >= 0) {
      row += std::to_string(result.commands_to_round) + ',' + format_double(result.tau_round) +
             ',' + format_double(result.t_real_round);
    } else {
      row += ",,";
    }
  }
  return row;
}

// " --steps N [--normalized --round-below R [--until-round]] [--grid N --dt DT]" of the run.
std::string flow_words(const options& opts) {
  std::string line = " --steps " + std::to_string(opts.steps);
  if (opts.normalized) {
    line += " --normalized --round-below " + format_short(opts.round_below);
    if (opts.until_round) {
      line += " --until-round";
    }
  }
  if (opts.given_resolution) {
    line += " --grid " + std::to_string(opts.grid) + " --dt " + format_short(opts.dt);
  }
  return line;
}

constexpr std::string_view files_flag = " --atlas-files ";

}  // namespace

std::span<const atlas_column_entry> atlas_file_columns() {
  return file_columns;
}

std::string atlas_files_header(bool normalized) {
  std::string header;
  for (const atlas_column_entry& column : file_columns) {
    header += std::string(column.name) + ',';
  }
  const std::string rest = atlas_header(normalized);
  // The atlas's own columns from embeds on: past "c3,c5,".
  return header + rest.substr(rest.find(atlas_column_name(atlas_column::embeds)));
}

std::string atlas_file_row(std::int64_t index, const atlas_file_member& m,
                           const atlas_result& result, bool normalized) {
  return std::to_string(index) + ',' + m.name + ',' + m.sha256 + ',' + row_tail(result, normalized);
}

std::optional<std::string> read_atlas_files_made_by(const std::string& line) {
  if (!line.starts_with("# quellform-flow ")) {
    return std::nullopt;
  }
  const std::size_t at = line.find(files_flag);
  if (at == std::string::npos) {
    return std::nullopt;
  }
  return line.substr(at + files_flag.size());
}

const char* atlas_column_name(atlas_column column) {
  return columns[static_cast<std::size_t>(column)].name;
}

std::span<const atlas_column_entry> atlas_columns(bool normalized) {
  return std::span(columns).first(normalized ? normalized_atlas_columns : plain_atlas_columns);
}

std::string atlas_header(bool normalized) {
  const std::size_t count = normalized ? normalized_atlas_columns : plain_atlas_columns;
  std::string header;
  for (std::size_t i = 0; i < count; ++i) {
    header += (i == 0 ? "" : ",");
    header += columns[i].name;
  }
  return header;
}

std::string atlas_made_by(const options& opts) {
  const std::string tool = std::string("# quellform-flow ") + QUELLFORM_VERSION;
  if (opts.atlas_files_path) {
    std::string line = tool + flow_words(opts) + std::string(files_flag);
    for (const char c : *opts.atlas_files_path) {
      line += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    }
    return line;
  }
  auto axis = [](const grid_axis& a) {
    return format_short(a.min) + ":" + format_short(a.max) + ":" + std::to_string(a.count);
  };
  std::string line = tool + " --atlas " + axis(opts.c3_axis) + "," + axis(opts.c5_axis);
  if (has_base_modes(opts)) {
    line += " --shape " + base_modes_text(*opts.shape);
  }
  return line + flow_words(opts);
}

namespace {

// MIN:MAX:N as atlas_made_by() writes an axis.
bool read_made_by_axis(const std::string& text, grid_axis& axis) {
  const auto first = text.find(':');
  const auto second = first == std::string::npos ? first : text.find(':', first + 1);
  if (second == std::string::npos) {
    return false;
  }
  const auto min = parse_double(text.substr(0, first));
  const auto max = parse_double(text.substr(first + 1, second - first - 1));
  const auto count = parse_integer(text.substr(second + 1));
  if (!min || !max || !count || *count < 1 || *count > max_axis_count ||
      (*count == 1 ? *min != *max : !(*min < *max))) {
    return false;
  }
  axis = {*min, *max, static_cast<int>(*count)};
  return true;
}

}  // namespace

int member_index(const grid_axis& axis, double value) {
  const double at = axis.count > 1
                        ? std::round((value - axis.min) / (axis.max - axis.min) * (axis.count - 1))
                        : 0;
  if (!(at >= 0 && at < axis.count)) {
    return -1;
  }
  const int i = static_cast<int>(at);
  return axis_value(axis, i) == value ? i : -1;
}

std::optional<atlas_origin> read_atlas_made_by(const std::string& line) {
  std::istringstream words(line);
  std::string hash;
  std::string tool;
  std::string version;
  std::string word;
  if (!(words >> hash >> tool >> version) || hash != "#" || tool != "quellform-flow") {
    return std::nullopt;
  }
  atlas_origin origin;
  bool atlas = false;
  while (words >> word) {
    std::string value;
    if (word == "--atlas") {
      atlas = static_cast<bool>(words >> value);
      const auto comma = value.find(',');
      if (!atlas || comma == std::string::npos ||
          !read_made_by_axis(value.substr(0, comma), origin.c3_axis) ||
          !read_made_by_axis(value.substr(comma + 1), origin.c5_axis)) {
        return std::nullopt;
      }
    } else if (word == "--shape") {
      if (!(words >> value) || !family_modes_from_text(value, origin.base).empty() ||
          origin.base[0] != 0 || origin.base[1] != 0) {
        return std::nullopt;
      }
    } else if (word == "--steps") {
      const auto steps = words >> value ? parse_integer(value) : std::nullopt;
      if (!steps) {
        return std::nullopt;
      }
      origin.steps = *steps;
    } else if (word == "--round-below") {
      const auto r = words >> value ? parse_double(value) : std::nullopt;
      if (!r) {
        return std::nullopt;
      }
      origin.round_below = *r;
    } else if (word == "--grid") {
      const auto points = words >> value ? parse_integer(value) : std::nullopt;
      if (!points || !valid_grid_points(static_cast<int>(*points))) {
        return std::nullopt;
      }
      origin.grid = static_cast<int>(*points);
    } else if (word == "--dt") {
      const auto step = words >> value ? parse_double(value) : std::nullopt;
      if (!step || !(*step > 0)) {
        return std::nullopt;
      }
      origin.dt = *step;
    } else if (word == "--normalized") {
      origin.normalized = true;
    } else if (word == "--until-round") {
      origin.until_round = true;
    } else {
      return std::nullopt;
    }
  }
  if (!atlas) {
    return std::nullopt;
  }
  return origin;
}

double atlas_ratio(const atlas_result& result) {
  return result.embeds != 0 && result.failed != 0 ? result.t_fail / result.t_extinct0 : NAN;
}

std::string atlas_row(const grid_point& point, const atlas_result& result, bool normalized) {
  return format_double(point.c3) + ',' + format_double(point.c5) + ',' +
         row_tail(result, normalized);
}

atlas_grid::atlas_grid(const grid_axis& c3, const grid_axis& c5, long long steps_allowed,
                       bool normalized_flow_run, double threshold)
    : c3_axis(c3),
      c5_axis(c5),
      steps(steps_allowed),
      normalized(normalized_flow_run),
      round_below(threshold),
      kind(static_cast<std::size_t>(c3.count) * static_cast<std::size_t>(c5.count),
           cell_kind::missing),
      ratio(kind.size(), NAN),
      tau_round(kind.size(), NAN) {}

void atlas_grid::set(const atlas_result& result) {
  const auto i = static_cast<std::size_t>(result.index);
  if (i >= kind.size()) {
    return;
  }
  if (result.embeds == 0) {
    kind[i] = cell_kind::no_embed;
  } else if (normalized) {
    // NOTE: the normalized flow keeps the surface at its starting size, so it hardly ever falls
    // back and ratio would leave the picture blank; what tells its members apart is how soon
    // each becomes round. A member that fell back before that never became round either.
    if (result.commands_to_round >= 0) {
      kind[i] = cell_kind::round;
      tau_round[i] = result.tau_round;
    } else {
      kind[i] = cell_kind::never_round;
    }
  } else if (result.failed == 0) {
    kind[i] = cell_kind::no_fallback;
  } else {
    kind[i] = cell_kind::ratio;
    ratio[i] = atlas_ratio(result);
  }
}

}  // namespace qf::flow
