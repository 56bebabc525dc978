// The atlas table: what one member gives, its row and the header, the grid the results lie on,
// and tables read back onto their grid (the shards of a job array in any order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "solver/metric_state.h"
#include "solver/start_shape.h"
#include "tools/flow/options.h"

namespace qf::flow {

// What one member of the atlas gives.
struct atlas_result {
  std::int64_t index = 0;           // position in the grid, see atlas_member()
  std::int32_t embeds = 0;          // 1: the starting shape embeds
  std::int32_t failed = 0;          // 1: a fallback happened within the commands allowed
  std::int64_t commands = 0;        // commands run: up to the first fallback (included) or N
  std::int64_t first_fallback = 0;  // number of the first command that fell back, if failed
  double area0 = 0;                 // area of the starting shape
  double t_extinct0 = 0;            // area0 / (8 pi), the extinction time Gauss-Bonnet predicts
  double t_fail = 0;                // flow time t when the first fallback came, if failed
  // 1: a thumbnail of this member could not be written, or (a member of a base shape) the grid
  // does not resolve its start; either ends the run (worker_pool.h).
  std::int32_t pictures_failed = 0;
  char picture_error[512] = {};  // then why, as a one-line message ending in '\0' (cut short)
  // Only with the normalized flow (atlas_member_run::normalized):
  std::int64_t commands_to_round = -1;  // first command (0: the start) with roundness < R; -1 none
  double tau_round = 0;                 // tau at that command
  double t_real_round = 0;              // t_real at that command
};

// Grid position `index` (0 .. N3 * N5 - 1): c3 is the outer index, c5 the inner,
// index = i3 * N5 + i5. The values include both end points: MIN and MAX exactly, and in between
// ((N - 1 - i) * MIN + i * MAX) / (N - 1) rounded to 15 significant digits (so 0:0.6:4 gives
// 0.2 and 0.4, the numbers one would type).
struct grid_point {
  double c3;
  double c5;
};
grid_point atlas_member(const options& opts, std::int64_t index);
// The members of the run: N3 * N5 of the grid, or the files of --atlas-files.
long long atlas_member_count(const options& opts);
// Whether the base shape of --shape has a mode above c5 that is not 0 (the atlas's first line then
// names it, atlas_made_by()).
bool has_base_modes(const options& opts);
// The modes above c5 of `modes` that are not 0, "c7=A,c11=B" with the shortest text of each
// value (as --shape reads it back); "" when there is none.
std::string base_modes_text(const family_modes& modes);
double axis_value(const grid_axis& axis, int i);

// The columns of the atlas table, in their order: the first plain_atlas_columns in every table,
// the rest only in one of the normalized flow.
enum class atlas_column : unsigned char {
  c3,
  c5,
  embeds,
  area0,
  t_extinct0,
  commands,
  first_fallback,
  t_fail,
  ratio,
  commands_to_round,
  tau_round,
  t_real_round,
};
inline constexpr std::size_t plain_atlas_columns = 9;
inline constexpr std::size_t normalized_atlas_columns = 12;

// One column: its name in the header line and what it means.
struct atlas_column_entry {
  const char* name;
  const char* meaning;
};

// The name of a column in the header line.
const char* atlas_column_name(atlas_column column);

// The columns of a table of the plain flow (the first plain_atlas_columns) or of the normalized
// flow (all), in their order: the one list the header, --help and the checks of the manual and
// the docs take the names from.
std::span<const atlas_column_entry> atlas_columns(bool normalized);

// The header line and one row of the atlas table (without line ends). Fields that do not apply
// are empty: area0, t_extinct0 and commands when the member does not embed; first_fallback,
// t_fail and ratio when no fallback came. With `normalized` three columns follow:
// commands_to_round, tau_round, t_real_round, empty when the roundness did not fall below R
// within the commands run.
std::string atlas_header(bool normalized = false);
std::string atlas_row(const grid_point& point, const atlas_result& result, bool normalized = false);

// The table of an atlas over curve files (--atlas-files): the three columns of
// atlas_file_columns() in place of c3 and c5, then the atlas's from embeds on. Its header and the
// row of member `index` (its place in the list, from 0) with the file `m`.
inline constexpr std::size_t file_id_columns = 3;
std::span<const atlas_column_entry> atlas_file_columns();
std::string atlas_files_header(bool normalized = false);
std::string atlas_file_row(std::int64_t index, const atlas_file_member& m,
                           const atlas_result& result, bool normalized = false);

// t_fail / t_extinct0, or NaN when it does not apply.
double atlas_ratio(const atlas_result& result);

// The first line of every atlas table: a comment saying what made it, so that tables of
// different runs are not mixed up. It is the tool's command line of the run, shard left out (the
// shards of one run carry the same line, and so the joined table is the whole run's table):
//   # quellform-flow VERSION --atlas C3MIN:C3MAX:N3,C5MIN:C5MAX:N5 --steps N
//     [--normalized --round-below R [--until-round]]
// with the numbers as read (the shortest text of each), on one line. Spreadsheets show it as one
// cell above the header; pandas.read_csv(path, comment="#") skips it.
//
// With a base shape (has_base_modes()) " --shape c7=A,..." follows the grid, naming each mode
// above c5 that is not 0. An atlas over curve files writes instead
//   # quellform-flow VERSION --steps N [...] [--grid N --dt DT] --atlas-files LIST
// with LIST as given, last so that it may hold blanks (its control characters written '?').
std::string atlas_made_by(const options& opts);

// The list of an atlas_made_by() line of an atlas over curve files, or nothing when `line` is
// not one.
std::optional<std::string> read_atlas_files_made_by(const std::string& line);

// The index i of the member `value` of `axis` (axis_value(axis, i) == value exactly), or -1
// when no member is that value.
int member_index(const grid_axis& axis, double value);

// What an atlas_made_by() line says about the flow of the members, read back.
struct atlas_origin {
  grid_axis c3_axis;  // the grid of --atlas
  grid_axis c5_axis;
  family_modes base{};  // the base shape's modes (c3 and c5 0), all 0 without one
  long long steps = 0;
  bool normalized = false;
  double round_below = 0;
  bool until_round = false;
  // The resolution the members ran at (the defaults when the line names none).
  int grid = default_grid_points;
  double dt = default_dt;
};
// The line read back; nullopt when it is not such a line.
std::optional<atlas_origin> read_atlas_made_by(const std::string& line);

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
  long long steps = 0;       // commands allowed, 0 if not known
  bool normalized = false;   // the cells show tau_round, not ratio
  double round_below = 0;    // the roundness threshold R of tau_round, 0 if not known
  bool until_round = false;  // each member ended when it became round (steps: the most allowed)
  std::string base;          // the base shape's modes above c5 (base_modes_text()), "" if none
  std::vector<cell_kind> kind;
  std::vector<double> ratio;      // t_fail / t_extinct0 where kind is ratio, NaN elsewhere
  std::vector<double> tau_round;  // tau when the roundness fell below R where kind is round, NaN
                                  // elsewhere
};

// Reads atlas tables written by --atlas (the whole atlas, or shards in any order, each file
// starting with the line that says what made it, atlas_made_by(), then its header) back onto
// their grid, recovered from the distinct c3 and c5 values. The commands allowed, the flow, R and
// --until-round are those the first line says; tables whose first lines differ come from
// different runs and are refused, naming two. (A table of a version before that line starts with
// its header: the number of commands allowed is then taken from a member that never fell back, 0
// (unknown) if none did, and R is not known.) Tables of the plain and the normalized flow
// together are refused. Returns "" or a one-line message.
std::string read_atlas_tables(const std::vector<std::string>& paths, atlas_grid& grid);

// The fields of one atlas row from embeds on (`tail`: a row's fields past c3,c5, or past
// member,file,sha256 in a table of curve files) read into `result` and checked as
// read_atlas_tables() checks them: `normalized` says whether the three columns of the normalized
// flow are there; `steps` is the commands allowed (0: not known) and `until_round` what the
// table's first line says. Returns "" or what is wrong with them ("its ratio is not ...").
std::string read_atlas_row_tail(const std::vector<std::string>& tail, bool normalized,
                                long long steps, bool until_round, atlas_result& result);

}  // namespace qf::flow
