// Fuzzing of the batch tool's command line (tools/flow/options.h): the input's bytes, split at
// every NUL byte, are the words after the program's name (at most 64; the rest is dropped), read
// by parse_options. Whatever they are:
//  - exactly one of the options and a message comes back, and a message is one line of text
//    (fuzz/flow_fuzz_support.h);
//  - options that came back lie within what the tool promises to run: a step count 0 ... max_steps,
//    a shard index below its count, an atlas grid of 1 ... max_axis_count members a side with
//    finite ends (one member exactly when the ends are equal) and at most max_atlas_members in
//    all, positive movie speed and step, a finite positive roundness threshold;
//  - the same words read again give the same answer, message included.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/flow_fuzz_support.h"
#include "tools/flow/options.h"

namespace {

using qf::fuzz::broken;
using namespace qf::flow;

constexpr std::size_t most_words = 64;

void check_axis(const grid_axis& axis, const char* name) {
  if (axis.count < 1 || axis.count > max_axis_count || !std::isfinite(axis.min) ||
      !std::isfinite(axis.max) || (axis.count == 1) != (axis.min == axis.max) ||
      axis.min > axis.max) {
    broken(std::string("the ") + name + " axis accepted is not a grid the atlas can run");
  }
}

void check_options(const options& o) {
  if (o.steps < 0 || o.steps > max_steps) {
    broken("a step count outside 0 ... max_steps accepted");
  }
  if (o.shard_count < 1 || o.shard_index < 0 || o.shard_index >= o.shard_count) {
    broken("a shard accepted whose index is not below its count");
  }
  if (o.jobs < 0 || o.mesh_every < 0 || o.frames_every < 0 || o.movie_every < 1 ||
      o.movie_fps < 1) {
    broken("a count of jobs, meshes, frames or movie frames accepted that cannot be run");
  }
  if (!std::isfinite(o.c3) || !std::isfinite(o.c5) || !(o.round_below > 0) ||
      !std::isfinite(o.round_below)) {
    broken("a starting shape or a roundness threshold accepted that is not a finite number");
  }
  if (o.mode == tool_mode::atlas) {
    check_axis(o.c3_axis, "c3");
    check_axis(o.c5_axis, "c5");
    if (static_cast<long long>(o.c3_axis.count) * o.c5_axis.count > max_atlas_members) {
      broken("an atlas of more than max_atlas_members members accepted");
    }
  }
  if (o.mode == tool_mode::chart && (o.chart_path.empty() || o.chart_inputs.empty())) {
    broken("a chart accepted without its picture or without a table");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words{"quellform-flow"};
  std::string word;
  for (std::size_t k = 0; k < size && words.size() <= most_words; ++k) {
    if (data[k] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word.push_back(static_cast<char>(data[k]));
    }
  }
  if (words.size() <= most_words) {
    words.push_back(word);
  }
  std::vector<const char*> argv;
  argv.reserve(words.size() + 1);
  for (const std::string& w : words) {
    argv.push_back(w.c_str());
  }
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  const parse_result first = parse_options(argc, argv.data());
  if (first.parsed.has_value() == !first.error.empty()) {
    broken("parse_options gave both options and a message, or neither");
  }
  if (!first.parsed) {
    if (!qf::fuzz::one_line_of_text(first.error)) {
      broken("a refusal is not one line of text: " + first.error);
    }
  } else {
    check_options(*first.parsed);
  }
  const parse_result again = parse_options(argc, argv.data());
  if (again.error != first.error || again.parsed.has_value() != first.parsed.has_value()) {
    broken("the same words read twice gave different answers");
  }
  return 0;
}
