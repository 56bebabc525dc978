#!/usr/bin/env bash
# Prints the path of the quellform-flow the picture scripts use: $QUELLFORM_FLOW when set, else
# the tool built (with its Debian packages) in build/run, the build directory of scripts/run.sh,
# so that switching the tests off for it never leaks into the release build of scripts/test.sh.
#   tool=$(scripts/flow-tool.sh)
#   QUELLFORM_JOBS   compile jobs of the build (default: the number of CPUs, nproc)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -n "${QUELLFORM_FLOW:-}" ]; then
  echo "$QUELLFORM_FLOW"
  exit 0
fi
. "$here/scripts/build-jobs.sh"
"$here/scripts/install-deps.sh" run >&2
cmake --preset release -S "$here" -B "$here/build/run" -DQUELLFORM_BUILD_TESTS=OFF \
  -DQUELLFORM_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$here/build/run" --target quellform-flow --parallel "$jobs" >&2
echo "$here/build/run/tools/flow/quellform-flow"
