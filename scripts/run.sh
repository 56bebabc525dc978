#!/usr/bin/env bash
# Sets up everything on a fresh Debian 12 machine, builds the release configuration and starts
# the program. Arguments are passed to the program.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh" run
# A build directory of its own, so that switching the tests off here never leaks into the
# release build that scripts/test.sh uses.
cmake --preset release -S "$here" -B "$here/build/run" -DQUELLFORM_BUILD_TESTS=OFF \
  -DQUELLFORM_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$here/build/run" --parallel "$(nproc)" --target quellform quellform-flow
exec "$here/build/run/app/quellform" "$@"
