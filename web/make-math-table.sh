#!/bin/sh
# Remakes solver/exact_math_corrections.inc, the desktop's sines and cosines that the browser
# build's C library rounds otherwise: the desktop build lists every argument the solver uses with
# its value, the browser build (under node) keeps the entries it computes otherwise. Needs the
# release build (cmake --preset release) and the web build (scripts/web.sh) of the same tree;
# rebuild the web build afterwards. tests/web checks that the file is current.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
list=$(mktemp)
trap 'rm -f "$list"' EXIT
"$root/build/release/web/quellform-math-table" --list "$list"
NODE_PATH=${NODE_PATH:-/usr/share/nodejs} node --no-experimental-fetch \
  "$root/build/web/web/quellform-math-table.js" --corrections "$list" \
  "$root/solver/exact_math_corrections.inc"
head -3 "$root/solver/exact_math_corrections.inc" | tail -1
