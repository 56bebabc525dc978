// quellform-flow-speed: the time of one flow command, for comparing the browser build (under
// node) with the desktop side by side on the same machine. The peanut c3 = 0.3, c5 = 0.1 is
// flowed forward, started afresh every 500 commands (before its breakdown), for ROUNDS rounds;
// prints the fastest and the median round's mean time per command, in microseconds. On a
// machine shared with other work the fastest round is the one least disturbed.
//   quellform-flow-speed [ROUNDS [baseline|avx2]]      (default 20, the widest path supported;
//   in the browser build the four-lane loops run as pairs of 128-bit operations)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "solver/flow_command.h"
#include "solver/start_shape.h"
#include "solver/vector_path.h"

int main(int argc, char** argv) {
  const long asked = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 20;
  const int rounds = static_cast<int>(std::clamp(asked, 1L, 100000L));
  if (argc > 2) {
    qf::solver_vector_path =
        std::string_view(argv[2]) == "avx2" ? qf::vector_path::avx2 : qf::vector_path::baseline;
  }
  constexpr int commands = 500;
  std::vector<double> per_command;
  for (int r = 0; r <= rounds; ++r) {
    qf::start_shape(0.3, 0.1);
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < commands; ++k) {
      qf::flow_command(qf::flow_direction::forward);
    }
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    if (r > 0) {  // the first round warms up (the filter's tables are filled in it)
      per_command.push_back(spent.count() / commands);
    }
  }
  std::sort(per_command.begin(), per_command.end());
  std::printf("%s: %.1f us per flow command fastest, %.1f median (%d rounds of %d)\n",
              qf::to_string(qf::solver_vector_path), per_command.front(),
              per_command[per_command.size() / 2], rounds, commands);
  return 0;
}
