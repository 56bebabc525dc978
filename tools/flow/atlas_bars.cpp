/*
 * Holds and draws a bar chart with one row per curve file. The data comes in by one of two paths:
 * atlas_bars_of() sizes an empty chart from a run's options and set_bar() fills in results as they
 * arrive, or read_atlas_file_tables() rebuilds the same structure from written tables. Names,
 * results and presence are parallel lists indexed by member number. write_atlas_bars() and
 * atlas_bar_end() share one rule for whether a member has a bar and one frame for its scale, so
 * the reported end follows the drawn one.
 */
#include "tools/flow/atlas_bars.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "tools/flow/csv.h"
#include "tools/flow/drawing.h"
#include "tools/flow/numbers.h"
#include "util/quoted_word.h"

namespace qf::flow {

atlas_bars atlas_bars_of(const options& opts) {
  atlas_bars bars;
  for (const atlas_file_member& m : opts.atlas_files) {
    bars.names.push_back(m.name);
  }
  bars.results.resize(bars.names.size());
  bars.present.assign(bars.names.size(), false);
  bars.steps = opts.steps;
  bars.normalized = opts.normalized;
  bars.round_below = opts.round_below;
  // Without the normalized flow until_round has no meaning, so it is dropped here and the captions
  // need not test both.
  bars.until_round = opts.normalized && opts.until_round;
  return bars;
}

void set_bar(atlas_bars& bars, const atlas_result& result) {
  // The cast turns a negative index into a huge one, so the single comparison below drops it along
  // with an index past the end. A second result for the same member replaces the first.
  const auto i = static_cast<std::size_t>(result.index);
  if (i < bars.results.size()) {
    bars.results[i] = result;
    bars.present[i] = true;
  }
}

namespace {

// What a member's bar shows, NaN when it has none.
double bar_value(const atlas_bars& bars, std::size_t i) {
  const atlas_result& r = bars.results[i];
  // Presence is tested first: a slot that was never set holds only a default result, whose fields
  // say nothing about the member.
  if (!bars.present[i] || r.embeds == 0) {
    return NAN;
  }
  if (bars.normalized) {
    // A negative commands_to_round marks a member that did not get round, so its tau_round is not
    // read.
    return r.commands_to_round >= 0 ? r.tau_round : NAN;
  }
  // In the plain flow only a fallback gives a bar; a member that used up its commands without one
  // is described in words instead.
  return r.failed != 0 ? atlas_ratio(r) : NAN;
}

// A name cut to at most `most` bytes at its front, so that its end (the file's own name) shows.
std::string shown_name(const std::string& name, std::size_t most) {
  if (name.size() <= most) {
    return name;
  }
  // Three bytes go to the dots: a 50-byte name with `most` 44 starts at byte 9 and keeps 41. The
  // subtraction is unsigned, so `most` must be at least 3.
  std::size_t from = name.size() - (most - 3);
  while (from < name.size() && (static_cast<unsigned char>(name[from]) & 0xc0) == 0x80) {
    ++from;  // not inside a character of UTF-8
  }
  return "..." + name.substr(from);
}

constexpr double row_height = 24;
constexpr double bars_top = 80;

// The bars' frame: value 0 .. hi across, one row per member down.
frame bars_frame(const atlas_bars& bars) {
  double hi = bars.normalized ? 0 : 1;  // a ratio is read against its whole lifetime, 1
  for (std::size_t i = 0; i < bars.names.size(); ++i) {
    if (const double v = bar_value(bars, i); std::isfinite(v)) {
      hi = std::max(hi, v);
    }
  }
  // Only the normalized chart can get here, when no member became round or every tau is 0; the
  // axis would otherwise run from 0 to 0.
  if (!(hi > 0)) {
    hi = 1;
  }
  return {330, bars_top, 560, row_height * static_cast<double>(bars.names.size()), 0, hi, 0, 1};
}

// The bar's width in pixels, at least one.
double bar_width(const frame& f, double value) {
  // A negative value counts as 0, and the one-pixel minimum keeps a member with value 0 distinct
  // from one that has no bar.
  return std::max(1.0, f.px(std::max(value, 0.0)) - f.left);
}

}  // namespace

// Built from the same frame and width as the drawing, so a change to either moves both. The row is
// the middle of the member's band: member 2 gives 80 + 24 * 2.5 = 140.
bar_end atlas_bar_end(const atlas_bars& bars, std::size_t i) {
  const frame f = bars_frame(bars);
  const double v = bar_value(bars, i);
  const double end = std::isfinite(v) ? f.left + bar_width(f, v) : f.left;
  return {static_cast<int>(std::floor(end)),
          static_cast<int>(std::floor(f.top + row_height * (static_cast<double>(i) + 0.5)))};
}

std::string write_atlas_bars(const std::string& path, const atlas_bars& bars) {
  constexpr int page_width = 1000;
  const auto n = bars.names.size();
  // The 70 pixels below the bars hold the ticks, their labels and the axis title, which sits 42
  // below the axis. Ten files give 80 + 240 + 70 = 390.
  const int page_height = static_cast<int>(bars_top + row_height * static_cast<double>(n) + 70);
  const page drawn = blank_page(page_width, page_height);
  cairo_t* cr = drawn.context.get();
  const frame f = bars_frame(bars);
  const double hi = f.x1;

  // Stays empty when no positive step count is known, so that no limit of 0 commands is printed;
  // the texts below then use other words.
  const std::string within =
      bars.steps <= 0    ? std::string()
      : bars.until_round ? "until round, at most " + std::to_string(bars.steps) + " commands"
                         : "within " + std::to_string(bars.steps) + " commands";
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_font_size(cr, 17);
  text_at(cr,
          bars.normalized ? "Normalized flow: tau at which each curve becomes round"
                          : "How far the flow gets: t_fail / t_extinct0, one bar per curve file",
          page_width / 2.0, 26, 0.5, 0.5);
  cairo_set_font_size(cr, 13);
  text_at(cr,
          bars.normalized && bars.round_below > 0
              ? "roundness below " + format_short(bars.round_below) +
                    (within.empty() ? "" : ", " + within)
              : (bars.normalized ? within : "first fallback " + within),
          page_width / 2.0, 50, 0.5, 0.5);

  for (std::size_t i = 0; i < n; ++i) {
    const double y = f.top + row_height * static_cast<double>(i);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_font_size(cr, 13);
    // A member number that none of the read tables held has an empty name, so its number stands
    // in. The text ends 10 pixels left of the bars, and the cut to 44 bytes limits how far left it
    // reaches.
    text_at(cr,
            shown_name(bars.names[i].empty() ? "member " + std::to_string(i) : bars.names[i], 44),
            f.left - 10, y + row_height / 2, 1, 0.5);
    const double v = bar_value(bars, i);
    if (std::isfinite(v)) {
      const rgb c = colour_map(0.35);
      cairo_set_source_rgb(cr, c.r, c.g, c.b);
      const double width = bar_width(f, v);
      cairo_rectangle(cr, f.left, y + 4, width, row_height - 8);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 0, 0, 0);
      char value[32];
      std::snprintf(value, sizeof value, "%.4g", v);
      text_at(cr, value, f.left + width + 6, y + row_height / 2, 0, 0.5);
      continue;
    }
    // No bar: why, in words, where the bar would start.
    const atlas_result& r = bars.results[i];
    // The order follows bar_value(): absence comes before any field of the result, and not
    // embedding before the flow's outcome, since a curve that did not embed has no flow to report
    // on.
    const std::string why =
        !bars.present[i]  ? "in none of the tables"
        : r.embeds == 0   ? "does not embed"
        : bars.normalized ? "not round " + (within.empty() ? std::string("in the run") : within)
                          : "no fallback " + (within.empty() ? std::string("in the run") : within);
    cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
    text_at(cr, why, f.left + 6, y + row_height / 2, 0, 0.5);
  }

  // The value axis under the bars.
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1);
  const double bottom = f.top + f.height;
  cairo_move_to(cr, f.left, f.top);
  cairo_line_to(cr, f.left, bottom);
  cairo_line_to(cr, f.left + f.width, bottom);
  cairo_stroke(cr);
  cairo_set_font_size(cr, 13);
  for (const double x : nice_ticks(0, hi, 6)) {
    // Ticks go through the same mapping as the bar widths, so a bar's end can be read against the
    // axis.
    const double p = f.px(x);
    cairo_move_to(cr, p, bottom);
    cairo_line_to(cr, p, bottom + 5);
    cairo_stroke(cr);
    text_at(cr, tick_label(x), p, bottom + 8, 0.5, 0);
  }
  cairo_set_font_size(cr, 15);
  text_at(cr, bars.normalized ? "tau_round" : "ratio", f.left + f.width / 2, bottom + 42, 0.5, 0.5);
  return finish_page(path, drawn, "atlas of curve files");
}

namespace {

// The flow that a first line of an atlas over curve files names: the words before
// --atlas-files.
struct files_origin {
  long long steps = 0;
  bool normalized = false;
  // Stays 0 when the line names no threshold; the caption then leaves the roundness out.
  double round_below = 0;
  bool until_round = false;
};

bool read_files_origin(const std::string& line, files_origin& origin) {
  const auto at = line.find(" --atlas-files ");
  if (!line.starts_with("# quellform-flow ") || at == std::string::npos) {
    return false;
  }
  // Cutting at the first --atlas-files keeps the words after it, such as the list's path, from
  // being parsed as options.
  std::istringstream words(line.substr(0, at));
  std::string word;
  words >> word >> word >> word;  // "#", the tool, its version
  while (words >> word) {
    std::string value;
    if (word == "--steps") {
      // A missing value and one that is not a whole number are refused alike.
      const auto steps = words >> value ? parse_integer(value) : std::nullopt;
      if (!steps) {
        return false;
      }
      origin.steps = *steps;
    } else if (word == "--round-below") {
      const auto r = words >> value ? parse_double(value) : std::nullopt;
      if (!r) {
        return false;
      }
      origin.round_below = *r;
    } else if (word == "--normalized") {
      origin.normalized = true;
    } else if (word == "--until-round") {
      origin.until_round = true;
    } else if (word == "--grid" || word == "--dt") {
      // These options do not affect the chart, but their value must be consumed or the next pass
      // would take it for an unknown word.
      words >> value;
    } else {
      // An unknown word refuses the table rather than being skipped, so a new option that may
      // stand before --atlas-files has to be added here.
      return false;
    }
  }
  return true;
}

bool is_sha256(const std::string& text) {
  // Lower-case digits only: a digest in capitals is refused.
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

// Rows are gathered in local maps and `bars` is replaced only after the last check, so a refusal
// leaves the caller's chart as it was.
std::string read_atlas_file_tables(const std::vector<std::string>& paths, atlas_bars& bars) {
  const auto quoted = [](const std::string& path) { return quoted_word(path, '\''); };
  std::string made_by;
  files_origin origin;
  bool normalized = false;
  std::map<long long, std::pair<std::string, atlas_result>> members;
  std::map<std::string, long long> member_of_name;
  for (std::size_t file = 0; file < paths.size(); ++file) {
    const std::string& path = paths[file];
    // Compares spellings only. The same table under another spelling is caught further down, when
    // its first member number repeats.
    if (std::find(paths.begin(), paths.begin() + static_cast<long>(file), path) !=
        paths.begin() + static_cast<long>(file)) {
      return "--chart: " + quoted(path) + " is given twice";
    }
    std::ifstream in(path);
    if (!in) {
      return "--chart: cannot read " + quoted(path);
    }
    std::string line;
    files_origin this_origin;
    if (read_table_line(in, line) != table_line::read || !read_files_origin(line, this_origin)) {
      return "--chart: " + quoted(path) +
             " is not the table of an atlas over curve files written by quellform-flow";
    }
    // The first table sets the run. Later ones must repeat its first line exactly, so its origin
    // holds for every row.
    if (file == 0) {
      made_by = line;
      origin = this_origin;
    } else if (line != made_by) {
      return "--chart: " + quoted(paths[0]) + " and " + quoted(path) +
             " come from different runs (" + quoted(made_by) + " and " + quoted(line) + ")";
    }
    if (read_table_line(in, line) != table_line::read ||
        (line != atlas_files_header(false) && line != atlas_files_header(true))) {
      return "--chart: " + quoted(path) +
             " is not the table of an atlas over curve files written by quellform-flow";
    }
    normalized = line == atlas_files_header(true);
    // These rows carry the file's own leading columns and two fewer of the atlas columns than the
    // column count includes.
    const std::size_t fields =
        file_id_columns + (normalized ? normalized_atlas_columns : plain_atlas_columns) - 2;
    long long line_number = 2;
    for (table_line got; (got = read_table_line(in, line)) != table_line::end;) {
      ++line_number;
      const std::string where = "line " + std::to_string(line_number) + " of " + quoted(path);
      if (got == table_line::too_long) {
        return "--chart: " + where + " is longer than " + std::to_string(max_table_line_bytes) +
               " bytes, which no atlas row is";
      }
      // Refused even if its fields would parse: a last number cut from 0.125 to 0.12 still looks
      // valid.
      if (got == table_line::read && in.eof()) {
        return "--chart: " + where + " has no line end: the table was cut short";
      }
      const auto split = split_csv(line);
      if (split.size() != fields) {
        return "--chart: " + where + " does not have the " + std::to_string(fields) +
               " fields of its kind of row";
      }
      const auto member = parse_integer(split[0]);
      // Writing the number back must give the same text, which refuses forms such as 007.
      if (!member || *member < 0 || std::to_string(*member) != split[0]) {
        return "--chart: " + where + ": its member " + quoted(split[0]) +
               " is not a place in a list (0, 1, 2, ...)";
      }
      // The greatest member sizes the chart's lists, so this also keeps one row with a huge number
      // from asking for that many slots. The last accepted is 199.
      if (*member >= max_bar_members) {
        return "--chart: " + where + " holds member " + split[0] + ", more files than the " +
               std::to_string(max_bar_members) + " one bar chart shows";
      }
      if (split[1].empty() || std::any_of(split[1].begin(), split[1].end(), [](char c) {
            // Without the cast, bytes of UTF-8 above 0x7f would be negative where char is signed
            // and count as control characters.
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '"';
          })) {
        return "--chart: " + where + ": its file " + quoted(split[1]) + " is no file's name";
      }
      // An empty digest is allowed because read_atlas_file_list() leaves it empty when the file
      // could not be hashed.
      if (!split[2].empty() && !is_sha256(split[2])) {
        return "--chart: " + where + ": its sha256 " + quoted(split[2]) +
               " is not 64 hexadecimal digits";
      }
      atlas_result result;
      if (const std::string problem =
              read_atlas_row_tail({split.begin() + file_id_columns, split.end()}, normalized,
                                  origin.steps, origin.until_round, result);
          !problem.empty()) {
        return "--chart: " + where + " is not an atlas row: " + problem;
      }
      result.index = *member;
      if (members.count(*member) > 0) {
        return "--chart: member " + split[0] + " is in more than one row (" + where + ")";
      }
      // emplace leaves an existing entry alone, so on a repeat `at` still gives the earlier member
      // for the message.
      if (const auto [at, fresh] = member_of_name.emplace(split[1], *member); !fresh) {
        return "--chart: the file " + quoted(split[1]) + " is in more than one row (members " +
               std::to_string(at->second) + " and " + split[0] + ")";
      }
      members.emplace(*member, std::pair{split[1], result});
    }
  }
  if (members.empty()) {
    return "--chart: the atlas tables have no rows";
  }
  bars = atlas_bars{};
  // The map is sorted by member, so its last key is the greatest whatever order the shards came
  // in. Members 0, 2 and 5 give six slots, with 1, 3 and 4 left nameless and not present.
  const auto count = static_cast<std::size_t>(members.rbegin()->first + 1);
  bars.names.resize(count);
  bars.results.resize(count);
  bars.present.assign(count, false);
  bars.steps = origin.steps;
  bars.normalized = normalized;
  bars.round_below = origin.round_below;
  bars.until_round = origin.until_round;
  for (const auto& [member, entry] : members) {
    bars.names[static_cast<std::size_t>(member)] = entry.first;
    set_bar(bars, entry.second);
  }
  return {};
}

}  // namespace qf::flow
