// A progress line on standard error for long runs, shown only when standard error is a terminal
// (a log file or a pipe gets nothing), redrawn at most a few times a second.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace qf::flow {

class progress_line {
 public:
  // `what` names the unit counted ("commands", "members"); `total` is the count expected.
  progress_line(std::FILE* stream, const char* what, long long total);
  ~progress_line();
  progress_line(const progress_line&) = delete;
  progress_line& operator=(const progress_line&) = delete;

  // Reports that `done` units are finished; cheap when nothing needs redrawing.
  void update(long long done);
  // Clears the line (also done by the destructor).
  void finish();

 private:
  std::FILE* stream_;
  const char* what_;
  long long total_;
  bool active_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point next_;
};

}  // namespace qf::flow
