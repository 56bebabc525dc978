#include "tools/flow/option_help.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include "tools/flow/atlas_table.h"
#include "tools/flow/run_columns.h"

namespace qf::flow {

namespace {

// The headings of --help, with the paragraph under each; an option's heading follows from its
// role.
const char* heading_of(role kind) {
  switch (kind) {
    case role::run:
      return "Single run options";
    case role::atlas:
    case role::atlas_only:
      return "Atlas options";
    case role::chart:
      return "Chart options";
    case role::shared:
      return "Options of a single run and of the atlas";
    default:
      return "Options";
  }
}

// Column names joined by commas, indented by two blanks and broken after a comma before a line
// would pass the width of the help's paragraphs.
template <typename Columns>
std::string column_list(const Columns& columns) {
  constexpr std::size_t width = 95;
  std::string text;
  std::string line = "  ";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string name = std::string(columns[i].name) + (i + 1 < columns.size() ? "," : "");
    if (line.size() > 2 && line.size() + name.size() > width) {
      text += line + "\n";
      line = "  ";
    }
    line += name;
  }
  return text + line + "\n";
}

// The columns only a table of the normalized flow has, "a,b,c".
std::string normalized_columns() {
  std::string text;
  for (const atlas_column_entry& column : atlas_columns(true).subspan(plain_atlas_columns)) {
    text += (text.empty() ? "" : ",") + std::string(column.name);
  }
  return text;
}

// The columns that name a member of an atlas over curve files, "a,b,c".
std::string file_columns() {
  std::string text;
  for (const atlas_column_entry& column : atlas_file_columns()) {
    text += (text.empty() ? "" : ",") + std::string(column.name);
  }
  return text;
}

// The paragraph under each heading that has one; the tables' columns are listed from their
// tables (tools/flow/run_columns.h, tools/flow/atlas_table.h).
const std::map<std::string, std::string, std::less<>>& heading_prose() {
  static const std::map<std::string, std::string, std::less<>> prose = {
      {"Single run options",
       "Single run: N flow commands (default 0), forward or with --backward backward in time, "
       "one CSV\nrow per command on standard output:\n" +
           column_list(run_columns)},
      {"Atlas options",
       "Atlas: every member of the grid (end points included; c3 outer, c5 varying fastest), "
       "each flowed\nforward until its first fallback or N commands (default 3000); one CSV row "
       "per member:\n" +
           column_list(atlas_columns(false)) + "and with --normalized also " +
           normalized_columns() +
           " (empty when the\n"
           "roundness does not fall below R within N commands), below a first line\n"
           "  # quellform-flow VERSION --atlas ... --steps N ...\n"
           "that says what made the table (the same in every shard of one run). With --shape the\n"
           "base's modes above c5 are every member's, named on that line; with --atlas-files\n"
           "LIST each file of the list is a member, its row with " +
           file_columns() + " in place of c3,c5\n"},
      {"Chart options",
       "Chart: from single-run tables written earlier, draw area, roundness and t_extinct "
       "against flow\ntime, one curve per table, labelled with its file name; from atlas tables "
       "(for example the\nshards of a job array), draw the heat map that --plot draws.\n"},
  };
  return prose;
}

const char* const usage_lines =
    R"(Usage:
  quellform-flow [--c3 X] [--c5 Y] [--steps N] [--backward] [--normalized] [--state FILE]
                 [--quiet] [--mesh FILE] [--mesh-every K DIR] [--state-every K DIR] [--overwrite]
                 [--picture FILE.png] [--frames-every K DIR] [--movie FILE [--every K] [--fps N]]
                 [--view surface|metric] [--size WxH] [--turn X,Y] [--spin A] [--spotlight A,B]
                 [--curvature] [--overlay] [--zoom-to-fit] [--grid N] [--dt DT]
                 (--shape c3=A,c5=B,... or --profile FILE in place of --c3 and --c5)
  quellform-flow --dimension 3 [--c3 X] [--c5 Y] [--grid N] [--pinch-below R]
                 [--surgery RHO] [--normalized] [--state FILE] [--quiet]
                 [--picture FILE.png] [--frames-every K DIR] [--movie FILE [--every K] [--fps N]]
                 [--size WxH] [--turn X,Y] [--spin A] [--spotlight A,B] [--curvature]
                 [--overlay] [--zoom-to-fit] [--mesh FILE]  (or --shape, --profile for --c3, --c5)
  quellform-flow --atlas C3MIN:C3MAX:N3,C5MIN:C5MAX:N5 [--shape c7=A,...] [--steps N] [--jobs J]
                 [--shard I/K] [--normalized [--round-below R] [--until-round]] [--plot FILE.png]
                 [--thumbnails DIR [picture options]] [--overwrite] [--quiet]
  quellform-flow --atlas-files LIST [the same options but --shape and --plot]
  quellform-flow --chart FILE.png TABLE.csv...
  quellform-flow --help | --version
)";

const char* const description =
    "Runs the Ricci flow of a rotationally symmetric metric on the 2-sphere, starting from the "
    "shape\nr = (sin phi + c3 sin 3phi + c5 sin 5phi) / (1 + 3 c3 + 5 c5), headless.";

const char* const footer =
    "Exit status: 0 success (a fallback is an outcome, not an error); 1 the starting shape cannot "
    "be\nembedded, an output could not be written, or pictures cannot be drawn here (no EGL "
    "display);\n2 bad command line (also: ffmpeg not on PATH for --movie); 130, 143, 129 "
    "stopped by\nSIGINT, SIGTERM, SIGHUP.\n"
    "QUELLFORM_FFMPEG_STALL_SECONDS (1 to 86400, default 600): how long ffmpeg may take no "
    "frame, or\nnot end, before the movie fails.";

// The library's help layout with the tool's synopsis, its headings' paragraphs and the value
// names of the table (no "x 2" or type names).
class help_layout : public CLI::Formatter {
 public:
  help_layout() { column_width(22); }
  std::string make_usage(const CLI::App*, std::string) const override {
    return std::string(usage_lines) + "\n" + description + "\n\n";
  }
  std::string make_description(const CLI::App*) const override { return {}; }
  std::string make_positionals(const CLI::App*) const override { return {}; }
  std::string make_group(std::string group, bool is_positional,
                         std::vector<const CLI::Option*> opts) const override {
    std::string text = CLI::Formatter::make_group(group, is_positional, std::move(opts));
    // The library puts an empty line between groups and starts each heading with one more; that
    // second one separates a paragraph from its heading, and under a heading without a
    // paragraph it would make two empty lines in a row (the synopsis ends with its own).
    if (const auto prose = heading_prose().find(group); prose != heading_prose().end()) {
      return prose->second + text;
    }
    return text.starts_with('\n') ? text.substr(1) : text;
  }
  std::string make_option_opts(const CLI::Option* opt) const override {
    const std::string& text = opt->get_option_text();
    return text.empty() ? std::string() : " " + text;
  }
};

}  // namespace

command_line::command_line() : app(description, "quellform-flow") {
  app.set_help_flag();  // --help is an option of the table, handled in its turn
  app.allow_extras();   // unknown options are named in the tool's own message
  app.formatter(std::make_shared<help_layout>());
  app.footer(footer);
  for (const option_entry& entry : option_table) {
    CLI::Option* opt = nullptr;
    if (entry.value_count == 0) {
      opt = app.add_flag(entry.name, entry.help)->disable_flag_override();
    } else {
      opt = app.add_option(entry.name, entry.help)
                ->expected(entry.value_count)
                ->take_all()
                ->option_text(entry.value_text);
    }
    opt->group(heading_of(entry.kind));
    entry_of.emplace(opt, &entry);
  }
  app.add_option("TABLE.csv", arguments)->take_all();
}

std::string usage_text() {
  command_line line;
  return line.app.help();
}

}  // namespace qf::flow
