// The exit statuses of quellform-flow, the same for every mode.
#pragma once

namespace qf::flow {

inline constexpr int exit_ok = 0;
inline constexpr int exit_failed = 1;     // the start does not embed, or an output failed
inline constexpr int exit_bad_usage = 2;  // bad command line; nothing was run or written

}  // namespace qf::flow
