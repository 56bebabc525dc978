#!/usr/bin/env bash
# The browser build's solver against the desktop's, byte for byte: the CSV table and the JSON
# state of the same runs (web/flow_check.cpp built both ways, the browser's under node), over
# several shapes (the two-mode family, higher modes, a lopsided meridian from a file), forward and
# backward, plain and area-keeping, on both vector paths; the browser's
# sines and cosines against the desktop's list of every argument the solver uses, its e^x and
# ln c against the desktop's at a million arguments each; and the desktop
# check program against the batch tool itself, so that what is compared is what the tool prints.
#   tests/web/wasm_matches_native.sh RELEASE_BUILD WEB_BUILD
set -euo pipefail
native=$1
web=$2
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# node 20 would fetch the .wasm by URL, which fails for a file path; read it from the disk.
node=(node --no-experimental-fetch)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

"$native/web/quellform-math-table" --list "$work/list"
if ! "${node[@]}" "$web/web/quellform-math-table.js" --check "$work/list" >"$work/check"; then
  echo "FAIL: the browser's sin and cos differ from the desktop's:" >&2
  head -5 "$work/check" >&2
  failed=1
fi
echo "maths: $(tail -1 "$work/check")"

# e^x and ln c: the browser build computes them as the desktop's C library does on a processor
# with FMA (glibc then takes its FMA variant, which every machine this runs on has).
if grep -qw fma /proc/cpuinfo; then
  desktop=$("$native/web/quellform-math-table" --exp-log 1000000)
  browser=$("${node[@]}" "$web/web/quellform-math-table.js" --exp-log 1000000)
  if [ "$desktop" != "$browser" ]; then
    echo "FAIL: e^x or ln c differ: desktop $desktop, browser $browser" >&2
    failed=1
  fi
  echo "exp and log: $browser"
else
  echo "exp and log: not compared (this processor has no FMA, so the desktop's library takes its other variant)"
fi

# The check program prints what the batch tool prints, but for the state's first lines, which
# say how the tool's state was made (its command line, curve, flow and version).
"$native/web/quellform-flow-check" 0.3 0.1 200 forward area-keeping avx2 >"$work/check.txt"
"$native/tools/flow/quellform-flow" --c3 0.3 --c5 0.1 --steps 200 --normalized \
  --state "$work/tool.json" >"$work/tool.csv"
grep -v -E '^  "(command_line|curve_file|curve_sha256|flow|version)": ' "$work/tool.json" \
  >"$work/tool-state.json"
if ! cat "$work/tool.csv" "$work/tool-state.json" | cmp -s - "$work/check.txt"; then
  echo "FAIL: quellform-flow-check does not print what quellform-flow prints" >&2
  failed=1
fi

# c3 c5 commands direction: the round sphere, two peanuts (one to its breakdown), one with a
# negative c5 and one flowed backward.
# The widened family with higher modes, and an egg read from a meridian file (not symmetric about
# the equator: the solver's general path), as "SHAPE - commands direction".
# An egg: the polar curve rho = 1 + 0.3 cos u, from the south pole (u = 0) to the north pole.
awk 'BEGIN { print "r,z"; n = 200; pi = atan2(0, -1)
             for (i = 0; i <= n; i++) { u = pi * i / n; p = 1 + 0.3 * cos(u)
               printf "%.17g,%.17g\n", (i == 0 || i == n) ? 0 : p * sin(u), -p * cos(u) } }' \
  >"$work/egg.csv"
cases=("0 0 3000 forward" "0.3 0.1 3000 forward" "0.09 0.045 3000 forward"
       "0.15 -0.04 3000 forward" "0.2 0.05 300 backward"
       "modes=c3=0.1,c5=0.02,c7=0.01,c9=0.005,c21=0.001 - 2000 forward"
       "profile=$work/egg.csv - 2000 forward")
for c in "${cases[@]}"; do
  for kind in plain area-keeping; do
    for path in baseline avx2; do
      read -r c3 c5 n direction <<<"$c"
      args=("$c3" "$c5" "$n" "$direction" "$kind" "$path")
      "$native/web/quellform-flow-check" "${args[@]}" >"$work/native.txt" || true
      "${node[@]}" "$web/web/quellform-flow-check.js" "${args[@]}" >"$work/wasm.txt" || true
      if [ ! -s "$work/native.txt" ] || ! cmp -s "$work/native.txt" "$work/wasm.txt"; then
        echo "FAIL: ${args[*]}: the browser build's output differs:" >&2
        cmp "$work/native.txt" "$work/wasm.txt" >&2 || true
        diff <(tr ',' '\n' <"$work/native.txt") <(tr ',' '\n' <"$work/wasm.txt") | head -4 >&2 || true
        failed=1
      else
        echo "same: ${args[*]} ($(wc -l <"$work/native.txt") lines, $(wc -c <"$work/native.txt") bytes)"
      fi
    done
  done
done
exit $failed
