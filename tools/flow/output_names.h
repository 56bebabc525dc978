// The names of the numbered files a run writes into a directory, and the checks that keep a run
// from mixing its files with another's: two outputs on one path, and a directory that already
// holds files of the series a run is about to write.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/flow/options.h"

namespace qf::flow {

// The numbered series of files, each written into a directory of its own option.
enum class numbered_series {
  frames,      // --frames-every K DIR: frame-NNNNNN.png, N the frame's number (six digits at least)
  meshes,      // --mesh-every K DIR: flow-NNNNNNNN.ply, N the command's number (eight digits)
  states,      // --state-every K DIR: state-NNNNNNNN.json, N the command's number (eight digits)
  thumbnails,  // --thumbnails DIR: member-NNNNNNNNN-start.png and -end.png, N the member's index
};

// The file name (no directory) of number `n` of the series; `at_start` chooses the thumbnail.
// The digits are zero-padded so that the names sort in the order of the numbers.
std::string series_file_name(numbered_series series, long long n, bool at_start = false);

// DIR/NAME, with one slash between them.
std::string in_directory(const std::string& dir, const std::string& name);

// The number n for which series_file_name() gives `name` (either suffix of a thumbnail), or none:
// the digits must have exactly that width (the padded width, or more without a leading zero).
std::optional<long long> series_file_number(numbered_series series, std::string_view name);

// True when `name` is a name series_file_name() gives for some number.
bool is_series_file_name(numbered_series series, std::string_view name);

// Two outputs of one command line naming the same file (the same path after resolving "." and
// "..", symbolic links and hard links of files that exist): "--state and --mesh both write 'X'";
// a --chart picture that is also one of its tables likewise, and an output over the --profile
// curve. "" when every output has a path of its own.
std::string same_output_paths(const options& opts);

// The files already in the directories of the series the options write that this run would
// write over: names of exactly a series' pattern and width, of a number the run could reach (any
// number of the padded width; wider ones up to its last), and of the thumbnails only the members
// of this shard (index I modulo K). `error` is set, and nothing is to be removed, when one of them
// cannot be: a directory or another kind of entry under such a name, the --profile curve (or a
// link to it), or a directory the files cannot be removed from (with --overwrite).
struct series_cleaning {
  struct file {
    const char* option;  // "--frames-every", "--mesh-every", "--thumbnails"
    std::string dir;
    std::string path;  // DIR/NAME: a regular file or a symbolic link
  };
  std::vector<file> files;
  std::string error;
};
series_cleaning plan_series_cleaning(const options& opts);

// The check made with the command line: plan_series_cleaning()'s error; else, without
// --overwrite, a message naming one of the files and what to do; else "".
std::string stale_series_files(const options& opts);

// With --overwrite, once the run is certain to start (its start built and embedded, its drawing
// surface made): decides again which files are this run's, then removes them (links themselves,
// never what they point to, never a directory). Returns "" or a one-line message; nothing is
// removed when the plan has an error.
std::string remove_stale_series_files(const options& opts);

}  // namespace qf::flow
