// peanut_area COMMANDS: prints the area of the peanut after COMMANDS forward flow commands (as
// the batch tool's table writes it, 17 significant digits), the commands accepted and the
// equator's radius.
#include "peanut_area.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const int commands = argc > 1 ? std::atoi(argv[1]) : 0;
  const peanut_figures f = peanut_after(commands);
  std::printf("area %.17g\naccepted %d\nequator %.17g\n", f.area, f.accepted, f.equator_radius);
  return 0;
}
