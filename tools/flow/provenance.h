// How a state was made, recorded in every JSON state and, where PNG's text chunks can hold it, in
// the pictures: the command line, the curve file and its SHA-256, the flow, the version.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "output/png.h"
#include "tools/flow/options.h"

namespace qf::flow {

struct run_provenance {
  std::vector<std::string> command_line;  // the arguments as given, the program's name first
  std::optional<std::string> curve_file;  // --profile FILE as given
  std::string curve_sha256;               // of the curve file's bytes; "" without a curve
  bool area_keeping = false;              // --normalized
  bool volume_keeping = false;            // --normalized with --dimension 3
};

// The provenance of the run `opts` asks for (the curve's fingerprint as the options took it).
run_provenance provenance_of(const options& opts);

// The keys command_line (a list of strings), curve_file and curve_sha256 (null without a curve),
// flow ("plain", "area-keeping", or "volume-keeping" for the 3-sphere) and version, as the first
// lines of a JSON object, each "  \"key\": value,\n".
std::string provenance_json(const run_provenance& p);

// The same as PNG text chunks: "command_line" (the JSON list), "curve_file" and "curve_sha256"
// with a curve, and "version"; a text PNG cannot hold (not ASCII, or with NUL) is left out.
// "flow" is among the picture's own texts already.
std::vector<output::png_text> provenance_texts(const run_provenance& p);

// The version of the program that writes the state.
const char* program_version();

}  // namespace qf::flow
