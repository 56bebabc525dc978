#!/usr/bin/env bash
# Sets up everything on a fresh Debian 12 machine, builds the release configuration and starts
# the program. Arguments are passed to the program.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh" run
cmake --preset release -S "$here" -DQUELLFORM_BUILD_TESTS=OFF -DQUELLFORM_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$here/build/release" --parallel "$(nproc)"
exec "$here/build/release/app/quellform" "$@"
