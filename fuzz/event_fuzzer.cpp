// Coverage-guided fuzzing of the window program's inputs: every input is one session of window
// events fed to the real callbacks and the real drawing in-process (fuzz/session.h). A broken
// rule aborts with its description, so libFuzzer keeps the input; whatever AddressSanitizer and
// UndefinedBehaviorSanitizer catch does the same. Bounded and longer runs: see docs/testing.md.
#include <unistd.h>

#include <csignal>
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

// The same line when a run is ended by SIGTERM or SIGINT (with libFuzzer's -handle_term=0 and
// -handle_int=0, which leave these signals to this handler: libFuzzer's own leaves by _Exit,
// past the atexit report), written with write() alone, as a signal handler may.
char* decimal(char* end, long long value) {
  do {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  return end;
}

void report_events_and_end(int) {
  char line[160];
  char* at = line + sizeof line;
  auto put = [&](const char* text) {
    std::size_t n = 0;
    while (text[n] != '\0') {
      ++n;
    }
    at -= n;
    for (std::size_t k = 0; k < n; ++k) {
      at[k] = text[k];
    }
  };
  put(" callback calls) handled in this process, then ended by a signal\n");
  at = decimal(at, qf::fuzz::callbacks_handled);
  put(" events (");
  at = decimal(at, qf::fuzz::events_handled);
  put("quellform fuzzer: ");
  const ssize_t written = ::write(2, at, static_cast<std::size_t>(line + sizeof line - at));
  (void)written;
  ::_exit(0);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::atexit(report_events);
  std::signal(SIGTERM, report_events_and_end);
  std::signal(SIGINT, report_events_and_end);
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
