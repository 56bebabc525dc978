// The atlas over a list of curve files drawn: one bar per file, for --plot and for --chart of its
// tables (the whole run, or its shards in any order).
#pragma once

#include <string>
#include <vector>

#include "tools/flow/atlas_table.h"

namespace qf::flow {

// Most files one bar chart shows: past them the names would not fit a page one can read.
inline constexpr int max_bar_members = 200;

// The members of an atlas over curve files in the order of the list: member i is names[i] with
// results[i] (kind[i] missing when no table held it, as for another shard's member).
struct atlas_bars {
  std::vector<std::string> names;
  std::vector<atlas_result> results;
  std::vector<bool> present;
  long long steps = 0;      // commands allowed
  bool normalized = false;  // the bars show tau_round, not ratio
  double round_below = 0;   // the threshold R of tau_round
  bool until_round = false;
};

// The bars of the run `opts` (an atlas over curve files), every member not yet present.
atlas_bars atlas_bars_of(const options& opts);
// Sets the member result.index.
void set_bar(atlas_bars& bars, const atlas_result& result);

// Draws one horizontal bar per file, labelled with its name: ratio = t_fail / t_extinct0 (with
// --normalized tau_round), its value written at the bar's end; a member without one says why
// in words (no fallback, never round, does not embed, not in these tables). Writes a PNG 1000
// pixels wide and as high as the files need. Returns "" or a one-line message.
std::string write_atlas_bars(const std::string& path, const atlas_bars& bars);

// Where write_atlas_bars() ends the bar of member `i` (0 <= i < names.size()): the pixel
// (column, row) at the middle of its right end, which is the bar's start for a member without
// one.
struct bar_end {
  int column;
  int row;
};
bar_end atlas_bar_end(const atlas_bars& bars, std::size_t i);

// Reads tables written by --atlas-files (the whole run, or shards of it in any order) back: every
// row checked as the tool writes it (atlas_table_read.cpp's checks of the fields from embeds on,
// a member number, a file name, a SHA-256 of 64 hexadecimal digits or none), all tables with one
// first line, each member and each name once and a member in one row only. The members 0 to the
// greatest held are the chart's; those no table holds are missing. Returns "" or a one-line
// message starting with "--chart: ".
std::string read_atlas_file_tables(const std::vector<std::string>& paths, atlas_bars& bars);

}  // namespace qf::flow
