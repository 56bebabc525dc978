// Pictures drawn with Cairo: the atlas as a heat map, and the single-run tables as curves against
// flow time. Both are written as PNG through write_file_atomically.
#pragma once

#include <string>
#include <vector>

#include "tools/flow/atlas.h"
#include "tools/flow/options.h"

namespace qf::flow {

// What the heat map shows for each member.
enum class cell_kind : unsigned char {
  missing,      // not computed in this run (another shard's member)
  no_embed,     // the starting shape does not embed: grey
  no_fallback,  // embeds and never fell back within the commands allowed
  ratio,        // fell back: coloured by t_fail / t_extinct0
  // Only in a grid of the normalized flow:
  never_round,  // embeds, and its roundness did not fall below R within the commands run: white
  round,        // became round: coloured by tau_round
};

// The atlas results laid out on its grid, cell (i3, i5) at i3 * N5 + i5. A grid of the plain flow
// shows ratio (cells missing, no_embed, no_fallback, ratio); one of the normalized flow shows
// tau_round (cells missing, no_embed, never_round, round).
struct atlas_grid {
  atlas_grid() = default;
  // `normalized`: the results come from the normalized flow, with the threshold `round_below`
  // (0: not known, as for tables read back, which do not record it).
  atlas_grid(const grid_axis& c3, const grid_axis& c5, long long steps, bool normalized = false,
             double round_below = 0);
  void set(const atlas_result& result);

  grid_axis c3_axis;
  grid_axis c5_axis;
  long long steps = 0;      // commands allowed, 0 if not known
  bool normalized = false;  // the cells show tau_round, not ratio
  double round_below = 0;   // the roundness threshold R of tau_round, 0 if not known
  bool until_round = false;  // each member ended when it became round (steps: the most allowed)
  std::vector<cell_kind> kind;
  std::vector<double> ratio;      // t_fail / t_extinct0 where kind is ratio, NaN elsewhere
  std::vector<double> tau_round;  // tau when the roundness fell below R where kind is round, NaN
                                  // elsewhere
};

// Draws the heat map over (c3, c5), with axes, ticks, labels, a colour bar and a key for the grey
// and white cells, and writes it as PNG (1000 x 720 pixels). The colour shows ratio, or for a
// normalized grid tau_round; white is a member where that event never came (no fallback, or not
// round within the commands run). Returns "" or a one-line message.
std::string write_atlas_plot(const std::string& path, const atlas_grid& grid);

// Where write_atlas_plot() draws member (i3, i5) of `grid`: the pixel (column, row) at the centre
// of its cell, for 0 <= i3 < N3 and 0 <= i5 < N5.
struct pixel_position {
  int column;
  int row;
};
pixel_position atlas_cell_centre(const atlas_grid& grid, int i3, int i5);

// One curve of the chart: a label and the columns read from a single-run table.
struct flow_series {
  std::string label;
  std::vector<double> t;
  std::vector<double> area;
  std::vector<double> roundness;
  std::vector<double> t_extinct;
  // The table is of the normalized flow (its log_scale column is not 0 throughout).
  bool normalized = false;
};

// Reads a CSV table written by a single run (header with at least outcome, t, area, roundness and
// t_extinct). Rows of fallbacks repeat the state before them and are left out. Returns "" or a
// one-line message. The --chart mode refuses tables of the plain and the normalized flow together.
std::string read_flow_series(const std::string& path, flow_series& series);

// Draws area, roundness and t_extinct against t, one panel each, one curve per series, and
// writes the PNG. Returns "" or a one-line message.
std::string write_flow_chart(const std::string& path, const std::vector<flow_series>& series);

// Reads atlas tables written by --atlas (the whole atlas, or shards in any order, each file
// starting with the line that says what made it, atlas_made_by(), then its header) back onto
// their grid, recovered from the distinct c3 and c5 values. The commands allowed, the flow, R and
// --until-round are those the first line says; tables whose first lines differ come from
// different runs and are refused, naming two. (A table of a version before that line starts with
// its header: the number of commands allowed is then taken from a member that never fell back, 0
// (unknown) if none did, and R is not known.) Tables of the plain and the normalized flow
// together are refused. Returns "" or a one-line message.
std::string read_atlas_tables(const std::vector<std::string>& paths, atlas_grid& grid);

// Frees the caches Cairo and fontconfig keep for the rest of the process (fonts, patterns), so
// that a leak checker sees a clean exit. Call once, at the very end, after the last drawing.
void release_drawing_caches();

// The --chart mode: atlas tables give the heat map of write_atlas_plot(); single-run tables
// (labelled with their file names without directory and .csv) give write_flow_chart().
// Writes opts.chart_path.
int run_chart(const options& opts, std::FILE* err);

}  // namespace qf::flow
