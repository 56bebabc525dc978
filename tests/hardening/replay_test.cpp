// The fuzzer's corpus replayed in the ordinary test builds (release and sanitize, gcc): every
// input of fuzz/corpus, the seeds and the findings kept as regressions (named finding-*), is
// run as one session of window events through the real callbacks and the real drawing, against
// the checking GL, with every rule of fuzz/invariants.h checked after every callback
// (fuzz/session.h). A session must end without a broken rule.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/session.h"

namespace qf {
namespace {

std::vector<std::string> corpus_entries() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(QF_FUZZ_CORPUS_DIR)) {
    if (entry.is_regular_file()) {
      names.push_back(entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// One test over the whole directory, read when it runs, so that an entry added to the corpus is
// replayed without rebuilding anything.
TEST(FuzzCorpus, EverySessionEndsWithoutABrokenRule) {
  const std::vector<std::string> names = corpus_entries();
  ASSERT_FALSE(names.empty()) << "no corpus in " << QF_FUZZ_CORPUS_DIR;
  // The key p saves pictures in the current directory (the session checks each and removes it):
  // a directory of this test's own, so that nothing lands in the build tree.
  char directory[] = "/tmp/quellform-replay-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(directory);
  struct back_home {
    std::filesystem::path previous;
    std::filesystem::path own;
    ~back_home() {
      std::filesystem::current_path(previous);
      std::filesystem::remove_all(own);
    }
  } home{previous, directory};
  for (const std::string& name : names) {
    const std::filesystem::path path = std::filesystem::path(QF_FUZZ_CORPUS_DIR) / name;
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "cannot read " << path;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    const std::string broken =
        fuzz::replay_session(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(broken, "") << "corpus entry " << name;
  }
}

}  // namespace
}  // namespace qf
