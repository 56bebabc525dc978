// One session of the window program driven in-process: the events of an input (fuzz/events.h)
// fed to the real callbacks, the real display() run against the checking GL (fuzz/checking_gl.h)
// after every redraw request, and the rules of fuzz/invariants.h checked after every callback.
// The fuzzer (event_fuzzer.cpp) and the replay of the corpus in the unit tests
// (tests/hardening/replay_test.cpp) both run inputs through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qf::fuzz {

// A flow command costs one full step (two on failure) and the input may hold thousands of
// them; an input may run this many, then ends. Enough for a member near the edge of the family
// to reach its first fallback forward (about 250 commands) and any member backward (under 100).
inline constexpr int flow_budget = 400;

// Starts from the state in which the program enters its event loop (reset_program_state(), a
// first reshape to 800 x 800 and its frame), then handles the events of `data` in order until
// the input is used up, "Quit" is chosen or the flow budget is spent. Returns the empty string,
// or a one-line description of the first broken rule (the session stops there).
// With QUELLFORM_FUZZ_TRACE set in the environment, prints each event and a summary on stderr.
std::string replay_session(const std::uint8_t* data, std::size_t size);

// Lifts the file size and descriptor limits a picture's write may be under (none is set outside
// the frame that saves it).
void restore_write_limits();

// Events decoded and handled by replay_session (first passes only) since the process started;
// 0 at start. For the figures of a fuzz run.
extern long long events_handled;
// Callback calls among them, as the window receives them: every key repeat, press, motion and
// release of a drag, menu choice, reshape, expose and tick of play counts one; 0 at start.
extern long long callbacks_handled;

}  // namespace qf::fuzz
