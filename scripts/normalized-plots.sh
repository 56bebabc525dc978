#!/usr/bin/env bash
# Makes the two pictures of docs/research.md's section on the normalized flow from quellform-flow's
# own output, drawn with gnuplot:
#   OUTDIR/normalized-roundness.png  roundness against tau (log scale) for five shapes, with the
#                                    line e^{-4 tau}
#   OUTDIR/normalized-atlas.png      the family (c3, c5) coloured by tau at which the roundness
#                                    first falls below 1e-4
# and leaves the tables they were drawn from in TABLES (default build/normalized, not committed).
#
#   scripts/normalized-plots.sh [OUTDIR]      default OUTDIR: docs/images
# Environment: QUELLFORM_FLOW   the tool to use (default: scripts/flow-tool.sh builds it)
#              JOBS             worker processes for the atlas (default: all cores)
#              TABLES           where the CSV tables go
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/docs/images}
tables_dir=${TABLES:-$here/build/normalized}
mkdir -p "$out" "$tables_dir"

tool=$("$here/scripts/flow-tool.sh")
command -v gnuplot >/dev/null || { echo "normalized-plots.sh: needs gnuplot (gnuplot-nox)" >&2; exit 1; }

# Five members: the peanut, a thin waist, a strong fifth harmonic, one on the lower edge of the
# embeddable region, and a nearly round one. 20,000 normalized commands each, every 20th row kept.
shapes=("0.3 0.1" "0.8 0" "0.2 0.5" "-0.1 0.2" "0.1 0")
plot_lines=()
for shape in "${shapes[@]}"; do
  read -r c3 c5 <<<"$shape"
  table=$tables_dir/shape_c3=${c3}_c5=${c5}.csv
  "$tool" --c3 "$c3" --c5 "$c5" --steps 20000 --normalized |
    awk -F, 'NR == 1 || (NR - 2) % 20 == 0' >"$table"
  plot_lines+=("'$table' using (column(\"tau\")):(column(\"roundness\")) with lines lw 2 title 'c3 = $c3, c5 = $c5'")
done
IFS=,
gnuplot <<GNUPLOT
set terminal pngcairo size 900,600 font 'DejaVu Sans,11'
set output '$out/normalized-roundness.png'
set datafile separator ','
set key top right
set logscale y
set format y '10^{%L}'
set xlabel 'normalized time {/Symbol t}'
set ylabel 'roundness (k_{max} - k_{min}) area / 4{/Symbol p}'
set title 'The normalized flow makes every shape round: roundness against {/Symbol t}'
set grid
set xrange [0:8.1]
set yrange [1e-6:20]
plot ${plot_lines[*]}, 60 * exp(-4 * x) with lines dt 2 lw 2 lc 'black' title '60 e^{-4{/Symbol t}}'
GNUPLOT
unset IFS

# The atlas of the family: every member of the step-0.02 grid, coloured by tau to round.
atlas=$tables_dir/atlas.csv
"$tool" --atlas -0.5:1.5:101,-0.5:0.5:51 --steps 20000 --normalized ${JOBS:+--jobs "$JOBS"} \
  >"$atlas"
gnuplot <<GNUPLOT
set terminal pngcairo size 900,560 font 'DejaVu Sans,11'
set output '$out/normalized-atlas.png'
set datafile separator ','
set xlabel 'c3'
set ylabel 'c5'
set title 'Normalized time {/Symbol t} at which the roundness falls below 10^{-4} (grey: does not embed)'
set xrange [-0.51:1.51]
set yrange [-0.51:0.51]
set cblabel '{/Symbol t} to round'
set palette rgbformulae 33,13,10
set object 1 rectangle from graph 0,0 to graph 1,1 behind fillcolor rgb '#c8c8c8' fillstyle solid noborder
# One filled cell of 0.02 x 0.02 per member that embeds; the grey behind shows the others.
plot '$atlas' using (column("embeds") == 1 ? \$1 : NaN):2:(0.01):(0.01):(column("tau_round")) \
  every ::1 with boxxyerror fillstyle solid noborder lc palette notitle
GNUPLOT
echo "wrote $out/normalized-roundness.png and $out/normalized-atlas.png" >&2
