// Stopping a run on request: SIGINT (Ctrl-C), SIGTERM (kill, a batch scheduler) and SIGHUP (the
// terminal gone) end a single run or an atlas promptly and cleanly instead of killing the process
// where it stands: the movie's temporary is removed and ffmpeg reaped, the workers are stopped
// and waited for, one line says why, and the exit status is the shell's 128 + the signal's
// number (130, 143, 129).
#pragma once

#include <signal.h>

#include <csignal>
#include <string>

namespace qf::flow {

// The signal that asked the run to stop, 0 while none has come. Written only by the handler
// catch_stop_signals() installs; the run's loops read it between their steps.
extern volatile std::sig_atomic_t stop_signal;

// Installs the handler for SIGINT, SIGTERM and SIGHUP, without SA_RESTART, so that a wait in
// poll() or a blocked write returns and the loop around it sees stop_signal. A signal ignored
// when the program started (a background job of a script ignores SIGINT) stays ignored.
void catch_stop_signals();

// Holds SIGINT, SIGTERM and SIGHUP back (one that comes waits, pending) and returns the signal
// mask from before, which sigprocmask(SIG_SETMASK, ...) or ppoll puts back to let them in.
sigset_t hold_stop_signals();

// In a forked worker: SIGINT and SIGHUP ignored and SIGTERM at its default action, so that the
// parent alone decides when its workers stop (Ctrl-C reaches the whole process group; the parent
// then stops its workers with SIGTERM, which a worker holds off while it writes a picture, so no
// temporary is left), and the worker ends with its parent (the parent-death signal SIGTERM, and
// a check that the parent `parent` is still the one, in case it died before the signal was asked
// for). Returns false when the parent is already gone.
bool follow_parent(int parent);

// 128 + stop_signal, the status of a stopped run.
int stopped_status();

// "stopped by SIGTERM" (or SIGINT, SIGHUP).
std::string stopped_message();

}  // namespace qf::flow
