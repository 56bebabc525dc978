// The command line as CLI11 sees it, built from the option table, and the layout of --help: the
// tool's synopsis, a paragraph under each heading and the value names of the table.
#pragma once

#include <CLI/CLI.hpp>
#include <map>
#include <string>
#include <vector>

#include "tools/flow/option_table.h"

namespace qf::flow {

// The command line as the library sees it: every option of the table (each occurrence's values
// kept, in order) and the arguments that are not options. Values are taken as text; the readers
// of the table decide what they mean. `app.help()` is the --help text.
struct command_line {
  CLI::App app;
  std::map<const CLI::Option*, const option_entry*> entry_of;  // every option of the table
  std::vector<std::string> arguments;                          // filled by app.parse()

  command_line();
};

}  // namespace qf::flow
