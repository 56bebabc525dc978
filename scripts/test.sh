#!/usr/bin/env bash
# Sets up everything on a fresh Debian 12 machine and runs the whole test suite: the release
# build (unit and window tests, the window tests under a private Xvfb server; the tests labelled
# install put the build into a temporary DESTDIR and check the files, the desktop entry and the
# manual pages, and build the Debian package and check its control file; then clang-tidy), then
# the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer, then the browser build's
# tests (when emscripten is there), then the fuzzers.
#   QUELLFORM_JOBS   compile and test jobs (default: the number of CPUs, nproc)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/build-jobs.sh"
"$here/scripts/install-deps.sh" test

for preset in release sanitize; do
  echo "== $preset: configure and build" >&2
  cmake --preset "$preset" -S "$here" >/dev/null
  cmake --build "$here/build/$preset" --parallel "$jobs"
  echo "== $preset: tests" >&2
  "$here/scripts/with-xvfb.sh" ctest --test-dir "$here/build/$preset" --output-on-failure --no-tests=error \
    --parallel "$jobs" --timeout 600
  if [ "$preset" = release ]; then
    # Static checks (.clang-tidy) over every project source in the release build's compile
    # commands; any finding fails the run. bench/ is left out: Google Benchmark's
    # `for (auto _ : state)` is a dead store by design, and the benchmarks hold no logic of their
    # own. tests/ is left out of this run too: GoogleTest's macros make it six times the work of
    # the program's sources (12 of 14.5 CPU minutes), and the tests are run under ASan and UBSan
    # below; `run-clang-tidy -p build/release '/tests/'` checks them by hand.
    echo "== release: clang-tidy" >&2
    run-clang-tidy -quiet -p "$here/build/release" -j "$jobs" \
      "$here/(app|base|geometry|gl_layer|headless|output|python|render|solver|tools|util|web)/" >"$here/build/release/clang-tidy.log" 2>&1 ||
      { grep -E "(warning|error): " "$here/build/release/clang-tidy.log" >&2; exit 1; }
  fi
done

# The browser build, when emscripten is installed (install-deps.sh test installs it): its solver
# against the desktop's under node, byte for byte, then the page in headless Chromium against the
# desktop window.
if command -v emcc >/dev/null 2>&1; then
  echo "== web: build" >&2
  # emscripten's tools need Debian's node modules, which a node first on PATH may not find.
  export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
  "$here/scripts/web.sh"
  echo "== web: the browser's numbers against the desktop's" >&2
  cmake --build "$here/build/web" --parallel "$jobs"
  "$here/tests/web/wasm_matches_native.sh" "$here/build/release" "$here/build/web"
  echo "== web: the page in headless Chromium" >&2
  "$here/scripts/with-xvfb.sh" /usr/bin/python3 "$here/tests/web/page_test.py" \
    --site "$here/build/web/site" --window "$here/build/release/app/quellform"
  if command -v firefox-esr >/dev/null 2>&1; then
    echo "== web: the page in Firefox ESR" >&2
    "$here/scripts/with-xvfb.sh" /usr/bin/python3 "$here/tests/web/firefox_test.py" \
      --site "$here/build/web/site" --window "$here/build/release/app/quellform"
  fi
fi

# The fuzzers (clang, libFuzzer, ASan + UBSan), the window's events and the batch tool's command
# line, grid and table readers: each corpus once, then a short fuzz run with a fixed seed. No
# display needed.
echo "== fuzz: configure and build" >&2
cmake --preset fuzz -S "$here" >/dev/null
cmake --build "$here/build/fuzz" --parallel "$jobs" --target quellform_event_fuzzer \
  quellform_flow_options_fuzzer quellform_flow_grid_fuzzer quellform_flow_atlas_table_fuzzer \
  quellform_flow_run_table_fuzzer
echo "== fuzz: tests" >&2
ctest --test-dir "$here/build/fuzz" --output-on-failure --timeout 600
echo "== all tests passed" >&2
