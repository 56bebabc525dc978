#!/usr/bin/env bash
# Makes the research page's picture of the 3-sphere's neck pinch from quellform-flow's own output,
# drawn with gnuplot:
#   OUTDIR/three-sphere-pinch.png   neck^2 / (T - t) against the time left T - t (log scale) for
#                                   three dumbbells of the family, with the logarithmic law
#                                   2 (1 - 1 / (2 |ln (T - t)|)) that it approaches
# and leaves the tables in TABLES (default build/three-sphere, not committed). T is each run's
# reported end (the t_end_estimate of its last row, the state's t_end).
#
#   scripts/three-sphere-plots.sh [OUTDIR]      default OUTDIR: docs/images
# Environment: QUELLFORM_FLOW   the tool to use (default: scripts/flow-tool.sh builds it)
#              TABLES           where the CSV tables go
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/docs/images}
tables_dir=${TABLES:-$here/build/three-sphere}
mkdir -p "$out" "$tables_dir"
out=$(cd "$out" && pwd)
tables_dir=$(cd "$tables_dir" && pwd)

tool=$("$here/scripts/flow-tool.sh")
command -v gnuplot >/dev/null || { echo "three-sphere-plots.sh: needs gnuplot (gnuplot-nox)" >&2; exit 1; }

for c3 in 0.3 0.4 0.5; do
  "$tool" --dimension 3 --c3 "$c3" >"$tables_dir/pinch-$c3.csv"
  # time left and neck^2 / time left, for every row with a neck, against the run's end
  awk -F, '
    NR == 1 { for (i = 1; i <= NF; ++i) c[$i] = i; next }
    { t[NR] = $c["t"]; neck[NR] = $c["neck"]; end = $c["t_end_estimate"]; last = NR }
    END {
      for (i = 2; i < last; ++i) {
        left = end - t[i]
        if (neck[i] != "" && left > 0) printf "%.17g %.17g\n", left, neck[i] * neck[i] / left
      }
    }' "$tables_dir/pinch-$c3.csv" >"$tables_dir/pinch-$c3.dat"
done

gnuplot <<GNUPLOT
set terminal pngcairo size 900,560 font 'DejaVu Sans,11'
set output '$out/three-sphere-pinch.png'
set title "The neck's pinch: neck^2 / (T - t) approaches 2 only logarithmically"
set xlabel 'time left T - t'
set ylabel 'neck^2 / (T - t)'
set logscale x
set format x '10^{%L}'
set xrange [*:*] reverse
set yrange [1.5:2.05]
set key bottom right
set grid
law(x) = 2 * (1 - 1 / (2 * abs(log(x))))
plot '$tables_dir/pinch-0.3.dat' using 1:2 with lines lw 2 title 'c3 = 0.3', \
     '$tables_dir/pinch-0.4.dat' using 1:2 with lines lw 2 title 'c3 = 0.4', \
     '$tables_dir/pinch-0.5.dat' using 1:2 with lines lw 2 title 'c3 = 0.5', \
     law(x) with lines dt 2 lw 2 lc rgb 'black' title '2 (1 - 1/(2 |ln (T - t)|))', \
     2 with lines lw 1 lc rgb 'gray40' title '2'
GNUPLOT
echo "wrote $out/three-sphere-pinch.png" >&2
