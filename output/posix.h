// The POSIX calls every writer of the program needs, each retried when a signal interrupts it, so
// that no caller hand-writes the loop and none forgets EINTR.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace qf::output {

// Writes all `size` bytes at `data` to the descriptor `fd`, going on after short writes and after
// EINTR. Returns 0 or the errno of the write that failed (a write of 0 bytes counts as EIO).
// SIGPIPE is whatever the caller arranged.
int write_all(int fd, const void* data, std::size_t size);

// Reads exactly `size` bytes from `fd` into `data`, going on after short reads and after EINTR.
// Returns 0, or the errno of the read that failed, or -1 when the other end closed first (then
// what arrived is in `data` but fewer than `size` bytes came).
int read_all(int fd, void* data, std::size_t size);

// Reads from `fd` until the other end closes or a read fails (EINTR is retried), appending to
// `text`. Returns 0 or the errno of the failed read.
int read_to_end(int fd, std::string& text);

// Waits for the child `child` to end, again after EINTR; `status` gets what waitpid reports.
// Returns 0 or the errno of the failed waitpid (ECHILD: not a child of this process).
int wait_for_child(pid_t child, int& status);

}  // namespace qf::output
