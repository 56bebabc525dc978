#!/usr/bin/env bash
# The whole starting family under the flow, in numbers and two pictures for docs/testing.md:
# every member of the grid c3 = -0.5 ... 1.5, c5 = -0.5 ... 0.5 with step 0.02 (101 x 51) is run
# by `quellform-flow --atlas` (forward until its first fallback or 3,000 commands); from its table
#   docs/images/hardening-fallback-vs-extinction.png  flow time of the first fallback against the
#                                                     extinction time A(0) / (8 pi), per member
#   docs/images/hardening-ratio-map.png               their ratio over the (c3, c5) plane
# and, on standard output, the summary table that docs/testing.md shows.
#   scripts/hardening-plots.sh [BUILD_DIR]     (default build/release; built if needed)
# Needs gnuplot (scripts/install-deps.sh test installs it).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
if [ ! -x "$build/tools/flow/quellform-flow" ]; then
  cmake --preset release -S "$here" >/dev/null
  cmake --build "$build" --target quellform-flow --parallel "$(nproc)" >&2
fi
work="$build/hardening"
mkdir -p "$work" "$here/docs/images"
table="$work/atlas-full-grid.csv"
"$build/tools/flow/quellform-flow" --atlas -0.5:1.5:101,-0.5:0.5:51 --steps 3000 >"$table"

# Members that embed and reached a fallback: c3 c5 t_extinct0 t_fail ratio commands. The rows
# are the lines after the comment line that says what made the table and the header.
flowed="$work/flowed.dat"
rows='!/^#/ && $1 != "c3"'
awk -F, "$rows"' && $3 == 1 && $8 != "" { print $1, $2, $5, $8, $9, $7 }' "$table" >"$flowed"

members=$(awk -F, "$rows" "$table" | wc -l)
embedding=$(awk -F, "$rows"' && $3 == 1' "$table" | wc -l)
falling_back=$(wc -l <"$flowed")
sort -g -k5 "$flowed" | awk -v members="$members" -v embedding="$embedding" \
  -v falling_back="$falling_back" '
  { c3[NR] = $1; c5[NR] = $2; te[NR] = $3; tf[NR] = $4; r[NR] = $5; n[NR] = $6 }
  function at(q) { k = int(q * (NR - 1) + 0.5) + 1; return k }
  END {
    printf "| grid members | embedding | first fallback within 3,000 commands |\n"
    printf "|---:|---:|---:|\n"
    printf "| %d | %d | %d |\n\n", members, embedding, falling_back
    printf "| t_fail / t_extinct | c3 | c5 | t_extinct = A(0)/(8 pi) | t_fail | first fallback at command |\n"
    printf "|---|---:|---:|---:|---:|---:|\n"
    split("0 0.1 0.5 0.9 1", qs, " ")
    split("lowest,10th percentile,median,90th percentile,highest", names, ",")
    for (i = 1; i <= 5; ++i) {
      k = at(qs[i])
      printf "| %s: %.3f | %.2f | %.2f | %.4f | %.4f | %d |\n", names[i], r[k], c3[k], c5[k], te[k],
             tf[k], n[k]
    }
  }'

gnuplot <<EOF
set terminal pngcairo size 900,700 font "DejaVu Sans,12" noenhanced
set output "$here/docs/images/hardening-fallback-vs-extinction.png"
set title "First fallback of the forward flow against the extinction time, $falling_back members"
set xlabel "extinction time A(0) / (8 pi)"
set ylabel "flow time of the first fallback"
set key top left
set grid
set size ratio -1
set palette defined (0 "#2c7bb6", 1 "#ffffbf", 2 "#d7191c")
set cblabel "c3"
plot "$flowed" using 3:4:1 with points pt 7 ps 0.5 palette title "members (colour: c3)", \
     x with lines lw 2 lc rgb "black" title "t_fail = t_extinct", \
     0.9 * x with lines dt 2 lc rgb "gray40" title "t_fail = 0.9 t_extinct"
EOF

gnuplot <<EOF
set terminal pngcairo size 900,620 font "DejaVu Sans,12" noenhanced
set output "$here/docs/images/hardening-ratio-map.png"
set title "t_fail / t_extinct over the family, step 0.02 (blank: does not embed)"
set xlabel "c3"
set ylabel "c5"
set xrange [-0.2:1.15]
set yrange [-0.22:0.52]
set size ratio -1
set palette defined (0 "#2c7bb6", 1 "#ffffbf", 2 "#d7191c")
set cblabel "t_fail / t_extinct"
plot "$flowed" using 1:2:5 with points pt 5 ps 1.1 palette notitle
EOF
echo "table: $table; pictures: docs/images/hardening-*.png" >&2
