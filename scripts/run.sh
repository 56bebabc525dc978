#!/usr/bin/env bash
# Sets up everything on a fresh Debian 12 machine, builds the release configuration and starts
# the program. Arguments are passed to the program.
#   QUELLFORM_JOBS   compile jobs of the build (default: the number of CPUs, nproc)
# The build says nothing when everything is up to date; the lines of what it compiles, and its
# errors, are shown.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/build-jobs.sh"
"$here/scripts/install-deps.sh" run
# A build directory of its own, so that switching the tests off here never leaks into the
# release build that scripts/test.sh uses.
cmake --preset release -S "$here" -B "$here/build/run" -DQUELLFORM_BUILD_TESTS=OFF \
  -DQUELLFORM_BUILD_BENCHMARKS=OFF >/dev/null
# Make prints a "Built target" line for every target, rebuilt or not (and, since CMake 3.20, a
# line when it merges the dependency files); those are left out.
cmake --build "$here/build/run" --parallel "$jobs" --target quellform quellform-flow |
  { grep -vE '^(\[ *[0-9]+%\] Built target |Consolidate compiler generated dependencies )' || true; }
exec "$here/build/run/app/quellform" "$@"
