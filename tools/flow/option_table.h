// The options of quellform-flow, one row each: name, value, meaning in --help, which runs take it
// and how its values are read. The command line, the mode rules and --help all come from it.
#pragma once

#include <span>

#include "tools/flow/option_values.h"

namespace qf::flow {

// Which runs an option belongs to; the mode rules are checked from this alone.
enum class role {
  help,     // --help: ends parsing, whatever follows
  version,  // --version: likewise
  run,      // only a single run takes it
  atlas,    // --atlas itself, which selects the atlas
  atlas_only,
  chart,   // --chart itself, which selects the chart
  shared,  // a single run and the atlas
};

// What an option shapes beyond its mode, for the rules that it needs a certain output.
enum class option_group {
  none,
  picture,  // how the pictures look: needs --picture, --frames-every or --movie (with --atlas:
            // --thumbnails)
  movie,    // how the movie is made: needs --movie
};

// One option of the tool. To add one: a field in `options`, a line here.
struct option_entry {
  const char* name;        // "--c3"; "-h,--help" gives a short form too
  const char* value_text;  // what its values are called in the help ("X"); "" for a flag
  int value_count;         // 0 (a flag), 1 or 2; values always follow as separate arguments
                           // or, for the first, after '='
  role kind;
  const char* help;  // its line(s) in --help
  reader read;       // stores its values; nullptr for a flag without effect beyond its role
  option_group group = option_group::none;
};

// Every option, in the order --help lists them within each heading.
extern const std::span<const option_entry> option_table;

}  // namespace qf::flow
