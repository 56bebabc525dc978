// Readers of the values of quellform-flow's options, each turning the text given to one option
// into a field of `options` or a one-line message. Only the option table uses them.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tools/flow/options.h"

namespace qf::flow {

// The values given to one occurrence of an option: as many as the option declares, fewer when the
// command line ended or another option came first.
using values = std::span<const std::string>;

// Stores `given` in `opts` and returns an empty string or a one-line message that starts with
// `name`.
using reader = std::string (*)(const char* name, values given, options& opts);

// A word of the command line in a message: in single quotes, its control characters escaped
// (util/quoted_word.h), so that the message stays one line of text.
std::string in_quotes(std::string_view text);

// "NAME: missing value".
std::string missing(const char* name);

// Each of these reads given[0] (a missing or empty one is refused) into `target`, which is left
// alone on a refusal.
// A finite number, nothing before or after it.
std::string read_number(const char* name, values given, double& target);
// A whole number from `low` to `high`.
std::string read_count(const char* name, values given, long long low, long long high,
                       long long& target);
// A file name that is not empty.
std::string read_file_name(const char* name, values given, std::string& target);
// A file name ending in .png, in any case.
std::string read_png_name(const char* name, values given, std::string& target);
// A directory name that is not empty.
std::string read_directory(const char* name, values given, std::string& target);
// The two values "K DIR" of a numbered series (--mesh-every, --state-every, --frames-every):
// K a whole number of commands from 1 to max_steps into `every`, DIR a directory name that is
// not empty into `dir` (left alone when K is refused).
std::string read_series(const char* name, values given, long long& every, std::string& dir);
// Two finite numbers "A,B" into `first` and `second`.
std::string read_pair(const char* name, values given, double& first, double& second);

// "" when |value| is at most `full_turn` (in `unit`), else a message quoting `text`: beyond a
// full turn the same view has a smaller angle, and a number such as 1e9 is a slip, not a view.
std::string check_angle(const char* name, std::string_view text, double value, double full_turn,
                        const char* unit);

// Readers of the option table's shape: --size WxH into opts.picture, --atlas's grid
// C3MIN:C3MAX:N3,C5MIN:C5MAX:N5 into opts.c3_axis and opts.c5_axis, --shard I/K into
// opts.shard_index and opts.shard_count.
std::string read_size(const char* name, values given, options& opts);
std::string read_grid(const char* name, values given, options& opts);
std::string read_shard(const char* name, values given, options& opts);

}  // namespace qf::flow
