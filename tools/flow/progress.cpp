/*
 * Rewrites one terminal line in place as work advances, paced by a steady clock, and erases it at
 * the end.
 */
#include "tools/flow/progress.h"

#include <unistd.h>

namespace qf::flow {

progress_line::progress_line(std::FILE* stream, const char* what, long long total)
    : stream_(stream),
      what_(what),
      total_(total),
      active_(stream != nullptr && ::isatty(::fileno(stream)) == 1),
      next_(std::chrono::steady_clock::now() + std::chrono::milliseconds(500)) {}

progress_line::~progress_line() {
  finish();
}

void progress_line::update(long long done) {
  if (!active_) {
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  // The first deadline is 500 ms after construction, so a shorter run prints nothing.
  if (now < next_) {
    return;
  }
  next_ = now + std::chrono::milliseconds(250);
  const int percent = total_ > 0 ? static_cast<int>(100 * done / total_) : 100;
  // The trailing escape erases what a longer previous text left behind.
  std::fprintf(stream_, "\r%lld/%lld %s (%d%%)\033[K", done, total_, what_, percent);
  std::fflush(stream_);
  shown_ = true;
}

void progress_line::finish() {
  // With shown_ cleared, the destructor's call after an explicit finish() writes nothing.
  if (shown_) {
    std::fputs("\r\033[K", stream_);
    std::fflush(stream_);
    shown_ = false;
  }
}

}  // namespace qf::flow
