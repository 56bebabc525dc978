// Coverage-guided fuzzing of the window program's inputs: every input is one session of window
// events fed to the real callbacks and the real drawing in-process (fuzz/session.h). A broken
// rule aborts with its description, so libFuzzer keeps the input; whatever AddressSanitizer and
// UndefinedBehaviorSanitizer catch does the same. Bounded and longer runs: see README.md.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/session.h"

// The key p saves the frame as a picture in the working directory: run in a directory of its
// own, made once and left for the system's cleaning of /tmp, so that a long run's pictures never
// land in the build tree.
// The number of events is what a run's figures are counted in; libFuzzer counts only inputs.
void report_events() {
  std::fprintf(stderr,
               "quellform fuzzer: %lld events (%lld callback calls) handled in this process\n",
               qf::fuzz::events_handled, qf::fuzz::callbacks_handled);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::atexit(report_events);
  char directory[] = "/tmp/quellform-fuzz-XXXXXX";
  if (mkdtemp(directory) == nullptr || chdir(directory) != 0) {
    std::perror("quellform fuzzer: a working directory for saved pictures");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string broken = qf::fuzz::replay_session(data, size);
  if (!broken.empty()) {
    std::fprintf(stderr, "quellform fuzzer: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
