// Prints the batch tool's vocabularies from their one tables, one entry a line, fields split by
// tabs, for check_vocabulary.py to hold the hand-written copies (the manual page, the docs, the
// synopsis of --help) against:
//   run-column NAME MEANING      the single run's table (tools/flow/run_columns.h)
//   atlas-column NAME FLOW       the atlas table (tools/flow/atlas_table.h); FLOW is plain or
//                                normalized (a column only tables of the normalized flow have)
//   option NAME VALUE            the options (tools/flow/option_table.h); VALUE empty for a flag
#include <cstdio>
#include <string_view>

#include "tools/flow/atlas_table.h"
#include "tools/flow/option_table.h"
#include "tools/flow/run_columns.h"

int main() {
  using namespace qf::flow;
  for (const run_column& column : run_columns) {
    std::printf("run-column\t%s\t%s\n", column.name, column.meaning);
  }
  const auto atlas = atlas_columns(true);
  for (std::size_t i = 0; i < atlas.size(); ++i) {
    std::printf("atlas-column\t%s\t%s\n", atlas[i].name,
                i < plain_atlas_columns ? "plain" : "normalized");
  }
  for (const option_entry& entry : option_table) {
    // "-h,--help": the long name; the short one is an alias the copies need not show.
    std::string_view name = entry.name;
    if (const auto comma = name.rfind(','); comma != std::string_view::npos) {
      name.remove_prefix(comma + 1);
    }
    std::printf("option\t%.*s\t%s\n", static_cast<int>(name.size()), name.data(), entry.value_text);
  }
  return 0;
}
