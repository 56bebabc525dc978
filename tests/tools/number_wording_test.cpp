// One wording for each kind of bad number, whichever reader meets it: an option of the tool
// (--c3, --round-below, --atlas's bounds), a mode of --shape and a number of a --profile file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/number_reading.h"
#include "tests/tools/tool_runner.h"
#include "tools/flow/options.h"

namespace qf {
namespace {

// Parses the words as a command line behind a program name and returns the refusal text. A line
// that parses gives "(taken)", so a bad number let through shows up as a plain mismatch in the
// comparison.
std::string refusal_of(const std::vector<std::string>& words) {
  std::vector<const char*> argv{"quellform-flow"};
  for (const std::string& w : words) {
    argv.push_back(w.c_str());
  }
  const flow::parse_result result = flow::parse_options(static_cast<int>(argv.size()), argv.data());
  return result.parsed ? "(taken)" : result.error;
}

TEST(NumberWording, EveryReaderWordsAKindOfBadNumberAlike) {
  const test::scratch_dir dir;
  struct bad {
    const char* text;
    number_problem kind;
  };
  // A double ends near 1.8e308 and its smallest subnormal is about 4.9e-324, so 1e400 overflows
  // and 1e-400 underflows.
  const bad cases[] = {
      {"1e400", number_problem::too_large},  {"-1e999", number_problem::too_large},
      {"1e-400", number_problem::too_small}, {"inf", number_problem::not_finite},
      {"nan", number_problem::not_finite},
  };
  int n = 0;
  for (const bad& c : cases) {
    const std::string text = c.text;
    SCOPED_TRACE("number " + text);
    const std::string words(number_refusal(c.kind));
    double unused = 0;
    // Stops the test on a mismatch, as every message expected below is built from c.kind.
    ASSERT_EQ(read_finite_number(text, unused), c.kind);
    EXPECT_EQ(refusal_of({"--c3", text}), "--c3: '" + text + "' " + words);
    EXPECT_EQ(refusal_of({"--normalized", "--atlas", "0:1:2,0:1:2", "--round-below", text}),
              "--round-below: '" + text + "' " + words);
    EXPECT_EQ(refusal_of({"--shape", "c3=0.1,c7=" + text}), "--shape: c7=" + text + " " + words);
    const std::string path = dir.file("bad" + std::to_string(n++) + ".csv");
    std::ofstream(path) << "r,z\n0,-1\n" << text << ",0\n0,1\n";
    EXPECT_EQ(refusal_of({"--profile", path}),
              "--profile '" + path + "': line 3: '" + text + "' " + words);
  }
}

}  // namespace
}  // namespace qf
