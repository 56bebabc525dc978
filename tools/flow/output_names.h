// The names of the numbered files a run writes into a directory, and the checks that keep a run
// from mixing its files with another's: two outputs on one path, and a directory that already
// holds files of the series a run is about to write.
#pragma once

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

// True when `name` is a name series_file_name() gives for some number.
bool is_series_file_name(numbered_series series, std::string_view name);

// The entries of `dir` named as files of `series`, sorted; empty when `dir` cannot be read.
std::vector<std::string> series_files(const std::string& dir, numbered_series series);

// Two outputs of one command line naming the same file (the same path after resolving "." and
// "..", symbolic links and hard links of files that exist): "--state and --mesh both write 'X'";
// a --chart picture that is also one of its tables likewise, and an output over the --profile
// curve. "" when every output has a path of its own.
std::string same_output_paths(const options& opts);

// The series the options write into a directory that already holds files of that series: a
// message naming one of them and what to do (without --overwrite), or "" (none there, or
// --overwrite given).
std::string stale_series_files(const options& opts);

// With --overwrite: removes the files of each series the run writes from its directory, and only
// those. Returns "" or a one-line message.
std::string remove_stale_series_files(const options& opts);

}  // namespace qf::flow
