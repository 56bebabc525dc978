#!/usr/bin/env bash
# Sets up everything on a fresh Debian 12 machine and runs the whole test suite: the release
# build (unit and window tests, the window tests under a private Xvfb server), then the same
# suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$here/scripts/install-deps.sh" test

for preset in release sanitize; do
  echo "== $preset: configure and build" >&2
  cmake --preset "$preset" -S "$here" >/dev/null
  cmake --build "$here/build/$preset" --parallel "$jobs"
  echo "== $preset: tests" >&2
  "$here/scripts/with-xvfb.sh" ctest --test-dir "$here/build/$preset" --output-on-failure \
    --parallel "$jobs" --timeout 600
done
echo "== all tests passed" >&2
