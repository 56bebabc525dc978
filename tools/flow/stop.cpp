#include "tools/flow/stop.h"

#include <sys/prctl.h>
#include <unistd.h>

namespace qf::flow {

volatile std::sig_atomic_t stop_signal = 0;

namespace {

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

void note_stop(int signal_number) {
  if (stop_signal == 0) {
    stop_signal = signal_number;
  }
}

}  // namespace

void catch_stop_signals() {
  for (const int s : stop_signals) {
    struct sigaction before {};
    ::sigaction(s, nullptr, &before);
    if (before.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = note_stop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking call returns with EINTR
    ::sigaction(s, &action, nullptr);
  }
}

sigset_t hold_stop_signals() {
  sigset_t held;
  sigemptyset(&held);
  for (const int s : stop_signals) {
    sigaddset(&held, s);
  }
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &held, &before);
  return before;
}

bool follow_parent(int parent) {
  for (const int s : stop_signals) {
    struct sigaction action {};
    action.sa_handler = s == SIGTERM ? SIG_DFL : SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(s, &action, nullptr);
  }
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // NOTE: a parent that died between fork() and prctl() sends no signal; the worker would then
  // run its members for nobody. Its parent is then another process.
  return ::getppid() == parent;
}

int stopped_status() {
  return 128 + stop_signal;
}

std::string stopped_message() {
  switch (stop_signal) {
    case SIGINT:
      return "stopped by SIGINT";
    case SIGTERM:
      return "stopped by SIGTERM";
    case SIGHUP:
      return "stopped by SIGHUP";
    default:
      return "stopped by signal " + std::to_string(stop_signal);
  }
}

}  // namespace qf::flow
